// Every fact of Windows' recording, for every recorded locale the platform names by an
// identifier of its own, against what the platform answers: the recording read here with the
// generator's reader, the answers through the public functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "LocaleJson.h"
#include "NlsTestSupport.h"
#include "RecordedFields.h"

using namespace nlstest;

namespace {

const localejson::Recording& Recording() {
  static const localejson::Recording recording = [] {
    std::ifstream in(RECORDING_PATH, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    localejson::Recording parsed;
    std::string error;
    EXPECT_TRUE(localejson::Parser(text).Parse(&parsed, &error)) << error;
    return parsed;
  }();
  return recording;
}

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The identifier of a recorded locale whose name the platform gives back for it; 0 for the
// locales Windows has no identifier of their own for (en-AG reads as en). Neutral Swiss
// German is left out: Windows gives it the facts of gsw-CH, which has no identifier, and the
// platform answers a neutral locale with a specific one, here gsw-FR.
LCID OwnIdentifier(const std::string& name) {
  if (name == "gsw") return 0;
  const LCID id = LocaleNameToLCID(W(name.c_str()).c_str(), LOCALE_ALLOW_NEUTRAL_NAMES);
  WCHAR back[LOCALE_NAME_MAX_LENGTH];
  if (!id || LCIDToLocaleName(id, back, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) <= 0) return 0;
  return SameName(U8(back), name) ? id : 0;
}

std::vector<std::string> Pictures(LCID locale, DWORD flags, bool time) {
  static thread_local std::vector<std::string>* t_Out;
  std::vector<std::string> out;
  t_Out = &out;
  auto collect = [](LPWSTR text) -> BOOL {
    t_Out->push_back(U8(text));
    return TRUE;
  };
  EXPECT_TRUE(time ? EnumTimeFormatsW(collect, locale, flags) : EnumDateFormatsW(collect, locale, flags));
  return out;
}

bool WritesMarker(const std::string& picture) {
  bool quoted = false;
  for (char c : picture) {
    if (c == '\'')
      quoted = !quoted;
    else if (!quoted && (c == 't' || c == 'h'))
      return true;
  }
  return false;
}

TEST(RecordedData, EveryFactOfEveryLocaleWithAnIdentifier) {
  std::set<std::string> checked;
  for (const auto& [name, facts] : Recording()) {
    const LCID id = OwnIdentifier(name);
    if (!id) continue;
    checked.insert(name);
    for (const nls::RecordedField& field : nls::kRecordedFields) {
      auto found = facts.find(field.key);
      if (found == facts.end() || !found->second.present) continue;
      for (int k = 0; k < field.count; ++k) {
        const LCTYPE type = field.firstType + k;
        const std::string& expected = found->second.texts[static_cast<size_t>(k)];
        EXPECT_EQ(Info(id, type), expected) << name << " " << field.key << " " << k + 1;
        WCHAR byName[256];
        ASSERT_GT(GetLocaleInfoEx(W(name.c_str()).c_str(), type, byName, 256), 0) << name << " " << field.key;
        EXPECT_EQ(U8(byName), expected) << name << " " << field.key << " by name";
        if (type == LOCALE_SSHORTTIME) continue;  // the wide forms alone offer it
        char narrow[256];
        ASSERT_GT(GetLocaleInfoA(id, type, narrow, 256), 0) << name << " " << field.key;
        EXPECT_EQ(std::string(narrow), expected) << name << " " << field.key << " narrow";
      }
    }
  }
  // The locales of both sources, and those only Windows records.
  for (const char* name : {"de-DE",  "en-US",  "fr-FR", "ja-JP",       "ru-RU",  "sv-SE",  "ar-SA",
                           "zh-CN",  "arn-CL", "ba-RU", "co-FR",       "dv-MV",  "gn-PY",  "iu-Cans-CA",
                           "moh-CA", "nso-ZA", "oc-FR", "quc-Latn-GT", "quz-PE", "sma-NO", "smj-SE"})
    EXPECT_TRUE(checked.count(name)) << name;
}

// By name, every recorded locale answers its own facts, also those without an identifier of
// their own (en-AG, ast-ES) and the neutral ones answered by a specific identifier (gsw).
TEST(RecordedData, EveryFactOfEveryLocaleByName) {
  size_t names = 0;
  for (const auto& [name, facts] : Recording()) {
    ++names;
    for (const nls::RecordedField& field : nls::kRecordedFields) {
      auto found = facts.find(field.key);
      if (found == facts.end() || !found->second.present) continue;
      for (int k = 0; k < field.count; ++k) {
        WCHAR text[256];
        ASSERT_GT(GetLocaleInfoEx(W(name.c_str()).c_str(), field.firstType + k, text, 256), 0) << name;
        EXPECT_EQ(U8(text), found->second.texts[static_cast<size_t>(k)]) << name << " " << field.key << " " << k + 1;
      }
    }
  }
  EXPECT_GT(names, 800u);
}

// The lists begin with the default pictures and offer each picture once; where the
// designators are empty, no alternative with a marker or a 12-hour clock.
TEST(RecordedData, ListsBeginWithTheDefaultPictures) {
  const struct {
    const char* key;
    DWORD flags;
    bool time;
  } lists[] = {
      {"SSHORTDATE", DATE_SHORTDATE, false}, {"SLONGDATE", DATE_LONGDATE, false},
      {"SYEARMONTH", DATE_YEARMONTH, false}, {"STIMEFORMAT", 0, true},
      {"SSHORTTIME", TIME_NOSECONDS, true},
  };
  for (const auto& [name, facts] : Recording()) {
    const LCID id = OwnIdentifier(name);
    if (!id) continue;
    const bool noMarkers = facts.at("S1159").texts[0].empty() && facts.at("S2359").texts[0].empty();
    for (const auto& list : lists) {
      const std::vector<std::string> pictures = Pictures(id, list.flags, list.time);
      ASSERT_FALSE(pictures.empty()) << name << " " << list.key;
      EXPECT_EQ(pictures[0], facts.at(list.key).texts[0]) << name << " " << list.key;
      EXPECT_EQ(std::set<std::string>(pictures.begin(), pictures.end()).size(), pictures.size())
          << name << " " << list.key;
      if (!noMarkers || !list.time) continue;
      for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_FALSE(WritesMarker(pictures[i])) << name << " " << pictures[i];
    }
  }
}

}  // namespace
