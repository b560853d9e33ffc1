#include "Arguments.h"

#include <fcntl.h>
#include <io.h>

#include <utility>

#include "Platform.h"
#include "Text.h"

#include <shellapi.h>

namespace host {

// The command line as the system keeps it, in UTF-16, whatever the ANSI code page. /? asks
// a Windows program for its help.
std::vector<std::string> Arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    std::string word = ToUtf8(words[i]);
    arguments.push_back(word == "/?" ? "--help" : std::move(word));
  }
  LocalFree(words);
  return arguments;
}

// A console takes wide text, whatever its code page; a pipe or a file gets the UTF-8 bytes
// as they are, without the run-time library's line-end translation.
bool Write(FILE* stream, const std::string& text) {
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    std::fflush(stream);
    const WideString wide = ToUtf16(text);
    DWORD written = 0;
    return wide.empty() || (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
                            written == wide.size());
  }
  _setmode(_fileno(stream), _O_BINARY);
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace host
