#!/usr/bin/env bash
# Builds the Debian packages through package.sh and checks them: their files and control fields,
# what the libraries export, the hardening of every ELF file, the manual page against --help, the
# host run from the unpacked tree, and the examples built against the unpacked development
# files; then, as root, installs them, runs `substitutions` from the PATH with no environment as
# root and as another user (the package registered the module for the machine), builds the
# examples against the installed -dev package and runs them both ways, removes and purges the
# packages and checks that the registration and nothing of the packages is left.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages package
fail() { echo "test-package-linux.sh: $*" >&2; exit 1; }

"$ROOT/scripts/package.sh" linux
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build/package/CMakeCache.txt")
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
PACKAGES=(libsubstitutions1 libsubstitutions-dev substitutions)
declare -A deb
for package in "${PACKAGES[@]}"; do
  deb[$package]="$ROOT/dist/${package}_${version}_$arch.deb"
  [ -f "${deb[$package]}" ] || fail "package.sh made no ${deb[$package]}"
done
(cd "$ROOT/dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match dist/"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/tree"
lib="usr/lib/$triplet"
module="$lib/libSubstitutions.so.1"
platform="$lib/libsubstitutions-platform.so.$version"
examples=usr/share/doc/libsubstitutions-dev/examples
for package in "${PACKAGES[@]}"; do
  dpkg-deb -x "${deb[$package]}" "$WORK/$package"
  dpkg-deb -x "${deb[$package]}" "$TREE"
done

echo "== files"
# expected PACKAGE: its files, and its links with their targets (PATH -> TARGET).
expected() {
  local docs="usr/share/doc/$1"
  printf '%s\n' "$docs/copyright" "$docs/NOTICE" "$docs/changelog.gz"
  case $1 in
    libsubstitutions1)
      printf '%s\n' "$module" "$platform" "$lib/libsubstitutions-platform.so.1 -> libsubstitutions-platform.so.$version" ;;
    libsubstitutions-dev)
      (cd "$ROOT/platform/include" && find . -type f ! -name WindowsServices.h -printf 'usr/include/substitutions/%P\n')
      (cd "$ROOT/examples/linux" && find . -type f -printf "$examples/%P\n")
      printf '%s\n' usr/include/substitutions/Substitutions.h "$lib/Substitutions.tlb" "$lib/pkgconfig/substitutions.pc" \
        "$lib/cmake/Substitutions/"{SubstitutionsConfig,SubstitutionsConfigVersion,SubstitutionsTargets,SubstitutionsTargets-relwithdebinfo}.cmake \
        "$lib/libSubstitutions.so -> libSubstitutions.so.1" "$lib/libsubstitutions-platform.so -> libsubstitutions-platform.so.1" ;;
    substitutions)
      printf '%s\n' usr/bin/substitutions usr/share/man/man1/substitutions.1.gz usr/share/bash-completion/completions/substitutions \
        usr/share/substitutions/substitutions.schema.json ;;
  esac
}
# listed ROOT: the files and links under ROOT, in the same form.
listed() { (cd "$1" && find . \( -type f -printf '%P\n' \) -o \( -type l -printf '%P -> %l\n' \)); }
for package in "${PACKAGES[@]}"; do
  expected "$package" | sort >"$WORK/$package.expected"
  listed "$WORK/$package" | sort >"$WORK/$package.packed"
  diff -u "$WORK/$package.expected" "$WORK/$package.packed" >"$WORK/files.diff" ||
    { cat "$WORK/files.diff" >&2; fail "the files of $package differ"; }
  echo "  $package: $(wc -l <"$WORK/$package.packed") files and links, $(stat -c %s "${deb[$package]}") bytes"
done

echo "== control"
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
control() { dpkg-deb --ctrl-tarfile "${deb[$1]}" | tar -xOf - "./$2"; }
for package in "${PACKAGES[@]}"; do
  [ "$(field "$package" Package)" = "$package" ] && [ "$(field "$package" Version)" = "$version" ] &&
    [ "$(field "$package" Architecture)" = "$arch" ] || fail "control of $package: $(dpkg-deb -f "${deb[$package]}")"
done
[ "$(field libsubstitutions1 Section)" = libs ] && [ "$(field libsubstitutions-dev Section)" = libdevel ] &&
  [ "$(field substitutions Section)" = utils ] || fail "the sections are not libs, libdevel and utils"
[ "$(field libsubstitutions1 Multi-Arch)" = same ] || fail "libsubstitutions1 is not Multi-Arch: same"
for package in libsubstitutions-dev substitutions; do
  [[ ", $(field "$package" Depends)," == *", libsubstitutions1 (= $version),"* ]] ||
    fail "$package does not depend on libsubstitutions1 (= $version): $(field "$package" Depends)"
done
# The libraries' dependencies are those of the binaries: the packages that hold what they load.
depends=$(field libsubstitutions1 Depends)
for library in libicuuc.so libstdc++.so libc.so; do
  file=$(ldd "$TREE/$platform" | awk -v l="$library" 'index($1, l) == 1 {print $3}')
  [ -n "$file" ] || fail "$platform loads no $library"
  owner=$({ dpkg -S "$file" 2>/dev/null || dpkg -S "$(readlink -f "$file")"; } | cut -d: -f1)
  [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] || fail "Depends ($depends) lacks $owner, which holds $library"
done
shlibs=$(control libsubstitutions1 shlibs)
for name in libSubstitutions libsubstitutions-platform; do
  grep -qx "$name 1 libsubstitutions1 (>= $version)" <<<"$shlibs" || fail "shlibs lacks $name: $shlibs"
done
[ "$(control libsubstitutions1 triggers)" = "activate-noawait ldconfig" ] || fail "libsubstitutions1 has no ldconfig trigger"
symbols=$(control libsubstitutions1 symbols)
for symbol in DllGetClassObject@Base CoCreateInstance@SUBSTITUTIONS_PLATFORM_1; do
  grep -q "^ $symbol $version$" <<<"$symbols" || fail "the symbols file lacks $symbol"
done
control substitutions postinst | grep -q '^ *substitutions register --system$' || fail "postinst does not register for the machine"
control substitutions prerm | grep -q '^ *substitutions unregister --system' || fail "prerm does not unregister"
control libsubstitutions1 postrm | grep -q 'rm -rf /var/lib/substitutions$' || fail "postrm does not purge the machine's registry"
! control libsubstitutions1 postinst 2>/dev/null || fail "libsubstitutions1 has a postinst (ldconfig is a trigger)"
echo "  Depends of libsubstitutions1: $depends"

echo "== exports"
"$ROOT/tests/install/check-exports.sh" "$TREE/$module" "$ROOT/component/Substitutions.map" | sed 's/^/  /'
"$ROOT/tests/install/check-exports.sh" "$TREE/$platform" "$ROOT/platform/platform.map" "$ROOT/platform/include" |
  sed 's/^/  /'

echo "== hardening"
# The run path leads from the host to the library folder, and from the module to itself.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[ "$(runpath "$TREE/usr/bin/substitutions")" = "\$ORIGIN/../lib/$triplet" ] ||
  fail "the host's run path is '$(runpath "$TREE/usr/bin/substitutions")'"
[ "$(runpath "$TREE/$module")" = "\$ORIGIN" ] || fail "the module's run path is not \$ORIGIN"
for file in "$module" "$platform"; do
  soname=$(readelf -d "$TREE/$file" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname == *.so.1 ]] || fail "$file has the SONAME '$soname'"
done
elves=0
while IFS= read -r -d '' file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  elves=$((elves + 1))
  name=${file#"$TREE/"}
  segments=$(readelf -lW "$file")
  dynamic=$(readelf -dW "$file")
  grep -q GNU_RELRO <<<"$segments" || fail "$name has no GNU_RELRO segment"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" || fail "$name is not linked with BIND_NOW"
  imports=$(nm -D --undefined-only "$file")
  case $name in
    "$module" | "$platform")
      grep -q ' __stack_chk_fail@' <<<"$imports" || fail "$name has no stack protector (no __stack_chk_fail)"
      ;;
  esac
  fortified=$(grep -o '__[a-z]*_chk@' <<<"$imports" | grep -v __stack_chk_fail | sort -u | tr -d @ | tr '\n' ' ')
  [ -n "$fortified" ] || fail "$name calls no fortified function"
  echo "  $name: GNU_RELRO, BIND_NOW, $fortified"
done < <(find "$TREE" -type f -print0)
[ "$elves" -eq 3 ] || fail "the packages hold $elves ELF files, not 3"

echo "== the host from the unpacked packages"
host="$TREE/usr/bin/substitutions"
# Every form of the usage and every option --help lists is in the manual page.
"$host" --help >"$WORK/help" || fail "--help failed"
MANWIDTH=200 man -l "$TREE/usr/share/man/man1/substitutions.1.gz" 2>/dev/null | col -b >"$WORK/manual"
grep -q "substitutions $version" "$WORK/manual" || fail "the manual page is not of version $version"
sed -n 's/^\(Usage:\)\{0,1\} *\(substitutions .*\)/\2/p' "$WORK/help" >"$WORK/forms"
[ -s "$WORK/forms" ] || fail "--help shows no usage"
while IFS= read -r form; do
  grep -qF -- "$form" "$WORK/manual" || fail "the manual page lacks the usage '$form'"
done <"$WORK/forms"
for option in $(grep -oE -- '--[a-z-]+' "$WORK/help" | sort -u); do
  grep -qE -- "^ +$option( |,|$)" "$WORK/manual" || fail "the manual page does not describe $option"
done
for name in $(sed -n 's/^  \([A-Za-z]\+\) .*/\1/p' "$WORK/help"); do
  grep -qE "^ +$name( |$)" "$WORK/manual" || fail "the manual page does not describe $name"
done
[ "$("$host" --version)" = "substitutions $version" ] || fail "--version says '$("$host" --version)'"
echo "  --help and the manual page agree: $(wc -l <"$WORK/forms") usage forms"
# The completion offers the options of --help.
completions=$(bash -c 'source "$1"; COMP_WORDS=("$2" --j); COMP_CWORD=1; _substitutions; echo "${COMPREPLY[@]}"' _ \
  "$TREE/usr/share/bash-completion/completions/substitutions" "$host")
[ "$completions" = --json ] || fail "the bash completion of '--j' is '$completions'"

# check_json FILE ORIGIN MODULE: the en-US report, from MODULE, reached as ORIGIN.
check_json() {
  python3 "$ROOT/tools/check_host_json.py" "$1" --locale-id 1033 --number 1,234,567.89 --origin "$2" --module "$3" ||
    fail "the host's JSON is not as expected"
}
# The unpacked tree works where it stands: the host finds its module through the same rule.
stores=(PLATFORM_REGISTRY="$WORK/registry" PLATFORM_MACHINE_REGISTRY="$WORK/machine-registry")
(cd "$WORK" && env -i "${stores[@]}" "$host" en-US --json) >"$WORK/tree.json" ||
  fail "the unpacked host failed on en-US --json"
check_json "$WORK/tree.json" module "$TREE/$module"
echo "  en-US --json from the unpacked tree: module $module"

# check_example OUTPUT COUNT: locale 1031's short dates and number sample, COUNT times.
check_example() {
  [ "$(grep -c '^  short date  dd\.MM\.yyyy  *[0-9][0-9]\.[0-9][0-9]\.[0-9]\{4\}$' "$1")" -eq "$2" ] &&
    [ "$(grep -c '^  number      1\.234\.567,89$' "$1")" -eq "$2" ] || { cat "$1" >&2; fail "$1: not locale 1031's samples"; }
}
# build_examples DIR PREFIX: the CMake and the pkg-config example, against the files under PREFIX.
build_examples() {
  local dir=$1 prefix=$2
  mkdir -p "$dir/make"
  env -u CMAKE_PREFIX_PATH cmake -S "$prefix/share/doc/libsubstitutions-dev/examples" -B "$dir/cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$dir/build.log" 2>&1 && cmake --build "$dir/cmake" >>"$dir/build.log" 2>&1 ||
    { cat "$dir/build.log" >&2; fail "the CMake example does not build against $prefix"; }
  grep -q "The module: $prefix/lib/$triplet/libSubstitutions.so.1$" "$dir/build.log" ||
    fail "the CMake package does not name the module under $prefix"
  PKG_CONFIG_PATH="$prefix/lib/$triplet/pkgconfig" make -C "$dir/make" -f "$prefix/share/doc/libsubstitutions-dev/examples/Makefile" \
    >>"$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; fail "the pkg-config example does not build against $prefix"; }
}
build_examples "$WORK/tree-examples" "$TREE/usr"
for program in cmake/example make/example; do
  env -i "${stores[@]}" LD_LIBRARY_PATH="$TREE/$lib" "$WORK/tree-examples/$program" module >"$WORK/example.out" ||
    fail "$program from the unpacked tree failed"
  check_example "$WORK/example.out" 1
done
echo "  the CMake and pkg-config examples build against the unpacked -dev package and load its module"

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the packages were built and inspected, not installed."
  exit 0
fi

echo "== installed and removed"
for package in "${PACKAGES[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = installed ]; then
    fail "the package $package is installed already; remove it first (dpkg -r ${PACKAGES[*]})"
  fi
done
# The user's own registry file, which a run with no environment reads first: a registration
# there would answer instead of the machine's.
registry="$(getent passwd "$(id -u)" | cut -d: -f6)/.local/share/substitutions/registry"
[ ! -e "$registry" ] || fail "$registry exists: a registration there would answer instead of the package's"
trap 'dpkg -P substitutions libsubstitutions-dev libsubstitutions1 >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
dpkg -i "${deb[@]}" >"$WORK/dpkg-i.log" 2>&1 || { cat "$WORK/dpkg-i.log" >&2; fail "dpkg -i failed"; }
for package in "${PACKAGES[@]}"; do
  dpkg -L "$package" | sed 's|^/||' | while read -r path; do
    if [ -L "/$path" ]; then echo "$path -> $(readlink "/$path")"; elif [ -f "/$path" ]; then echo "$path"; fi
  done | sort >"$WORK/$package.installed"
  diff -u "$WORK/$package.expected" "$WORK/$package.installed" || fail "dpkg -L $package differs from its files"
done
# Registered for the machine on installation: every user's activation finds the module.
(cd "$WORK" && env -i substitutions en-US --json) >"$WORK/installed.json" ||
  fail "substitutions en-US --json from the PATH failed"
check_json "$WORK/installed.json" registered "/$module"
(cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups env -i HOME=/nonexistent substitutions en-US --json) \
  >"$WORK/nobody.json" || fail "substitutions en-US --json as nobody failed"
check_json "$WORK/nobody.json" registered "/$module"
[ "$(env -i man -w substitutions)" = /usr/share/man/man1/substitutions.1.gz ] || fail "man finds no substitutions(1)"
[ ! -e "$registry" ] || fail "running the host wrote $registry"
echo "  dpkg -i; env -i substitutions en-US --json, as root and as nobody: registered, /$module"

# The examples against the installed -dev package, with nothing set: both ways.
build_examples "$WORK/installed-examples" /usr
for program in cmake/example make/example; do
  (cd "$WORK" && env -i "$WORK/installed-examples/$program") >"$WORK/example.out" || fail "installed $program failed"
  check_example "$WORK/example.out" 2
done
echo "  the examples build against the installed -dev package and create the class both ways"

dpkg -r substitutions >"$WORK/dpkg-r.log" 2>&1 || { cat "$WORK/dpkg-r.log" >&2; fail "dpkg -r substitutions failed"; }
# The registration went with the host's package.
! env -i "$WORK/installed-examples/cmake/example" activation >/dev/null 2>"$WORK/example.err" ||
  fail "the class is still registered after dpkg -r substitutions"
grep -q 'not registered' "$WORK/example.err" || { cat "$WORK/example.err" >&2; fail "activation after removal"; }
dpkg -r libsubstitutions-dev libsubstitutions1 >>"$WORK/dpkg-r.log" 2>&1 ||
  { cat "$WORK/dpkg-r.log" >&2; fail "dpkg -r failed"; }
# The machine's registry stays until the library is purged.
[ -d /var/lib/substitutions ] || fail "dpkg -r removed the machine's registry"
dpkg -P "${PACKAGES[@]}" >>"$WORK/dpkg-r.log" 2>&1 || { cat "$WORK/dpkg-r.log" >&2; fail "dpkg -P failed"; }
[ ! -e /var/lib/substitutions ] || fail "/var/lib/substitutions is left after dpkg -P"
for package in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg -P $package is '$status'"
  while read -r path _; do
    [ ! -e "/$path" ] && [ ! -L "/$path" ] || fail "/$path is left after dpkg -P"
  done <"$WORK/$package.expected"
  [ ! -e "/usr/share/doc/$package" ] || fail "/usr/share/doc/$package is left after dpkg -P"
done
for dir in /usr/include/substitutions "/$lib/cmake/Substitutions"; do
  [ ! -e "$dir" ] || fail "$dir is left after dpkg -P"
done
! command -v substitutions >/dev/null || fail "substitutions is still on the PATH after dpkg -P"
echo "  dpkg -r: the registration is gone; dpkg -P: the machine's registry and nothing of the packages left"
echo "The Debian packages passed: built, inspected, installed and removed."
