// Reader of the recorded locale facts (platform/nls/data/windows10-locales.json): one object
// of locales, each an object of types whose values are text, an array of texts or null.
// Shared by the table generator and the test that checks the tables against the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace localejson {

// A recorded value: its texts (one for a single value), absent when null in the file.
struct Value {
  // An empty array still sets this, with no texts, so it stays distinct from null.
  bool present = false;
  std::vector<std::string> texts;  // UTF-8
};

using Locale = std::map<std::string, Value>;
using Recording = std::map<std::string, Locale>;  // by culture name, "_about" left out

// Reads in one pass by recursive descent: each Read method starts at pos_ and leaves it just past
// what it consumed. pos_ is never reset, so one Parser serves one Parse call.
class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  // False with a message naming the position when the text is not of the expected shape.
  bool Parse(Recording* out, std::string* error) {
    // Entries go into the output as they are read, so after a failure it may hold part of the
    // recording.
    SkipSpace();
    if (!Expect('{')) return Fail(error);
    SkipSpace();
    // The closing brace is only peeked at here, because Done steps past it.
    if (Peek() == '}') return Done(error);
    for (;;) {
      std::string name;
      if (!ReadString(&name)) return Fail(error);
      SkipSpace();
      if (!Expect(':')) return Fail(error);
      SkipSpace();
      // The note must still be a string, since any other value fails the parse.
      if (name == "_about") {
        std::string about;
        if (!ReadString(&about)) return Fail(error);
      } else if (!ReadLocale(&(*out)[name])) {
        return Fail(error);
      }
      SkipSpace();
      if (Peek() == ',') {
        ++pos_;
        // The loop goes straight back to reading a name, so a comma before the closing brace is an
        // error.
        SkipSpace();
        continue;
      }
      if (Peek() != '}') return Fail(error);
      return Done(error);
    }
  }

 private:
  bool ReadLocale(Locale* locale) {
    if (!Expect('{')) return false;
    SkipSpace();
    if (Peek() == '}') return ++pos_, true;
    for (;;) {
      std::string type;
      if (!ReadString(&type)) return false;
      SkipSpace();
      if (!Expect(':')) return false;
      SkipSpace();
      if (!ReadValue(&(*locale)[type])) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++pos_;
        SkipSpace();
        continue;
      }
      return Expect('}');
    }
  }

  // Accepts null, a string or an array of strings. A number, boolean or object fails because
  // ReadString insists on an opening quote.
  bool ReadValue(Value* value) {
    if (text_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
      return true;
    }
    value->present = true;
    if (Peek() != '[') {
      value->texts.emplace_back();
      return ReadString(&value->texts.back());
    }
    ++pos_;
    SkipSpace();
    if (Peek() == ']') return ++pos_, true;
    for (;;) {
      value->texts.emplace_back();
      if (!ReadString(&value->texts.back())) return false;
      SkipSpace();
      if (Peek() == ',') {
        ++pos_;
        SkipSpace();
        continue;
      }
      return Expect(']');
    }
  }

  // Appends to the output, so callers pass an empty string. Bytes outside escapes are copied
  // without checking that they form valid UTF-8.
  bool ReadString(std::string* out) {
    if (!Expect('"')) return false;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
      // refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/': *out += e; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t unit = 0;
          if (!ReadHex4(&unit)) return false;
          // A high surrogate must be followed at once by an escaped low one. For D83D then DE00
          // the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600. A low surrogate on its own is refused
          // below.
          if (unit >= 0xD800 && unit < 0xDC00) {
            uint32_t low = 0;
            if (text_.compare(pos_, 2, "\\u") != 0) return false;
            pos_ += 2;
            if (!ReadHex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
          }
          AppendUtf8(unit, out);
          break;
        }
        default: return false;
      }
    }
    // Reached when the text ends before the closing quote.
    return false;
  }

  // Shifts digits into the existing value, so the caller must set it to zero first. Both letter
  // cases are accepted.
  bool ReadHex4(uint32_t* value) {
    if (pos_ + 4 > text_.size()) return false;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return false;
      *value = *value * 16 + digit;
    }
    return true;
  }

  // Picks one to four bytes by the size of the code point: 0x20AC becomes E2 82 AC.
  static void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
    } else if (c < 0x800) {
      *out += static_cast<char>(0xC0 | (c >> 6));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += static_cast<char>(0xE0 | (c >> 12));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (c >> 18));
      *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // The null character stands for the end of the text, which lets callers compare without a bounds
  // check.
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool Expect(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // strchr also matches the terminator of its list, so a null character in the text needs the
  // separate test to not count as space.
  void SkipSpace() {
    while (pos_ < text_.size() && std::strchr(" \n\r\t", text_[pos_]) && text_[pos_] != '\0') ++pos_;
  }
  // Returns false so that callers can return it directly. The position counts from zero and can
  // lie just past the offending byte, as ReadString advances before it judges.
  bool Fail(std::string* error) {
    *error = "unexpected text at byte " + std::to_string(pos_);
    return false;
  }
  // Call only with pos_ on the final brace. Anything but space after it is an error.
  bool Done(std::string* error) {
    ++pos_;
    SkipSpace();
    if (pos_ != text_.size()) return Fail(error);
    return true;
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& text_;
  // Never passes the end of the text, which the compare calls rely on, as they throw for a start
  // beyond it.
  size_t pos_ = 0;
};

}  // namespace localejson
