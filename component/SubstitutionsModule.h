#pragma once

#include "Platform.h"

// The module state of the server: its lock count, object map, type-library identifier,
// type-information lock and termination list. Zero until the module entry initialises it.
extern _ATL_MODULE g_Module;

// One reason more, or one fewer, for the module to stay loaded.
inline void v_LockModule() { InterlockedIncrement(&g_Module.m_nLockCnt); }
inline void v_UnlockModule() { InterlockedDecrement(&g_Module.m_nLockCnt); }
