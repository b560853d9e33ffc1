// What the families built on ICU share: its text as ours, and its locale names taken apart.
#pragma once

#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <set>
#include <string>

namespace support {

std::u16string FromIcu(const icu::UnicodeString& text);

// One part of an ICU locale name through one of ICU's getters (uloc_getLanguage,
// uloc_getCountry, ...); empty when the name has none or it does not fit a full name.
std::string LocaleSubtag(const char* name, int32_t (*get)(const char*, char*, int32_t, UErrorCode*));

// The locales ICU holds data for, by ICU name.
const std::set<std::string>& IcuAvailableLocales();

}  // namespace support
