// version_info.exe FILE...: the version resource of each file as Windows reads it, through
// GetFileVersionInfoW and VerQueryValueW in the resource's own translation; for each file a
// line "FILE" and a line "  NAME=VALUE" per field, in UTF-8. Exits non-zero when a file has
// no version resource.
#include <stdio.h>

#include <string>
#include <vector>

#include "Platform.h"

namespace {

const wchar_t* const kFields[] = {L"CompanyName",      L"FileDescription", L"FileVersion",   L"LegalCopyright",
                                  L"OriginalFilename", L"ProductName",     L"ProductVersion"};

void Print(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), stdout);
}

bool Show(const wchar_t* file) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file, &handle);
  std::vector<BYTE> data(size);
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoW(file, 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof *translation) {
    fprintf(stderr, "no version resource in %ls (%lu)\n", file, static_cast<unsigned long>(GetLastError()));
    return false;
  }
  wchar_t block[64];
  swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
  Print(std::wstring(file) + L"\n");
  for (const wchar_t* field : kFields) {
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), (std::wstring(block) + field).c_str(), reinterpret_cast<void**>(&value), &length) &&
        length > 0)
      Print(std::wstring(L"  ") + field + L"=" + value + L"\n");
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool all = argc > 1;
  for (int i = 1; i < argc; ++i) all = Show(argv[i]) && all;
  return all ? 0 : 1;
}
