#!/usr/bin/env bash
# The Debian package, dist/substitutions_VERSION_ARCH.deb: an optimised, hardened build for the
# /usr prefix, packed by CPack (dependencies from dpkg-shlibdeps), then checked by lintian,
# whose errors fail the run. Called by package.sh; runs alone too.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages package
BUILD="$ROOT/build/package"
DIST="$ROOT/dist"

configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DSUBSTITUTIONS_HARDEN=ON -DSUBSTITUTIONS_TESTS=OFF -DSUBSTITUTIONS_BENCH=OFF >"$BUILD.log" 2>&1 ||
  { cat "$BUILD.log" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
logged=$(dpkg-parsechangelog -l "$ROOT/packaging/debian/changelog" -S Version)
if [ "$logged" != "$version" ]; then
  echo "package-linux.sh: packaging/debian/changelog ends at $logged, the project is at $version:" \
       "add an entry for $version" >&2
  exit 1
fi

rm -rf "$BUILD/cpack"
cpack --config "$BUILD/CPackConfig.cmake" -B "$BUILD/cpack" >"$BUILD/cpack.log" 2>&1 ||
  { cat "$BUILD/cpack.log" >&2; exit 1; }
deb="$BUILD/cpack/substitutions_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package-linux.sh: CPack made no $(basename "$deb")" >&2; exit 1; }

# lintian refuses to be quiet about root; everything else it says is shown.
report=$(lintian --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
if grep -q '^E: ' <<<"$report"; then
  echo "package-linux.sh: lintian reports errors on $(basename "$deb")" >&2
  exit 1
fi

mkdir -p "$DIST"
cp "$deb" "$DIST/"
echo "dist/$(basename "$deb"): $(stat -c %s "$deb") bytes; lintian: $(grep -c '^W: ' <<<"$report" || true) warnings," \
     "$(grep -c '^I: ' <<<"$report" || true) notes"
