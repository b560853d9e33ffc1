#!/usr/bin/env bash
# Builds and runs every test twice: an optimised build with assertions, and a build under
# AddressSanitizer and UndefinedBehaviorSanitizer that stops at the first error; then the
# thread suites under ThreadSanitizer, the fuzz targets, the Debian package and the Windows builds.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages test windows package release
started=$(date +%s)

echo "== the scripts under shellcheck"
shellcheck -x -P SCRIPTDIR -S warning "$ROOT"/scripts/*.sh

echo "== optimised build with assertions"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/release" --output-on-failure -j "$JOBS"

echo "== the families' links against the symbols they take from each other"
"$ROOT/scripts/check-links.sh" "$ROOT/build/release"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
configure_and_build "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DSUBSTITUTIONS_SANITIZE=ON -DSUBSTITUTIONS_BENCH=OFF
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$ROOT/build/asan" --output-on-failure -j "$JOBS"

echo "== ThreadSanitizer build of the thread suites"
"$ROOT/scripts/test-tsan.sh"

echo "== fuzz targets, about 20 s each"
"$ROOT/scripts/fuzz.sh" all "${FUZZ_SECONDS:-20}"

echo "== Debian package: built, inspected, installed and removed"
"$ROOT/scripts/test-package-linux.sh"

echo "== Windows builds under Wine: 64-bit, 32-bit, both side by side, and the release"
WINDOWS_ARCH=x86_64 "$ROOT/scripts/test-windows.sh"
WINDOWS_ARCH=i686 "$ROOT/scripts/test-windows.sh"
"$ROOT/scripts/test-windows-side-by-side.sh"
"$ROOT/scripts/test-windows-release.sh"

echo "All tests passed in every build, under the fuzzers, in the Debian package and in the Windows builds ($(( $(date +%s) - started )) s)."
