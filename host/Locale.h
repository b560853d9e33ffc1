// Locale arguments of the host and what it shows about a locale, from the platform's
// national-language services.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

namespace host {

// "1031", "0x0407" or "de-DE" to a locale identifier the platform knows; a Failure naming
// the argument otherwise.
LCID ParseLocale(const std::string& argument);

std::string LocaleName(LCID locale);         // "de-DE"; empty when the platform has none
std::string LocaleDisplayName(LCID locale);  // "German (Germany)"; empty when unknown
std::string LocaleInfo(LCID locale, LCTYPE type);

struct LocaleEntry {
  LCID id;
  std::string name;
  std::string displayName;
};
// The platform's supported locales, by identifier.
std::vector<LocaleEntry> SystemLocales();

}  // namespace host
