// Which page a call means: the system's ANSI, OEM and Macintosh pages, the thread's, and
// whether a page is one the platform converts.
#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>

#include "Conversion.h"
#include "Converters.h"
#include "Guard.h"
#include "Platform.h"
#include "ThreadCodePage.h"

namespace {

UINT ParseAcp() {
  const char* setting = std::getenv("PLATFORM_ACP");
  if (!setting || !*setting) return CP_UTF8;
  char* end = nullptr;
  unsigned long value = std::strtoul(setting, &end, 10);
  // UTF-7 cannot be an ANSI code page; anything unreadable keeps the UTF-8 default.
  if (*end != 0 || value <= CP_THREAD_ACP || value > 0xFFFF || value == CP_UTF7) return CP_UTF8;
  UINT cp = static_cast<UINT>(value);
  return codepage::IsConvertible(cp) ? cp : CP_UTF8;
}

struct LocalePages {
  const char* language;
  const char* region;  // null: every region of the language
  UINT oem;
  UINT mac;
};

// OEM and Macintosh code pages by language of the system locale; the first row that
// matches wins, so a region row stands before its language's general row.
constexpr LocalePages kLocalePages[] = {
    {"en", "US", 437, 10000},    {"en", nullptr, 850, 10000}, {"fr", "CA", 863, 10000},    {"fr", nullptr, 850, 10000},
    {"de", nullptr, 850, 10000}, {"it", nullptr, 850, 10000}, {"es", nullptr, 850, 10000}, {"pt", "PT", 860, 10000},
    {"pt", nullptr, 850, 10000}, {"nl", nullptr, 850, 10000}, {"da", nullptr, 850, 10000}, {"nb", nullptr, 850, 10000},
    {"sv", nullptr, 850, 10000}, {"fi", nullptr, 850, 10000}, {"is", nullptr, 861, 10079}, {"ru", nullptr, 866, 10007},
    {"uk", nullptr, 866, 10017}, {"be", nullptr, 866, 10007}, {"bg", nullptr, 866, 10007}, {"pl", nullptr, 852, 10029},
    {"cs", nullptr, 852, 10029}, {"sk", nullptr, 852, 10029}, {"hu", nullptr, 852, 10029}, {"sl", nullptr, 852, 10029},
    {"hr", nullptr, 852, 10029}, {"ro", nullptr, 852, 10029}, {"el", nullptr, 737, 10006}, {"tr", nullptr, 857, 10081},
    {"he", nullptr, 862, 10000}, {"ar", nullptr, 720, 10000}, {"lt", nullptr, 775, 10029}, {"lv", nullptr, 775, 10029},
    {"et", nullptr, 775, 10029}, {"th", nullptr, 874, 10000}, {"ja", nullptr, 932, 10000}, {"zh", "TW", 950, 10000},
    {"zh", "HK", 950, 10000},    {"zh", nullptr, 936, 10000}, {"ko", nullptr, 949, 10000}, {"vi", nullptr, 1258, 10000},
};

const LocalePages& SystemLocalePages() {
  static const LocalePages* pages = [] {
    char language[16] = {0};
    char region[16] = {0};
    UErrorCode err = U_ZERO_ERROR;
    uloc_getLanguage(uloc_getDefault(), language, sizeof language - 1, &err);
    err = U_ZERO_ERROR;
    uloc_getCountry(uloc_getDefault(), region, sizeof region - 1, &err);
    for (const LocalePages& row : kLocalePages) {
      if (std::strcmp(row.language, language) != 0) continue;
      if (row.region && std::strcmp(row.region, region) != 0) continue;
      return &row;
    }
    return &kLocalePages[0];
  }();
  return *pages;
}

UINT MacCodePage() {
  // With the UTF-8 default every narrow path is UTF-8, the OEM and Macintosh ones too, so
  // that no text of the system locale is lost on them.
  if (GetACP() == CP_UTF8) return CP_UTF8;
  return SystemLocalePages().mac;
}

// Without the national-language services the thread has no locale of its own: the system's page.
UINT ThreadAnsiCodePage() {
  const UINT cp = support::ThreadAnsiPage();
  return cp == 0 ? GetACP() : cp;
}

}  // namespace

namespace codepage {

UINT ResolvePage(UINT cp) {
  switch (cp) {
    case CP_ACP: return GetACP();
    case CP_OEMCP: return GetOEMCP();
    case CP_MACCP: return MacCodePage();
    case CP_THREAD_ACP: return ThreadAnsiCodePage();
    default: return cp;
  }
}

}  // namespace codepage

extern "C" {

UINT WINAPI GetACP(void) {
  // Without memory to check the setting, the default answers until it can be checked.
  return support::Guard(
      [] {
        static const UINT acp = ParseAcp();
        return acp;
      },
      [](bool) -> UINT { return CP_UTF8; });
}

UINT WINAPI GetOEMCP(void) {
  if (GetACP() == CP_UTF8) return CP_UTF8;
  return SystemLocalePages().oem;
}

BOOL WINAPI IsValidCodePage(UINT codePage) {
  // 0 to 3 name the system's pages; they are no code pages of their own.
  if (codePage <= CP_THREAD_ACP) return FALSE;
  return support::Guard([&]() -> BOOL { return codepage::IsConvertible(codePage) ? TRUE : FALSE; },
                        [](bool) -> BOOL { return FALSE; });
}

}  // extern "C"
