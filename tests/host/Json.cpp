/*
 * Turns JSON text into a tree of Value nodes by recursive descent and gives lookups into that
 * tree. Parse clears the output and hands it to a Reader, whose Document calls Element; Element
 * picks a method by the first character, and arrays and objects call back into Element for their
 * children. The methods share one cursor, at_, which moves forward through the text, and one error
 * string. A false return passes straight up, so the tree may be left partly filled on failure.
 */
#include "Json.h"

#include <cstdlib>

namespace json {
namespace {

// Shared result for failed lookups. It has static lifetime, so the references returned by
// operator[] stay valid and lookups can be chained.
const Value kNull;

// Works for a single document: the cursor starts at zero and is not rewound. The methods append to
// or partly set their targets, so each target must be a fresh Value or an empty string.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(Value* value) {
    if (!Element(value, 0)) return false;
    Space();
    return at_ == text_.size() || Fail("text after the value");
  }
  std::string error;

 private:
  // Keeps the first message, which comes from the innermost failure. When StringValue fails inside
  // a member name, the later "member name expected" is dropped.
  bool Fail(const std::string& what) {
    if (error.empty()) error = what + " at offset " + std::to_string(at_);
    return false;
  }
  void Space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  bool Literal(const char* word) {
    const std::string w = word;
    // compare clips at the end of the text, so "tru" fails without reading past it. For "truex"
    // this succeeds and the caller then rejects the "x".
    if (text_.compare(at_, w.size(), w) != 0) return Fail("unknown literal");
    at_ += w.size();
    return true;
  }

  bool Element(Value* value, int depth) {
    // The root has depth 0, so a value at depth 64 is still read and one at 65 is refused. This
    // bounds the recursion and so the stack.
    if (depth > 64) return Fail("nesting too deep");
    Space();
    if (at_ == text_.size()) return Fail("value expected");
    switch (text_[at_]) {
      case '{': return ObjectValue(value, depth);
      case '[': return ArrayValue(value, depth);
      case '"': value->kind = Value::String; return StringValue(&value->text);
      case 't':
        value->kind = Value::Bool;
        value->boolean = true;
        return Literal("true");
      // Leaves boolean at its default false, which is right because the target is fresh.
      case 'f': value->kind = Value::Bool; return Literal("false");
      case 'n': value->kind = Value::Null; return Literal("null");
      default: return NumberValue(value);
    }
  }

  bool ObjectValue(Value* value, int depth) {
    value->kind = Value::Object;
    ++at_;
    Space();
    // The empty object is accepted only here. After a comma the loop insists on a name, so
    // {"a":1,} is refused.
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      Space();
      std::string name;
      if (at_ == text_.size() || text_[at_] != '"' || !StringValue(&name)) return Fail("member name expected");
      // Must come before members[name] below, which would create the entry or hand back the
      // earlier one to be filled twice.
      if (value->members.count(name)) return Fail("duplicate member " + name);
      Space();
      if (at_ == text_.size() || text_[at_++] != ':') return Fail("':' expected");
      if (!Element(&value->members[name], depth + 1)) return false;
      Space();
      if (at_ == text_.size()) return Fail("'}' expected");
      // The cursor moves past the character before it is judged, so a reported offset is one
      // beyond the wrong character.
      const char c = text_[at_++];
      if (c == '}') return true;
      if (c != ',') return Fail("',' or '}' expected");
    }
  }

  bool ArrayValue(Value* value, int depth) {
    value->kind = Value::Array;
    ++at_;
    Space();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      value->items.emplace_back();
      // The pointer to the last item holds during the call, since nested values grow their own
      // vectors and not this one.
      if (!Element(&value->items.back(), depth + 1)) return false;
      Space();
      if (at_ == text_.size()) return Fail("']' expected");
      const char c = text_[at_++];
      if (c == ']') return true;
      if (c != ',') return Fail("',' or ']' expected");
    }
  }

  // Walks the number grammar by hand and leaves only conversion to strtod, which alone would also
  // take forms such as "0x10" or "inf".
  bool NumberValue(Value* value) {
    const size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (at_ == text_.size() || !isdigit(static_cast<unsigned char>(text_[at_]))) return Fail("number expected");
    // Refuses "01" and "-01", while "0", "-0" and "0.5" pass.
    if (text_[at_] == '0' && at_ + 1 < text_.size() && isdigit(static_cast<unsigned char>(text_[at_ + 1])))
      return Fail("leading zero");
    while (at_ < text_.size() && isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (at_ == text_.size() || !isdigit(static_cast<unsigned char>(text_[at_]))) return Fail("digits expected");
      while (at_ < text_.size() && isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ == text_.size() || !isdigit(static_cast<unsigned char>(text_[at_]))) return Fail("exponent expected");
      while (at_ < text_.size() && isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    value->kind = Value::Number;
    value->number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }

  // Writes a code point as one to four UTF-8 bytes. For 0xE9 the two-byte branch gives 0xC0 | 3 =
  // 0xC3 and 0x80 | 0x29 = 0xA9.
  static void Append(std::string* out, unsigned c) {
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

  bool Hex4(unsigned* unit) {
    if (at_ + 4 > text_.size()) return Fail("short \\u escape");
    *unit = 0;
    // Each digit shifts the sum by four bits, so "00e9" gives 14 * 16 + 9 = 233. In the letter
    // case, c | 0x20 folds 'A' to 'a'.
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      if (!isxdigit(static_cast<unsigned char>(c))) return Fail("bad \\u escape");
      *unit =
          *unit * 16 + static_cast<unsigned>(isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }

  // Expects the cursor on the opening quote and leaves it after the closing one. Decoded bytes are
  // appended to out.
  bool StringValue(std::string* out) {
    ++at_;
    for (;;) {
      if (at_ == text_.size()) return Fail("unterminated string");
      // Unsigned, because bytes of 0x80 and up could be negative as plain char and be taken for
      // control characters below. They are copied through unchanged.
      const unsigned char c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return Fail("raw control character in a string");
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (at_ == text_.size()) return Fail("unterminated escape");
      switch (text_[at_++]) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          unsigned unit = 0;
          if (!Hex4(&unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (text_.compare(at_, 2, "\\u") != 0) return Fail("lone high surrogate");
            at_ += 2;
            if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return Fail("bad low surrogate");
            // Each half carries ten bits above 0xFFFF. For D83D DE00 that is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail("lone low surrogate");
          }
          Append(out, unit);
          break;
        }
        default: return Fail("unknown escape");
      }
    }
  }

  // A reference, so the text must outlive the reader.
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

const Value& Value::operator[](const std::string& name) const {
  // Tests the kind first, so a lookup on a number or an array also gives null.
  if (kind != Object) return kNull;
  auto it = members.find(name);
  return it == members.end() ? kNull : it->second;
}

const Value& Value::operator[](size_t index) const {
  return kind == Array && index < items.size() ? items[index] : kNull;
}

// The text must not be a string held inside *value, which is cleared before reading begins. error
// may be null and is left untouched on success.
bool Parse(const std::string& text, Value* value, std::string* error) {
  Reader reader(text);
  *value = Value();
  const bool ok = reader.Document(value);
  if (!ok && error) *error = reader.error;
  return ok;
}

}  // namespace json
