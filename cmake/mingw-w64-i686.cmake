# Cross build for 32-bit Windows (PE32) with Debian's MinGW-w64 (POSIX thread model):
#   cmake -S . -B build/windows-i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain/MinGW-w64.cmake)
