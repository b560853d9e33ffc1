#!/usr/bin/env bash
# The Windows release as users get it, each part in a fresh Wine prefix of its own (removed
# when the part ends, pass or fail), the parts side by side:
#   signing   the release signed with a throwaway certificate (PEM files, and a PKCS#12
#             file): every DLL, exe and package verifies, a file changed after signing not
#   package   install, the files and both registry views, the uninstall entry, the script
#             suites and the examples under both script hosts, the C++ example built as its
#             installed copy says, both installed hosts; an upgrade from a lower version, a
#             refused downgrade, the x86 package refused, and removal leaving no file and no key
#   package32 the x86 package in a 32-bit prefix: upgrade, files, registration, uninstall
#             entry, the examples under the script host, the host, removal
#   regsvr32  the same modules at the same paths registered by regsvr32 in another prefix
#             write key for key and view for view what the package wrote
#   isolated  per architecture, nothing registered: a client with a manifest, a client that
#             makes an activation context, the host beside the module from the zip, the C++
#             example built as the zip's README says, and the version resources
#
#   ./scripts/test-windows-release.sh          (TRACE=1 traces each part into its log)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages windows release
started=$(date +%s)
source "$ROOT/scripts/wine.sh"

WORK="$ROOT/build/windows-release"
LOGS="$WORK/logs"
rm -rf "$WORK"
mkdir -p "$LOGS"
# Each part's prefix goes when the part ends (fresh_prefix), and any left when the stage ends,
# pass or fail: each takes about 1.3 GB.
cleanup() {
  local prefix
  for prefix in "$WORK"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$WORK"/prefix-*
}
trap cleanup EXIT
# What the release holds beside the binaries when the checkout has it, and the file the
# uninstall entry gives as its help.
OPTIONAL=()
for f in LICENSE NOTICE docs/reference.md; do
  [ -f "$ROOT/$f" ] && OPTIONAL+=("$f")
done
HELP_FILE=README.txt
[ -f "$ROOT/docs/reference.md" ] && HELP_FILE='bin\docs\reference.md'
# check_uninstall_entry ARCH CODE LOCATION FOLDER...: the uninstall entry of the product CODE,
# as ARCH's registry view holds it, names the publisher, the folder LOCATION, the installed help
# file, and the size in KB of the files in the FOLDERs (as Linux paths) of the installation.
check_uninstall_entry() {
  local arch=$1 code=$2 location=$3 entry kb help
  shift 3
  entry=$(as_arch "$arch" reg.exe query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" 2>/dev/null |
          tr -d '\r')
  value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$entry"; }
  [ "$(value Publisher)" = "The Substitutions developers" ] || fail "the uninstall entry's publisher is '$(value Publisher)'"
  [ "$(value InstallLocation)" = "$location" ] ||
    fail "the uninstall entry's install location is '$(value InstallLocation)', not $location"
  help=$(value HelpLink)
  [ "$help" = "$location$HELP_FILE" ] && [ -f "$WINEPREFIX/drive_c/$(sed 's/^C:\\//; s/\\/\//g' <<<"$help")" ] ||
    fail "the uninstall entry's help link is '$help', not the installed $location$HELP_FILE"
  kb=$(find "$@" -type f -printf '%s\n' | awk '{total += $1} END {print int((total + 1023) / 1024)}')
  # Windows works out EstimatedSize itself; Wine leaves it 0 and keeps the package's figure as Size.
  [ "$(value Size)" = "$kb" ] || fail "the uninstall entry's size is '$(value Size)' KB, not the installed files' $kb KB"
}
# check_version_resources LOG: version_info.exe's report (LOG) of shipped files: each names
# the company, the copyright with the licence, a description, the release's version and its
# own file name.
check_version_resources() {
  python3 "$ROOT/tools/version_resources.py" "$1" "$VERSION" ||
    fail "the version resources are not as shipped files need them (see $1)"
}
# check_crlf FILE: every line of FILE ends with CR LF.
check_crlf() { [ -s "$1" ] && awk '!/\r$/ {bad = 1} END {exit bad}' "$1" || fail "$1 has lines without CR LF"; }

echo "== the release, signed with a throwaway certificate, and a lower version unsigned"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=Substitutions test signing" >"$LOGS/openssl.log" 2>&1 || fail "openssl could not make a certificate"
SIGN_CERT="$WORK/cert.pem" SIGN_KEY="$WORK/key.pem" DIST="$WORK/dist" "$ROOT/scripts/package-windows.sh" \
  >"$LOGS/package.log" 2>&1 || { cat "$LOGS/package.log"; fail "package-windows.sh failed"; }
grep -q '^Signed every DLL, every exe and the package.$' "$LOGS/package.log" || fail "the release does not say it is signed"
read_ids "$ROOT/build/windows"
OLD_VERSION=0.9.0
PACKAGE_VERSION=$OLD_VERSION DIST="$WORK/dist-old" "$ROOT/scripts/package-windows.sh" >"$LOGS/package-old.log" 2>&1 ||
  { cat "$LOGS/package-old.log"; fail "package-windows.sh failed for $OLD_VERSION"; }
[ "$(grep -c '^Unsigned' "$LOGS/package-old.log")" = 1 ] || fail "an unsigned release does not say so on one line"
# The same certificate and key as a password-protected PKCS#12 file.
openssl pkcs12 -export -in "$WORK/cert.pem" -inkey "$WORK/key.pem" -out "$WORK/signing.p12" -passout pass:throwaway \
  >>"$LOGS/openssl.log" 2>&1 || fail "openssl could not make a PKCS#12 file"
SIGN_PKCS12="$WORK/signing.p12" SIGN_PASSWORD=throwaway PACKAGE_VERSION=0.9.1 DIST="$WORK/dist-pkcs12" \
  "$ROOT/scripts/package-windows.sh" >"$LOGS/package-pkcs12.log" 2>&1 ||
  { cat "$LOGS/package-pkcs12.log"; fail "package-windows.sh failed with a PKCS#12 file"; }
MSI="$WORK/dist/Substitutions-$VERSION-x64.msi"
OLD_MSI="$WORK/dist-old/Substitutions-$OLD_VERSION-x64.msi"
X86_MSI="$WORK/dist/Substitutions-$VERSION-x86.msi"
OLD_X86_MSI="$WORK/dist-old/Substitutions-$OLD_VERSION-x86.msi"
for f in "$MSI" "$OLD_MSI" "$X86_MSI" "$OLD_X86_MSI" "$WORK/dist/Substitutions-$VERSION-win64.zip" \
         "$WORK/dist/Substitutions-$VERSION-win32.zip"; do
  [ -s "$f" ] || fail "the release lacks $f"
done
echo "  $(ls -s --block-size=K "$WORK/dist" | tail -n +2 | tr '\n' ' ')"
for name in win64 win32; do
  (cd "$WORK" && python3 -m zipfile -e "dist/Substitutions-$VERSION-$name.zip" "zip")
  for f in Substitutions.dll substitutions.exe Substitutions.h Substitutions.tlb README.txt \
           examples/example.vbs examples/example.js examples/Substitutions.bas examples/example.cpp \
           examples/example.exe.manifest "${OPTIONAL[@]}"; do
    [ -f "$WORK/zip/Substitutions-$VERSION-$name/$f" ] || fail "the $name zip lacks $f"
  done
  check_crlf "$WORK/zip/Substitutions-$VERSION-$name/examples/Substitutions.bas"
done
# The 32-bit zip's README sends its readers to the package for 32-bit Windows.
tr -d '\r' <"$WORK/zip/Substitutions-$VERSION-win32/README.txt" | grep -q "^Substitutions-$VERSION-x86.msi " ||
  fail "the win32 zip's README does not name Substitutions-$VERSION-x86.msi"
msiextract -C "$WORK/msi" "$MSI" >"$LOGS/msiextract.log" || fail "msiextract failed"
msiextract -C "$WORK/msi-x86" "$X86_MSI" >"$LOGS/msiextract-x86.log" || fail "msiextract failed on the x86 package"
basic=0
while IFS= read -r -d '' f; do
  check_crlf "$f"
  basic=$((basic + 1))
done < <(find "$WORK/msi" "$WORK/msi-x86" -name Substitutions.bas -print0)
[ "$basic" = 3 ] || fail "$basic copies of Substitutions.bas in the packages, not 3"
# The shipped binaries carry no debug information, only the link to the file that holds it.
for name in win64 win32; do
  for f in Substitutions.dll substitutions.exe; do
    sections=$(objdump -h "$WORK/zip/Substitutions-$VERSION-$name/$f" | awk '$2 ~ /^\.(debug|gnu_debuglink)/ {print $2}' |
               tr '\n' ' ')
    [ "$sections" = ".gnu_debuglink " ] || fail "the shipped $name $f has the sections '$sections', not a debug link alone"
    [ -s "$ROOT/build/package-windows/debug/$name/$f.debug" ] &&
      objdump -h "$ROOT/build/package-windows/debug/$name/$f.debug" | grep -q ' \.debug_info ' ||
      fail "build/package-windows/debug/$name/$f.debug holds no debug information"
  done
done
# Where a file that msiextract wrote goes on C: (it names the 32-bit Program Files folder
# "Program Files" and leaves the 64-bit one out).
installed_at() {
  local file=${1#"$WORK/msi/"}
  case $file in
    "Program Files/"*) printf 'Program Files (x86)/%s' "${file#Program Files/}" ;;
    *) printf 'Program Files/%s' "$file" ;;
  esac
}

# Each of the other parts runs in the background in its own prefix; its log says what failed.
signing_part() {
  local file status signed=0
  while IFS= read -r -d '' file; do
    osslsigncode verify -CAfile "$WORK/cert.pem" -in "$file" >"$LOGS/verify.log" 2>&1 ||
      { cat "$LOGS/verify.log"; fail "the signature of $file does not verify"; }
    grep -q 'Signature verification: ok' "$LOGS/verify.log" || fail "no intact signature on $file"
    signed=$((signed + 1))
  done < <(find "$WORK/zip" "$WORK/msi" "$WORK/msi-x86" \( -name '*.dll' -o -name '*.exe' \) -print0
           printf '%s\0' "$MSI" "$X86_MSI" "$WORK/dist-pkcs12/Substitutions-0.9.1-x64.msi")
  [ "$signed" = 13 ] ||
    fail "$signed signed files, not 13 (4 in the zips, 4 and 2 in the packages, the packages, one signed from PKCS#12)"
  # One byte changed in the code of a signed module.
  file="$WORK/changed.dll"
  cp "$WORK/zip/Substitutions-$VERSION-win64/Substitutions.dll" "$file"
  python3 -c 'import sys; data = bytearray(open(sys.argv[1], "rb").read()); data[len(data) // 3] ^= 0xFF
open(sys.argv[1], "wb").write(data)' "$file"
  status=0
  osslsigncode verify -CAfile "$WORK/cert.pem" -in "$file" >"$LOGS/verify-changed.log" 2>&1 || status=$?
  [ "$status" != 0 ] && grep -q 'MISMATCH' "$LOGS/verify-changed.log" ||
    fail "a module changed after signing does not fail on its digest"
  # Without the throwaway certificate as a trusted root the chain is not trusted.
  status=0
  osslsigncode verify -in "$MSI" >"$LOGS/verify-untrusted.log" 2>&1 || status=$?
  [ "$status" != 0 ] && ! grep -q 'MISMATCH' "$LOGS/verify-untrusted.log" ||
    fail "a self-signed signature verified without its certificate as a root, or its digest differs"
  echo "signing: $signed files verify, a changed module and an untrusted chain fail"
}

# What the examples print for German (the same under both script hosts and from C++; JScript
# lists the short dates, which it takes as the call's result).
expected_example() {
  local year dates=$GERMAN_LONG_DATES
  year=$(date +%Y)
  [ "$1" = js ] && dates=$GERMAN_SHORT_DATES
  printf 'number: 1.234.567,89\nyear: %s\ncalendar: %s\n%sdone\n' "$year" "$GERMAN_CALENDAR" "$dates"
}
GERMAN_CALENDAR='Gregorianischer Kalender'
GERMAN_LONG_DATES=$'long date: dddd, d. MMMM yyyy\nlong date: d. MMMM yyyy\n'
GERMAN_SHORT_DATES=$'short date: d.M.yyyy\nshort date: d. MMM yyyy\n'
# check_example KIND LOG: the output is exactly what the example prints.
check_example() {
  diff <(expected_example "$1") <(tr -d '\r' <"$2") >"$2.diff" || { cat "$2.diff"; fail "the $1 example printed otherwise ($2)"; }
}
# host_origin ARCH EXE LOCALE: the installed or copied host's JSON: the origin and module.
host_origin() {
  "$(wine_of "$1")" "$2" "$3" --json 2>/dev/null | python3 -c 'import json, sys; m = json.load(sys.stdin)["module"]; print(m["origin"], m.get("path", m.get("file", "")))'
}

# build_example FOLDER LINE ARCH WHAT: LINE, which builds the C++ example with the compiler
# of ARCH, run in FOLDER (WHAT names the example for messages).
build_example() {
  local words
  read -ra words <<<"$2"
  [ "${words[0]:-}" = "$3-w64-mingw32-g++" ] || fail "$4 is built by '${words[0]:-}', not $3-w64-mingw32-g++"
  (cd "$1" && "${words[@]}") >"$LOGS/build-$3-$(basename "$(dirname "$1")").log" 2>&1 ||
    { cat "$LOGS/build-$3-$(basename "$(dirname "$1")").log"; fail "$4 does not build with '$2'"; }
}

package_part() {
  fresh_prefix "$WORK/prefix-package"
  local pf64="$WINEPREFIX/drive_c/Program Files/Substitutions" pf32="$WINEPREFIX/drive_c/Program Files (x86)/Substitutions"
  local code old_code new_code arch dll installed examples folder origin kind
  old_code=$(msiinfo export "$OLD_MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  new_code=$(msiinfo export "$MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  [ -n "$old_code" ] && [ "$old_code" != "$new_code" ] || fail "the two versions' product codes are '$old_code' and '$new_code'"
  code=$(msiexec /i "$(winpath "$OLD_MSI")" /qn)
  [ "$code" = 0 ] || fail "installing $OLD_VERSION ended with $code"
  code=$(msiexec /i "$(winpath "$MSI")" /qn)
  [ "$code" = 0 ] || fail "upgrading to $VERSION ended with $code"
  local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  as_arch x86_64 reg.exe query "$uninstall\\$new_code" >/dev/null 2>&1 || fail "$VERSION is not installed after the upgrade"
  if as_arch x86_64 reg.exe query "$uninstall\\$old_code" >/dev/null 2>&1; then fail "$OLD_VERSION is still installed beside $VERSION"; fi
  echo "package: $OLD_VERSION installed, then upgraded to $VERSION: one product"
  check_uninstall_entry x86_64 "$new_code" 'C:\Program Files\Substitutions\' "$pf64" "$pf32"
  code=$(msiexec /i "$(winpath "$X86_MSI")" /qn)
  [ "$code" = 1603 ] || fail "the x86 package ended with $code on 64-bit Windows, not 1603"
  echo "package: the uninstall entry names the publisher, the folder, the help and the size; the x86 package is refused"

  # Every file of the package, in both Program Files folders, as the package holds it.
  local count=0 file expected=$((20 + 2 * ${#OPTIONAL[@]}))
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$WINEPREFIX/drive_c/$(installed_at "$file")" || fail "the installed $(installed_at "$file") is not the package's"
    count=$((count + 1))
  done < <(find "$WORK/msi" -type f -print0)
  [ "$count" = $expected ] && [ -f "$pf64/bin/Substitutions.dll" ] && [ -f "$pf32/bin/Substitutions.dll" ] ||
    fail "$count files installed, not the package's $expected in both Program Files folders"
  for arch in x86_64 i686; do
    dll='C:\Program Files\Substitutions\bin\Substitutions.dll'
    [ $arch = i686 ] && dll='C:\Program Files (x86)\Substitutions\bin\Substitutions.dll'
    [ "$(class_module $arch)" = "$dll" ] || fail "the $arch view's class key names '$(class_module $arch)', not $dll"
    has_threading_model $arch || fail "the $arch class has no ThreadingModel $THREADING_MODEL"
  done
  echo "package: $count files in both Program Files folders; each view's class names its own module," \
    "ThreadingModel $THREADING_MODEL"

  iconv -f UTF-8 -t CP1252 "$ROOT/tests/windows/Substitutions.vbs" >"$WORK/Substitutions.vbs"
  for arch in x86_64 i686; do
    examples='C:\Program Files\Substitutions\examples' installed=$pf64
    [ $arch = i686 ] && examples='C:\Program Files (x86)\Substitutions\examples' installed=$pf32
    as_arch $arch cscript.exe //nologo "$(winpath "$WORK/Substitutions.vbs")" >"$LOGS/vbscript-$arch.log" 2>&1 || true
    closing vbscript "$LOGS/vbscript-$arch.log"
    for kind in vbs js; do
      as_arch $arch cscript.exe //nologo "$examples\\example.$kind" >"$LOGS/example-$kind-$arch.log" 2>&1 || true
      check_example $kind "$LOGS/example-$kind-$arch.log"
    done
    # The C++ example, built as its installed copy says, in a copy of the examples folder
    # beside the installed header (the folder separators as Linux writes them).
    mkdir -p "$WORK/example-$arch"
    cp -r "$installed/examples" "$installed/include" "$WORK/example-$arch/"
    build_example "$WORK/example-$arch/examples" "$(sed -n 's|^//   \(.*-w64-mingw32-g++ .*\)$|\1|p' \
      "$installed/examples/example.cpp" | tr '\\' /)" $arch "the installed $arch example"
    "$(wine_of $arch)" "$(winpath "$WORK/example-$arch/examples/example.exe")" >"$LOGS/example-cpp-$arch.log" 2>&1 ||
      fail "the $arch C++ example failed"
    check_example cpp "$LOGS/example-cpp-$arch.log"
    folder='C:\Program Files\Substitutions\bin'
    [ $arch = i686 ] && folder='C:\Program Files (x86)\Substitutions\bin'
    origin=$(host_origin $arch "$folder\substitutions.exe" de-DE)
    [ "$origin" = "registered $folder\Substitutions.dll" ] ||
      fail "the installed $arch host reports '$origin', not the registered $folder\Substitutions.dll"
  done
  echo "package: the VBScript suite and the examples under both script hosts, the C++ example, both installed hosts"
  dump_classes >"$LOGS/package.keys"

  code=$(msiexec /i "$(winpath "$OLD_MSI")" /qn)
  [ "$code" = 1603 ] || fail "installing $OLD_VERSION over $VERSION ended with $code, not 1603"
  as_arch x86_64 reg.exe query "$uninstall\\$new_code" >/dev/null 2>&1 || fail "the refused downgrade removed $VERSION"
  echo "package: the downgrade to $OLD_VERSION is refused (1603)"

  code=$(msiexec /x "$(winpath "$MSI")" /qn)
  [ "$code" = 0 ] || fail "removing $VERSION ended with $code"
  [ ! -e "$pf64" ] && [ ! -e "$pf32" ] || fail "files are left after removal: $(find "$pf64" "$pf32" 2>/dev/null | head -3)"
  dump_classes >"$LOGS/removed.keys"
  [ ! -s "$LOGS/removed.keys" ] || { head "$LOGS/removed.keys"; fail "keys are left after removal"; }
  printf 'On Error Resume Next\r\nSet o = CreateObject("%s")\r\nWScript.Echo "creation: " & Err.Number\r\n' \
    "$PROGID" >"$WORK/create.vbs"
  for arch in x86_64 i686; do
    as_arch $arch cscript.exe //nologo "$(winpath "$WORK/create.vbs")" >"$LOGS/create-$arch.log" 2>&1 || true
    grep -q '^creation: 429'$'\r''\?$' "$LOGS/create-$arch.log" ||
      fail "after removal the $arch CreateObject gave: $(cat "$LOGS/create-$arch.log")"
  done
  echo "package: removal leaves no file and no key; CreateObject fails with 429"
}

# The x86 package on 32-bit Windows: an upgrade, its files and registration, the uninstall
# entry, the examples and the host, and removal.
package32_part() {
  fresh_prefix "$WORK/prefix-package32" i686
  local pf="$WINEPREFIX/drive_c/Program Files/Substitutions" code old_code new_code file
  local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' count=0 expected=$((10 + ${#OPTIONAL[@]}))
  old_code=$(msiinfo export "$OLD_X86_MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  new_code=$(msiinfo export "$X86_MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  code=$(msiexec /i "$(winpath "$OLD_X86_MSI")" /qn)
  [ "$code" = 0 ] || fail "installing the x86 $OLD_VERSION ended with $code"
  code=$(msiexec /i "$(winpath "$X86_MSI")" /qn)
  [ "$code" = 0 ] || fail "upgrading to the x86 $VERSION ended with $code"
  as_arch i686 reg.exe query "$uninstall\\$new_code" >/dev/null 2>&1 || fail "the x86 $VERSION is not installed"
  if as_arch i686 reg.exe query "$uninstall\\$old_code" >/dev/null 2>&1; then fail "the x86 $OLD_VERSION is still installed"; fi
  # msiextract's "Program Files" is the one folder of 32-bit Windows.
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$WINEPREFIX/drive_c/${file#"$WORK/msi-x86/"}" || fail "the installed ${file#"$WORK/msi-x86/"} is not the package's"
    count=$((count + 1))
  done < <(find "$WORK/msi-x86" -type f -print0)
  [ "$count" = $expected ] && [ -f "$pf/bin/Substitutions.dll" ] || fail "$count files installed, not the x86 package's $expected"
  check_uninstall_entry i686 "$new_code" 'C:\Program Files\Substitutions\' "$pf"
  echo "package32: $OLD_VERSION upgraded to $VERSION; $count files; the uninstall entry"
  for kind in vbs js; do
    as_arch i686 cscript.exe //nologo 'C:\Program Files\Substitutions\examples\example.'$kind \
      >"$LOGS/example-$kind-x86.log" 2>&1 || true
    check_example $kind "$LOGS/example-$kind-x86.log"
  done
  origin=$(host_origin i686 'C:\Program Files\Substitutions\bin\substitutions.exe' de-DE)
  [ "$origin" = 'registered C:\Program Files\Substitutions\bin\Substitutions.dll' ] ||
    fail "the installed x86 host reports '$origin'"
  echo "package32: the examples by ProgID under the script host, the installed host through the registration"
  dump_classes >"$LOGS/package-x86.keys"
  grep -qi "^64 $PROGID\\\\clsid$" "$LOGS/package-x86.keys" || fail "the x86 package registered no $PROGID"
  code=$(msiexec /x "$(winpath "$X86_MSI")" /qn)
  [ "$code" = 0 ] || fail "removing the x86 $VERSION ended with $code"
  [ ! -e "$pf" ] || fail "files are left after removal: $(find "$pf" | head -3)"
  dump_classes >"$LOGS/removed-x86.keys"
  [ ! -s "$LOGS/removed-x86.keys" ] || { head "$LOGS/removed-x86.keys"; fail "keys are left after the x86 removal"; }
  echo "package32: removal leaves no file and no key"
}

regsvr32_part() {
  fresh_prefix "$WORK/prefix-regsvr32"
  local file
  while IFS= read -r -d '' file; do
    mkdir -p "$(dirname "$WINEPREFIX/drive_c/$(installed_at "$file")")"
    cp "$file" "$WINEPREFIX/drive_c/$(installed_at "$file")"
  done < <(find "$WORK/msi" -type f -print0)
  as_arch x86_64 regsvr32.exe /s 'C:\Program Files\Substitutions\bin\Substitutions.dll' || fail "the 64-bit regsvr32 failed"
  as_arch i686 regsvr32.exe /s 'C:\Program Files (x86)\Substitutions\bin\Substitutions.dll' || fail "the 32-bit regsvr32 failed"
  dump_classes >"$LOGS/regsvr32.keys"
  [ -s "$LOGS/regsvr32.keys" ] || fail "regsvr32 wrote none of the keys"
  echo "regsvr32: both modules registered at the package's paths"
}

isolated_part() {
  local arch=$1 origin
  fresh_prefix "$WORK/prefix-isolated-$arch"
  windows_arch "$arch"
  local app="$WORK/isolated-$arch/app" addin="$WORK/isolated-$arch/addin" name=win64
  [ "$arch" = i686 ] && name=win32
  mkdir -p "$addin"
  cp -r "$WORK/zip/Substitutions-$VERSION-$name" "$app"
  cp "$BUILD/tests/windows/isolated_client.exe" "$app/"
  cp "$BUILD/tests/windows/context_client.exe" "$addin/"
  # The context first: marshalling through an activation context writes type-library keys.
  "$WINE" "$(winpath "$addin/context_client.exe")" "$(winpath "$app/Substitutions.dll")" >"$LOGS/context-$arch.log" 2>&1 ||
    { cat "$LOGS/context-$arch.log"; fail "the $arch client through an activation context failed"; }
  closing context "$LOGS/context-$arch.log"
  "$WINE" "$(winpath "$app/isolated_client.exe")" >"$LOGS/isolated-$arch.log" 2>&1 ||
    { cat "$LOGS/isolated-$arch.log"; fail "the $arch client with a manifest failed"; }
  closing isolated "$LOGS/isolated-$arch.log"
  origin=$(host_origin "$arch" "$(winpath "$app/substitutions.exe")" de-DE)
  [ "${origin%% *}" = module ] || fail "the $arch host beside the module reports '$origin'"
  echo "isolated ($arch): a client through an activation context, a client with a manifest, the host beside the module"
  # The C++ example, built in the zip's examples folder as its README says, beside the module.
  local line
  line=$(tr -d '\r' <"$app/README.txt" | sed -n 's/^    \(.*-w64-mingw32-g++ .*\)$/\1/p')
  grep -qxF "//   $line" <(tr -d '\r' <"$app/examples/example.cpp") ||
    fail "the $name zip's example.cpp does not give its README's build line '$line'"
  build_example "$app/examples" "$line" "$arch" "the $name zip's example"
  cp "$app/examples/example.exe" "$app/examples/example.exe.manifest" "$app/"
  "$WINE" "$(winpath "$app/example.exe")" >"$LOGS/example-cpp-zip-$arch.log" 2>&1 ||
    fail "the $name zip's C++ example failed beside the module"
  check_example cpp "$LOGS/example-cpp-zip-$arch.log"
  "$WINE" "$(winpath "$BUILD/tests/windows/version_info.exe")" "$(winpath "$app/Substitutions.dll")" \
    "$(winpath "$app/substitutions.exe")" >"$LOGS/version-$arch.log" 2>&1 || fail "version_info.exe failed (see $LOGS/version-$arch.log)"
  check_version_resources "$LOGS/version-$arch.log"
  echo "isolated ($arch): the C++ example built as the README says; the DLL's and the exe's version resources"
}

echo "== signing, the package, regsvr32 and deployment without registration, side by side"
declare -A JOB
for part in signing package package32 regsvr32 "isolated x86_64" "isolated i686"; do
  ( set -e; [ -z "${TRACE:-}" ] || set -x; ${part%% *}_part ${part#* } ) >"$LOGS/part-${part// /-}.log" 2>&1 &
  JOB[$part]=$!
done
failed=()
for part in signing package package32 regsvr32 "isolated x86_64" "isolated i686"; do
  status=0
  wait "${JOB[$part]}" || status=$?
  sed "s/^/  /" "$LOGS/part-${part// /-}.log"
  [ "$status" = 0 ] || failed+=("$part")
done
[ ${#failed[@]} -eq 0 ] || fail "failed: ${failed[*]}"

echo "== the package's registration beside regsvr32's"
# The one difference: a package names a folder with its final backslash ([Bin64]), where
# the type library's registration writes HELPDIR without one. Both name the same folder.
helpdir='^\(64 typelib\\[^ ]*\\helpdir  @=".*\)\\"$'
grep -q "$helpdir" "$LOGS/package.keys" || fail "the package wrote no HELPDIR ending in a backslash"
sed -i "s/$helpdir/\1\"/" "$LOGS/package.keys"
# HELPDIR, which both views share, names the docs beside a module: the package's the 64-bit
# one's, regsvr32's the one registered last. Both folders hold the same pages.
docs='^(64 typelib\\[^ ]*\\helpdir  @=")C:\\Program Files( \(x86\))?\\Substitutions\\bin\\docs"$'
grep -qE "$docs" "$LOGS/package.keys" || fail "the package's HELPDIR names no docs folder beside a module"
sed -i -E "s#$docs#\1(the docs beside a module)\"#" "$LOGS/package.keys" "$LOGS/regsvr32.keys"
if ! diff "$LOGS/regsvr32.keys" "$LOGS/package.keys" >"$LOGS/registration.diff"; then
  cat "$LOGS/registration.diff"
  fail "the package's registry keys differ from regsvr32's (< regsvr32, > package)"
fi
echo "  $(grep -c '^[36][24] [^ ]*$' "$LOGS/package.keys") keys in both views, every value the same"

echo "Windows release tests passed ($(( $(date +%s) - started )) s)."
