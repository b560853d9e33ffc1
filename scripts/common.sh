# shellcheck shell=bash disable=SC2034  # the package sets are read by name in ensure_packages
# Shared by run.sh and test.sh: installs what is missing, then configures and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# JOBS caps parallel compile and test jobs (default: every core).
JOBS=${JOBS:-$(nproc)}
# What the Linux build needs: the libraries, the host, and the test and benchmark programs
# (built by default, run by test.sh).
LINUX_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libicu-dev)
# What the tests need beyond the build: the host's tests run it under faketime; the
# ThreadSanitizer and fuzz builds are Clang's, with its run-time libraries; the scripts are
# checked by shellcheck.
TEST_PACKAGES=(faketime clang libclang-rt-14-dev shellcheck)
# The Windows build (MinGW-w64 for both architectures, widl, GoogleTest's sources) and Wine, whose
# 32-bit half comes from the i386 architecture, to test it under.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64-tools wine wine64 wine32:i386
                  googletest python3)
# The Windows release (scripts/package-windows.sh and its test stage): the installer package,
# signing, and the certificate the test signs with.
RELEASE_PACKAGES=(wixl msitools osslsigncode openssl)
# The Debian packages: dpkg-shlibdeps (dpkg-dev, which CPack runs with file), lintian, what
# their test reads the packages and the binaries with, and builds the examples with.
PACKAGE_PACKAGES=(dpkg-dev file lintian binutils man-db python3 make pkgconf)

# ensure_packages [SET...]: the Linux set, plus each named set (test, windows, release, package:
# TEST_PACKAGES, ...).
ensure_packages() {
  local wanted=("${LINUX_PACKAGES[@]}") set list
  for set in "$@"; do
    list="${set^^}_PACKAGES[@]"
    wanted+=("${!list}")
  done
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && [ "$(dpkg --print-architecture)" != i386 ] &&
       ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "Enabling the i386 architecture for: $(printf '%s\n' "${missing[@]}" | grep ':i386$' | tr '\n' ' ')"
      dpkg --add-architecture i386
    fi
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "These packages are missing: ${missing[*]}" >&2
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "Enable the i386 architecture first: sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
    fi
    echo "Install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$JOBS"
}
