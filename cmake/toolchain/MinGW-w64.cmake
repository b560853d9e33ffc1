# The part of the MinGW-w64 toolchain files that every target shares. The including file
# sets MINGW_TRIPLET (x86_64-w64-mingw32 or i686-w64-mingw32); everything else follows.
if(NOT MINGW_TRIPLET)
  message(FATAL_ERROR "set MINGW_TRIPLET before including ${CMAKE_CURRENT_LIST_FILE}")
endif()
# Toolchain files are read again for every try-compile; these reach those runs too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_TRIPLET)

set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${MINGW_TRIPLET}")

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The run-time libraries of the compiler (libgcc, libstdc++, winpthread) are linked in, so
# that the programs and the module need no DLL beyond those of Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The type library compiler of Wine's tools, with the target's pointer size, and the folder
# of Wine's own libraries where it finds stdole2.tlb.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(WIDL_TARGET_FLAGS -m64 --win64)
  set(WINE_WINDOWS_LIBDIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(WIDL_TARGET_FLAGS -m32 --win32)
  set(WINE_WINDOWS_LIBDIR /usr/lib/i386-linux-gnu/wine/i386-windows)
  # 32-bit Windows has required SSE2 since Windows 8, and the text loops use it as on x86_64;
  # doubles are computed in SSE registers too, so they round as on x86_64 rather than with
  # x87's wider intermediates. Callers compiled elsewhere keep only 4-byte stack alignment,
  # so functions that spill SSE values realign the stack on entry.
  set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
  # The module-definition file names the __stdcall entry points plainly (DllCanUnloadNow, not
  # DllCanUnloadNow@0), as Windows looks them up; the linker matches them to the decorated
  # symbols.
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -Wl,--enable-stdcall-fixup")
endif()
