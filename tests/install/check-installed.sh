#!/usr/bin/env bash
# check-installed.sh headers|examples BUILD_DIR LIBDIR CXX
# Installs BUILD_DIR into a fresh prefix (cmake --install) and checks what a developer gets:
#   headers   every installed header compiles alone as C++17, C++20 and C11, and says what it
#             needs when compiled as C++11
#   examples  the CMake and the pkg-config example build against the prefix and create the
#             object from the module directly, then through activation once registered
set -euo pipefail
what=$1 build=$2 libdir=$3 cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-installed.sh: $*" >&2; exit 1; }
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
include=$prefix/include/substitutions

headers() {
  local count=0 header std
  [ -f "$include/Substitutions.h" ] && [ -f "$include/Platform.h" ] || fail "no headers in $include"
  while read -r header; do
    # C too: the platform's functions are for C programs as much as for C++ ones.
    for std in c++17 c++20 c11; do
      language=c++
      [[ $std == c++* ]] || language=c
      printf '#include <%s>\n' "$header" >"$work/unit"
      "$cxx" -x $language -std=$std -Wall -Wextra -Werror -fsyntax-only -I"$include" "$work/unit" 2>"$work/errors" ||
        { cat "$work/errors" >&2; fail "$header does not compile alone as $std"; }
    done
    count=$((count + 1))
  done < <(cd "$include" && find . -name '*.h' -printf '%P\n' | sort)
  printf '#include <Substitutions.h>\n' >"$work/unit.cpp"
  if "$cxx" -std=c++11 -fsyntax-only -I"$include" "$work/unit.cpp" 2>"$work/errors"; then
    fail "Substitutions.h compiles as C++11, which it does not support"
  fi
  grep -q 'C++14 or later' "$work/errors" || { cat "$work/errors" >&2; fail "as C++11 the headers do not say what they need"; }
  echo "$count headers, each alone as C++17, C++20 and C11; as C++11 they ask for C++14"
}

examples() {
  local examples=$prefix/share/doc/libsubstitutions-dev/examples module=$prefix/$libdir/libSubstitutions.so.1
  [ -f "$examples/CMakeLists.txt" ] && [ -f "$examples/Makefile" ] || fail "no examples in $examples"
  cmake -S "$examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    >"$work/cmake.log" 2>&1 && cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 ||
    { cat "$work/cmake.log" >&2; fail "the CMake example does not build"; }
  grep -q "The module: $module" "$work/cmake.log" || fail "Substitutions_MODULE is not $module"
  mkdir "$work/make"
  PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig make -C "$work/make" -f "$examples/Makefile" CXX="$cxx" \
    >"$work/make.log" 2>&1 || { cat "$work/make.log" >&2; fail "the pkg-config example does not build"; }
  local program
  for program in "$work/cmake/example" "$work/make/example"; do
    run() { env PLATFORM_REGISTRY="$work/registry" PLATFORM_MACHINE_REGISTRY="$work/machine" LD_LIBRARY_PATH="$prefix/$libdir" "$program" "$@"; }
    rm -f "$work/registry" "$work/machine"
    run module >"$work/out" || fail "$program module failed"
    grep -q '^  short date  dd\.MM\.yyyy ' "$work/out" && grep -q '^  number      1\.234\.567,89$' "$work/out" ||
      { cat "$work/out" >&2; fail "$program module: not locale 1031's short dates and number"; }
    ! run activation >/dev/null 2>"$work/err" || fail "$program created an unregistered class through activation"
    grep -q 'not registered' "$work/err" || { cat "$work/err" >&2; fail "$program: no word on the missing registration"; }
    PLATFORM_REGISTRY="$work/registry" PLATFORM_MACHINE_REGISTRY="$work/machine" "$prefix/bin/substitutions" register >/dev/null || fail "substitutions register failed"
    run >"$work/out" || fail "$program failed once registered"
    [ "$(grep -c '^  short date  dd\.MM\.yyyy ' "$work/out")" -eq 2 ] || { cat "$work/out" >&2; fail "$program: not both ways"; }
  done
  echo "the CMake and pkg-config examples build against the installed tree and create the class both ways"
}

"$what"
