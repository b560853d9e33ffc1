// UTF-7 as Windows writes and reads it: every unit as it stands (no pairing or checks of
// surrogates), every base64 run closed with '-', and the bytes that are no part of the
// encoding read as the units of their own value.
#include <cstdint>
#include <memory>
#include <new>

#include "ConverterKinds.h"

namespace codepage {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The units written as their own byte: letters, digits, the zero unit, space, tab, line
// ends and the punctuation of both of the encoding's sets but "+", "\" and "~".
bool WrittenDirectly(char16_t unit) {
  if (unit >= 0x80) return false;
  if ((unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9')) return true;
  switch (unit) {
    case 0: case u'\t': case u'\n': case u'\r': case u' ':
    case u'!': case u'"': case u'#': case u'$': case u'%': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u',': case u'-': case u'.': case u'/': case u':': case u';': case u'<': case u'=':
    case u'>': case u'?': case u'@': case u'[': case u']': case u'^': case u'_': case u'`': case u'{':
    case u'|': case u'}':
      return true;
    default:
      return false;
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
        // Bits short of a unit are dropped; the '-' that closes the run is no text.
        inRun = false;
        if (byte == '-') continue;
      } else if (byte == '+') {
        if (i + 1 < length && text[i + 1] == '-') {
          out.push_back(u'+');
          ++i;
        } else {
          inRun = true;
          bits = 0;
          bitCount = 0;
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
        if (unit == u'+') out += "+-";
        else out.push_back(static_cast<char>(unit));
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

}  // namespace codepage
