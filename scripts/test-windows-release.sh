#!/usr/bin/env bash
# The Windows release as users get it, each part in a fresh Wine prefix of its own (removed
# when the stage ends, pass or fail), the parts side by side:
#   signing   the release signed with a throwaway certificate (PEM files, and a PKCS#12
#             file): every DLL, exe and package verifies, a file changed after signing not
#   package   install, the files and both registry views, the script suites and the
#             examples under both script hosts, the C++ example built against the installed
#             header, both installed hosts; an upgrade from a lower version, a refused
#             downgrade, and removal leaving no file and no key
#   regsvr32  the same modules at the same paths registered by regsvr32 in another prefix
#             write key for key and view for view what the package wrote
#   isolated  per architecture, nothing registered: a client with a manifest, a client that
#             makes an activation context, and the host beside the module from the zip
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
# Every prefix goes when the stage ends, pass or fail: each takes about 1.3 GB.
cleanup() {
  local prefix
  for prefix in "$WORK"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$WORK"/prefix-*
}
trap cleanup EXIT
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEARCH=win64 LC_ALL=C.UTF-8
W64=/usr/lib/wine/wine64
W32=/usr/lib/wine/wine
SYS64='C:\windows\system32'
SYS32='C:\windows\syswow64'

# new_prefix NAME: a fresh prefix for one part; sets WINEPREFIX for the caller.
new_prefix() {
  export WINEPREFIX="$WORK/prefix-$1"
  $W64 wineboot --init >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
  /usr/lib/wine/wineserver -w
}
# closing_line NAME LOG: the suite ended with its own count line and no failure.
closing_line() { grep -qE "^$1: [1-9][0-9]* passed, 0 failed"$'\r'"?$" "$2" || fail "$1 did not pass (see $2)"; }
# msiexec ARGS...: Windows Installer's whole exit code (the shell sees only its low byte).
# Then it waits for every process of the prefix: the installer service may still be finishing.
msiexec() {
  $W64 cmd /c "start /wait msiexec $* & echo %errorlevel%" 2>/dev/null | tr -d '\r' | tail -1
  /usr/lib/wine/wineserver -w
}
# Our keys under HKEY_CLASSES_ROOT (the machine's Software\Classes, where both regsvr32 and
# a per-machine package write), a line per key and per value, each marked with its view.
dump_classes() {
  /usr/lib/wine/wineserver -w
  python3 - "$WINEPREFIX/system.reg" "$CLSID" "$LIBID" "$IIDS" "$PROGID" "$INDEPENDENT_PROGID" <<'EOF'
import re, sys
path, clsid, libid, iids, *progids = sys.argv[1:]
roots = ["clsid\\" + clsid, "typelib\\" + libid] + ["interface\\" + i for i in iids.split()] + progids
roots = [r.lower() for r in roots]
def unescape(text):
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)", lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
                  and len(m.group(1)) > 1 else m.group(1), text)
key = None
for line in open(path, encoding="utf-8", errors="replace"):
    line = line.rstrip("\n")
    m = re.match(r"^\[(.*)\] \d+$", line)
    if m:
        name = unescape(m.group(1))
        key = None
        low = name.lower()
        if not low.startswith("software\\classes\\"):
            continue
        rest, view = name[len("software\\classes\\"):], "64"
        if rest.lower().startswith("wow6432node\\"):
            rest, view = rest[len("wow6432node\\"):], "32"
        if any(rest.lower() == r or rest.lower().startswith(r + "\\") for r in roots):
            key = "%s %s" % (view, rest.lower())
            print(key)
        continue
    if key and line and not line.startswith("#"):
        m = re.match(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$', line)
        if m:
            value_name = "@" if m.group(1) == "@" else unescape(m.group(1)[1:-1]).lower()
            print("%s  %s=%s" % (key, value_name, unescape(m.group(2))))
EOF
}
# class_module ARCH: the module that ARCH's view of the class key names.
class_module() {
  local wine=$W64 sys=$SYS64
  [ "$1" = i686 ] && wine=$W32 sys=$SYS32
  $wine "$sys\\reg.exe" query "HKCR\\CLSID\\$CLSID\\InprocServer32" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_SZ *//p'
}

echo "== the release, signed with a throwaway certificate, and a lower version unsigned"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=Substitutions test signing" >"$LOGS/openssl.log" 2>&1 || fail "openssl could not make a certificate"
SIGN_CERT="$WORK/cert.pem" SIGN_KEY="$WORK/key.pem" DIST="$WORK/dist" "$ROOT/scripts/package-windows.sh" \
  >"$LOGS/package.log" 2>&1 || { cat "$LOGS/package.log"; fail "package-windows.sh failed"; }
grep -q '^Signed every DLL, every exe and the package.$' "$LOGS/package.log" || fail "the release does not say it is signed"
source "$ROOT/build/windows/component/registration.sh"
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
for f in "$MSI" "$OLD_MSI" "$WORK/dist/Substitutions-$VERSION-win64.zip" "$WORK/dist/Substitutions-$VERSION-win32.zip"; do
  [ -s "$f" ] || fail "the release lacks $f"
done
echo "  $(ls -s --block-size=K "$WORK/dist" | tail -n +2 | tr '\n' ' ')"
for name in win64 win32; do
  (cd "$WORK" && python3 -m zipfile -e "dist/Substitutions-$VERSION-$name.zip" "zip")
  for f in Substitutions.dll substitutions.exe Substitutions.h Substitutions.tlb README.txt LICENSE.txt NOTICE.txt \
           examples/example.vbs examples/example.js examples/Substitutions.bas examples/example.cpp \
           examples/example.exe.manifest; do
    [ -f "$WORK/zip/Substitutions-$VERSION-$name/$f" ] || fail "the $name zip lacks $f"
  done
done
msiextract -C "$WORK/msi" "$MSI" >"$LOGS/msiextract.log" || fail "msiextract failed"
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
  done < <(find "$WORK/zip" "$WORK/msi" \( -name '*.dll' -o -name '*.exe' \) -print0
           printf '%s\0' "$MSI" "$WORK/dist-pkcs12/Substitutions-0.9.1-x64.msi")
  [ "$signed" = 10 ] ||
    fail "$signed signed files, not 10 (4 in the zips, 4 in the package, the package, the one signed from PKCS#12)"
  # One byte changed in the code of a signed module.
  file="$WORK/changed.dll"
  cp "$WORK/zip/Substitutions-$VERSION-win64/Substitutions.dll" "$file"
  python3 - "$file" <<'EOF'
import sys
with open(sys.argv[1], "r+b") as f:
    data = bytearray(f.read())
    data[len(data) // 3] ^= 0xFF
    f.seek(0)
    f.write(data)
EOF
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
# takes only what methods return).
expected_example() {
  local year
  year=$(date +%Y)
  case $1 in
    js) printf 'number: 1.234.567,89\nyear: %s\ndone\n' "$year" ;;
    *) printf 'number: 1.234.567,89\nyear: %s\ncalendar: %s\n%sdone\n' "$year" "$GERMAN_CALENDAR" "$GERMAN_LONG_DATES" ;;
  esac
}
GERMAN_CALENDAR='Gregorianischer Kalender'
GERMAN_LONG_DATES=$'long date: dddd, d. MMMM yyyy\nlong date: d. MMMM yyyy\n'
# check_example KIND LOG: the output is exactly what the example prints.
check_example() {
  diff <(expected_example "$1") <(tr -d '\r' <"$2") >"$2.diff" || { cat "$2.diff"; fail "the $1 example printed otherwise ($2)"; }
}
# host_origin WINE EXE LOCALE: the installed or copied host's JSON: the origin and module.
host_origin() {
  "$1" "$2" "$3" --json 2>/dev/null | python3 -c 'import json, sys; m = json.load(sys.stdin)["module"]; print(m["origin"], m.get("path", m.get("file", "")))'
}

package_part() {
  new_prefix package
  local pf64="$WINEPREFIX/drive_c/Program Files/Substitutions" pf32="$WINEPREFIX/drive_c/Program Files (x86)/Substitutions"
  local code old_code new_code arch wine sys dll
  old_code=$(msiinfo export "$OLD_MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  new_code=$(msiinfo export "$MSI" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}')
  [ -n "$old_code" ] && [ "$old_code" != "$new_code" ] || fail "the two versions' product codes are '$old_code' and '$new_code'"
  code=$(msiexec /i "$(winpath "$OLD_MSI")" /qn)
  [ "$code" = 0 ] || fail "installing $OLD_VERSION ended with $code"
  code=$(msiexec /i "$(winpath "$MSI")" /qn)
  [ "$code" = 0 ] || fail "upgrading to $VERSION ended with $code"
  local uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
  $W64 "$SYS64\\reg.exe" query "$uninstall\\$new_code" >/dev/null 2>&1 || fail "$VERSION is not installed after the upgrade"
  if $W64 "$SYS64\\reg.exe" query "$uninstall\\$old_code" >/dev/null 2>&1; then fail "$OLD_VERSION is still installed beside $VERSION"; fi
  echo "package: $OLD_VERSION installed, then upgraded to $VERSION: one product"

  # Every file of the package, in both Program Files folders, as the package holds it.
  local count=0 file
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$WINEPREFIX/drive_c/$(installed_at "$file")" || fail "the installed $(installed_at "$file") is not the package's"
    count=$((count + 1))
  done < <(find "$WORK/msi" -type f -print0)
  [ "$count" = 24 ] && [ -f "$pf64/bin/Substitutions.dll" ] && [ -f "$pf32/bin/Substitutions.dll" ] ||
    fail "$count files installed, not the package's 24 in both Program Files folders"
  for arch in x86_64 i686; do
    dll='C:\Program Files\Substitutions\bin\Substitutions.dll'
    [ $arch = i686 ] && dll='C:\Program Files (x86)\Substitutions\bin\Substitutions.dll'
    [ "$(class_module $arch)" = "$dll" ] || fail "the $arch view's class key names '$(class_module $arch)', not $dll"
  done
  $W64 "$SYS64\\reg.exe" query "HKCR\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel | tr -d '\r' |
    grep -q 'ThreadingModel *REG_SZ *both$' || fail "the 64-bit class has no ThreadingModel both"
  $W32 "$SYS32\\reg.exe" query "HKCR\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel | tr -d '\r' |
    grep -q 'ThreadingModel *REG_SZ *both$' || fail "the 32-bit class has no ThreadingModel both"
  echo "package: $count files in both Program Files folders; each view's class names its own module, ThreadingModel both"

  iconv -f UTF-8 -t CP1252 "$ROOT/tests/windows/Substitutions.vbs" >"$WORK/Substitutions.vbs"
  for arch in x86_64 i686; do
    wine=$W64 sys=$SYS64 examples='C:\Program Files\Substitutions\examples' include="$pf64/include" cxx=x86_64
    [ $arch = i686 ] && wine=$W32 sys=$SYS32 examples='C:\Program Files (x86)\Substitutions\examples' \
      include="$pf32/include" cxx=i686
    $wine "$sys\\cscript.exe" //nologo "$(winpath "$WORK/Substitutions.vbs")" >"$LOGS/vbscript-$arch.log" 2>&1 || true
    closing_line vbscript "$LOGS/vbscript-$arch.log"
    for kind in vbs js; do
      $wine "$sys\\cscript.exe" //nologo "$examples\\example.$kind" >"$LOGS/example-$kind-$arch.log" 2>&1 || true
      check_example $kind "$LOGS/example-$kind-$arch.log"
    done
    # The C++ example, built as a user would against the installed header.
    $cxx-w64-mingw32-g++-posix -O2 -static -I"$include" "$ROOT/examples/example.cpp" -o "$WORK/example-$arch.exe" \
      -lole32 -loleaut32 -luuid >"$LOGS/example-cpp-build-$arch.log" 2>&1 ||
      { cat "$LOGS/example-cpp-build-$arch.log"; fail "the C++ example does not build for $arch"; }
    $wine "$(winpath "$WORK/example-$arch.exe")" >"$LOGS/example-cpp-$arch.log" 2>&1 || fail "the $arch C++ example failed"
    check_example cpp "$LOGS/example-cpp-$arch.log"
    folder='C:\Program Files\Substitutions\bin'
    [ $arch = i686 ] && folder='C:\Program Files (x86)\Substitutions\bin'
    origin=$(host_origin $wine "$folder\substitutions.exe" de-DE)
    [ "$origin" = "registered $folder\Substitutions.dll" ] ||
      fail "the installed $arch host reports '$origin', not the registered $folder\Substitutions.dll"
  done
  echo "package: the VBScript suite and the examples under both script hosts, the C++ example, both installed hosts"
  dump_classes >"$LOGS/package.keys"

  code=$(msiexec /i "$(winpath "$OLD_MSI")" /qn)
  [ "$code" = 1603 ] || fail "installing $OLD_VERSION over $VERSION ended with $code, not 1603"
  $W64 "$SYS64\\reg.exe" query "$uninstall\\$new_code" >/dev/null 2>&1 || fail "the refused downgrade removed $VERSION"
  echo "package: the downgrade to $OLD_VERSION is refused (1603)"

  code=$(msiexec /x "$(winpath "$MSI")" /qn)
  [ "$code" = 0 ] || fail "removing $VERSION ended with $code"
  [ ! -e "$pf64" ] && [ ! -e "$pf32" ] || fail "files are left after removal: $(find "$pf64" "$pf32" 2>/dev/null | head -3)"
  dump_classes >"$LOGS/removed.keys"
  [ ! -s "$LOGS/removed.keys" ] || { head "$LOGS/removed.keys"; fail "keys are left after removal"; }
  printf 'On Error Resume Next\r\nSet o = CreateObject("%s")\r\nWScript.Echo "creation: " & Err.Number\r\n' \
    "$INDEPENDENT_PROGID" >"$WORK/create.vbs"
  for sys in 64 32; do
    wine=$W64 system=$SYS64
    [ $sys = 32 ] && wine=$W32 system=$SYS32
    $wine "$system\\cscript.exe" //nologo "$(winpath "$WORK/create.vbs")" >"$LOGS/create-$sys.log" 2>&1 || true
    grep -q '^creation: 429'$'\r''\?$' "$LOGS/create-$sys.log" || fail "after removal the $sys-bit CreateObject gave: $(cat "$LOGS/create-$sys.log")"
  done
  echo "package: removal leaves no file and no key; CreateObject fails with 429"
}

regsvr32_part() {
  new_prefix regsvr32
  local file
  while IFS= read -r -d '' file; do
    mkdir -p "$(dirname "$WINEPREFIX/drive_c/$(installed_at "$file")")"
    cp "$file" "$WINEPREFIX/drive_c/$(installed_at "$file")"
  done < <(find "$WORK/msi" -type f -print0)
  $W64 "$SYS64\\regsvr32.exe" /s 'C:\Program Files\Substitutions\bin\Substitutions.dll' || fail "the 64-bit regsvr32 failed"
  $W32 "$SYS32\\regsvr32.exe" /s 'C:\Program Files (x86)\Substitutions\bin\Substitutions.dll' || fail "the 32-bit regsvr32 failed"
  dump_classes >"$LOGS/regsvr32.keys"
  [ -s "$LOGS/regsvr32.keys" ] || fail "regsvr32 wrote none of the keys"
  echo "regsvr32: both modules registered at the package's paths"
}

isolated_part() {
  local arch=$1 wine=$W64 build=windows origin
  [ "$arch" = i686 ] && wine=$W32 build=windows-i686
  new_prefix "isolated-$arch"
  local app="$WORK/isolated-$arch/app" addin="$WORK/isolated-$arch/addin" name=win64
  [ "$arch" = i686 ] && name=win32
  mkdir -p "$addin"
  cp -r "$WORK/zip/Substitutions-$VERSION-$name" "$app"
  cp "$ROOT/build/$build/tests/windows/isolated_client.exe" "$app/"
  cp "$ROOT/build/$build/tests/windows/context_client.exe" "$addin/"
  # The context first: marshalling through an activation context writes type-library keys.
  $wine "$(winpath "$addin/context_client.exe")" "$(winpath "$app/Substitutions.dll")" >"$LOGS/context-$arch.log" 2>&1 ||
    { cat "$LOGS/context-$arch.log"; fail "the $arch client through an activation context failed"; }
  closing_line context "$LOGS/context-$arch.log"
  $wine "$(winpath "$app/isolated_client.exe")" >"$LOGS/isolated-$arch.log" 2>&1 ||
    { cat "$LOGS/isolated-$arch.log"; fail "the $arch client with a manifest failed"; }
  closing_line isolated "$LOGS/isolated-$arch.log"
  origin=$(host_origin "$wine" "$(winpath "$app/substitutions.exe")" de-DE)
  [ "${origin%% *}" = module ] || fail "the $arch host beside the module reports '$origin'"
  echo "isolated ($arch): a client through an activation context, a client with a manifest, the host beside the module"
}

echo "== signing, the package, regsvr32 and deployment without registration, side by side"
declare -A JOB
for part in signing package regsvr32 "isolated x86_64" "isolated i686"; do
  ( set -e; [ -z "${TRACE:-}" ] || set -x; ${part%% *}_part ${part#* } ) >"$LOGS/part-${part// /-}.log" 2>&1 &
  JOB[$part]=$!
done
failed=()
for part in signing package regsvr32 "isolated x86_64" "isolated i686"; do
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
if ! diff "$LOGS/regsvr32.keys" "$LOGS/package.keys" >"$LOGS/registration.diff"; then
  cat "$LOGS/registration.diff"
  fail "the package's registry keys differ from regsvr32's (< regsvr32, > package)"
fi
echo "  $(grep -c '^[36][24] [^ ]*$' "$LOGS/package.keys") keys in both views, every value the same"

echo "Windows release tests passed ($(( $(date +%s) - started )) s)."
