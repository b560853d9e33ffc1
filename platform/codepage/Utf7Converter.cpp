// UTF-7 as Windows writes and reads it: every unit as it stands (no pairing or checks of
// surrogates), only the directly encoded set written as itself, every base64 run closed
// with '-', and the bytes that are no part of the encoding read as the units of their own
// value.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "ConverterKinds.h"

namespace codepage {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The units written as their own byte: letters, digits, the zero unit, space, tab, line
// ends and the directly encoded punctuation ' ( ) , - . / : ?. The optional direct
// characters (! " # and the like) go into base64 as Windows writes them.
bool WrittenDirectly(char16_t unit) {
  if (unit >= 0x80) return false;
  if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9')) return true;
  switch (unit) {
    case 0:
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ':
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'-':
    case u'.':
    case u'/':
    case u':':
    case u'?': return true;
    default: return false;
  }
}

int Base64Value(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return byte - 'A';
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 26;
  if (byte >= '0' && byte <= '9') return byte - '0' + 52;
  if (byte == '+') return 62;
  if (byte == '/') return 63;
  return -1;
}

class Utf7Converter final : public Converter {
 public:
  bool ToWide(const char* text, size_t length, const ToWideOptions&, std::u16string& out) override {
    bool inRun = false;
    // The bits short of a unit. A byte above 0x7F ends a run but keeps them, and the next
    // run goes on from them; any other byte that ends a run drops them.
    uint32_t bits = 0;
    int bitCount = 0;
    for (size_t i = 0; i < length; ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      if (inRun) {
        const int value = Base64Value(byte);
        if (value >= 0) {
          bits = (bits << 6 | static_cast<uint32_t>(value)) & 0xFFFFFF;
          bitCount += 6;
          if (bitCount >= 16) {
            bitCount -= 16;
            out.push_back(static_cast<char16_t>(bits >> bitCount));
          }
          continue;
        }
        inRun = false;
        if (byte < 0x80) {
          bits = 0;
          bitCount = 0;
        }
        // The '-' that closes the run is no text.
        if (byte == '-') continue;
      } else if (byte == '+') {
        if (i + 1 < length && text[i + 1] == '-') {
          out.push_back(u'+');
          ++i;
        } else {
          inRun = true;
        }
        continue;
      }
      out.push_back(static_cast<char16_t>(byte));
    }
    return true;
  }

  bool ToNarrow(const char16_t* text, size_t length, const ToNarrowOptions&, std::string& out,
                bool* usedDefault) override {
    if (usedDefault) *usedDefault = false;
    bool inRun = false;
    uint32_t bits = 0;
    int bitCount = 0;
    auto close = [&] {
      if (bitCount > 0) out.push_back(kBase64[(bits << (6 - bitCount)) & 0x3F]);
      out.push_back('-');
      inRun = false;
    };
    for (size_t i = 0; i < length; ++i) {
      const char16_t unit = text[i];
      if (unit == u'+' || WrittenDirectly(unit)) {
        if (inRun) close();
        if (unit == u'+')
          out += "+-";
        else
          out.push_back(static_cast<char>(unit));
        continue;
      }
      if (!inRun) {
        out.push_back('+');
        inRun = true;
        bits = 0;
        bitCount = 0;
      }
      bits = (bits << 16 | unit) & 0x3FFFFF;
      bitCount += 16;
      while (bitCount >= 6) {
        bitCount -= 6;
        out.push_back(kBase64[(bits >> bitCount) & 0x3F]);
      }
    }
    if (inRun) close();
    return true;
  }

  bool Represents(char32_t) override { return true; }
};

}  // namespace

std::unique_ptr<Converter> OpenUtf7Converter() {
  std::unique_ptr<Converter> converter(new (std::nothrow) Utf7Converter);
  if (!converter) throw std::bad_alloc();
  return converter;
}

size_t Utf7Fit(const char* bytes, size_t length, size_t room) {
  // Windows writes the bytes of one unit (with the end of the run before it) or none: the
  // unit that opens a run "+" and two digits, each unit after it the digits its bits
  // complete, a unit outside a run its byte or "+-"; the run's last digit and its "-" go
  // with the unit that follows, or stand alone at the end of the text.
  size_t fits = 0;
  size_t i = 0;
  while (i < length) {
    if (bytes[i] == '+' && i + 1 < length && bytes[i + 1] != '-') {
      size_t digits = 0;
      while (i + 1 + digits < length && Base64Value(static_cast<unsigned char>(bytes[i + 1 + digits])) >= 0) ++digits;
      for (size_t unit = 1; unit <= digits * 6 / 16; ++unit) {
        const size_t upTo = i + 1 + unit * 16 / 6;
        if (upTo > room) return fits;
        fits = upTo;
      }
      i += 1 + digits;
      if (i < length && bytes[i] == '-') ++i;
      if (i == length) return length <= room ? length : fits;
    }
    const size_t end = std::min(i + (bytes[i] == '+' ? 2 : 1), length);
    if (end > room) return fits;
    fits = i = end;
  }
  return fits;
}

}  // namespace codepage
