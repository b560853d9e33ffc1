// The registry file's text form: a header line, one line per key and value in tree order,
// then a line with the counts and a checksum, so that a file cut short or changed by hand
// reads as damaged instead of as a smaller registry.
#include <cstdio>
#include <string>
#include <vector>

#include "Store.h"

namespace platform_registry {
namespace {

// Parse compares the whole first line with this text, so a change here makes every file written
// before unreadable.
constexpr char kHeader[] = "PLATFORM-REGISTRY 1";

// 64-bit FNV-1a: each byte is mixed in before the multiplication. The cast keeps bytes above 0x7F
// from being sign-extended, which would change the sum.
uint64_t Checksum(const char* data, size_t size) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

const char kHex[] = "0123456789ABCDEF";

// The leading colon keeps the field of an empty name from being empty. Spaces, percent signs and
// everything outside printable ASCII become % and four hex digits, so a name never breaks the
// split at spaces: "A B" is written as :A%0020B.
void AppendName(std::string* out, const std::u16string& name) {
  *out += ':';
  for (char16_t c : name) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      *out += static_cast<char>(c);
    } else {
      *out += '%';
      for (int shift = 12; shift >= 0; shift -= 4) *out += kHex[(c >> shift) & 0xF];
    }
  }
}

// Capitals only, as kHex writes them; lower-case digits are refused.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseName(const std::string& field, std::u16string* name) {
  if (field.empty() || field[0] != ':') return false;
  name->clear();
  for (size_t i = 1; i < field.size(); ++i) {
    char c = field[i];
    if (c == '%') {
      // All four digits must lie inside the field. In ":%0041" the percent sign is at 1 and the
      // size is 6, so the last digit at 5 just fits.
      if (i + 4 >= field.size()) return false;
      unsigned value = 0;
      for (size_t k = 1; k <= 4; ++k) {
        int d = HexDigit(field[i + k]);
        if (d < 0) return false;
        value = value * 16 + d;
      }
      // No call can name a key or value with a zero inside it, so no file holds one.
      if (value == 0) return false;
      *name += static_cast<char16_t>(value);
      // Steps over the four digits; the loop's own step passes the percent sign.
      i += 4;
    } else if (c > 0x20 && c < 0x7F) {
      *name += static_cast<char16_t>(c);
    } else {
      return false;
    }
  }
  return true;
}

bool ParseNumber(const std::string& field, uint64_t* value) {
  if (field.empty() || field.size() > 20) return false;
  uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    uint64_t next = v * 10 + (c - '0');
    // A wrapped product no longer divides back to v. 18446744073709551616 would wrap to 0 at its
    // last digit and is refused here.
    if (next / 10 != v) return false;
    v = next;
  }
  *value = v;
  return true;
}

// Splits at every single space. Two spaces in a row or one at the end give an empty field, and an
// empty line gives one empty field, so stray spaces change the count that Parse checks.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size()) {
    size_t space = line.find(' ', start);
    if (space == std::string::npos) space = line.size();
    fields.push_back(line.substr(start, space - start));
    start = space + 1;
  }
  return fields;
}

// Writes the values of a key before its subkeys, because Parse accepts a value only for the key
// opened last. The root is depth 0 and has no line of its own; its subkeys are written with depth
// 1.
void SerialiseKey(const Key& key, size_t depth, std::string* out, size_t* keys, size_t* values) {
  for (const Value& value : key.values) {
    *out += "V " + std::to_string(depth) + ' ';
    AppendName(out, value.name);
    *out += ' ' + std::to_string(value.type) + ' ';
    for (BYTE b : value.data) {
      *out += kHex[b >> 4];
      *out += kHex[b & 0xF];
    }
    // A dash stands for empty data, since Parse refuses an empty field there.
    if (value.data.empty()) *out += '-';
    *out += '\n';
    ++*values;
  }
  for (const auto& [folded, child] : key.subkeys) {
    *out += "K " + std::to_string(depth + 1) + ' ';
    AppendName(out, child->name);
    *out += ' ' + std::to_string(child->lastWrite) + '\n';
    ++*keys;
    SerialiseKey(*child, depth + 1, out, keys, values);
  }
}

}  // namespace

std::string Serialise(const Key& root) {
  std::string out = std::string(kHeader) + '\n';
  size_t keys = 0, values = 0;
  SerialiseKey(root, 0, &out, &keys, &values);
  // The sum covers the header and all lines up to the last newline before END, the same bytes
  // Parse takes as body.
  uint64_t sum = Checksum(out.data(), out.size());
  char end[96];
  snprintf(end, sizeof end, "END %zu %zu %016llX\n", keys, values, static_cast<unsigned long long>(sum));
  return out + end;
}

// Replaces *root at once and fills it while reading, so after false it may hold part of a tree and
// must not be used.
bool Parse(const std::string& text, Key* root) {
  *root = Key();
  size_t endAt = text.rfind("\nEND ");
  if (endAt == std::string::npos || text.empty() || text.back() != '\n') return false;
  const std::string body = text.substr(0, endAt + 1);
  // Leaves out the newline before END and the one that closes the text.
  std::vector<std::string> end = Fields(text.substr(endAt + 1, text.size() - endAt - 2));
  uint64_t keyCount, valueCount;
  if (end.size() != 4 || end[0] != "END" || !ParseNumber(end[1], &keyCount) || !ParseNumber(end[2], &valueCount) ||
      end[3].size() != 16)
    return false;
  char sum[17];
  snprintf(sum, sizeof sum, "%016llX", static_cast<unsigned long long>(Checksum(body.data(), body.size())));
  if (end[3] != sum) return false;

  // stack[d] is the key now open at depth d, with the root at 0; the last one receives values.
  std::vector<Key*> stack{root};
  uint64_t keys = 0, values = 0;
  size_t pos = 0;
  bool first = true;
  while (pos < body.size()) {
    size_t eol = body.find('\n', pos);
    std::string line = body.substr(pos, eol - pos);
    pos = eol + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    std::vector<std::string> f = Fields(line);
    uint64_t depth;
    if (f.size() < 4 || f[0].size() != 1 || !ParseNumber(f[1], &depth)) return false;
    if (f[0] == "K" && f.size() == 4) {
      std::u16string name;
      uint64_t time;
      // A key may go under any open key but not skip a level: with the root and one key open,
      // depth 2 is the deepest allowed.
      if (depth < 1 || depth > stack.size() || depth > kMaxDepth || !ParseName(f[2], &name) || name.empty() ||
          name.size() > kMaxKeyName || name.find(u'\\') != std::u16string::npos || !ParseNumber(f[3], &time))
        return false;
      // Closes the keys at this depth and below, so that the parent is last. With the root, A and
      // B open, a line of depth 1 leaves only the root.
      stack.resize(depth);
      auto key = std::make_unique<Key>();
      key->name = name;
      key->lastWrite = time;
      Key* raw = key.get();
      // Names that fold to the same text are one key, so a second one makes the file damaged. The
      // raw pointer was taken before the move and stays good, as the map now owns the same object.
      if (!stack.back()->subkeys.emplace(Fold(name), std::move(key)).second) return false;
      stack.push_back(raw);
      ++keys;
    } else if (f[0] == "V" && f.size() == 5) {
      Value value;
      uint64_t type;
      if (depth != stack.size() - 1 || !ParseName(f[2], &value.name) || value.name.size() > kMaxValueName ||
          !ParseNumber(f[3], &type) || type > 0xFFFFFFFFull)
        return false;
      value.type = static_cast<DWORD>(type);
      if (f[4] != "-") {
        if (f[4].empty() || f[4].size() % 2) return false;
        for (size_t i = 0; i < f[4].size(); i += 2) {
          int hi = HexDigit(f[4][i]), lo = HexDigit(f[4][i + 1]);
          if (hi < 0 || lo < 0) return false;
          value.data.push_back(static_cast<BYTE>(hi * 16 + lo));
        }
      }
      if (stack.back()->FindValue(value.name)) return false;
      stack.back()->values.push_back(std::move(value));
      ++values;
    } else {
      return false;
    }
  }
  return !first && keys == keyCount && values == valueCount;
}

}  // namespace platform_registry
