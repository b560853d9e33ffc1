// What the help says only of this system, written once for each system: Settings_posix.cpp
// and Settings_win.cpp, chosen by host/CMakeLists.txt.
#pragma once

namespace host {

// The lines of --help on the settings this system reads and where it registers the module.
extern const char kSystemHelp[];

}  // namespace host
