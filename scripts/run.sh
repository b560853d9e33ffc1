#!/usr/bin/env bash
# Builds everything and runs the main job: the host, on the locale given (or the user's).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
BUILD="$ROOT/build/release"
configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -x "$BUILD/host/substitutions" ]; then
  exec "$BUILD/host/substitutions" "$@"
fi
echo "Everything is built; the host program is not built yet."
