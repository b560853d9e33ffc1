/*
 * Asks the component for its samples in one locale and lays the answers out as an aligned table or
 * a JSON document. Collect sets the locale and calendar, fetches the lists of pictures, has each
 * picture rendered and stores the results in a Report. A failed set-up or list call throws, while
 * a failed sample, number or calendar name is kept as text so that the rest can still be shown.
 * The formatters work from the finished Report without calling the component. Two further
 * formatters do the same for a list of locales.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

#include "Failure.h"
#include "Moment.h"
#include "Text.h"

namespace host {
namespace {

// Owns one BSTR: an argument made from UTF-8 text, or a result received through `out`.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& text) {
    const WideString wide = ToUtf16(text);
    // The length is passed explicitly, so an empty text still gives an allocated, empty BSTR,
    // unlike the null that a default Bstr holds.
    value_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (value_ == nullptr) throw Failure{"out of memory"};
  }
  ~Bstr() { SysFreeString(value_); }
  // A copy would hold the same pointer, and both destructors would free it.
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return value_; }
  // Frees what is held before lending the address, so that using the object for a second result
  // does not leak the first.
  BSTR* out() {
    SysFreeString(value_);
    value_ = nullptr;
    return &value_;
  }
  std::string utf8() const {
    // The length comes from the BSTR itself, so a null character inside does not cut the text
    // short.
    return value_ == nullptr ? std::string() : ToUtf8(WideView(value_, SysStringLen(value_)));
  }

 private:
  BSTR value_ = nullptr;
};

std::string MethodError(HRESULT result, const char* method) {
  return std::string("ISubstitution::") + method + " failed: " + DescribeResult(result);
}

// For calls the report cannot do without; failures that concern one item go through MethodError
// into the Report instead.
void Check(HRESULT result, const char* method) {
  if (FAILED(result)) throw Failure{MethodError(result, method)};
}

// Copies the strings out of the array the component returned and clears the VARIANT, also before
// reporting a wrong type. The caller must not clear or use it afterwards.
std::vector<std::string> Pictures(VARIANT* list, const char* method) {
  std::vector<std::string> pictures;
  if (V_VT(list) != (VT_ARRAY | VT_BSTR) || list->parray == nullptr) {
    VariantClear(list);
    throw Failure{std::string("ISubstitution::") + method + " returned no array of strings"};
  }
  // Starting with an upper bound below the lower one makes the loop run zero times if the bounds
  // cannot be read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(list->parray, 1, &lower);
  SafeArrayGetUBound(list->parray, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    Bstr picture;
    // SafeArrayGetElement hands out a copy of the string, which `picture` frees at the end of each
    // round. An element that cannot be read is left out.
    if (SUCCEEDED(SafeArrayGetElement(list->parray, &i, picture.out()))) pictures.push_back(picture.utf8());
  }
  VariantClear(list);
  return pictures;
}

// The two method shapes Samples works with: one fills a list of pictures, the other renders one
// picture. They let one loop serve short dates, long dates and times.
typedef HRESULT (STDMETHODCALLTYPE ISubstitution::*ListMethod)(VARIANT*);
typedef HRESULT (STDMETHODCALLTYPE ISubstitution::*SampleMethod)(BSTR, BSTR*);

std::vector<Sample> Samples(ISubstitution* object, ListMethod list, SampleMethod render, const char* listName,
                            const char* renderName) {
  VARIANT pictures;
  VariantInit(&pictures);
  // A failed list call throws here, because without pictures there is nothing to render.
  Check((object->*list)(&pictures), listName);
  std::vector<Sample> samples;
  for (std::string& picture : Pictures(&pictures, listName)) {
    Bstr argument(picture);
    Bstr text;
    const HRESULT result = (object->*render)(argument.get(), text.out());
    // Built before the picture is moved into the sample below, since the message quotes it.
    std::string error = FAILED(result) ? MethodError(result, renderName) + " for \"" + picture + "\"" : "";
    samples.push_back({std::move(picture), text.utf8(), std::move(error)});
  }
  return samples;
}

std::string HexId(LCID locale) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(locale));
  return text;
}

// A separator as the reader can see it: a visible ASCII character quoted, anything else
// (a no-break space, say) by its code points.
std::string ShowSeparator(const std::string& separator) {
  if (separator.empty()) return "none";
  // Only a single byte counts as visible ASCII. A comma is shown in quotes, a plain space as
  // U+0020, and a no-break space, two bytes in UTF-8, as U+00A0.
  if (separator.size() == 1 && separator[0] > ' ' && separator[0] < 0x7F) return "\"" + separator + "\"";
  std::string shown;
  // Walks UTF-16 units, so a character outside the basic plane would show as its two surrogates.
  for (WCHAR unit : ToUtf16(separator)) {
    char code[12];
    std::snprintf(code, sizeof code, "%sU+%04X", shown.empty() ? "" : " ", static_cast<unsigned>(unit));
    shown += code;
  }
  return shown;
}

// What a table cell shows: the text, or why there is none.
std::string Shown(const std::string& text, const std::string& error, const char* empty) {
  // The error is tested first, so a failed call is not mistaken for an empty answer.
  if (!error.empty()) return "(failed)";
  return text.empty() ? empty : text;
}

std::string Pad(const std::string& text, size_t width) {
  // Measured in columns rather than bytes, because UTF-8 text takes more bytes than columns. Text
  // already wider than `width` is left whole.
  const size_t used = DisplayWidth(text);
  return text + std::string(used < width ? width - used : 0, ' ');
}

// Writes one line: a label column of 14, the middle column, and two columns of space before the
// right one. An empty `right` means the middle text stands alone and may run past middleWidth.
// Trailing blanks are removed, which cannot reach the line before because that ends in a line
// break.
void Row(std::string& out, const std::string& label, const std::string& middle, const std::string& right,
         size_t middleWidth) {
  out += Pad(label, 14);
  if (right.empty()) {
    out += middle;
  } else {
    out += Pad(middle, middleWidth + 2) + right;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += '\n';
}

void SampleRows(std::string& out, const char* label, const std::vector<Sample>& samples, size_t width) {
  if (samples.empty()) {
    Row(out, label, "(none)", "", width);
    return;
  }
  bool first = true;
  for (const Sample& sample : samples) {
    // Only the first row has the label; the others leave its column blank.
    Row(out, first ? label : "", sample.picture, Shown(sample.text, sample.error, "(empty)"), width);
    first = false;
  }
}

// A failed item has a null value and an "error" member beside it.
std::string JsonText(const std::string& text, const std::string& error) {
  return error.empty() ? JsonString(text) : "null";
}

// Begins with a comma because it is appended after a member already written; without an error it
// adds nothing.
std::string JsonError(const std::string& error) {
  return error.empty() ? std::string() : ", \"error\": " + JsonString(error);
}

std::string JsonSamples(const std::vector<Sample>& samples) {
  std::string out = "[";
  for (size_t i = 0; i < samples.size(); ++i) {
    // The comma goes in front of each item but the first, so none is left after the last.
    out += i ? ",\n    " : "\n    ";
    out += "{\"picture\": " + JsonString(samples[i].picture) +
           ", \"sample\": " + JsonText(samples[i].text, samples[i].error) + JsonError(samples[i].error) + "}";
  }
  out += samples.empty() ? "]" : "\n  ]";
  return out;
}

// What the table and the document say of the calendar when the one asked for is not there.
std::string CalendarNote(const Report& report) {
  // There is a note only when the alternative calendar was asked for and is not rendered.
  if (!report.alternativeCalendar || RendersAlternative(report)) return std::string();
  return (report.name.empty() ? HexId(report.locale) : report.name) +
         " has no alternative calendar; the date samples use the default calendar";
}

std::string JsonMoment(const Report& report) {
  std::string local = LocalText(report.moment);
  return "{\"seconds\": " + std::to_string(report.moment) + ", \"utc\": " + JsonString(UtcText(report.moment)) +
         ", \"local\": " + (local.empty() ? std::string("null") : JsonString(local)) +
         ", \"fixed\": " + (report.momentHeld ? "true" : "false") + "}";
}

}  // namespace

// An empty alternative name from a successful call means that the locale has no such calendar.
bool RendersAlternative(const Report& report) {
  // A failed name says nothing of the calendar; the request stands.
  return report.alternativeCalendar && (!report.alternativeCalendarName.empty() || !report.calendarNamesError.empty());
}

// Lists the kept errors in the order of the report: dates, times, number, calendar names. An empty
// result means that no item failed.
std::vector<std::string> Failures(const Report& report) {
  std::vector<std::string> failures;
  for (const auto* list : {&report.shortDates, &report.longDates, &report.times})
    for (const Sample& sample : *list)
      if (!sample.error.empty()) failures.push_back(sample.error);
  if (!report.numberError.empty()) failures.push_back(report.numberError);
  if (!report.calendarNamesError.empty()) failures.push_back(report.calendarNamesError);
  return failures;
}

// Leaves `moment` and `momentHeld` alone, so the caller has to fill them in before formatting.
// Throws a Failure if the locale, the calendar or one of the lists cannot be had.
Report Collect(const Substitution& server, LCID locale, bool alternativeCalendar) {
  // A borrowed pointer: nothing here adds or releases a reference, so `server` has to stay alive
  // throughout.
  ISubstitution* object = server.operator->();
  Report report;
  report.locale = locale;
  report.name = LocaleName(locale);
  report.displayName = LocaleDisplayName(locale);
  report.alternativeCalendar = alternativeCalendar;
  report.origin = server.origin();
  report.module = server.module();

  // Locale and calendar are state of the component, so both are set before the lists and samples
  // are asked for.
  Check(object->SetTargetLocale(static_cast<LONG>(locale)), "SetTargetLocale");
  Check(object->SetCalendar(alternativeCalendar ? 1 : 0), "SetCalendar");
  report.shortDates = Samples(object, &ISubstitution::GetShortDateList, &ISubstitution::GetDateSample,
                              "GetShortDateList", "GetDateSample");
  report.longDates = Samples(object, &ISubstitution::GetLongDateList, &ISubstitution::GetDateSample, "GetLongDateList",
                             "GetDateSample");
  report.times = Samples(object, &ISubstitution::GetTimeStyleList, &ISubstitution::GetTimeSample, "GetTimeStyleList",
                         "GetTimeSample");

  // The number sample takes the locale's own separators, as a host showing that locale would.
  report.grouping = LocaleInfo(locale, LOCALE_STHOUSAND);
  report.decimal = LocaleInfo(locale, LOCALE_SDECIMAL);
  Bstr grouping(report.grouping), decimal(report.decimal), number;
  HRESULT result = object->GetNumberSample(grouping.get(), decimal.get(), number.out());
  // The message includes the separators because they are the input of the failed call; the report
  // goes on without the number.
  if (FAILED(result))
    report.numberError = MethodError(result, "GetNumberSample") + " for grouping " + ShowSeparator(report.grouping) +
                         ", decimal " + ShowSeparator(report.decimal);
  report.number = number.utf8();

  Bstr defaultName, alternativeName;
  result = object->GetCalendarNames(defaultName.out(), alternativeName.out());
  // One call delivers both names, so they share one error, and a failure marks both as failed.
  if (FAILED(result)) report.calendarNamesError = MethodError(result, "GetCalendarNames");
  report.defaultCalendarName = defaultName.utf8();
  report.alternativeCalendarName = alternativeName.utf8();
  return report;
}

std::string FormatTable(const Report& report) {
  const std::string separators =
      "grouping " + ShowSeparator(report.grouping) + ", decimal " + ShowSeparator(report.decimal);
  // The middle column has to hold the separators, the word "alternative" and the widest picture.
  // With separators of 25 columns and no wider picture, the right column starts after 14 + 25 + 2
  // = 41. The locale, calendar, moment and module rows have no right part and are not measured.
  size_t width = std::max<size_t>(DisplayWidth(separators), DisplayWidth("alternative"));
  for (const auto* list : {&report.shortDates, &report.longDates, &report.times})
    for (const Sample& sample : *list) width = std::max(width, DisplayWidth(sample.picture));

  std::string out;
  std::string locale = report.name.empty() ? HexId(report.locale) : report.name;
  locale += "  " + HexId(report.locale) + " (" + std::to_string(report.locale) + ")";
  if (!report.displayName.empty()) locale += "  " + report.displayName;
  Row(out, "Locale", locale, "", width);
  const std::string note = CalendarNote(report);
  // Says "default" with the reason in parentheses when the alternative calendar was asked for but
  // does not exist.
  Row(out, "Calendar",
      note.empty() ? (report.alternativeCalendar ? "alternative" : "default") : "default (" + note + ")", "", width);
  const std::string local = LocalText(report.moment);
  // Falls back on UTC when the zone gives no local time.
  Row(out, "Moment", local.empty() ? UtcText(report.moment) : local, "", width);
  out += '\n';
  SampleRows(out, "Short date", report.shortDates, width);
  SampleRows(out, "Long date", report.longDates, width);
  SampleRows(out, "Time", report.times, width);
  Row(out, "Number", separators, Shown(report.number, report.numberError, "(empty)"), width);
  Row(out, "Calendars", "default", Shown(report.defaultCalendarName, report.calendarNamesError, "(none)"), width);
  Row(out, "", "alternative", Shown(report.alternativeCalendarName, report.calendarNamesError, "(none)"), width);
  out += '\n';
  Row(out, "Module", report.module + " (" + report.origin + ")", "", width);
  return out;
}

// Builds the document by hand in a set order; text from the component or the platform goes through
// JsonString, which supplies its quotes.
std::string FormatJson(const Report& report) {
  std::string out = "{\n";
  out += "  \"formatVersion\": " + std::to_string(kJsonFormatVersion) + ",\n";
  out += "  \"moment\": " + JsonMoment(report) + ",\n";
  out += "  \"locale\": {\"id\": " + std::to_string(report.locale) + ", \"hex\": " + JsonString(HexId(report.locale)) +
         ", \"name\": " + JsonString(report.name) + ", \"displayName\": " + JsonString(report.displayName) + "},\n";
  const std::string note = CalendarNote(report);
  // Request and result are given separately: "alternative" requested with "default" rendered is
  // the case in which the note appears.
  out += "  \"calendar\": {\"requested\": " + JsonString(report.alternativeCalendar ? "alternative" : "default") +
         ", \"rendered\": " + JsonString(RendersAlternative(report) ? "alternative" : "default") +
         (note.empty() ? std::string() : ", \"note\": " + JsonString(note)) + "},\n";
  out += "  \"shortDate\": " + JsonSamples(report.shortDates) + ",\n";
  out += "  \"longDate\": " + JsonSamples(report.longDates) + ",\n";
  out += "  \"time\": " + JsonSamples(report.times) + ",\n";
  out += "  \"number\": {\"grouping\": " + JsonString(report.grouping) +
         ", \"decimal\": " + JsonString(report.decimal) +
         ", \"sample\": " + JsonText(report.number, report.numberError) + JsonError(report.numberError) + "},\n";
  out += "  \"calendarNames\": {\"default\": " + JsonText(report.defaultCalendarName, report.calendarNamesError) +
         ", \"alternative\": " + JsonText(report.alternativeCalendarName, report.calendarNamesError) +
         JsonError(report.calendarNamesError) + "},\n";
  out += "  \"module\": {\"origin\": " + JsonString(report.origin) + ", \"path\": " + JsonString(report.module) + "}\n";
  out += "}\n";
  return out;
}

std::string FormatLocaleTable(const std::vector<LocaleEntry>& locales) {
  std::string out;
  for (const LocaleEntry& entry : locales) {
    char id[32];
    // The decimal identifier is right-aligned in six columns, so 1031 appears as "0x0407    1031"
    // before the name.
    std::snprintf(id, sizeof id, "0x%04X  %6u  ", static_cast<unsigned>(entry.id), static_cast<unsigned>(entry.id));
    std::string line = id + Pad(entry.name, 16) + entry.displayName;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
  return out;
}

std::string FormatLocaleJson(const std::vector<LocaleEntry>& locales) {
  std::string out = "[";
  for (size_t i = 0; i < locales.size(); ++i) {
    out += i ? ",\n  " : "\n  ";
    out += "{\"id\": " + std::to_string(locales[i].id) + ", \"hex\": " + JsonString(HexId(locales[i].id)) +
           ", \"name\": " + JsonString(locales[i].name) + ", \"displayName\": " + JsonString(locales[i].displayName) +
           "}";
  }
  // An empty list closes on the same line as "[]"; otherwise the bracket gets a line of its own.
  out += locales.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace host
