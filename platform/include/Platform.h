// The one way into the platform services. The system's own code includes this header and
// nothing else of platform/; the Windows build maps it onto the system headers instead.
#pragma once

#ifdef _WIN32
#include "platform/WindowsServices.h"
#include "platform/ModuleServices.h"
#else
#include "platform/Types.h"
#include "platform/Kernel.h"
#include "platform/CodePage.h"
#include "platform/Nls.h"
#include "platform/CharType.h"
#include "platform/OleAuto.h"
#include "platform/Com.h"
#include "platform/Registry.h"
#include "platform/Module.h"
#endif
#include "platform/LocalTime.h"
