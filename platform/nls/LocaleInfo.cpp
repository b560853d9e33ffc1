// GetLocaleInfo: text and numeric facts of a locale.
#include <cstring>

#include "Guard.h"
#include "IntegerText.h"
#include "LocaleData.h"
#include "Output.h"
#include "RecordedLocales.h"

namespace {

// Answers locale queries for three entry points: by identifier in wide and narrow text, and by
// name in wide text. Each query takes the cheapest source that can serve it: Windows' recorded
// text, then the names-only data, then the whole data, whose building loads calendars and
// pictures. The entry points share one template and differ in how the found text is written out.
// The locale data are shared between threads and only read here; the one state a failed query
// leaves behind is the last error. These flag bits are masked off before a type is compared or
// looked up.
constexpr LCTYPE kModifiers =
    LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER | LOCALE_RETURN_GENITIVE_NAMES;

// Guards LOCALE_RETURN_NUMBER. Values are kept as text, and ToNumber gives 0 for text that starts
// with no digit, so without this list a request for a month name as a number would succeed with a
// meaningless 0.
bool IsNumericType(LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE:
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTLANGUAGE:
    case LOCALE_IDEFAULTCOUNTRY:
    case LOCALE_IDEFAULTCODEPAGE:
    case LOCALE_IMEASURE:
    case LOCALE_IDIGITS:
    case LOCALE_ILZERO:
    case LOCALE_ICURRDIGITS:
    case LOCALE_IINTLCURRDIGITS:
    case LOCALE_ICURRENCY:
    case LOCALE_INEGCURR:
    case LOCALE_IDATE:
    case LOCALE_ILDATE:
    case LOCALE_ITIME:
    case LOCALE_ICENTURY:
    case LOCALE_ITLZERO:
    case LOCALE_IDAYLZERO:
    case LOCALE_IMONLZERO:
    case LOCALE_IPOSSIGNPOSN:
    case LOCALE_INEGSIGNPOSN:
    case LOCALE_IPOSSYMPRECEDES:
    case LOCALE_IPOSSEPBYSPACE:
    case LOCALE_INEGSYMPRECEDES:
    case LOCALE_INEGSEPBYSPACE:
    case LOCALE_IDEFAULTANSICODEPAGE:
    case LOCALE_ITIMEMARKPOSN:
    case LOCALE_ICALENDARTYPE:
    case LOCALE_IPAPERSIZE:
    case LOCALE_IOPTIONALCALENDAR:
    case LOCALE_IFIRSTDAYOFWEEK:
    case LOCALE_IFIRSTWEEKOFYEAR:
    case LOCALE_INEGNUMBER:
    case LOCALE_IDEFAULTMACCODEPAGE:
    case LOCALE_IDIGITSUBSTITUTION: return true;
    default: return false;
  }
}

// The value of one information type; false for a type the platform does not know.
bool Lookup(const nls::LocaleData& data, LCTYPE type, std::u16string* value) {
  // The code pages follow the system's mode: UTF-8 everywhere, or the legacy pages.
  const bool utf8 = GetACP() == CP_UTF8;
  // Worked out per call, not stored in the info map, because the answer depends on the system code
  // page as well as on the locale. In UTF-8 mode each of the three gives "65001". The legacy
  // fields belong to a locale's identity, so names-only data suffice here.
  switch (type) {
    case LOCALE_IDEFAULTANSICODEPAGE: *value = support::DecimalText(utf8 ? CP_UTF8 : data.legacyAnsi); return true;
    case LOCALE_IDEFAULTCODEPAGE: *value = support::DecimalText(utf8 ? CP_UTF8 : data.legacyOem); return true;
    case LOCALE_IDEFAULTMACCODEPAGE: *value = support::DecimalText(utf8 ? CP_UTF8 : data.legacyMac); return true;
    default: break;
  }
  // A miss has two meanings: the type is unknown, or the data hold names alone. GetInfo tells them
  // apart by asking again with the whole data.
  auto found = data.info.find(type);
  if (found == data.info.end()) return false;
  *value = found->second;
  return true;
}

// Reads digits up to the first character that is none in the base; empty text gives 0. "0409" as a
// language becomes 0x0409, that is 1033, where base 10 would give 409. A value beyond 32 bits
// wraps.
DWORD ToNumber(LCTYPE type, const std::u16string& text) {
  DWORD value = 0;
  // The language is written in hexadecimal, everything else in decimal.
  unsigned base = (type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTLANGUAGE) ? 16 : 10;
  for (char16_t c : text) {
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      break;
    value = value * base + digit;
  }
  return value;
}

// The genitive form of a month name: the default calendar's format form, which is the
// nominative where the language has no genitive of its own.
bool Genitive(const nls::LocaleData& data, LCTYPE type, std::u16string* value) {
  // Needs the whole data: names-only data leave defaultCalendar null.
  const nls::Calendar& calendar = *data.defaultCalendar;
  int width, month;
  // The types of months 1 to 12 are consecutive, so subtraction gives the zero-based index; month
  // 13 has a separate type and is matched alone. In a calendar of 12 months, index 12 fails the
  // monthCount test and yields empty text, which still counts as success.
  if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
    width = 0, month = static_cast<int>(type - LOCALE_SMONTHNAME1);
  else if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12)
    width = 1, month = static_cast<int>(type - LOCALE_SABBREVMONTHNAME1);
  else if (type == LOCALE_SMONTHNAME13)
    width = 0, month = 12;
  else if (type == LOCALE_SABBREVMONTHNAME13)
    width = 1, month = 12;
  else
    return false;
  *value = month < calendar.monthCount ? calendar.months[0][width][month] : u"";
  return true;
}

// Char fixes the unit in which count and the result are measured. emit writes the text and returns
// the length; it also receives the locale data, since narrow output takes its code page from them.
template <class Char, class Emit>
INT GetInfo(LCID locale, LCTYPE type, Char* data, INT count, Emit emit) {
  if (!nls::CheckOutput(data, count)) return 0;
  // Names, code pages and Windows' recorded facts need no more than a locale's names;
  // anything else, its whole data.
  const nls::LocaleData* localeData = nls::FindLocaleNames(locale);
  if (!localeData) return 0;
  LCTYPE base = type & ~kModifiers;
  // Recorded text is passed on unconverted, so a request for a number or a genitive form must go
  // past this shortcut. A slot without recorded text falls through to the lookup below.
  if (localeData->recorded && !(type & (LOCALE_RETURN_NUMBER | LOCALE_RETURN_GENITIVE_NAMES))) {
    std::u16string_view recorded;
    const int slot = nls::RecordedSlotOf(base);
    if (slot >= 0 && nls::RecordedText(*localeData->recorded, slot, &recorded)) return emit(*localeData, recorded);
  }
  std::u16string value;
  if (type & LOCALE_RETURN_GENITIVE_NAMES) {
    // Both failures meet here. If the number flag is set too, localeData is still non-null and the
    // flags are reported as invalid; if loading failed, it is now null and the error set by
    // FindLocaleData stands.
    if ((type & LOCALE_RETURN_NUMBER) || !(localeData = nls::FindLocaleData(locale))) {
      if (localeData) SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!Genitive(*localeData, base, &value)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    return emit(*localeData, value);
  }
  // Trying the data at hand first spares building calendars and pictures for a type that names
  // alone can answer.
  if (!Lookup(*localeData, base, &value)) {
    localeData = nls::FindLocaleData(locale);
    if (!localeData) return 0;
    if (!Lookup(*localeData, base, &value)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
  }
  if (type & LOCALE_RETURN_NUMBER) {
    if (!IsNumericType(base)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // A DWORD takes 2 units of wide output or 4 of narrow. A count of 0 asks for that size and
    // writes nothing.
    constexpr INT units = sizeof(DWORD) / sizeof(Char);
    if (count == 0) return units;
    if (count < units) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD number = ToNumber(base, value);
    // Copied bytewise because a character buffer need not be aligned for a DWORD.
    std::memcpy(data, &number, sizeof number);
    return units;
  }
  return emit(*localeData, value);
}

INT GetInfoWide(LCID locale, LCTYPE type, LPWSTR data, INT dataCount) {
  return GetInfo(locale, type, data, dataCount, [&](const nls::LocaleData&, std::u16string_view value) {
    return nls::ReturnWide(value, data, dataCount);
  });
}

}  // namespace

extern "C" {

INT WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, INT dataCount) {
  return support::GuardLastError<INT>(0, [&] { return GetInfoWide(locale, type, data, dataCount); });
}

INT WINAPI GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, INT dataCount) {
  return support::GuardLastError<INT>(0, [&] {
    // A name Windows records has its recorded facts also where no identifier stands for it
    // (en-AG, ast-ES) or its identifier answers for another locale (the neutral iu).
    const int slot = nls::RecordedSlotOf(type & ~kModifiers);
    if (localeName && slot >= 0 && !(type & (LOCALE_RETURN_NUMBER | LOCALE_RETURN_GENITIVE_NAMES))) {
      std::u16string_view name(localeName), recorded;
      const nls::RecordedLocale* facts =
          name.size() <= LOCALE_NAME_MAX_LENGTH ? nls::FindRecordedLocale(name) : nullptr;
      if (facts && nls::RecordedText(*facts, slot, &recorded)) {
        // This path returns without reaching GetInfo, so it has to check the buffer itself.
        if (!nls::CheckOutput(data, dataCount)) return 0;
        return nls::ReturnWide(recorded, data, dataCount);
      }
    }
    // A null name keeps this default. The assignment in the condition below runs for a non-null
    // name alone, and a result of 0 means that no locale answers to it.
    LCID locale = LOCALE_USER_DEFAULT;
    if (localeName && !(locale = LocaleNameToLCID(localeName, LOCALE_ALLOW_NEUTRAL_NAMES))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return GetInfoWide(locale, type, data, dataCount);
  });
}

INT WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, INT dataCount) {
  return support::GuardLastError<INT>(0, [&] {
    // The short time picture is offered by the wide form alone, as on Windows.
    if ((type & ~kModifiers) == LOCALE_SSHORTTIME) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // type is passed on with its modifiers, because NarrowCodePage looks for LOCALE_USE_CP_ACP in
    // it.
    return GetInfo(locale, type, data, dataCount, [&](const nls::LocaleData& localeData, std::u16string_view value) {
      return nls::ReturnNarrow(value, nls::NarrowCodePage(localeData, type), data, dataCount);
    });
  });
}

}  // extern "C"
