#include "Settings.h"

namespace host {

// Windows answers for the registry and the code pages itself: the host reads no settings.
const char kSystemHelp[] =
    "register and unregister write HKEY_CLASSES_ROOT, as regsvr32 does, and need an\n"
    "administrator's command prompt. /? is the same as --help.\n";

}  // namespace host
