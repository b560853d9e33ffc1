#include "Settings.h"

namespace host {

// The platform stands in for Windows here, and these two settings choose how.
const char kSystemHelp[] =
    "Settings: PLATFORM_REGISTRY (the registry file),\n"
    "PLATFORM_ACP (the ANSI code page, UTF-8 unless set, e.g. PLATFORM_ACP=1252).\n";

}  // namespace host
