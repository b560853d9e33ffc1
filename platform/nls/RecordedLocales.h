// Windows' own facts of the locales it records (data/windows10-locales.json), compiled into
// tables at build time: what Windows says wherever it differs from ICU.
#pragma once

#include <cstddef>
#include <string_view>

#include "RecordedFields.h"

namespace nls {

// The recorded locale of a Windows name, in any case ("de-DE", "sr-latn-rs"); null when
// Windows' recording does not hold it.
const RecordedLocale* FindRecordedLocale(std::u16string_view name);

// The recorded text of a slot; false where the recording has none.
bool RecordedText(const RecordedLocale& locale, int slot, std::u16string_view* text);

std::u16string_view RecordedName(const RecordedLocale& locale);

// Every recorded locale, sorted by name in ASCII lower case.
size_t RecordedLocaleCount();
const RecordedLocale& RecordedLocaleAt(size_t index);

}  // namespace nls
