// MultiByteToWideChar and WideCharToMultiByte with every supported page and flag: the size
// query agrees with the conversion, a room one short fails with ERROR_INSUFFICIENT_BUFFER
// holding the start of the text, and nothing is written past a room. On the pages of Windows'
// own tables, also: what converts under MB_ERR_INVALID_CHARS converts as without it, and what
// WC_NO_BEST_FIT_CHARS writes without a default character reads back as the text.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Platform.h"

namespace {

using fuzz::Input;
using fuzz::Room;

const std::vector<UINT>& Pages() {
  static const std::vector<UINT> pages = [] {
    std::vector<UINT> found{CP_ACP, CP_OEMCP, 2, 3, 42, 12345};
    for (UINT page = 1; page < 65536; ++page)
      if (IsValidCodePage(page)) found.push_back(page);
    return found;
  }();
  return pages;
}

bool IsTablePage(UINT page) {
  constexpr UINT kTablePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361};
  for (UINT p : kTablePages)
    if (p == page) return true;
  return false;
}

std::u16string Widen(UINT page, DWORD flags, const char* text, INT count) {
  const INT n = MultiByteToWideChar(page, flags, text, count, nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) FUZZ_CHECK(MultiByteToWideChar(page, flags, text, count, reinterpret_cast<WCHAR*>(out.data()), n) == n);
  return out;
}

// The strict reading fails or reads as the plain one.
void CheckStrictReading(UINT page, DWORD flags, const std::string& text, INT count) {
  const std::u16string plain = Widen(page, flags & ~MB_ERR_INVALID_CHARS, text.c_str(), count);
  const std::u16string strict = Widen(page, flags | MB_ERR_INVALID_CHARS, text.c_str(), count);
  FUZZ_CHECK(strict.empty() || strict == plain);
}

// Written without best fit and without a default character, the bytes read back as the text.
void CheckExactWriting(UINT page, DWORD flags, const std::u16string& text, INT count) {
  const WCHAR* units = reinterpret_cast<const WCHAR*>(text.c_str());
  BOOL used = FALSE;
  const INT n = WideCharToMultiByte(page, flags, units, count, nullptr, 0, nullptr, &used);
  if (n <= 0 || used) return;
  std::string bytes(n, '\0');
  FUZZ_CHECK(WideCharToMultiByte(page, flags, units, count, bytes.data(), n, nullptr, &used) == n && !used);
  const size_t length = count < 0 ? std::char_traits<char16_t>::length(text.c_str()) + 1 : text.size();
  FUZZ_CHECK(Widen(page, 0, bytes.data(), n) == std::u16string(text.c_str(), length));
}

constexpr DWORD kToWide = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
constexpr DWORD kToNarrow =
    WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_ERR_INVALID_CHARS | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;

// Checks one conversion at every room size; `call(out, size)` converts into out.
template <class T, class Call>
void AtEverySize(Call call) {
  SetLastError(0);
  const INT needed = call(nullptr, 0);
  if (needed <= 0) {
    // A text that converts to nothing at all (every character discarded) sets no error.
    FUZZ_CHECK(needed == 0);
    Room<T> big(4096);
    FUZZ_CHECK(call(big.get(), 4096) == 0);
    FUZZ_CHECK(big.intact());
    return;
  }
  Room<T> full(needed);
  FUZZ_CHECK(call(full.get(), needed) == needed);
  FUZZ_CHECK(full.intact());
  const std::basic_string<T> text(full.get(), needed);
  const INT step = needed > 300 ? needed / 100 : 1;
  for (INT size = 1; size < needed; size += step) {
    Room<T> room(size);
    SetLastError(0);
    FUZZ_CHECK(call(room.get(), size) == 0);
    FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
    FUZZ_CHECK(room.intact());
    // What the room holds is the start of the text, and nothing after it is written.
    INT same = 0;
    while (same < size && room.get()[same] == text[same]) ++same;
    for (INT i = same; i < size; ++i) FUZZ_CHECK(room.get()[i] == Room<T>::kMark);
  }
  Room<T> more(needed + 5);
  FUZZ_CHECK(call(more.get(), needed + 5) == needed);
  FUZZ_CHECK(more.intact());
  FUZZ_CHECK(std::basic_string<T>(more.get(), needed) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  const UINT page = in.pick(Pages());
  DWORD flags = in.u32();
  if (!(mode & 2)) flags &= (mode & 1) ? kToNarrow : kToWide;
  // Now and then the one flag that the pages of Windows' tables read or write otherwise.
  if (mode & 32) flags = (mode & 1) ? WC_NO_BEST_FIT_CHARS : MB_ERR_INVALID_CHARS;
  const bool terminated = mode & 4;
  FUZZ_NOTE("page %u, flags 0x%X, mode 0x%X", page, flags, mode);
  if (mode & 1) {
    const bool withDefault = mode & 8, withUsed = mode & 16;
    std::string defaultChar = in.bytes(3);
    std::u16string text = in.rest_units();
    const WCHAR* units = reinterpret_cast<const WCHAR*>(text.c_str());
    const INT count = terminated ? -1 : static_cast<INT>(text.size());
    BOOL used = 3;
    AtEverySize<char>([&](char* out, INT room) {
      return WideCharToMultiByte(page, flags, units, count, out, room, withDefault ? defaultChar.c_str() : nullptr,
                                 withUsed ? &used : nullptr);
    });
    if (IsTablePage(page) && flags == WC_NO_BEST_FIT_CHARS) CheckExactWriting(page, flags, text, count);
  } else {
    std::string text = in.rest();
    const INT count = terminated ? -1 : static_cast<INT>(text.size());
    AtEverySize<WCHAR>(
        [&](WCHAR* out, INT room) { return MultiByteToWideChar(page, flags, text.c_str(), count, out, room); });
    if (IsTablePage(page) && !(flags & ~kToWide)) CheckStrictReading(page, flags, text, count);
  }
  return 0;
}
