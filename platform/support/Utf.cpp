#include "Utf.h"

#include <cstdint>
#include <cstring>

#include "TextKernels.h"

namespace support {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsLead(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrail(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The well-formed sequence at in[0] (not ASCII) as a scalar value; *taken: its bytes, or
// the bytes of the maximal ill-formed subsequence there when the answer is false.
bool DecodeSequence(const unsigned char* in, size_t left, char32_t* value, size_t* taken) {
  const Utf8Lead lead = Utf8LeadOf(in[0]);
  char32_t c = in[0] & (0x7F >> lead.length);
  *taken = 1;
  if (lead.length == 0) return false;
  for (int k = 1; k < lead.length; ++k) {
    if (static_cast<size_t>(k) >= left) return false;
    const unsigned char next = in[k];
    if (next < (k == 1 ? lead.low : 0x80) || next > (k == 1 ? lead.high : 0xBF)) return false;
    c = (c << 6) | (next & 0x3F);
    ++*taken;
  }
  *value = c;
  return true;
}

// A run of three-byte sequences (the scripts of the syllables and ideographs) from in[i], the
// well-formed ones while they last, one at a time without leaving the run; answers where the
// run stops, which the caller then reads (and refuses, when it is ill-formed).
size_t DecodeThreeByteRun(const unsigned char* in, size_t i, size_t length, char16_t*& o) {
  while (length - i >= 3) {
    const unsigned b = in[i], b1 = in[i + 1], b2 = in[i + 2];
    // E0 takes a second byte from A0 (no overlong form), ED one up to 9F (no surrogate).
    const unsigned low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
    if ((b & 0xF0) != 0xE0 || b1 < low || b1 > high || (b2 & 0xC0) != 0x80) break;
    *o++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
    i += 3;
  }
  return i;
}

// Decodes the well-formed start of the text; answers the units written and sets *read to
// the bytes taken, which stop at the first ill-formed sequence.
size_t DecodeWellFormed(const char* text, size_t length, char16_t* out, size_t* read) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  char16_t* o = out;
  while (i < length) {
    const unsigned b = in[i];
    if (b < 0x80) {
      // A lone one (a space between words of a script) needs no vector.
      if (length - i >= 2 && in[i + 1] >= 0x80) {
        *o++ = static_cast<char16_t>(b);
        ++i;
        continue;
      }
      const size_t run = kernels::WidenAsciiPrefix(text + i, length - i, o);
      o += run;
      i += run;
      continue;
    }
    // Two bytes (the scripts of the alphabets) first; for the others the second byte's range
    // rules out what is not well-formed, and the rest are 80..BF.
    if (b - 0xC2 < 0x1E) {
      if (length - i < 2 || (in[i + 1] & 0xC0) != 0x80) break;
      *o++ = static_cast<char16_t>(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    if ((b & 0xF0) == 0xE0) {
      const size_t stop = DecodeThreeByteRun(in, i, length, o);
      if (stop == i) break;  // the first is ill-formed or cut short
      i = stop;
      continue;
    }
    // Four bytes, a pair of surrogates; any other byte starts no sequence.
    const Utf8Lead lead = Utf8LeadOf(static_cast<unsigned char>(b));
    if (lead.length != 4 || length - i < 4 || in[i + 1] < lead.low || in[i + 1] > lead.high ||
        (in[i + 2] & 0xC0) != 0x80 || (in[i + 3] & 0xC0) != 0x80)
      break;
    const char32_t c =
        ((b & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
    *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
    *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    i += 4;
  }
  *read = i;
  return static_cast<size_t>(o - out);
}

// Encodes the well-formed start of the text (room: three bytes a unit, nothing written past
// the answer); answers the bytes written and sets *read to the units taken, which stop at
// the first lone surrogate.
size_t EncodeWellFormed(const char16_t* text, size_t length, char* out, size_t* read) {
  size_t i = 0;
  char* o = out;
  while (i < length) {
    // A run of ASCII from eight units on, sixteen at a time; a shorter one goes with the
    // two-byte blocks, which take ASCII too (words of a script alternate with spaces).
    if (i + 8 <= length && text[i] < 0x80 && text[i + 1] < 0x80) {
      const int level = kernels::CurrentLevel();  // once for both kernels
      if (kernels::AsciiPrefix(text + i, 8, level) == 8) {
        const size_t run = kernels::NarrowAsciiPrefix(text + i, length - i, o, level);
        o += run;
        i += run;
        continue;
      }
    }
    // Blocks with eight more units after them, which write at least the scratch bytes that
    // the last block stores past its own.
    if (i + 16 <= length && text[i] < 0x800) {
      const size_t taken = kernels::Utf8TwoByteBlocks(text + i, (length - i - 8) / 8, o, SIZE_MAX);
      i += taken;
      if (taken) continue;
    }
    // Otherwise up to eight units one by one; below U+0800 without a branch between one
    // byte and two (words of a script alternate with ASCII spaces).
    const size_t end = length - i > 8 ? i + 8 : length;
    while (i < end) {
      const unsigned u = text[i];
      if (u < 0x80 && i + 1 == length) {
        *o++ = static_cast<char>(u);  // the last: nothing follows to overwrite a second byte
        ++i;
      } else if (u < 0x800) {
        const unsigned two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
        const bool wide = u >= 0x80;
        const uint16_t word = static_cast<uint16_t>(wide ? two : u);
        std::memcpy(o, &word, 2);  // the second byte of one is overwritten by what follows
        o += 1 + wide;
        ++i;
      } else if ((u & 0xF800) != 0xD800) {  // not a surrogate
        o[0] = static_cast<char>(0xE0 | (u >> 12));
        o[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        o[2] = static_cast<char>(0x80 | (u & 0x3F));
        o += 3;
        ++i;
      } else {
        if (!IsLead(u) || i + 1 >= length || !IsTrail(text[i + 1])) {
          *read = i;
          return static_cast<size_t>(o - out);
        }
        o += PutUtf8(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u), o);
        i += 2;
      }
    }
  }
  *read = i;
  return static_cast<size_t>(o - out);
}

}  // namespace

bool WellFormedUtf8ToUtf16(const char* text, size_t length, char16_t* out, size_t* written) {
  size_t read = 0;
  *written = DecodeWellFormed(text, length, out, &read);
  return read == length;
}

bool WellFormedUtf16ToUtf8(const char16_t* text, size_t length, char* out, size_t* written) {
  size_t read = 0;
  *written = EncodeWellFormed(text, length, out, &read);
  return read == length;
}

// A byte a unit, one more from U+0080 and one more again from U+0800, where a pair of
// surrogates gives four bytes for its two units.
bool WellFormedUtf8Length(const char16_t* text, size_t length, size_t* bytes) {
  size_t i = 0;
  size_t extra = kernels::Utf8ExtraBytes<kernels::Stop::kSurrogate>(text, length, &i);
  for (; i < length; ++i) {
    const unsigned u = text[i];
    if (u < 0x80) continue;
    if (u < 0x800) {
      extra += 1;
    } else if ((u & 0xF800) != 0xD800) {  // not a surrogate
      extra += 2;
    } else {
      if (!IsLead(u) || i + 1 >= length || !IsTrail(text[i + 1])) return false;
      extra += 2;
      ++i;
    }
  }
  *bytes = length + extra;
  return true;
}

bool AppendUtf8(std::u16string_view text, std::string* out) {
  bool clean = true;
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = out->size();
    out->resize(at + 3 * (text.size() - i));
    size_t read = 0;
    const size_t bytes = EncodeWellFormed(text.data() + i, text.size() - i, out->data() + at, &read);
    out->resize(at + bytes);
    i += read;
    if (i < text.size()) {  // a lone surrogate
      char replacement[3];
      out->append(replacement, PutUtf8(kReplacement, replacement));
      clean = false;
      ++i;
    }
  }
  return clean;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  AppendUtf8(text, &out);
  return out;
}

bool FromUtf8(std::string_view text, std::u16string* out) {
  out->clear();
  out->resize(text.size());
  bool clean = true;
  size_t i = 0, units = 0;
  while (i < text.size()) {
    size_t read = 0;
    units += DecodeWellFormed(text.data() + i, text.size() - i, out->data() + units, &read);
    i += read;
    if (i == text.size()) break;
    // No more units than bytes: the replacement takes the place of at least one.
    char32_t unused;
    size_t taken = 0;
    DecodeSequence(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i, &unused, &taken);
    (*out)[units++] = kReplacement;
    clean = false;
    i += taken;
  }
  out->resize(units);
  return clean;
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  FromUtf8(text, &out);
  return out;
}

}  // namespace support
