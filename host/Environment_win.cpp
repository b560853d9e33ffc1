#include "Environment.h"

#include <ctime>

namespace host {

// Windows keeps the user's locale in the user's settings, not in the environment.
LCID UserLocale() { return GetUserDefaultLCID(); }

// The module reads the C run-time's clock, which no host can hold.
HeldMoment::HeldMoment(int64_t) {}

HeldMoment::~HeldMoment() {}

int64_t Now() { return static_cast<int64_t>(_time64(nullptr)); }

std::string SystemHelp() { return std::string(); }

}  // namespace host
