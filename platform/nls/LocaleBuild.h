// The steps that build a locale's data, each in the file named beside it; LocaleCache
// runs them in this order, on data that no other thread sees yet.
#pragma once

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

#include "LocaleData.h"

namespace nls {

// CalendarData.cpp: the locale's calendars in ICU's order of preference, the default
// first, and the default, alternative and optional ones among them. False when ICU gives
// none.
bool BuildCalendars(LocaleData* data);

// LocalePictures.cpp: the pictures of one calendar, from its CLDR patterns (the default
// calendar gives the locale's own lists, another calendar its era forms) ...
void BuildCalendarPictures(const LocaleData& data, Calendar* calendar, bool isDefault);
// ... and the locale's lists from its calendars' pictures and its time patterns. False
// when a list that every locale has is empty.
bool BuildPictureLists(LocaleData* data);

// DisplayNames.cpp: names and codes of the locale, its language and its country.
void FillNames(LocaleData* data);
// NumberFacts.cpp: separators, signs, currency, digits and measures.
void FillNumberInfo(LocaleData* data);
// PictureFacts.cpp: the facts read from the default pictures, and the day and month names.
void FillPictureInfo(LocaleData* data);

// RecordedFacts.cpp: what Windows' recording says over ICU, each step before the one above
// that reads it: the designators and the default calendar's names (before the pictures are
// built), the default pictures first in their lists with the alternatives shaped as Windows
// lists them (before FillPictureInfo reads them), and the remaining facts (after it).
void ApplyRecordedNames(LocaleData* data);
void ApplyRecordedPictures(LocaleData* data);
void ApplyRecordedFacts(LocaleData* data);

}  // namespace nls
