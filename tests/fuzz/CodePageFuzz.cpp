// MultiByteToWideChar and WideCharToMultiByte with every supported page and flag: the size
// query agrees with the conversion, a room one short fails with ERROR_INSUFFICIENT_BUFFER
// holding the start of the text, and nothing is written past a room.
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
  } else {
    std::string text = in.rest();
    const INT count = terminated ? -1 : static_cast<INT>(text.size());
    AtEverySize<WCHAR>([&](WCHAR* out, INT room) {
      return MultiByteToWideChar(page, flags, text.c_str(), count, out, room);
    });
  }
  return 0;
}
