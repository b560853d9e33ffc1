// The UTF-7 and UTF-8 codecs and CT_StringConvert with every code page, both directions:
// nothing is written past the room given, results stay inside it and end with their
// terminator, and valid text comes back unchanged through a round trip.
#include <cstring>
#include <string>
#include <vector>

#include "Buffer.h"
#include "FuzzSupport.h"
#include "Platform.h"
#include "StringConvert.h"

namespace {

using fuzz::Input;
using fuzz::Room;

constexpr uint32_t kZero = CT_StringConvert::kn_ZeroTerminated;

// Every page the platform converts, the two codecs, the system page and a few that name no
// page (converted as the system page).
const std::vector<uint32_t>& Pages() {
  static const std::vector<uint32_t> pages = [] {
    std::vector<uint32_t> found{0, 1, 2, 42, 12345, 65002};
    for (uint32_t page = 1; page < 65536; ++page)
      if (IsValidCodePage(page)) found.push_back(page);
    return found;
  }();
  return pages;
}

bool IsUtf(uint32_t page) { return page == 65000 || page == 65001; }

size_t ZeroLength(const std::u16string& text) {
  size_t n = text.find(u'\0');
  return n == std::u16string::npos ? text.size() : n;
}

// The codecs on their own, with the rooms their contract names.
void Codecs(Input& in) {
  const bool seven = in.flag();
  if (in.flag()) {
    std::string bytes = in.rest();
    const uint32_t count = static_cast<uint32_t>(bytes.size());
    Room<WCHAR> out(count + 1);
    uint32_t n = seven ? CT_StringConvert::sn_Utf7ToUnicode(out.get(), bytes.data(), count)
                       : CT_StringConvert::sn_Utf8ToUnicode(out.get(), bytes.data(), count);
    FUZZ_CHECK(out.intact());
    FUZZ_CHECK(n <= count);
    if (seven) FUZZ_CHECK(out.get()[n] == 0);
    return;
  }
  const bool bounded = in.flag();
  const size_t chosenRoom = in.u16();
  std::u16string units = in.rest_units();
  const uint32_t count = static_cast<uint32_t>(units.size());
  const size_t full = 3 * size_t(count) + (seven ? 2 : 0) + 1;
  const size_t room = bounded ? chosenRoom % (full + 2) : full;
  Room<char> out(room ? room : 1);
  uint32_t n;
  if (bounded)
    n = seven ? CT_StringConvert::sn_UnicodeToUtf7(out.get(), units.data(), count, room)
              : CT_StringConvert::sn_UnicodeToUtf8(out.get(), units.data(), count, room);
  else
    n = seven ? CT_StringConvert::sn_UnicodeToUtf7(out.get(), units.data(), count)
              : CT_StringConvert::sn_UnicodeToUtf8(out.get(), units.data(), count);
  FUZZ_CHECK(out.intact());
  if (room == 0) return;
  FUZZ_CHECK(n < room);
  FUZZ_CHECK(out.get()[n] == 0);
  FUZZ_CHECK(strlen(out.get()) == n);
  // Every unit survives its codec, surrogates too (each is a character of its own here).
  const size_t text = ZeroLength(units);
  if (!bounded || room == full) {
    Room<WCHAR> back(n + 1);
    uint32_t m = seven ? CT_StringConvert::sn_Utf7ToUnicode(back.get(), out.get(), n)
                       : CT_StringConvert::sn_Utf8ToUnicode(back.get(), out.get(), n);
    FUZZ_CHECK(back.intact());
    FUZZ_CHECK(std::u16string(back.get(), m) == units.substr(0, text));
  } else if (n > 0) {
    // A cut encoding is a whole prefix of the text.
    Room<WCHAR> back(n + 1);
    uint32_t m = seven ? CT_StringConvert::sn_Utf7ToUnicode(back.get(), out.get(), n)
                       : CT_StringConvert::sn_Utf8ToUnicode(back.get(), out.get(), n);
    FUZZ_CHECK(m <= text);
    FUZZ_CHECK(std::u16string(back.get(), m) == units.substr(0, m));
  }
}

// Narrow text of a page to UTF-16 and back, through caller storage and into a buffer.
void ToUnicode(Input& in, uint32_t page) {
  const bool terminated = in.flag();
  const bool intoBuffer = in.flag();
  std::string bytes = in.rest();
  const uint32_t count = terminated ? kZero : static_cast<uint32_t>(bytes.size());
  const size_t resolved = terminated ? strlen(bytes.c_str()) + 1 : bytes.size();
  std::u16string text;
  if (intoBuffer) {
    CT_Buffer buffer;
    uint32_t n = CT_StringConvert::sn_ToUnicode(&buffer, bytes.c_str(), count, page);
    const WCHAR* units = static_cast<const WCHAR*>(buffer.qcv_Get());
    if (n == 0) return;
    FUZZ_CHECK(units != nullptr);
    FUZZ_CHECK(buffer.n_GetUsedSize() == 2 * n + 2);
    FUZZ_CHECK(buffer.n_GetUsedSize() <= buffer.n_GetMaximumSize());
    FUZZ_CHECK(units[n] == 0);
    text.assign(units, n);
  } else {
    Room<WCHAR> out(resolved + 1);
    uint32_t n = CT_StringConvert::sn_ToUnicode(out.get(), bytes.c_str(), count, page);
    FUZZ_CHECK(out.intact());
    FUZZ_CHECK(n <= resolved + 1);
    text.assign(out.get(), n);
  }
  // What a page decoded is text of that page: encoding it and decoding the bytes again
  // gives the same units, unless a character had no form there.
  text = text.substr(0, ZeroLength(text));
  if (text.empty() || text.find(u'\uFFFD') != std::u16string::npos) return;
  CT_Buffer narrow;
  BOOL usedDefault = FALSE;
  const WCHAR* wide = reinterpret_cast<const WCHAR*>(text.c_str());
  const uint32_t length = static_cast<uint32_t>(text.size());
  // Pages without a default character (the UTF ones, GB18030, ...) refuse the flag.
  uint32_t m = CT_StringConvert::sn_FromUnicode(&narrow, wide, length, page, nullptr, &usedDefault);
  if (m == 0) m = CT_StringConvert::sn_FromUnicode(&narrow, wide, length, page, nullptr, nullptr);
  FUZZ_CHECK(m > 0);
  if (usedDefault) return;
  const char* encoded = static_cast<const char*>(narrow.qcv_Get());
  FUZZ_CHECK(encoded[m] == 0);
  CT_Buffer again;
  uint32_t k = CT_StringConvert::sn_ToUnicode(&again, encoded, m, page);
  FUZZ_CHECK(k > 0);
  const std::u16string back(static_cast<const char16_t*>(again.qcv_Get()), k);
  if (back == text) return;
  // Some pages read a few byte sequences one way only (EUC-JP reads 8E E0 as U+00A2, which it
  // writes A1 F1, read back as U+FFE0): then the text of the second reading is stable.
  CT_Buffer twice;
  const WCHAR* backWide = reinterpret_cast<const WCHAR*>(back.c_str());
  uint32_t j = CT_StringConvert::sn_FromUnicode(&twice, backWide, k, page, nullptr, nullptr);
  FUZZ_CHECK(j == m && memcmp(twice.qcv_Get(), encoded, m) == 0);
}

// UTF-16 to narrow text of a page, through caller storage (room twice the count) and into
// a buffer (room for the widest page).
void FromUnicode(Input& in, uint32_t page) {
  const bool terminated = in.flag();
  const bool intoBuffer = in.flag();
  const bool withDefault = in.flag();
  std::u16string units = in.rest_units();
  const WCHAR* text = reinterpret_cast<const WCHAR*>(units.c_str());
  const uint32_t count = terminated ? kZero : static_cast<uint32_t>(units.size());
  const size_t resolved = terminated ? ZeroLength(units) + 1 : units.size();
  BOOL usedDefault = 7;
  BOOL* used = withDefault ? &usedDefault : nullptr;
  if (intoBuffer) {
    CT_Buffer buffer;
    uint32_t n = CT_StringConvert::sn_FromUnicode(&buffer, text, count, page, nullptr, used);
    if (n == 0) return;
    const char* bytes = static_cast<const char*>(buffer.qcv_Get());
    FUZZ_CHECK(buffer.n_GetUsedSize() == n + 1);
    FUZZ_CHECK(buffer.n_GetUsedSize() <= buffer.n_GetMaximumSize());
    FUZZ_CHECK(bytes[n] == 0);
    // The into-buffer form has room for every text: it keeps all of it.
    if (IsUtf(page)) {
      CT_Buffer back;
      uint32_t m = CT_StringConvert::sn_ToUnicode(&back, bytes, n, page);
      FUZZ_CHECK(std::u16string(static_cast<const char16_t*>(back.qcv_Get()), m) == units.substr(0, ZeroLength(units)));
    }
    return;
  }
  const size_t room = 2 * resolved;
  Room<char> out(room ? room : 1);
  uint32_t n = CT_StringConvert::sn_FromUnicode(out.get(), text, count, page, withDefault ? "#" : nullptr, used);
  FUZZ_CHECK(out.intact());
  FUZZ_CHECK(n <= room);
  // The codecs have no default character and leave the flag alone.
  if (used && n > 0 && !IsUtf(page)) FUZZ_CHECK(usedDefault == TRUE || usedDefault == FALSE);
}

// A character at a time: a non-zero character never becomes a terminator.
void Characters(Input& in, uint32_t page) {
  while (in.remaining() >= 3) {
    const char c = static_cast<char>(in.u8());
    const WCHAR u = static_cast<WCHAR>(in.u16());
    FUZZ_NOTE("page %u, byte 0x%02X, unit 0x%04X", page, static_cast<uint8_t>(c), u);
    if (c != 0) FUZZ_CHECK(CT_StringConvert::su_ToUnicode(c, page) != 0);
    if (u != 0) FUZZ_CHECK(CT_StringConvert::sc_FromUnicode(u, page) != 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.u8();
  FUZZ_NOTE("mode %u", mode);
  if (mode % 4 == 0) {
    Codecs(in);
    return 0;
  }
  const uint32_t page = in.pick(Pages());
  FUZZ_NOTE("mode %u, page %u", mode, page);
  if (mode % 4 == 1)
    ToUnicode(in, page);
  else if (mode % 4 == 2)
    mode & 4 ? Characters(in, page) : ToUnicode(in, page);
  else
    FromUnicode(in, page);
  return 0;
}
