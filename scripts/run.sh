#!/usr/bin/env bash
# Builds everything and runs the main job: the host, on the locale given (or the user's).
# The build shows its progress on standard error (CMake's and Ninja's own lines), so that the
# host's output stays alone on standard output; a build with nothing to do says nothing.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
BUILD="$ROOT/build/release"
# Once configured, the build itself runs CMake again when a CMakeLists.txt changes.
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
fi
# Ninja's lines but those it prints when there is nothing to do (it checks the globbed folders
# on every run).
cmake --build "$BUILD" -j "$JOBS" 2>&1 |
  { grep --line-buffered -v -e '^\[[0-9]*/[0-9]*\] Re-checking globbed directories\.\.\.$' \
      -e '^ninja: no work to do\.$' >&2 || true; }
if [ -x "$BUILD/host/substitutions" ]; then
  exec "$BUILD/host/substitutions" "$@"
fi
echo "Everything is built; the host program is not built yet."
