// The facts a locale's default pictures carry (the order of the date's fields, the
// separators, leading zeros, the clock) and the names of its days and months.
#include "IntegerText.h"
#include "LocaleBuild.h"
#include "PictureTokens.h"

namespace nls {
namespace {

// Visits the fields of a picture: letter, run length and the literal text before it.
template <class Visit>
void ForEachField(const std::u16string& picture, bool date, Visit visit) {
  // Collects over several literal tokens until a field comes, so quoted and bare pieces arrive
  // joined. Text after the last field is never passed to the visitor.
  std::u16string literal;
  const auto fields = date ? support::PictureFields::Date : support::PictureFields::Time;
  support::ForEachPictureToken(picture.data(), picture.size(), fields, [&](const support::PictureToken& token) {
    if (token.letter == 0) {
      support::AppendPictureLiteral(picture.data(), token, &literal);
      return;
    }
    visit(token.letter, token.end - token.begin, literal);
    literal.clear();
  });
}

// 0 month first, 1 day first, 2 year first; a weekday (ddd, dddd) is no day here.
int DateOrder(const std::u16string& picture) {
  // Holds d, M and y once each, in the order of their first appearance; other fields, such as the
  // era, leave no trace.
  std::u16string order;
  ForEachField(picture, true, [&](char16_t c, size_t run, const std::u16string&) {
    if (c == u'd' && run > 2) return;
    if ((c == u'd' || c == u'M' || c == u'y') && order.find(c) == std::u16string::npos) order += c;
  });
  if (order.size() >= 2 && order[0] == u'y') return 2;
  if (!order.empty() && order[0] == u'd') return 1;
  if (order.size() >= 2 && order[0] == u'M' && order[1] == u'd') return 0;
  // What gets here has no day ahead of a month, such as "M", "Myd" or an empty picture. A missing
  // letter yields npos, the largest value, so the answer is 0.
  return order.find(u'd') < order.find(u'M') ? 1 : 0;
}

}  // namespace

// Takes the first picture of each list as the locale's default and derives the single facts from
// it. data->defaultCalendar must be set before the call, since its names are copied below.
void FillPictureInfo(LocaleData* data) {
  auto& info = data->info;
  // A locale without pictures of some kind gets an empty string instead of a read past the end.
  auto first = [](const std::vector<std::u16string>& list) { return list.empty() ? std::u16string() : list[0]; };
  std::u16string shortDate = first(data->shortDates), longDate = first(data->longDates);
  std::u16string time = first(data->times);
  info[LOCALE_SSHORTDATE] = shortDate;
  info[LOCALE_SLONGDATE] = longDate;
  info[LOCALE_SYEARMONTH] = first(data->yearMonths);
  info[LOCALE_SMONTHDAY] = first(data->monthDays);
  info[LOCALE_STIMEFORMAT] = time;
  info[LOCALE_SSHORTTIME] = first(data->shortTimes);
  info[LOCALE_IDATE] = support::DecimalText(DateOrder(shortDate));
  info[LOCALE_ILDATE] = support::DecimalText(DateOrder(longDate));

  std::u16string dateSeparator, timeSeparator;
  bool century = false, dayZero = false, monthZero = false;
  int fieldCount = 0;
  ForEachField(shortDate, true, [&](char16_t c, size_t run, const std::u16string& before) {
    // The separator is the text before the second field: "." for "dd.MM.yyyy". All fields count
    // here, a weekday or an era too.
    if (fieldCount++ == 1) dateSeparator = before;
    if (c == u'y' && run >= 3) century = true;
    if (c == u'd' && run == 2) dayZero = true;
    if (c == u'M' && run == 2) monthZero = true;
  });
  bool hour24 = false, hourZero = false, markerFirst = false, seenHour = false;
  fieldCount = 0;
  ForEachField(time, false, [&](char16_t c, size_t run, const std::u16string& before) {
    // Taken from the text before the minutes, so a marker or an hour in front doesn't matter: "tt
    // h:mm" gives ":".
    if (c == u'm' && timeSeparator.empty()) timeSeparator = before;
    if (c == u'h' || c == u'H') {
      seenHour = true;
      // If a picture had two hour fields, the last one would decide the clock and the leading
      // zero.
      hour24 = c == u'H';
      hourZero = run >= 2;
    }
    // Depends on the visiting order: a marker met before any hour stands in front of the time.
    if (c == u't' && !seenHour) markerFirst = true;
  });
  info[LOCALE_SDATE] = dateSeparator;
  info[LOCALE_STIME] = timeSeparator;
  info[LOCALE_ICENTURY] = century ? u"1" : u"0";
  info[LOCALE_IDAYLZERO] = dayZero ? u"1" : u"0";
  info[LOCALE_IMONLZERO] = monthZero ? u"1" : u"0";
  info[LOCALE_ITIME] = hour24 ? u"1" : u"0";
  info[LOCALE_ITLZERO] = hourZero ? u"1" : u"0";
  info[LOCALE_ITIMEMARKPOSN] = markerFirst ? u"1" : u"0";
  info[LOCALE_S1159] = data->am;
  info[LOCALE_S2359] = data->pm;

  const Calendar& calendar = *data->defaultCalendar;
  for (int i = 0; i < 7; ++i) {
    // The calendar's own table starts with Sunday, so i = 0 reads entry 1 and i = 6 wraps round to
    // entry 0.
    int day = (i + 1) % 7;  // Windows counts the days from Monday
    info[LOCALE_SDAYNAME1 + i] = calendar.days[0][day];
    info[LOCALE_SABBREVDAYNAME1 + i] = calendar.days[1][day];
  }
  for (int m = 0; m < 12; ++m) {
    // The first index 1 picks the forms RenderDate uses for a month without a day number beside
    // it; the second is 0 for full and 1 for short names.
    info[LOCALE_SMONTHNAME1 + m] = calendar.months[1][0][m];
    info[LOCALE_SABBREVMONTHNAME1 + m] = calendar.months[1][1][m];
  }
  // The count is tested first because a calendar of twelve months need not have an entry 12; the
  // fact is then present but empty.
  info[LOCALE_SMONTHNAME13] = calendar.monthCount > 12 ? calendar.months[1][0][12] : u"";
  info[LOCALE_SABBREVMONTHNAME13] = calendar.monthCount > 12 ? calendar.months[1][1][12] : u"";
  info[LOCALE_ICALENDARTYPE] = support::DecimalText(calendar.id);
  info[LOCALE_IOPTIONALCALENDAR] = support::DecimalText(data->optionalCalendar);
}

}  // namespace nls
