#!/usr/bin/env bash
# The Windows release, into dist/ (scripts/package.sh runs it):
#   Substitutions-VERSION-x64.msi    both architectures, per machine, registered by Registry
#                                    rows generated from the module's registration data
#   Substitutions-VERSION-win64.zip  and -win32.zip: the files for deployment beside a program,
#                                    with nothing registered
# Both Windows builds are optimised; the shipped binaries carry no debug information, which
# stays in build/package-windows/debug/ (each binary names its file by a debug link).
#
# Signing: with SIGN_CERT and SIGN_KEY (PEM files; SIGN_PASSWORD for an encrypted key) or
# SIGN_PKCS12 (and SIGN_PASSWORD), every DLL, every exe and the package are signed with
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

rm -rf "$WORK/stage"
mkdir -p "$WORK/stage"
for arch in x86_64 i686; do
  windows_arch $arch
  echo "== Windows build ($ARCH)"
  build_and_install >/dev/null
  case $ARCH in x86_64) name=win64 ;; i686) name=win32 ;; esac
  # shellcheck disable=SC1091
  source "$BUILD/component/registration.sh"
  version=${PACKAGE_VERSION:-$VERSION}
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the version '$version' is not major.minor.patch"
  out="$WORK/stage/$name"
  mkdir -p "$out/bin" "$out/include" "$out/lib" "$out/examples" "$WORK/debug/$name"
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
  cp "$ROOT"/examples/{example.vbs,example.js,Substitutions.bas,example.cpp} "$out/examples/"
  cp "$BUILD/component/example.exe.manifest" "$out/examples/"
  cp "$BUILD/component/Registration.wxi" "$out/"
  sed "s/@VERSION@/$version/g; s/@ARCHITECTURE@/$name/g" "$ROOT/packaging/windows/README.txt" | sed 's/$/\r/' \
    >"$out/README.txt"
  for file in LICENSE NOTICE; do sed 's/$/\r/' "$ROOT/$file" >"$out/$file.txt"; done
done

echo "== the installer package"
product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' \
               A5D0B05B-9202-4483-BEF8-54E7A8F266E7 "Substitutions $version")
msi="$DIST/Substitutions-$version-x64.msi"
cp "$ROOT/packaging/windows/Substitutions.wxs" "$WORK/stage/"
# wixl takes source paths relative to the folder it runs in, and every variable given.
(cd "$WORK/stage" && wixl -a x64 -D Version="$version" -D ProductCode="$product_code" -o "$msi" Substitutions.wxs) ||
  fail "wixl failed"
sign "$msi"

echo "== the zips for deployment beside a program"
for name in win64 win32; do
  folder="$WORK/zip/Substitutions-$version-$name"
  rm -rf "$WORK/zip"
  mkdir -p "$folder/examples"
  cp "$WORK/stage/$name"/bin/* "$WORK/stage/$name"/include/* "$WORK/stage/$name"/lib/* "$folder/"
  cp "$WORK/stage/$name"/examples/* "$folder/examples/"
  cp "$WORK/stage/$name"/{README,LICENSE,NOTICE}.txt "$folder/"
  rm -f "$DIST/Substitutions-$version-$name.zip"
  (cd "$WORK/zip" && python3 -m zipfile -c "$DIST/Substitutions-$version-$name.zip" "Substitutions-$version-$name")
done

if [ ${#signing[@]} -gt 0 ]; then
  echo "Signed every DLL, every exe and the package."
else
  echo "Unsigned: set SIGN_CERT and SIGN_KEY (or SIGN_PKCS12) to sign."
fi
echo "Windows release $version: $(cd "$DIST" && ls -s --block-size=K "Substitutions-$version"-* | tr '\n' ' ')"
