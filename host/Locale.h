// Locale arguments of the host and what it shows about a locale, from the platform's
// national-language services.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

namespace host {

// "1031", "0x0407" or "de-DE" to a locale identifier the platform knows; a Failure naming
// the argument otherwise.
// Names may also be POSIX locale names (de_DE.UTF-8, de_DE@euro, sr_RS@latin).
LCID ParseLocale(const std::string& argument);
// The locale a name (de-DE, de_DE.UTF-8) stands for; 0 when the platform knows none.
LCID FindLocaleName(const std::string& name);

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
