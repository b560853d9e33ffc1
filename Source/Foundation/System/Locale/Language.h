#pragma once

#include <stdint.h>

#include <map>
#include <mutex>
#include <shared_mutex>

#include "Platform.h"
#include "SharedAnswers.h"
#include "VoidArray.h"

// Locale services: the parts of a locale identifier (primary language in the low 10 bits,
// sublanguage in bits 10 to 15), whether the platform supports a locale, numeric locale
// information, a locale's ANSI code page and a constant table of languages. Everything is
// static. The code-page cache and the system-locale list are process-wide, built empty at
// start-up and released at exit; each carries its own lock, so any thread may call in.
class CT_Language {
 public:
  struct st_Language {
    uint32_t n_Id;
    const char* qccz_Code;
    const char* qccz_Name;
    uint32_t n_Variants;
  };
  static constexpr uint32_t kn_Languages = 55;
  static constexpr uint32_t kn_HebrewRow = 13;
  static const st_Language saso_Languages[kn_Languages];

  static uint32_t sn_GetPrimaryLanguage(uint32_t n_Locale);
  static uint32_t sn_GetSubLanguage(uint32_t n_Locale);
  static BOOL sb_IsValidLocale(uint32_t n_Locale);
  static BOOL sb_GetLocaleInfo(uint32_t n_Locale, uint32_t n_Type, char* qc_Buffer, uint32_t n_Size);
  static BOOL sb_GetLocaleNumber(uint32_t n_Locale, uint32_t n_Type, int32_t* pn_Value);
  static uint32_t sn_GetAnsiCodePage(uint32_t n_Locale);
  static uint32_t sn_GetLanguageIndex(uint32_t n_Locale);

  // For tests and tools: what the process-wide data hold now.
  static BOOL sb_GetCachedCodePage(uint32_t n_Locale, uint32_t* pn_CodePage);
  static uint32_t sn_GetSystemLocaleCount();

  // Locale identifier to ANSI code page; entries stay until exit.
  using st_CodePageCache = internal::SharedAnswers<uint32_t, uint32_t>;
  // The platform's locales, enumerated once on platforms before the NT family, which have no
  // validity query of their own.
  struct st_LocaleList {
    st_LocaleList() : co_Locales(4, 8, 0) {}
    CT_VoidArray co_Locales;
    mutable std::mutex co_Lock;
  };
  // Defined with the module's other static objects, in start-up order.
  static st_CodePageCache sso_CodePageCache;
  static st_LocaleList sso_SystemLocales;

  // The ANSI code page that a locale's language implies, for locales the platform cannot
  // tell about.
  static uint32_t sn_GetFallbackCodePage(uint32_t n_Locale);
  // Decimal text as atoi reads it: leading white space, an optional sign, digits up to the
  // first non-digit; 0 without digits.
  static int32_t sn_ParseDecimal(const char* qccz_Text);
};
