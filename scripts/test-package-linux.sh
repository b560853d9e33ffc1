#!/usr/bin/env bash
# Builds the Debian package through package.sh and checks it: its files and control fields,
# the hardening of every ELF file in it, the manual page against --help, the host run from the
# unpacked tree; then, as root, installs it, runs `substitutions` from the PATH with no
# environment, removes it and checks that nothing of it is left.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages package
fail() { echo "test-package-linux.sh: $*" >&2; exit 1; }

"$ROOT/scripts/package.sh" linux
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$ROOT/build/package/CMakeCache.txt")
deb="$ROOT/dist/substitutions_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "package.sh made no $deb"
(cd "$ROOT/dist" && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not match dist/"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/tree"
dpkg-deb -x "$deb" "$TREE"
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
private="usr/lib/$triplet/substitutions"

echo "== files"
# The header folder as the checkout has it, and one of everything else.
{
  (cd "$ROOT/platform/include" && find . -type f -printf 'usr/include/%P\n')
  printf '%s\n' usr/bin/substitutions "$private/libSubstitutions.so" "$private/libplatform.so" \
    "usr/lib/$triplet/Substitutions.tlb" usr/include/Substitutions.h usr/share/doc/substitutions/copyright \
    usr/share/doc/substitutions/changelog.gz usr/share/man/man1/substitutions.1.gz \
    usr/share/substitutions/substitutions.schema.json
} | sort >"$WORK/expected"
(cd "$TREE" && find . -type f -printf '%P\n' | sort) >"$WORK/packed"
diff -u "$WORK/expected" "$WORK/packed" >"$WORK/files.diff" || { cat "$WORK/files.diff" >&2; fail "the package's files differ"; }
[ -z "$(cd "$TREE" && find . -type l)" ] || fail "the package holds symbolic links"
echo "  $(wc -l <"$WORK/packed") files, $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = substitutions ] && [ "$(field Version)" = "$version" ] &&
  [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "control: $(dpkg-deb -f "$deb")"
# The dependencies are those of the binaries: the packages that hold the libraries they load.
depends=$(field Depends)
for library in libicuuc.so libstdc++.so libc.so; do
  file=$(ldd "$TREE/$private/libplatform.so" | awk -v l="$library" 'index($1, l) == 1 {print $3}')
  [ -n "$file" ] || fail "libplatform.so loads no $library"
  owner=$({ dpkg -S "$file" 2>/dev/null || dpkg -S "$(readlink -f "$file")"; } | cut -d: -f1)
  [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] || fail "Depends ($depends) lacks $owner, which holds $library"
done
echo "  Depends: $depends"

echo "== hardening"
# The run path leads from the host to the private folder, and from the module to itself.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[ "$(runpath "$TREE/usr/bin/substitutions")" = "\$ORIGIN/../lib/$triplet/substitutions" ] ||
  fail "the host's run path is '$(runpath "$TREE/usr/bin/substitutions")'"
[ "$(runpath "$TREE/$private/libSubstitutions.so")" = "\$ORIGIN" ] || fail "the module's run path is not \$ORIGIN"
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
    */libplatform.so | */libSubstitutions.so)
      grep -q ' __stack_chk_fail@' <<<"$imports" || fail "$name has no stack protector (no __stack_chk_fail)"
      ;;
  esac
  fortified=$(grep -o '__[a-z]*_chk@' <<<"$imports" | grep -v __stack_chk_fail | sort -u | tr -d @ | tr '\n' ' ')
  [ -n "$fortified" ] || fail "$name calls no fortified function"
  echo "  $name: GNU_RELRO, BIND_NOW, $fortified"
done < <(find "$TREE" -type f -print0)
[ "$elves" -eq 3 ] || fail "the package holds $elves ELF files, not 3"

echo "== the host from the unpacked package"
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

# check_json FILE MODULE: the en-US report, from MODULE unless the registry holds the class.
check_json() {
  python3 - "$@" <<'EOF' || fail "the host's JSON is not as expected"
import json, os, sys
path, module = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    report = json.load(f)
problems = []
if report["locale"]["id"] != 1033: problems.append("locale %r" % report["locale"])
if report["number"]["sample"] != "1,234,567.89": problems.append("number %r" % report["number"])
if not all(report[kind] for kind in ("shortDate", "longDate", "time")): problems.append("an empty list")
if report["module"]["origin"] != "module" or not os.path.samefile(report["module"]["path"], module):
    problems.append("module %r, not %s" % (report["module"], module))
if problems:
    sys.exit("%s: %s" % (path, "; ".join(problems)))
EOF
}
# The unpacked tree works where it stands: the host finds its module through the same rule.
(cd "$WORK" && env -i PLATFORM_REGISTRY="$WORK/registry" "$host" en-US --json) >"$WORK/tree.json" ||
  fail "the unpacked host failed on en-US --json"
check_json "$WORK/tree.json" "$TREE/$private/libSubstitutions.so"
echo "  en-US --json from the unpacked tree: module $private/libSubstitutions.so"

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the package was built and inspected, not installed."
  exit 0
fi

echo "== installed and removed"
if [ "$(dpkg-query -W -f='${db:Status-Status}' substitutions 2>/dev/null)" = installed ]; then
  fail "the package substitutions is installed already; remove it first (dpkg -r substitutions)"
fi
# The user's own registry file, which a run with no environment reads: a registration there
# would answer instead of the installed module.
registry="$(getent passwd "$(id -u)" | cut -d: -f6)/.local/share/substitutions/registry"
[ ! -e "$registry" ] || fail "$registry exists: a registration there would answer instead of the package"
trap 'dpkg -r substitutions >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
dpkg -i "$deb" >"$WORK/dpkg-i.log" 2>&1 || { cat "$WORK/dpkg-i.log" >&2; fail "dpkg -i failed"; }
dpkg -L substitutions | sed 's|^/||' | while read -r path; do [ -f "/$path" ] && echo "$path"; done | sort >"$WORK/installed"
diff -u "$WORK/expected" "$WORK/installed" || fail "dpkg -L differs from the package's files"
(cd "$WORK" && env -i substitutions en-US --json) >"$WORK/installed.json" ||
  fail "substitutions en-US --json from the PATH failed"
check_json "$WORK/installed.json" "/$private/libSubstitutions.so"
[ "$(env -i man -w substitutions)" = /usr/share/man/man1/substitutions.1.gz ] || fail "man finds no substitutions(1)"
[ ! -e "$registry" ] || fail "running the host wrote $registry"
echo "  dpkg -i; env -i substitutions en-US --json: module /$private/libSubstitutions.so"

dpkg -r substitutions >"$WORK/dpkg-r.log" 2>&1 || { cat "$WORK/dpkg-r.log" >&2; fail "dpkg -r failed"; }
status=$(dpkg-query -W -f='${db:Status-Status}' substitutions 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "after dpkg -r the package is '$status'"
while read -r path; do
  [ ! -e "/$path" ] || fail "/$path is left after dpkg -r"
done <"$WORK/expected"
for dir in "/$private" /usr/share/doc/substitutions /usr/include/platform; do
  [ ! -e "$dir" ] || fail "$dir is left after dpkg -r"
done
! command -v substitutions >/dev/null || fail "substitutions is still on the PATH after dpkg -r"
echo "  dpkg -r: nothing of it left"
echo "The Debian package passed: built, inspected, installed and removed."
