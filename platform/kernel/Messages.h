// Message texts for the error codes that the platform sets, in the project's own words.
#pragma once

#include "Platform.h"

// The text of a system message, ended by CR LF, or null when the code has none.
const char* PlatformMessageText(DWORD code);
