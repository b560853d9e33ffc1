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

// Decodes the well-formed start of the text; answers the units written and sets *read to
// the bytes taken, which stop at the first ill-formed sequence.
size_t DecodeWellFormed(const char* text, size_t length, char16_t* out, size_t* read) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  char16_t* o = out;
  while (i < length) {
    if (in[i] < 0x80) {
      const size_t run = kernels::AsciiPrefix(text + i, length - i);
      kernels::WidenAscii(text + i, run, o);
      o += run;
      i += run;
      continue;
    }
    char32_t c;
    size_t taken;
    if (!DecodeSequence(in + i, length - i, &c, &taken)) break;
    if (c >= 0x10000) {
      *o++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
      *o++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      *o++ = static_cast<char16_t>(c);
    }
    i += taken;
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
    if (text[i] < 0x80) {
      const size_t run = kernels::AsciiPrefix(text + i, length - i);
      if (run >= 8 || i + run == length) {
        kernels::NarrowAscii(text + i, run, o);
        o += run;
        i += run;
        continue;
      }
    }
    // Eight more units after these write at least the scratch bytes the block stores past
    // its own.
    if (i + 16 <= length) {
      if (size_t n = kernels::Utf8TwoByteBlock(text + i, o)) {
        o += n;
        i += 8;
        continue;
      }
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
      } else if (!IsLead(u) && !IsTrail(u)) {
        o += PutUtf8(u, o);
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
    } else if (!IsLead(u) && !IsTrail(u)) {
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
