// Locale identifiers: validity, the system's list, the thread's and user's locales, names.
#include <unicode/uloc.h>

#include <strings.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "Guard.h"
#include "Icu.h"
#include "LocaleData.h"
#include "Output.h"
#include "RecordedLocales.h"
#include "ThreadCodePage.h"

namespace {

thread_local LCID t_ThreadLocale = 0;

// CP_THREAD_ACP for the code-page services, which cannot ask the locale themselves.
unsigned ThreadLocaleAnsiPage() {
  WCHAR text[8] = {0};
  if (GetLocaleInfoW(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, text, 8) <= 0) return GetACP();
  UINT cp = 0;
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) cp = cp * 10 + (*p - u'0');
  // Locales without an ANSI code page of their own (Unicode-only) use the system's.
  return cp == 0 ? GetACP() : cp;
}

// The code-page services learn the thread's page from here once a thread's locale is first
// read or set: until then every thread has the default locale, whose page is the system's.
void AnswerThreadAnsiPage() {
  static const bool set = (support::SetThreadAnsiPageSource(&ThreadLocaleAnsiPage), true);
  (void)set;
}

const std::vector<LCID>& SystemLocales() {
  static const std::vector<LCID> locales = [] {
    std::set<LCID> found;
    int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
      LCID id = uloc_getLCID(uloc_getAvailable(i)) & 0xFFFF;
      LCID resolved = 0;
      if (id != 0 && id != LOCALE_USER_DEFAULT && id != LOCALE_SYSTEM_DEFAULT &&
          nls::ResolveLocale(id, &resolved, nullptr))
        found.insert(id);
    }
    // Windows' recorded locales, ICU's data or not.
    for (size_t i = 0; i < nls::RecordedLocaleCount(); ++i) {
      const std::u16string_view name = nls::RecordedName(nls::RecordedLocaleAt(i));
      const std::string tag(name.begin(), name.end());
      LCID id = nls::WindowsOnlyLocale(tag);
      if (!id) {
        char icu[ULOC_FULLNAME_CAPACITY];
        UErrorCode status = U_ZERO_ERROR;
        int32_t parsed = 0;
        uloc_forLanguageTag(tag.c_str(), icu, sizeof icu, &parsed, &status);
        if (U_FAILURE(status)) continue;
        id = uloc_getLCID(icu) & 0xFFFF;
      }
      LCID resolved = 0;
      if (id != 0 && id != LOCALE_USER_DEFAULT && id != LOCALE_SYSTEM_DEFAULT &&
          nls::ResolveLocale(id, &resolved, nullptr))
        found.insert(id);
    }
    return std::vector<LCID>(found.begin(), found.end());
  }();
  return locales;
}

bool IsDefaultId(LCID locale) {
  LCID id = locale & 0xFFFF;
  return id == 0 || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_CUSTOM_DEFAULT ||
         id == LOCALE_CUSTOM_UNSPECIFIED || id == LOCALE_CUSTOM_UI_DEFAULT;
}

// The script, region and variant of a name, with the likely script and region filled in.
struct NameParts {
  std::string script, region, variant;
  bool operator==(const NameParts&) const = default;
};

NameParts Maximized(const std::string& icuName) {
  char likely[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_addLikelySubtags(icuName.c_str(), likely, sizeof likely, &status);
  const char* name =
      U_SUCCESS(status) && length > 0 && length < static_cast<int32_t>(sizeof likely) ? likely : icuName.c_str();
  // The name's own subtags stand even where ICU reads them as unknown (ZZ, Zzzz).
  const char* own = icuName.c_str();
  NameParts parts{support::LocaleSubtag(own, uloc_getScript), support::LocaleSubtag(own, uloc_getCountry),
                  support::LocaleSubtag(own, uloc_getVariant)};
  if (parts.script.empty()) parts.script = support::LocaleSubtag(name, uloc_getScript);
  if (parts.region.empty()) parts.region = support::LocaleSubtag(name, uloc_getCountry);
  return parts;
}

// Whether an identifier stands for the locale a name asks for. ICU's table answers a region,
// script or variant it does not know with the bare language (de-XX gives 0x0007, en-US-POSIX
// the invariant locale); such an identifier names another locale.
bool Denotes(LCID id, const NameParts& wanted, bool* regional) {
  LCID resolved = 0;
  std::string icu;
  if (id == 0 || id == LOCALE_INVARIANT || IsDefaultId(id) || !nls::ResolveLocale(id, &resolved, &icu)) return false;
  *regional = !support::LocaleSubtag(icu.c_str(), uloc_getCountry).empty();
  return Maximized(icu) == wanted;
}

// Windows names of the alternate sorts: the locale's name, "_" and the sort.
struct SortName {
  const char* name;
  LCID locale;
};

constexpr SortName kSortNames[] = {
    {"de-DE_phoneb", 0x10407}, {"es-ES_tradnl", 0x0040A}, {"hu-HU_technl", 0x1040E}, {"ja-JP_radstr", 0x40411},
    {"ka-GE_modern", 0x10437}, {"zh-CN_stroke", 0x20804}, {"zh-SG_stroke", 0x21004}, {"zh-HK_radstr", 0x40C04},
    {"zh-MO_radstr", 0x41404}, {"zh-MO_stroke", 0x21404}, {"zh-TW_pronun", 0x30404}, {"zh-TW_radstr", 0x40404},
};

template <class Char, class Callback>
BOOL EnumLocales(Callback callback, DWORD flags) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // No flag asks for the supported locales; the alternate sorts come alone, or after the
  // installed or supported locales when asked for beside them.
  const DWORD kinds = flags & ~LCID_ALTERNATE_SORTS;
  if (kinds != 0 && kinds != LCID_INSTALLED && kinds != LCID_SUPPORTED) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  auto deliver = [&](LCID id) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    Char item[9];
    for (int i = 0; i < 9; ++i) item[i] = static_cast<Char>(text[i]);
    return callback(item) != FALSE;
  };
  if (flags != LCID_ALTERNATE_SORTS) {
    for (LCID id : SystemLocales())
      if (!deliver(id)) return TRUE;
  }
  if (flags & LCID_ALTERNATE_SORTS) {
    for (const SortName& sort : kSortNames) {
      LCID resolved = 0;
      if (nls::ResolveLocale(sort.locale, &resolved, nullptr) && !deliver(sort.locale)) return TRUE;
    }
  }
  return TRUE;
}

BOOL IsValidLocaleUnguarded(LCID locale, DWORD flags) {
  if (flags == 0 || (flags & ~(LCID_INSTALLED | LCID_SUPPORTED)) != 0) return FALSE;
  if (IsDefaultId(locale)) return FALSE;
  LCID resolved = 0;
  return nls::ResolveLocale(locale, &resolved, nullptr) ? TRUE : FALSE;
}

LCID GetThreadLocaleUnguarded(void) {
  AnswerThreadAnsiPage();
  if (t_ThreadLocale == 0) t_ThreadLocale = nls::UserDefaultLocale();
  return t_ThreadLocale;
}

BOOL SetThreadLocaleUnguarded(LCID locale) {
  AnswerThreadAnsiPage();
  LCID resolved = 0;
  if (!nls::ResolveLocale(locale, &resolved, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_ThreadLocale = IsDefaultId(locale) ? resolved : locale;
  return TRUE;
}

LCID ConvertDefaultLocaleUnguarded(LCID locale) {
  if (IsDefaultId(locale)) return nls::UserDefaultLocale();
  // A neutral language becomes the specific locale that answers for it.
  std::string name;
  LCID resolved = 0;
  if ((locale & 0xFC00) == 0 && nls::ResolveLocale(locale, &resolved, &name))
    return nls::SpecificOfNeutral(resolved, name) | (locale & 0xF0000);
  return locale;
}

LCID LocaleNameToLCIDUnguarded(LPCWSTR name, DWORD flags) {
  if ((flags & ~LOCALE_ALLOW_NEUTRAL_NAMES) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!name) return nls::UserDefaultLocale();
  std::string tag;
  for (const WCHAR* p = name; *p; ++p) {
    if (*p > 0x7F || tag.size() >= LOCALE_NAME_MAX_LENGTH) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    tag += static_cast<char>(*p == u'_' ? u'-' : *p);
  }
  if (tag.empty()) return LOCALE_INVARIANT;
  if (tag == "!x-sys-default-locale") return nls::UserDefaultLocale();
  for (const SortName& sort : kSortNames) {
    if (strcasecmp(tag.c_str(), std::string(sort.name).replace(5, 1, "-").c_str()) != 0) continue;
    LCID resolved = 0;
    if (nls::ResolveLocale(sort.locale, &resolved, nullptr)) return sort.locale;
  }
  if (LCID known = nls::WindowsOnlyLocale(tag)) {
    std::string name;
    LCID resolved = 0;
    if ((known & 0xFC00) || (flags & LOCALE_ALLOW_NEUTRAL_NAMES) || !nls::ResolveLocale(known, &resolved, &name))
      return known;
    return nls::SpecificOfNeutral(known, name);
  }
  char icu[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  uloc_forLanguageTag(tag.c_str(), icu, sizeof icu, &parsed, &status);
  if (U_FAILURE(status) || parsed != static_cast<int32_t>(tag.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string base = support::LocaleSubtag(icu, uloc_getBaseName);
  const std::string language = support::LocaleSubtag(base.c_str(), uloc_getLanguage);
  if (language.empty() || language == "root") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool neutral = support::LocaleSubtag(base.c_str(), uloc_getCountry).empty();
  const NameParts wanted = Maximized(base);
  const LCID candidates[2] = {
      neutral && !(flags & LOCALE_ALLOW_NEUTRAL_NAMES) ? nls::LikelyLocale(base.c_str()) : uloc_getLCID(base.c_str()),
      nls::LikelyLocale(base.c_str())};
  // A name with a region prefers an identifier with one (de-Latn-DE is 0x0407, not 0x0007).
  LCID found = 0;
  for (LCID id : candidates) {
    bool regional = false;
    if (!Denotes(id, wanted, &regional)) continue;
    if (regional || neutral) return id;
    if (!found) found = id;
  }
  // A locale that ICU holds data for but has no identifier of its own for (en-AG) takes
  // the nearest one ICU gives; a variant must be its own.
  if (!found && wanted.variant.empty() && support::IcuAvailableLocales().count(base)) {
    for (LCID id : candidates) {
      LCID resolved = 0;
      if (id != 0 && id != LOCALE_INVARIANT && !IsDefaultId(id) && nls::ResolveLocale(id, &resolved, nullptr)) {
        found = id;
        break;
      }
    }
  }
  if (!found) SetLastError(ERROR_INVALID_PARAMETER);
  return found;
}

INT LCIDToLocaleNameUnguarded(LCID locale, LPWSTR name, INT nameCount, DWORD flags) {
  if (!nls::CheckOutput(name, nameCount)) return 0;
  if ((flags & ~LOCALE_ALLOW_NEUTRAL_NAMES) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  LCID resolved = 0;
  std::string icu;
  if (!nls::ResolveLocale(locale, &resolved, &icu)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = resolved == LOCALE_INVARIANT ? std::u16string() : nls::WindowsLocaleName(icu);
  return nls::ReturnWide(text, name, nameCount);
}

}  // namespace

// Without memory, the locale questions that cannot fail answer with the identifier that
// stands for the user's default locale, which every national-language function takes.
extern "C" {

BOOL WINAPI IsValidLocale(LCID locale, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return IsValidLocaleUnguarded(locale, flags); });
}

BOOL WINAPI EnumSystemLocalesA(LOCALE_ENUMPROCA callback, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumLocales<char>(callback, flags); });
}

BOOL WINAPI EnumSystemLocalesW(LOCALE_ENUMPROCW callback, DWORD flags) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return EnumLocales<WCHAR>(callback, flags); });
}

LCID WINAPI GetUserDefaultLCID(void) {
  return support::GuardValue<LCID>(LOCALE_USER_DEFAULT, [&] { return nls::UserDefaultLocale(); });
}

LCID WINAPI GetSystemDefaultLCID(void) {
  return support::GuardValue<LCID>(LOCALE_USER_DEFAULT, [&] { return nls::UserDefaultLocale(); });
}

LANGID WINAPI GetUserDefaultLangID(void) {
  return static_cast<LANGID>(support::GuardValue<LCID>(LOCALE_USER_DEFAULT, [&] { return nls::UserDefaultLocale(); }));
}

LANGID WINAPI GetSystemDefaultLangID(void) {
  return static_cast<LANGID>(support::GuardValue<LCID>(LOCALE_USER_DEFAULT, [&] { return nls::UserDefaultLocale(); }));
}

LCID WINAPI GetThreadLocale(void) {
  return support::GuardValue<LCID>(LOCALE_USER_DEFAULT, [&] { return GetThreadLocaleUnguarded(); });
}

BOOL WINAPI SetThreadLocale(LCID locale) {
  return support::GuardLastError<BOOL>(FALSE, [&] { return SetThreadLocaleUnguarded(locale); });
}

LCID WINAPI ConvertDefaultLocale(LCID locale) {
  return support::GuardValue<LCID>(locale, [&] { return ConvertDefaultLocaleUnguarded(locale); });
}

LCID WINAPI LocaleNameToLCID(LPCWSTR name, DWORD flags) {
  return support::GuardLastError<LCID>(0, [&] { return LocaleNameToLCIDUnguarded(name, flags); });
}

INT WINAPI LCIDToLocaleName(LCID locale, LPWSTR name, INT nameCount, DWORD flags) {
  return support::GuardLastError<INT>(0, [&] { return LCIDToLocaleNameUnguarded(locale, name, nameCount, flags); });
}

}  // extern "C"
