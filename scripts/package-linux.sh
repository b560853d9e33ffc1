#!/usr/bin/env bash
# The Debian packages, into dist/: libsubstitutions1 (the libraries), libsubstitutions-dev (what
# programs build against) and substitutions (the host), each NAME_VERSION_ARCH.deb, from an
# optimised, hardened build for the /usr prefix, packed by CPack (dependencies from
# dpkg-shlibdeps), then checked by lintian, whose errors fail the run. Called by package.sh;
# runs alone too.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages package
BUILD="$ROOT/build/package"
DIST="$ROOT/dist"
PACKAGES=(libsubstitutions1 libsubstitutions-dev substitutions)

mkdir -p "$ROOT/build"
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
arch=$(dpkg --print-architecture)
debs=()
for package in "${PACKAGES[@]}"; do
  deb="$BUILD/cpack/${package}_${version}_$arch.deb"
  [ -f "$deb" ] || { echo "package-linux.sh: CPack made no $(basename "$deb")" >&2; exit 1; }
  debs+=("$deb")
done

# What CPack cannot say of the library package: that every architecture's copy installs side by
# side (Multi-Arch: same), that the library cache is refreshed by dpkg's trigger rather than by
# the ldconfig call it writes into postinst (postrm is the package's own), and which version
# brought each symbol (the symbols file, from the libraries' exports).
unpacked="$BUILD/cpack/libsubstitutions1"
rm -rf "$unpacked"
dpkg-deb -R "${debs[0]}" "$unpacked"
sed -i '/^Architecture:/a Multi-Arch: same' "$unpacked/DEBIAN/control"
rm -f "$unpacked/DEBIAN/postinst"
echo "activate-noawait ldconfig" >"$unpacked/DEBIAN/triggers"
libraries=()
for library in "$unpacked"/usr/lib/*/lib*.so.*; do [ -L "$library" ] || libraries+=("-e$library"); done
dpkg-gensymbols -q -v"$version" -plibsubstitutions1 -P"$unpacked" "${libraries[@]}" -O"$unpacked/DEBIAN/symbols"
sed -i '/^lib.* #MINVER#$/a * Build-Depends-Package: libsubstitutions-dev' "$unpacked/DEBIAN/symbols"
chmod 644 "$unpacked/DEBIAN/triggers" "$unpacked/DEBIAN/symbols"
dpkg-deb --root-owner-group -Zxz -b "$unpacked" "${debs[0]}" >/dev/null
rm -rf "$unpacked"

# lintian refuses to be quiet about root; everything else it says is shown.
report=$(lintian --display-info --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$report" ] || printf '%s\n' "$report"
if grep -q '^E: ' <<<"$report"; then
  echo "package-linux.sh: lintian reports errors" >&2
  exit 1
fi

mkdir -p "$DIST"
for deb in "${debs[@]}"; do
  cp "$deb" "$DIST/"
  echo "dist/$(basename "$deb"): $(stat -c %s "$deb") bytes"
done
echo "lintian: $(grep -c '^E: ' <<<"$report" || true) errors, $(grep -c '^W: ' <<<"$report" || true) warnings," \
     "$(grep -c '^I: ' <<<"$report" || true) notes"
