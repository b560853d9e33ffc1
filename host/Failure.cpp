/*
 * Collects warnings until a caller takes them, and words registry and HRESULT failures for the
 * user. RegistryReadFailure prefers the reason the file system gives and falls back on
 * DescribeResult, which adds the platform's message to the hexadecimal code when there is one.
 */
#include "Failure.h"

#include <cstdio>

#include "FileSystem.h"
#include "Text.h"

namespace host {
namespace {

// A static inside the function is built at the first call, so Warn does not depend on the order in
// which globals are initialised.
std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

}  // namespace

void Warn(const std::string& message) { Warnings().push_back(message); }

std::vector<std::string> TakeWarnings() {
  std::vector<std::string> taken;
  // The swap leaves the shared list empty, so a warning is handed out once.
  taken.swap(Warnings());
  return taken;
}

Failure RegistryReadFailure(const std::string& file, LONG status) {
  const std::string place = PlaceOf(file);
  if (status == ERROR_REGISTRY_CORRUPT) return Failure{place + " is damaged; repair or remove it"};
  // Empty when the file system sees no obstacle; the registry status is then the only reason left
  // to give.
  const std::string problem = FileProblem(file, false);
  return Failure{place +
                 " cannot be read: " + (problem.empty() ? DescribeResult(HRESULT_FROM_WIN32(status)) : problem)};
}

std::string DescribeResult(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
  std::string text = code;
  // The platform's message table holds the system error codes; an HRESULT of facility 7
  // carries one in its low half.
  DWORD error = HRESULT_FACILITY(result) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(result))
                                                           : static_cast<DWORD>(result);
  WCHAR* message = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
  if (length != 0 && message != nullptr) {
    std::string described = ToUtf8(WideView(message, length));
    // System messages end in a full stop and a line break, which would split the one-line text
    // inside the parentheses.
    while (!described.empty() &&
           (described.back() == '\n' || described.back() == '\r' || described.back() == ' ' || described.back() == '.'))
      described.pop_back();
    if (!described.empty()) text += " (" + described + ")";
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the buffer, and the caller must
  // release it with LocalFree.
  if (message != nullptr) LocalFree(message);
  return text;
}

}  // namespace host
