#include "Environment.h"

#include <ctime>

namespace host {

// Windows keeps the user's locale in the user's settings, not in the environment.
LCID UserLocale() { return GetUserDefaultLCID(); }

// The module reads the C run-time's clock, which no host can hold.
HeldMoment::HeldMoment(int64_t) {}

HeldMoment::~HeldMoment() {}

int64_t Now() { return static_cast<int64_t>(_time64(nullptr)); }

// Windows answers for the registry and the code pages itself: the host reads no settings.
std::string SystemHelp() {
  return "  --system           register in HKEY_LOCAL_MACHINE\\Software\\Classes rather than\n"
         "                     through HKEY_CLASSES_ROOT\n"
         "\n"
         "Without --system, register and unregister write HKEY_CLASSES_ROOT, as regsvr32\n"
         "does; either way they need an administrator's command prompt. /? is --help.\n";
}

}  // namespace host
