#!/usr/bin/env bash
# The Windows release, into dist/ (scripts/package.sh runs it):
#   Substitutions-VERSION-x64.msi    both architectures, per machine, registered by Registry
#                                    rows generated from the module's registration data
#   Substitutions-VERSION-x86.msi    the same for 32-bit Windows, the 32-bit module alone
#   Substitutions-VERSION-win64.zip  and -win32.zip: the files for deployment beside a program,
#                                    with nothing registered, all in one folder
# The packages install bin\, include\, lib\ and examples\ under Program Files\Substitutions.
# docs/reference.md, LICENSE and NOTICE go with the packages and the zips when the checkout
# has them (the reference in a docs folder beside the DLL).
# Both Windows builds are optimised; the shipped binaries carry no debug information, which
# stays in build/package-windows/debug/ (each binary names its file by a debug link).
#
# Signing: with SIGN_CERT and SIGN_KEY (PEM files; SIGN_PASSWORD for an encrypted key) or
# SIGN_PKCS12 (and SIGN_PASSWORD), every DLL, every exe and both packages are signed with
# Authenticode (SHA-256), time-stamped only when SIGN_TIMESTAMP names a server.
# DIST (default dist/) and PACKAGE_VERSION (default the project's) are for the tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages windows release
source "$ROOT/scripts/wine.sh"
DIST=${DIST:-$ROOT/dist}
WORK="$ROOT/build/package-windows"
mkdir -p "$DIST"

signing=()
if [ -n "${SIGN_PKCS12:-}" ]; then
  [ -f "$SIGN_PKCS12" ] || fail "SIGN_PKCS12 names no file: $SIGN_PKCS12"
  signing=(-pkcs12 "$SIGN_PKCS12")
elif [ -n "${SIGN_CERT:-}${SIGN_KEY:-}" ]; then
  [ -f "${SIGN_CERT:-}" ] && [ -f "${SIGN_KEY:-}" ] || fail "SIGN_CERT and SIGN_KEY must both name files"
  signing=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
fi
[ ${#signing[@]} -eq 0 ] || [ -z "${SIGN_PASSWORD:-}" ] || signing+=(-pass "$SIGN_PASSWORD")
[ ${#signing[@]} -eq 0 ] || [ -z "${SIGN_TIMESTAMP:-}" ] || signing+=(-ts "$SIGN_TIMESTAMP")
sign() {
  local file=$1
  [ ${#signing[@]} -gt 0 ] || return 0
  osslsigncode sign "${signing[@]}" -h sha256 -n Substitutions -in "$file" -out "$file.signed" >"$WORK/sign.log" 2>&1 ||
    { cat "$WORK/sign.log" >&2; fail "signing $file failed"; }
  mv "$file.signed" "$file"
}

# What the release ships beside the binaries when the checkout has it.
licences=()
for file in LICENSE NOTICE; do
  [ -f "$ROOT/$file" ] && licences+=("$file")
done
reference=
[ -f "$ROOT/docs/reference.md" ] && reference="$ROOT/docs/reference.md"

# build_line COMPILER INCLUDE: how MinGW-w64 builds the C++ example in its examples folder.
build_line() { printf '%s -O2 -static -I%s example.cpp -o example.exe -lole32 -loleaut32 -luuid' "$1" "$2"; }
# examples FOLDER COMPILER INCLUDE: the examples, the C++ one naming its own build line, the
# VBA module with the CR LF line ends that the VBA editor's import expects.
examples() {
  local folder=$1 line
  line=$(build_line "$2" "$3")
  mkdir -p "$folder"
  cp "$ROOT"/examples/{example.vbs,example.js} "$BUILD/component/example.exe.manifest" "$folder/"
  sed 's/\r$//; s/$/\r/' "$ROOT/examples/Substitutions.bas" >"$folder/Substitutions.bas"
  [ "$(grep -c '^//   x86_64-w64-mingw32-g++ ' "$ROOT/examples/example.cpp")" = 1 ] ||
    fail "examples/example.cpp has not one build line to write"
  sed "s|^//   x86_64-w64-mingw32-g++ .*|//   ${line//\\/\\\\}|" "$ROOT/examples/example.cpp" >"$folder/example.cpp"
}
# readme NAME COMPILER INCLUDE DOCS: the README of one architecture's files, with CR LF; DOCS
# is where the reference stands.
readme() {
  local package="Substitutions-$version-x64.msi for that (it registers both architectures)" docs=
  [ "$1" = win32 ] && package="Substitutions-$version-x86.msi for that on 32-bit Windows (on 64-bit Windows,
Substitutions-$version-x64.msi registers both architectures)"
  [ -z "$reference" ] || docs="$4 describes every method, its arguments, results and errors."
  local names="${licences[*]}" newline=$'\n'
  [ ${#licences[@]} -eq 0 ] || docs+="${docs:+$newline}The Apache License 2.0 applies: see ${names// / and }."
  python3 -c '
import sys
path, version, name, line, package, docs = sys.argv[1:]
text = open(path, encoding="utf-8").read()
for key, value in (("VERSION", version), ("ARCHITECTURE", name), ("BUILD_LINE", line), ("PACKAGE", package)):
    text = text.replace("@%s@" % key, value)
sys.stdout.write(text.replace("@DOCS@\n", docs + "\n" if docs else ""))
' "$ROOT/packaging/windows/README.txt" "$version" "$1" "$(build_line "$2" "$3")" "$package" "$docs" |
    sed 's/\r$//; s/$/\r/'
}
# wix_documents NAME BITS: the package's includes for the files a checkout may lack: the
# licence files beside the README, and the reference in bin\docs\.
wix_documents() {
  local out="$WORK/stage/$1" file
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    for file in "${licences[@]}"; do echo "  <File Id=\"${file,,}$2\" Source=\"$1/$file\"/>"; done
    echo '</Include>'
  } >"$out/Documents.wxi"
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<Include>'
    [ -z "$reference" ] || echo "  <File Id=\"Reference$2\" Source=\"$1/bin/docs/reference.md\" KeyPath=\"yes\"/>"
    echo '</Include>'
  } >"$out/Docs.wxi"
}

rm -rf "$WORK/stage"
mkdir -p "$WORK/stage"
for arch in x86_64 i686; do
  windows_arch $arch
  echo "== Windows build ($ARCH)"
  build_and_install >/dev/null
  case $ARCH in x86_64) name=win64 bits=64 ;; i686) name=win32 bits=32 ;; esac
  version=${PACKAGE_VERSION:-$VERSION}
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the version '$version' is not major.minor.patch"
  out="$WORK/stage/$name"
  mkdir -p "$out/bin" "$out/include" "$out/lib" "$WORK/debug/$name"
  objcopy=$(grep -m1 '^CMAKE_OBJCOPY:' "$BUILD/CMakeCache.txt" | cut -d= -f2)
  for file in Substitutions.dll substitutions.exe; do
    debug="$WORK/debug/$name/$file.debug"
    "$objcopy" --only-keep-debug "$STAGE/bin/$file" "$debug"
    (cd "$(dirname "$debug")" && "$objcopy" --strip-all --add-gnu-debuglink="$(basename "$debug")" \
      "$STAGE/bin/$file" "$out/bin/$file")
    sign "$out/bin/$file"
  done
  cp "$STAGE/include/Substitutions.h" "$out/include/"
  cp "$STAGE/lib/Substitutions.tlb" "$out/lib/"
  for file in "${licences[@]}"; do cp "$ROOT/$file" "$out/"; done
  [ -z "$reference" ] || { mkdir -p "$out/bin/docs" && cp "$reference" "$out/bin/docs/"; }
  compiler=$ARCH-w64-mingw32-g++
  # Installed, the header is in include\ beside examples\; in the zip every file but the
  # examples and the reference stands in one folder.
  examples "$out/examples" "$compiler" '..\include'
  readme $name "$compiler" '..\include' 'bin\docs\reference.md' >"$out/README.txt"
  examples "$WORK/stage/zip-$name/examples" "$compiler" ..
  readme $name "$compiler" .. 'docs\reference.md' >"$WORK/stage/zip-$name/README.txt"
  cp "$BUILD/component/Registration.wxi" "$out/"
  wix_documents $name $bits
done
# In the x86 package the 32-bit module also writes the rows that both views share, as the
# first regsvr32 does.
python3 "$ROOT/tools/registration.py" --script "$ROOT/component/Substitutions.rgs" \
  --description "$ROOT/component/Substitutions.idl" --module Substitutions.dll --version "$VERSION" \
  --architecture i686 --shared --wix "$WORK/stage/win32/RegistrationAlone.wxi" || fail "registration.py failed"

echo "== the installer packages"
cp "$ROOT"/packaging/windows/*.wxs "$ROOT"/packaging/windows/*.wxi "$WORK/stage/"
# package FILE WXS PLATFORM FOLDER NAMES -- VARIABLES...: one package by wixl; the uninstall
# entry gives the size in KB of the files of the architectures NAMES.
package() {
  local file=$1 wxs=$2 platform=$3 folder=$4 help size product_code names=() setting
  shift 4
  while [ "$1" != -- ]; do names+=("$1"); shift; done
  shift
  help=Readme${folder#Install}
  [ -z "$reference" ] || help=Reference${folder#Install}
  size=$(cd "$WORK/stage" && find "${names[@]}" -type f ! -name '*.wxi' -printf '%s\n' |
         awk '{total += $1} END {print int((total + 1023) / 1024)}')
  local key="Substitutions $version"
  [ "$platform" = x64 ] || key="Substitutions $platform $version"
  product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
                 A5D0B05B-9202-4483-BEF8-54E7A8F266E7 "$key")
  local defines=(-D Version="$version" -D ProductCode="$product_code" -D InstallFolder="$folder"
                 -D HelpLink="$help" -D Size="$size")
  for setting in "$@"; do defines+=(-D "$setting"); done
  # wixl takes source paths relative to the folder it runs in, and every variable given.
  (cd "$WORK/stage" && wixl -a "$platform" "${defines[@]}" -o "$file" "$wxs") || fail "wixl failed on $wxs"
  sign "$file"
}
package "$DIST/Substitutions-$version-x64.msi" Substitutions.wxs x64 Install64 win64 win32 -- \
  Registration32=win32/Registration.wxi Module32Guid=088F6385-31A1-47CA-9001-7CDA88542C55
package "$DIST/Substitutions-$version-x86.msi" Substitutions-x86.wxs x86 Install32 win32 -- \
  Registration32=win32/RegistrationAlone.wxi Module32Guid=82801E26-B897-45A3-AD4E-D80D882E8AE3

echo "== the zips for deployment beside a program"
for name in win64 win32; do
  folder="$WORK/zip/Substitutions-$version-$name"
  rm -rf "$WORK/zip"
  mkdir -p "$folder"
  stage="$WORK/stage/$name"
  cp "$stage"/bin/*.dll "$stage"/bin/*.exe "$stage"/include/* "$stage"/lib/* "$folder/"
  cp -r "$WORK/stage/zip-$name"/* "$folder/"
  for file in "${licences[@]}"; do cp "$ROOT/$file" "$folder/"; done
  [ -z "$reference" ] || cp -r "$stage/bin/docs" "$folder/"
  rm -f "$DIST/Substitutions-$version-$name.zip"
  (cd "$WORK/zip" && python3 -m zipfile -c "$DIST/Substitutions-$version-$name.zip" "Substitutions-$version-$name")
done

if [ ${#signing[@]} -gt 0 ]; then
  echo "Signed every DLL, every exe and the package."
else
  echo "Unsigned: set SIGN_CERT and SIGN_KEY (or SIGN_PKCS12) to sign."
fi
echo "Windows release $version: $(cd "$DIST" && ls -s --block-size=K "Substitutions-$version"-* | tr '\n' ' ')"
