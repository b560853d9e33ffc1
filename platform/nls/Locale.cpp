// Locale identifiers: validity, the system's list, the thread's and user's locales, names.
#include <unicode/uloc.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "LocaleData.h"
#include "Output.h"

namespace {

thread_local LCID t_ThreadLocale = 0;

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
    return std::vector<LCID>(found.begin(), found.end());
  }();
  return locales;
}

bool IsDefaultId(LCID locale) {
  LCID id = locale & 0xFFFF;
  return id == 0 || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT || id == LOCALE_CUSTOM_DEFAULT ||
         id == LOCALE_CUSTOM_UNSPECIFIED || id == LOCALE_CUSTOM_UI_DEFAULT;
}

template <class Char, class Callback>
BOOL EnumLocales(Callback callback, DWORD flags) {
  if (!callback) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (flags != LCID_INSTALLED && flags != LCID_SUPPORTED && flags != LCID_ALTERNATE_SORTS) {
    SetLastError(ERROR_INVALID_FLAGS);
    return FALSE;
  }
  // Sort bits are not told apart, so there are no alternate sorts to list.
  if (flags == LCID_ALTERNATE_SORTS) return TRUE;
  for (LCID id : SystemLocales()) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(id));
    Char item[9];
    for (int i = 0; i < 9; ++i) item[i] = static_cast<Char>(text[i]);
    if (!callback(item)) break;
  }
  return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI IsValidLocale(LCID locale, DWORD flags) {
  if (flags == 0 || (flags & ~(LCID_INSTALLED | LCID_SUPPORTED)) != 0) return FALSE;
  if (IsDefaultId(locale)) return FALSE;
  LCID resolved = 0;
  return nls::ResolveLocale(locale, &resolved, nullptr) ? TRUE : FALSE;
}

BOOL WINAPI EnumSystemLocalesA(LOCALE_ENUMPROCA callback, DWORD flags) { return EnumLocales<char>(callback, flags); }

BOOL WINAPI EnumSystemLocalesW(LOCALE_ENUMPROCW callback, DWORD flags) { return EnumLocales<WCHAR>(callback, flags); }

LCID WINAPI GetUserDefaultLCID(void) { return nls::UserDefaultLocale(); }

LCID WINAPI GetSystemDefaultLCID(void) { return nls::UserDefaultLocale(); }

LANGID WINAPI GetUserDefaultLangID(void) { return static_cast<LANGID>(nls::UserDefaultLocale()); }

LANGID WINAPI GetSystemDefaultLangID(void) { return static_cast<LANGID>(nls::UserDefaultLocale()); }

LCID WINAPI GetThreadLocale(void) {
  if (t_ThreadLocale == 0) t_ThreadLocale = nls::UserDefaultLocale();
  return t_ThreadLocale;
}

BOOL WINAPI SetThreadLocale(LCID locale) {
  LCID resolved = 0;
  if (!nls::ResolveLocale(locale, &resolved, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_ThreadLocale = IsDefaultId(locale) ? resolved : locale;
  return TRUE;
}

LCID WINAPI ConvertDefaultLocale(LCID locale) {
  if (IsDefaultId(locale)) return nls::UserDefaultLocale();
  // A neutral language becomes its most likely specific locale.
  std::string name;
  LCID resolved = 0;
  if ((locale & 0xFC00) == 0 && nls::ResolveLocale(locale, &resolved, &name) && locale != LOCALE_INVARIANT) {
    LCID specific = nls::LikelyLocale(name.c_str());
    if (specific && nls::ResolveLocale(specific, &resolved, nullptr)) return specific | (locale & 0xF0000);
  }
  return locale;
}

LCID WINAPI LocaleNameToLCID(LPCWSTR name, DWORD flags) {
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
  char icu[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t parsed = 0;
  uloc_forLanguageTag(tag.c_str(), icu, sizeof icu, &parsed, &status);
  if (U_FAILURE(status) || parsed != static_cast<int32_t>(tag.size())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char region[8];
  status = U_ZERO_ERROR;
  bool neutral = uloc_getCountry(icu, region, sizeof region, &status) <= 0;
  LCID id = neutral && !(flags & LOCALE_ALLOW_NEUTRAL_NAMES) ? nls::LikelyLocale(icu) : uloc_getLCID(icu);
  if (id == 0) id = nls::LikelyLocale(icu);
  LCID resolved = 0;
  if (id == 0 || IsDefaultId(id) || !nls::ResolveLocale(id, &resolved, nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return id;
}

INT WINAPI LCIDToLocaleName(LCID locale, LPWSTR name, INT nameCount, DWORD flags) {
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

}  // extern "C"
