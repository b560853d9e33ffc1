// Turns Windows' recorded locale facts into the national-language services' tables: one pool
// of UTF-16 text, the start of each text in it, and one row per locale sorted by its name in
// ASCII lower case, so that the platform finds a locale by halving and reads no file.
//
//   locale_table_generator <windows10-locales.json> <output.inc>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LocaleJson.h"
#include "RecordedFields.h"

namespace {

// Recorded values that Windows cannot give are kept out of the tables, and the platform
// answers them from ICU as it does for a type the recording lacks. Windows caps the
// separators at three characters and the designators at fourteen (its buffers hold four and
// fifteen with the terminator), names no day or month with empty text and quotes its
// pictures in pairs. The reason of a value kept out, or null.
const char* Unfit(const std::string& key, const std::u16string& text) {
  if ((key == "SDATE" || key == "STIME" || key == "STHOUSAND" || key == "SDECIMAL") && text.size() > 3)
    return "separator longer than three characters";
  if ((key == "S1159" || key == "S2359") && text.size() > 14) return "designator longer than fourteen characters";
  if (key.find("NAME") != std::string::npos && text.empty()) return "empty name";
  if (key == "SSHORTDATE" || key == "SLONGDATE" || key == "STIMEFORMAT" || key == "SSHORTTIME" || key == "SYEARMONTH" ||
      key == "SMONTHDAY") {
    if (std::count(text.begin(), text.end(), u'\'') % 2) return "unpaired quote";
    if (text.empty()) return "empty picture";
  }
  return nullptr;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// UTF-8 (as the reader leaves it) to UTF-16; false on a broken sequence.
bool ToUtf16(const std::string& in, std::u16string* out) {
  for (size_t i = 0; i < in.size();) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    uint32_t c;
    int extra;
    if (b < 0x80)
      c = b, extra = 0;
    else if ((b & 0xE0) == 0xC0)
      c = b & 0x1F, extra = 1;
    else if ((b & 0xF0) == 0xE0)
      c = b & 0x0F, extra = 2;
    else if ((b & 0xF8) == 0xF0)
      c = b & 0x07, extra = 3;
    else
      return false;
    if (i + extra >= in.size() && extra) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(in[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (c >> 10));
      *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *out += static_cast<char16_t>(c);
    }
  }
  return true;
}

class Pool {
 public:
  // The index of a text, added on first sight.
  bool Add(const std::string& utf8, uint16_t* index) {
    auto found = indexes_.find(utf8);
    if (found != indexes_.end()) {
      *index = found->second;
      return true;
    }
    std::u16string text;
    if (!ToUtf16(utf8, &text) || starts_.size() >= nls::kRecordedNone) return false;
    *index = static_cast<uint16_t>(starts_.size());
    starts_.push_back(static_cast<uint32_t>(units_.size()));
    units_ += text;
    indexes_.emplace(utf8, *index);
    return true;
  }

  void Write(std::ostream& out) const {
    out << "constexpr char16_t kRecordedText[] = {";
    for (size_t i = 0; i < units_.size(); ++i)
      out << (i % 16 ? " " : "\n    ") << static_cast<unsigned>(units_[i]) << ",";
    out << "\n    0};\n\n";
    out << "constexpr uint32_t kRecordedTextStart[] = {";
    for (size_t i = 0; i < starts_.size(); ++i) out << (i % 12 ? " " : "\n    ") << starts_[i] << ",";
    out << "\n    " << units_.size() << "};\n\n";
  }

 private:
  std::map<std::string, uint16_t> indexes_;
  std::vector<uint32_t> starts_;
  std::u16string units_;
};

bool Generate(const localejson::Recording& recording, std::ostream& out, std::string* error) {
  std::vector<std::pair<std::string, const localejson::Locale*>> locales;
  for (const auto& [name, locale] : recording) locales.emplace_back(name, &locale);
  std::sort(locales.begin(), locales.end(),
            [](const auto& a, const auto& b) { return Lower(a.first) < Lower(b.first); });
  Pool pool;
  std::ostringstream rows;
  for (size_t i = 0; i < locales.size(); ++i) {
    const auto& [name, locale] = locales[i];
    if (i > 0 && Lower(locales[i - 1].first) == Lower(name)) {
      *error = "culture named twice: " + name;
      return false;
    }
    uint16_t nameIndex = 0;
    if (!pool.Add(name, &nameIndex)) {
      *error = "bad text or too many texts at " + name;
      return false;
    }
    rows << "    {" << nameIndex << ", {";
    for (const nls::RecordedField& field : nls::kRecordedFields) {
      auto found = locale->find(field.key);
      bool present = found != locale->end() && found->second.present;
      if (present && static_cast<int>(found->second.texts.size()) != field.count) {
        *error = name + " " + field.key + ": " + std::to_string(found->second.texts.size()) + " values, " +
                 std::to_string(field.count) + " expected";
        return false;
      }
      for (int k = 0; present && k < field.count; ++k) {
        std::u16string text;
        const char* reason = ToUtf16(found->second.texts[k], &text) ? Unfit(field.key, text) : "not UTF-8";
        if (reason) {
          std::cerr << "locale_table_generator: kept out " << name << " " << field.key << ": " << reason << "\n";
          present = false;
        }
      }
      for (int k = 0; k < field.count; ++k) {
        uint16_t index = nls::kRecordedNone;
        if (present && !pool.Add(found->second.texts[k], &index)) {
          *error = "bad text or too many texts at " + name + " " + field.key;
          return false;
        }
        rows << index << ",";
      }
    }
    rows << "}},\n";
  }
  out << "// Generated by locale_table_generator from windows10-locales.json; do not edit.\n\n";
  pool.Write(out);
  out << "constexpr RecordedLocale kRecordedLocales[] = {\n" << rows.str() << "};\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: locale_table_generator <recording.json> <output.inc>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "locale_table_generator: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  localejson::Recording recording;
  std::string error;
  if (!localejson::Parser(text).Parse(&recording, &error)) {
    std::cerr << "locale_table_generator: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  std::ostringstream out;
  if (!Generate(recording, out, &error)) {
    std::cerr << "locale_table_generator: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  // Written whole or not at all, so that a failed run leaves no half table behind.
  const std::string target = argv[2];
  const std::string temporary = target + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) {
      std::cerr << "locale_table_generator: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::cerr << "locale_table_generator: cannot write " << target << "\n";
    return 1;
  }
  return 0;
}
