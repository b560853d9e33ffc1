// The names of a locale, its language and its country, in English and in its own
// language, and the codes that name them.
#include <unicode/calendar.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "IntegerText.h"
#include "LocaleBuild.h"
#include "Utf.h"

namespace nls {
namespace {

// Builds the name and code entries of a locale's info table from ICU's display names and ISO codes
// and from the identifiers already in its LocaleData. One helper serves the language, country and
// full-name getters of ICU, which share a signature, and turns an ICU failure into empty text.
// FillNames reads icuName, windowsName, language, script, region and lcid, so these must be set
// before it runs. The invariant locale passes through the same steps, and its fixed table then
// overwrites the results.
std::u16string DisplayName(int32_t (*get)(const char*, const char*, UChar*, int32_t, UErrorCode*), const char* locale,
                           const char* display) {
  UChar buffer[256];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = get(locale, display, buffer, 256, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  // ICU reports a text longer than the buffer as a failure, but one of exactly 256 units only as
  // an unterminated warning; that one is cut to 255 here.
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(std::min(length, 255)));
}

// The invariant locale names itself in English, language and country alike.
struct InvariantName {
  LCTYPE type;
  const char16_t* name;
};
constexpr InvariantName kInvariantNames[] = {
    {LOCALE_SLANGUAGE, u"Invariant Language (Invariant Country)"},
    {LOCALE_SENGLISHDISPLAYNAME, u"Invariant Language (Invariant Country)"},
    {LOCALE_SNATIVEDISPLAYNAME, u"Invariant Language (Invariant Country)"},
    {LOCALE_SENGLANGUAGE, u"Invariant Language"},
    {LOCALE_SLOCALIZEDLANGUAGENAME, u"Invariant Language"},
    {LOCALE_SNATIVELANGNAME, u"Invariant Language"},
    {LOCALE_SENGCOUNTRY, u"Invariant Country"},
    {LOCALE_SCOUNTRY, u"Invariant Country"},
    {LOCALE_SNATIVECTRYNAME, u"Invariant Country"},
    {LOCALE_SISO639LANGNAME, u"iv"},
    {LOCALE_SISO3166CTRYNAME, u"IV"},
    {LOCALE_SISO639LANGNAME2, u"ivl"},
    {LOCALE_SISO3166CTRYNAME2, u"ivc"},
    {LOCALE_SABBREVLANGNAME, u"IVL"},
    {LOCALE_SABBREVCTRYNAME, u"IVC"},
    {LOCALE_SNAME, u""},
    {LOCALE_SPARENT, u""},
};

}  // namespace

void FillNames(LocaleData* data) {
  auto& info = data->info;
  // Points into icuName, which must stay unchanged while the ICU calls below use it.
  const char* name = data->icuName.c_str();
  info[LOCALE_SNAME] = data->windowsName;
  info[LOCALE_SLANGUAGE] = DisplayName(uloc_getDisplayName, name, "en");
  info[LOCALE_SENGLISHDISPLAYNAME] = info[LOCALE_SLANGUAGE];
  info[LOCALE_SNATIVEDISPLAYNAME] = DisplayName(uloc_getDisplayName, name, name);
  info[LOCALE_SENGLANGUAGE] = DisplayName(uloc_getDisplayLanguage, name, "en");
  info[LOCALE_SLOCALIZEDLANGUAGENAME] = info[LOCALE_SENGLANGUAGE];
  info[LOCALE_SNATIVELANGNAME] = DisplayName(uloc_getDisplayLanguage, name, name);
  info[LOCALE_SENGCOUNTRY] = DisplayName(uloc_getDisplayCountry, name, "en");
  info[LOCALE_SCOUNTRY] = info[LOCALE_SENGCOUNTRY];
  info[LOCALE_SNATIVECTRYNAME] = DisplayName(uloc_getDisplayCountry, name, name);
  info[LOCALE_SISO639LANGNAME] = support::ToUtf16(data->language);
  info[LOCALE_SISO3166CTRYNAME] = support::ToUtf16(data->region);
  info[LOCALE_SISO639LANGNAME2] = support::ToUtf16(uloc_getISO3Language(name));
  info[LOCALE_SISO3166CTRYNAME2] = support::ToUtf16(uloc_getISO3Country(name));
  info[LOCALE_SABBREVCTRYNAME] = info[LOCALE_SISO3166CTRYNAME2];
  std::string parent = data->language;
  if (!data->script.empty() && !data->region.empty()) {
    std::u16string full = data->windowsName;
    // The script joins the parent only where the Windows name spells it out: sr-Latn-RS gives
    // sr_Latn, while zh-CN with script Hans gives plain zh.
    if (full.find(support::ToUtf16(data->script)) != std::u16string::npos) parent += "_" + data->script;
  }
  // A locale without a region gets an empty parent.
  info[LOCALE_SPARENT] = data->region.empty() ? u"" : WindowsLocaleName(parent);
  char hex[8];
  // The mask drops the sort bits, so 0x10407 gives "0407", and keeps the text to four digits.
  std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(data->lcid & 0xFFFF));
  info[LOCALE_ILANGUAGE] = support::ToUtf16(hex);
  info[LOCALE_IDEFAULTLANGUAGE] = support::ToUtf16(hex);
  int calling = CountryCallingCode(data->region);
  info[LOCALE_ICOUNTRY] = support::DecimalText(calling);
  info[LOCALE_IDEFAULTCOUNTRY] = support::DecimalText(calling);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(name), status));
  if (calendar) {
    int first = calendar->getFirstDayOfWeek(status);
    // ICU counts days from Sunday as 1, Windows from Monday as 0: Sunday gives (1 + 5) % 7 = 6,
    // Monday 0.
    info[LOCALE_IFIRSTDAYOFWEEK] = support::DecimalText((first + 5) % 7);
    int minimal = calendar->getMinimalDaysInFirstWeek();
    // A first week of seven days is Windows' first full week (1), of four days its first four-day
    // week (2); otherwise the week holding 1 January counts (0).
    info[LOCALE_IFIRSTWEEKOFYEAR] = support::DecimalText(minimal == 7 ? 1 : minimal == 4 ? 2 : 0);
  }
  // Must stay last, or the ICU results would replace the fixed names; entries the table does not
  // list keep their values from above.
  if (data->lcid == LOCALE_INVARIANT)
    for (const InvariantName& row : kInvariantNames) info[row.type] = row.name;
}

}  // namespace nls
