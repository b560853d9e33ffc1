// Locale identifiers: which ICU locale an identifier stands for, the user's default and
// the Windows names of ICU locales. Answers are kept, since identifiers repeat.
#include <unicode/uloc.h>

#include <strings.h>

#include <atomic>
#include <mutex>
#include <string>
#include <set>
#include <shared_mutex>
#include <unordered_map>

#include "Icu.h"
#include "LocaleData.h"
#include "RecentAnswers.h"
#include "RecordedLocales.h"
#include "Utf.h"

namespace nls {
namespace {

// Languages (and full names) for which ICU holds data.
const std::set<std::string>& AvailableNames() {
  static const std::set<std::string> names = [] {
    std::set<std::string> result;
    for (const std::string& name : support::IcuAvailableLocales()) {
      result.insert(name);
      result.insert(support::LocaleSubtag(name.c_str(), uloc_getLanguage));
    }
    return result;
  }();
  return names;
}

// Identifiers whose Windows locale ICU names otherwise (qu_BO for quz-BO, qut_GT for
// quc-Latn-GT): the locale names Windows gives them, from Microsoft's published list of
// locale identifiers. ICU's own table answers every other locale Windows records.
struct WindowsName {
  LCID id;
  const char* name;
};
constexpr WindowsName kWindowsNames[] = {
    {0x006B, "quz"}, {0x046B, "quz-BO"}, {0x086B, "quz-EC"}, {0x0C6B, "quz-PE"}, {0x0486, "quc-Latn-GT"},
};

std::shared_mutex g_ResolveLock;
std::unordered_map<LCID, std::string> g_Resolved;  // "" for identifiers without a locale

std::string ResolveUncached(LCID id) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  for (const WindowsName& known : kWindowsNames) {
    if (known.id != id) continue;
    int32_t parsed = 0;
    int32_t length = uloc_forLanguageTag(known.name, buffer, sizeof buffer, &parsed, &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) return {};
    return std::string(buffer, static_cast<size_t>(length));
  }
  int32_t length = uloc_getLocaleForLCID(id, buffer, sizeof buffer, &status);
  if (status != U_ZERO_ERROR || length <= 0 || length >= static_cast<int32_t>(sizeof buffer)) return {};
  std::string name(buffer, static_cast<size_t>(length));
  if (name == "root") return {};
  std::string region = support::LocaleSubtag(name.c_str(), uloc_getCountry);
  // ICU answers an unknown sublanguage with the bare language; such an identifier names no
  // locale unless it is the language's neutral one.
  unsigned sub = (id >> 10) & 0x3F;
  if (region.empty() && sub != 0 && uloc_getLCID(name.c_str()) != id) return {};
  // The same answer comes where the language's own entry has a region: every sublanguage
  // of the invariant language reads as en_US_POSIX, every one of 0x8C as fa_AF.
  if (sub != 0 && uloc_getLCID(name.c_str()) != id) {
    char language[ULOC_FULLNAME_CAPACITY];
    status = U_ZERO_ERROR;
    int32_t n = uloc_getLocaleForLCID(id & 0x3FF, language, sizeof language, &status);
    if (U_SUCCESS(status) && n > 0 && n < static_cast<int32_t>(sizeof language) && name == language) return {};
  }
  std::string base = support::LocaleSubtag(name.c_str(), uloc_getBaseName);
  const auto& available = AvailableNames();
  // A locale Windows records stands, with ICU's root for what the recording lacks.
  if (!available.count(base) && !available.count(support::LocaleSubtag(base.c_str(), uloc_getLanguage)) &&
      !FindRecordedLocale(WindowsLocaleName(base)))
    return {};
  return base;
}

LCID ComputeUserDefault() {
  std::string base = support::LocaleSubtag(uloc_getDefault(), uloc_getBaseName);
  if (base.empty() || base == "en_US_POSIX" || base == "root" || base == "c" || base == "posix") return 0x0409;
  std::string name;
  LCID id = uloc_getLCID(base.c_str());
  // A name ICU has no identifier for may still have one in its likely form.
  if (id == 0 || (id & 0xFC00) == 0) id = LikelyLocale(base.c_str());
  LCID resolved = 0;
  if (id == 0 || id == LOCALE_INVARIANT || !ResolveLocale(id, &resolved, &name)) return 0x0409;
  return id & 0xFFFF;
}

// Windows answers for a neutral locale with the facts of one of its specific locales: where
// the recording holds the neutral's facts, the specific locale whose facts agree with them
// most (iu has the Latin script's, not the syllabics' of iu-Cans-CA).
LCID RecordedSpecific(LCID neutral, const std::string& icuName, LCID chosen) {
  const RecordedLocale* own = FindRecordedLocale(WindowsLocaleName(icuName));
  if (!own) return chosen;
  auto agreement = [&](LCID candidate) {
    LCID resolved = 0;
    std::string name;
    if (!ResolveLocale(candidate, &resolved, &name)) return -1;
    const RecordedLocale* facts = FindRecordedLocale(WindowsLocaleName(name));
    if (!facts) return -1;
    int same = 0;
    for (int slot = 0; slot < kRecordedSlotCount; ++slot) same += facts->values[slot] == own->values[slot];
    return same;
  };
  int best = agreement(chosen);
  if (best == kRecordedSlotCount) return chosen;
  for (LCID sub = 1; sub < 0x40; ++sub) {
    const LCID candidate = neutral | (sub << 10);
    if (const int same = agreement(candidate); same > best) {
      best = same;
      chosen = candidate;
    }
  }
  return chosen;
}

}  // namespace

bool ResolveLocale(LCID locale, LCID* resolved, std::string* icuName) {
  // Bits 20 to 31 are reserved: no locale has them.
  if (locale & 0xFFF00000) return false;
  LCID id = locale & 0xFFFF;
  if (id == 0 || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_CUSTOM_DEFAULT ||
      id == LOCALE_CUSTOM_UNSPECIFIED || id == LOCALE_CUSTOM_UI_DEFAULT)
    id = UserDefaultLocale();
  // The identifiers a thread asked about last: answers are never dropped from the map and
  // its nodes never move, so a thread may keep pointers to them and take no lock again.
  constinit thread_local internal::RecentAnswers<const std::string*> t_Recent;
  const std::string* const* recent = t_Recent.Find(id);
  const std::string* name = recent ? *recent : nullptr;
  if (!name) {
    {
      std::shared_lock<std::shared_mutex> lock(g_ResolveLock);
      auto found = g_Resolved.find(id);
      if (found != g_Resolved.end()) name = &found->second;
    }
    if (!name) {
      std::string computed = ResolveUncached(id);
      std::unique_lock<std::shared_mutex> lock(g_ResolveLock);
      name = &g_Resolved.emplace(id, std::move(computed)).first->second;
    }
    t_Recent.Keep(id, name);
  }
  if (name->empty()) return false;
  *resolved = id;
  if (icuName) *icuName = *name;
  return true;
}

LCID SpecificOfNeutral(LCID id, const std::string& icuName) {
  if ((id & 0xFC00) != 0 || id == LOCALE_INVARIANT || id > 0xFFFF) return id;
  // One answer per language, kept for the process; 0: not worked out yet.
  static std::atomic<LCID> s_Answers[0x400];
  std::atomic<LCID>& answer = s_Answers[id];
  if (LCID known = answer.load(std::memory_order_acquire)) return known;
  auto writing = [](const std::string& name) {
    char likely[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(name.c_str(), likely, sizeof likely, &status);
    if (U_FAILURE(status)) return name;
    return support::LocaleSubtag(likely, uloc_getLanguage) + "_" + support::LocaleSubtag(likely, uloc_getScript);
  };
  // The language's default sublanguage, where it is the same language in the same script
  // (0x0004, simplified Chinese, has the traditional script's locale there); the likely
  // locale otherwise.
  LCID specific = id;
  constexpr LCID kDefaultSublanguage = 0x01;
  const LCID sublanguageDefault = id | (kDefaultSublanguage << 10);
  LCID resolved = 0;
  std::string name;
  if (ResolveLocale(sublanguageDefault, &resolved, &name) &&
      !support::LocaleSubtag(name.c_str(), uloc_getCountry).empty() && writing(name) == writing(icuName)) {
    specific = sublanguageDefault;
    // Where two identifiers stand for that locale (Spanish's default sublanguage is its
    // traditional sort), the one its name gives, as LocaleNameToLCID answers.
    const LCID named = uloc_getLCID(name.c_str()) & 0xFFFF;
    std::string namedName;
    if (named != specific && (named & 0x3FF) == id && (named & 0xFC00) && ResolveLocale(named, &resolved, &namedName) &&
        namedName == name)
      specific = named;
  } else if (LCID likely = LikelyLocale(icuName.c_str()); likely && ResolveLocale(likely, &resolved, nullptr)) {
    specific = likely;
  }
  specific = RecordedSpecific(id, icuName, specific);
  answer.store(specific, std::memory_order_release);
  return specific;
}

LCID LikelyLocale(const char* icuName) {
  char likely[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_addLikelySubtags(icuName, likely, sizeof likely, &status);
  if (U_FAILURE(status)) return 0;
  // ICU's table keys most locales without their script.
  std::string plain =
      support::LocaleSubtag(likely, uloc_getLanguage) + "_" + support::LocaleSubtag(likely, uloc_getCountry);
  LCID id = uloc_getLCID(plain.c_str());
  if (id == 0 || (id & 0xFC00) == 0) id = uloc_getLCID(likely);
  return (id & 0xFC00) ? id : 0;
}

LCID WindowsOnlyLocale(const std::string& tag) {
  for (const WindowsName& known : kWindowsNames)
    if (strcasecmp(tag.c_str(), known.name) == 0) return known.id;
  return 0;
}

LCID UserDefaultLocale() {
  static const LCID id = ComputeUserDefault();
  return id;
}

std::u16string WindowsLocaleName(const std::string& icuName) {
  const char* name = icuName.c_str();
  std::string language = support::LocaleSubtag(name, uloc_getLanguage);
  std::string script = support::LocaleSubtag(name, uloc_getScript);
  std::string region = support::LocaleSubtag(name, uloc_getCountry);
  if (language == "iw") language = "he";
  if (language == "in") language = "id";
  // Chinese names carry the region alone (zh-TW, zh-CN); languages written in several
  // scripts keep the script (sr-Cyrl-RS, uz-Latn-UZ).
  if (language == "zh" && !region.empty()) script.clear();
  std::string result = language;
  if (!script.empty()) result += "-" + script;
  if (!region.empty()) result += "-" + region;
  // A variant is written in lower case (ca-ES-valencia).
  std::string variant = support::LocaleSubtag(name, uloc_getVariant);
  if (!variant.empty()) {
    for (char& c : variant) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    result += "-" + variant;
  }
  return support::ToUtf16(result);
}

}  // namespace nls
