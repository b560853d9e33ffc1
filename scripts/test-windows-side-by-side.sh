#!/usr/bin/env bash
# The 64-bit and the 32-bit module registered side by side in one Wine prefix, each in its own
# registry view: each architecture's script host reaches its own module, and unregistering the
# 32-bit one leaves the 64-bit class registration in place. The program identifiers are shared
# by the two views, so unregistering either removes them until the other is registered again.
#
#   ./scripts/test-windows-side-by-side.sh     (builds both architectures if they are not built)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages windows
started=$(date +%s)
source "$ROOT/scripts/wine.sh"

declare -A MODULE_OF
for arch in x86_64 i686; do
  windows_arch $arch
  echo "== Windows build ($ARCH)"
  build_and_install >/dev/null
  MODULE_OF[$ARCH]=$(winpath "$STAGE/bin/Substitutions.dll")
done
fresh_prefix "$ROOT/build/windows-side-by-side/wine-prefix"
LOGS="$ROOT/build/windows-side-by-side/wine-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"

# script ARCH: the script host of ARCH runs the side-by-side script; true when it got its answers.
script() {
  local log="$LOGS/script-$1.log"
  as_arch "$1" cscript.exe //nologo "$(winpath "$ROOT/tests/windows/SideBySide.vbs")" >"$log" 2>&1 || true
  tr -d '\r' <"$log" | sed "s/^/  $1: /"
  has_closing side-by-side "$log"
}

echo "== both registered"
for arch in x86_64 i686; do
  as_arch $arch regsvr32.exe /s "${MODULE_OF[$arch]}" || fail "the $arch regsvr32 failed"
done
for arch in x86_64 i686; do
  [ "$(class_module $arch)" = "${MODULE_OF[$arch]}" ] ||
    fail "the $arch registry view names '$(class_module $arch)' for the class, not ${MODULE_OF[$arch]}"
  script $arch || fail "the $arch script host did not get its answers"
done

echo "== the 32-bit module unregistered"
as_arch i686 regsvr32.exe /u /s "${MODULE_OF[i686]}" || fail "the i686 regsvr32 /u failed"
[ -z "$(class_module i686)" ] || fail "the 32-bit view still names $(class_module i686) for the class"
[ "$(class_module x86_64)" = "${MODULE_OF[x86_64]}" ] ||
  fail "unregistering the 32-bit module changed the 64-bit class key: '$(class_module x86_64)'"
has_threading_model x86_64 || fail "the 64-bit class lost its ThreadingModel"
echo "  the 64-bit class key still names ${MODULE_OF[x86_64]}"
# The program identifiers went with it; registering the remaining module brings them back.
if as_arch x86_64 reg.exe query "HKCR\\$PROGID" >/dev/null 2>&1; then
  fail "the shared program identifier outlived regsvr32 /u (the README says it does not)"
fi
as_arch x86_64 regsvr32.exe /s "${MODULE_OF[x86_64]}" || fail "registering the 64-bit module again failed"
script x86_64 || fail "the 64-bit script host did not get its answers after registering again"
if script i686 >/dev/null; then fail "the 32-bit script host still creates the class"; fi

stop_wine
trap - EXIT
echo "Windows side by side passed ($(( $(date +%s) - started )) s)."
