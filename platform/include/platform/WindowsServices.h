// Platform.h in the Windows build: the services are Windows' own, declared by the system
// headers. What those headers of MinGW-w64 lack, and the few names the system's sources
// share with this platform's declarations, are given here.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLATFORM_EXTERN_C extern "C"
#define PLATFORM_BEGIN_DECLS extern "C" {
#define PLATFORM_END_DECLS }
#else
#define PLATFORM_EXTERN_C
#define PLATFORM_BEGIN_DECLS
#define PLATFORM_END_DECLS
#endif

// A module exports by name only what its module-definition file lists.
#define PLATFORM_API

// The Windows CE family of GetVersionEx (dwPlatformId 3); not every header names it.
#ifndef VER_PLATFORM_WIN32_CE
#define VER_PLATFORM_WIN32_CE 3
#endif

// The loader calls a module's entry as DllMain; PLATFORM_MODULE_ENTRY names the function
// that stands behind it, as this platform's builds do with their start-up object.
#ifdef __cplusplus
#define PLATFORM_MODULE_ENTRY(function)                                               \
  extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { \
    return function(instance, reason, reserved);                                      \
  }
#endif
