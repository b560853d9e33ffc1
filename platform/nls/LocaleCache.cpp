// The locales' data: built once per locale on first use and kept for the life of the
// process, so that every later call reads it without a lock of its own.
#include <unicode/dtfmtsym.h>
#include <unicode/uloc.h>

#include <memory>

#include "Icu.h"
#include "LocaleBuild.h"
#include "RecentAnswers.h"
#include "RecordedLocales.h"
#include "SharedAnswers.h"

namespace nls {
namespace {

// What a locale is: its names of ICU and Windows, its subtags and legacy code pages.
void FillIdentity(LocaleData* data, LCID id, const std::string& icuName) {
  data->lcid = id;
  data->icuName = icuName;
  const char* name = icuName.c_str();
  data->language = support::LocaleSubtag(name, uloc_getLanguage);
  data->region = support::LocaleSubtag(name, uloc_getCountry);
  data->script = support::LocaleSubtag(name, uloc_getScript);
  if (data->script.empty()) {
    char likely[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_addLikelySubtags(name, likely, sizeof likely, &status);
    if (U_SUCCESS(status)) data->script = support::LocaleSubtag(likely, uloc_getScript);
  }
  data->windowsName = id == LOCALE_INVARIANT ? u"" : WindowsLocaleName(icuName);
  if (!data->windowsName.empty()) data->recorded = FindRecordedLocale(data->windowsName);
  const auto& available = support::IcuAvailableLocales();
  data->icuData = id == LOCALE_INVARIANT || available.count(icuName) || available.count(data->language);
  LegacyCodePages(data->language, data->script, data->region, &data->legacyAnsi, &data->legacyOem, &data->legacyMac);
}

std::unique_ptr<LocaleData> BuildLocaleData(LCID id, const std::string& icuName) {
  auto data = std::make_unique<LocaleData>();
  FillIdentity(data.get(), id, icuName);
  const char* name = icuName.c_str();
  if (!BuildCalendars(data.get())) return nullptr;

  std::u16string_view am, pm;
  if (!data->recorded || !RecordedText(*data->recorded, kSlotAm, &am) || !RecordedText(*data->recorded, kSlotPm, &pm)) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale(name), status);
    int32_t count = 0;
    const icu::UnicodeString* markers = symbols.getAmPmStrings(count);
    if (count >= 2) {
      data->am = support::FromIcu(markers[0]);
      data->pm = support::FromIcu(markers[1]);
    }
  }
  ApplyRecordedNames(data.get());
  if (!BuildPictureLists(data.get())) return nullptr;
  ApplyRecordedPictures(data.get());

  FillNames(data.get());
  FillNumberInfo(data.get());
  FillPictureInfo(data.get());
  ApplyRecordedFacts(data.get());
  return data;
}

internal::SharedAnswers<LCID, std::unique_ptr<LocaleData>> g_Data;
// Locales asked only for their names: a host that lists every locale reads a name of each,
// which needs none of the calendars and pictures that take most of a locale's building.
internal::SharedAnswers<LCID, std::unique_ptr<LocaleData>> g_Names;

// The locales a thread asked about last, by identifier as asked: a thread keeps asking about
// the few locales it works in, and the answers, built once, live as long as the process, so
// no lock need be taken for them again.
using RecentLocales = internal::RecentAnswers<const LocaleData*>;

// The locale that answers for one asked about, by identifier and name: a neutral locale
// answers for its language's specific one. False (the error set) for one that names nothing.
bool AnsweringLocale(LCID locale, LCID* id, std::string* name) {
  if (!ResolveLocale(locale, id, name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (LCID specific = SpecificOfNeutral(*id, *name); specific != *id && !ResolveLocale(specific, id, name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

const LocaleData* FindLocaleData(LCID locale) {
  constinit thread_local RecentLocales t_Recent;
  if (const LocaleData** recent = t_Recent.Find(locale)) return *recent;
  LCID id = 0;
  std::string name;
  if (!AnsweringLocale(locale, &id, &name)) return nullptr;
  const std::unique_ptr<LocaleData>* kept = g_Data.Find(id);
  if (!kept) {
    // Built outside the lock: loading a locale takes a while and must not hold up others.
    std::unique_ptr<LocaleData> built = BuildLocaleData(id, name);
    if (!built) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    kept = &g_Data.Keep(id, std::move(built));
  }
  t_Recent.Keep(locale, kept->get());
  return kept->get();
}

const LocaleData* FindLocaleNames(LCID locale) {
  // Only whole data are kept here: a names-only entry gives way once the locale is built.
  constinit thread_local RecentLocales t_Recent;
  if (const LocaleData** recent = t_Recent.Find(locale)) return *recent;
  LCID id = 0;
  std::string name;
  if (!AnsweringLocale(locale, &id, &name)) return nullptr;
  if (const std::unique_ptr<LocaleData>* whole = g_Data.Find(id)) {
    t_Recent.Keep(locale, whole->get());
    return whole->get();
  }
  return g_Names
      .Get(id,
           [id, &name] {
             auto built = std::make_unique<LocaleData>();
             FillIdentity(built.get(), id, name);
             FillNames(built.get());
             return built;
           })
      .get();
}

UINT NarrowCodePage(const LocaleData& data, DWORD flags) {
  UINT acp = GetACP();
  if ((flags & LOCALE_USE_CP_ACP) || acp == CP_UTF8) return acp;
  if (data.legacyAnsi && IsValidCodePage(data.legacyAnsi)) return data.legacyAnsi;
  return acp;
}

}  // namespace nls
