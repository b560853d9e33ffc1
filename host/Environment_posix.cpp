/*
 * Settles the default locale from the environment, controls and reads the platform's clock, and
 * supplies the help text for the options and variables that exist on this system. UserLocale walks
 * the locale variables in order of precedence and stops at the first one that FindLocaleName or
 * the C rule can resolve. Values passed over on the way are reported through Warn, so a bad
 * setting never stops the host.
 */
#include "Environment.h"

#include <cstdlib>
#include <vector>

#include "Failure.h"
#include "Locale.h"

namespace host {
namespace {

constexpr LCID kEnglishUs = 0x0409;

// `name` points at a literal from the loop in UserLocale; `value` is a copy of the text getenv
// returned.
struct Setting {
  const char* name;
  std::string value;
};

// The C locale writes dates as American English does.
bool IsCLocale(const std::string& value) {
  // Without a dot, find gives npos and substr keeps the whole value, so "C" and "C.UTF-8" both
  // reduce to "C".
  const std::string base = value.substr(0, value.find('.'));
  return base == "C" || base == "POSIX";
}

}  // namespace

LCID UserLocale() {
  std::vector<Setting> settings;
  // The order is the precedence: LC_ALL overrides LC_TIME, which overrides LANG. An empty variable
  // counts as unset.
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') settings.push_back({name, value});
  }
  std::vector<std::string> unusable;
  LCID locale = kEnglishUs;
  std::string source = "en-US";
  for (const Setting& setting : settings) {
    const LCID found = IsCLocale(setting.value) ? kEnglishUs : FindLocaleName(setting.value);
    if (found != 0) {
      locale = found;
      source = LocaleName(found) + " from " + setting.name;
      break;
    }
    unusable.push_back(std::string(setting.name) + "=" + setting.value);
  }
  // The warnings wait until the loop is over because each one names the locale finally used, for
  // example "de-DE from LANG". Variables after the one that matched were not examined and give no
  // warning.
  for (const std::string& setting : unusable) Warn(setting + " names no locale the platform knows; using " + source);
  return locale;
}

HeldMoment::HeldMoment(int64_t moment) : held_(true) { PlatformFixCurrentTime(&moment); }

HeldMoment::~HeldMoment() { PlatformFixCurrentTime(nullptr); }

int64_t Now() { return PlatformCurrentTime(); }

std::string SystemHelp() {
  return "  --system, --user   register for every user of the machine, or for you alone;\n"
         "                     for every user when run as root, else for you\n"
         "  --at MOMENT        show MOMENT instead of the current moment: 2027-01-03T15:04:05\n"
         "                     (local time in TZ), 2027-01-03T15:04:05Z or ...+01:00\n"
         "\n"
         "Environment:\n"
         "  LC_ALL, LC_TIME, LANG\n"
         "                     the locale when none is given: the first that is set and not\n"
         "                     empty (a POSIX name such as de_DE.UTF-8; C is en-US)\n"
         "  TZ                 the time zone of the samples and of --at\n"
         "  PLATFORM_REGISTRY  the user's registry file (default\n"
         "                     ~/.local/share/substitutions/registry)\n"
         "  PLATFORM_MACHINE_REGISTRY\n"
         "                     the machine's registry file (default\n"
         "                     /var/lib/substitutions/registry)\n"
         "  PLATFORM_ACP       the ANSI code page, UTF-8 unless set (e.g. PLATFORM_ACP=1252)\n";
}

}  // namespace host
