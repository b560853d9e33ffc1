#include <cstring>
#include <string>

#include "Guard.h"
#include "Messages.h"
#include "Platform.h"

namespace {
constexpr DWORD kSupported = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                             FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                             FORMAT_MESSAGE_MAX_WIDTH_MASK;

// A Win32 error carried in an HRESULT has the error's message.
DWORD MessageCodeOf(DWORD id) {
  // 0x80070005 has the upper half 0x8007 and becomes 5, ERROR_ACCESS_DENIED; 0x80004005 has
  // another facility and is looked up whole.
  if ((id & 0xFFFF0000u) == (0x80000000u | (FACILITY_WIN32 << 16))) return id & 0xFFFFu;
  return id;
}

// The message as narrow text; our texts are ASCII, so the wide form widens each byte.
template <typename Char>
DWORD Format(DWORD flags, LPCVOID source, DWORD messageId, Char* buffer, DWORD size) {
  if ((flags & ~kSupported) != 0 || !(flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING)) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::basic_string<Char> text;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source || !(flags & FORMAT_MESSAGE_IGNORE_INSERTS)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    text = static_cast<const Char*>(source);
  } else {
    const char* found = PlatformMessageText(MessageCodeOf(messageId));
    if (!found) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    for (const char* p = found; *p; ++p) text.push_back(static_cast<Char>(static_cast<unsigned char>(*p)));
  }
  const DWORD length = static_cast<DWORD>(text.size());
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    DWORD room = length + 1 > size ? length + 1 : size;
    auto* allocated = static_cast<Char*>(LocalAlloc(LPTR, room * sizeof(Char)));
    if (!allocated) return 0;
    std::memcpy(allocated, text.c_str(), (length + 1) * sizeof(Char));
    *reinterpret_cast<Char**>(buffer) = allocated;
    return length;
  }
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), (length + 1) * sizeof(Char));
  return length;
}
}  // namespace

extern "C" {

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                            void* arguments) {
  return support::GuardLastError<DWORD>(0, [&] { return Format<CHAR>(flags, source, messageId, buffer, size); });
}

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                            void* arguments) {
  return support::GuardLastError<DWORD>(0, [&] { return Format<WCHAR>(flags, source, messageId, buffer, size); });
}

}  // extern "C"
