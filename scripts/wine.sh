# shellcheck shell=bash
# The one helper library of the Windows stages (test-windows.sh, test-windows-side-by-side.sh,
# test-windows-release.sh) and of package-windows.sh. Source after common.sh.
#
#   windows_arch ARCH              ARCH's toolchain, build folder, Wine loader and system folder
#   wine_of ARCH, system_of ARCH   ARCH's Wine loader; the folder of its system programs
#   as_arch ARCH PROGRAM ARGS...   runs one of ARCH's system programs (reg.exe, cscript.exe, ...)
#   build_and_install              builds ARCH, installs it into $STAGE, reads its identifiers
#   read_ids BUILD                 the class's identifiers as the build BUILD wrote them
#   check_imports FILE, check_module_shape DLL, check_hardening FILE
#   fresh_prefix DIR [ARCH]        a Wine prefix of the run's own, removed on exit (stop_wine)
#   winpath PATH, fail TEXT...     a Linux path as Wine names it; the stage's failure
#   run LOG PROGRAM ARGS...        runs a program with $WINE, its output in LOG and shown
#   has_closing NAME LOG, closing NAME LOG   the suite NAME ended with its closing line
#   class_module ARCH              the module that ARCH's registry view of the class names
#   has_threading_model ARCH       that class key gives the registration script's ThreadingModel
#   msiexec ARGS...                Windows Installer's whole exit code
#   dump_classes                   our keys under HKEY_CLASSES_ROOT, in both registry views

# windows_arch ARCH: the toolchain file and build folder of the x86_64 or i686 build, the Wine
# loader that runs its programs and the folder of that architecture's system programs.
windows_arch() {
  ARCH=$1
  case "$ARCH" in
    x86_64)
      TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
      BUILD="$ROOT/build/windows"
      ;;
    i686)
      TOOLCHAIN="$ROOT/cmake/mingw-w64-i686.cmake"
      BUILD="$ROOT/build/windows-i686"
      ;;
    *)
      echo "${0##*/}: the architecture is x86_64 or i686, not '$ARCH'" >&2
      exit 2
      ;;
  esac
  WINE=$(wine_of "$ARCH")
  # shellcheck disable=SC2034 # for the stages
  SYSTEM=$(system_of "$ARCH")
}
# Debian's plain `wine` starts the 32-bit loader once wine32 is installed. A 32-bit process
# that names system32 in a 64-bit prefix is given syswow64, so each architecture names its
# own; a 32-bit prefix (fresh_prefix DIR i686) has system32 alone.
wine_of() { if [ "$1" = i686 ]; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi; }
system_of() {
  if [ "$1" = i686 ] && [ "${PREFIX_ARCH:-x86_64}" = x86_64 ]; then
    echo 'C:\windows\syswow64'
  else
    echo 'C:\windows\system32'
  fi
}
as_arch() {
  local arch=$1 program=$2
  shift 2
  "$(wine_of "$arch")" "$(system_of "$arch")\\$program" "$@"
}

# build_and_install: builds the architecture chosen and installs it into $STAGE, the layout
# that the tests run (bin/ holds the module beside the host).
build_and_install() {
  configure_and_build "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  STAGE="$BUILD/wine-install"
  rm -rf "$STAGE"
  cmake --install "$BUILD" --prefix "$STAGE" >/dev/null
  local f
  for f in bin/Substitutions.dll bin/substitutions.exe include/Substitutions.h lib/Substitutions.tlb; do
    [ -f "$STAGE/$f" ] || fail "the install lacks $f"
  done
  check_module_shape "$STAGE/bin/Substitutions.dll"
  read_ids "$BUILD"
  check_hardening "$STAGE/bin/Substitutions.dll"
  check_hardening "$STAGE/bin/substitutions.exe"
}
# read_ids BUILD: the class's identifiers, as tools/registration.py read them from the
# interface description and the registration script: CLSID, LIBID, IIDS (the automation
# interfaces), LIBRARY_VERSION, PROGID (version-independent), VERSIONED_PROGID,
# THREADING_MODEL, and the project's VERSION.
read_ids() {
  [ -f "$1/ids.sh" ] || fail "the build wrote no $1/ids.sh"
  # shellcheck source=/dev/null
  source "$1/ids.sh"
}

# check_imports FILE: FILE imports from Windows' own DLLs only (the compiler's run time, libssp
# included, is linked in); prints them.
check_imports() {
  local file=$1 imports name
  imports=$(objdump -p "$file" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  [ -n "$imports" ] || fail "objdump read no imports of $file"
  for name in $imports; do
    case "$name" in
      kernel32.dll | user32.dll | advapi32.dll | ole32.dll | oleaut32.dll | shell32.dll | msvcrt.dll | ntdll.dll | \
        api-ms-win-*.dll) ;;
      *) fail "$file imports from $name, which Windows does not provide" ;;
    esac
  done
  echo $imports
}

# check_module_shape DLL: the module imports from Windows' own DLLs only and exports the four
# entry points by name, nothing else.
check_module_shape() {
  local dll=$1 imports exports
  imports=$(check_imports "$dll") || exit 1
  exports=$(objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/ && NR > 1 {print $3}' |
            sort | tr '\n' ' ')
  [ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] ||
    fail "$dll exports '$exports', not the four entry points"
  echo "  $(basename "$dll"): imports $imports, exports $exports"
}

# check_hardening FILE: ASLR (high-entropy on 64-bit) and DEP in the PE header, the stack
# protector's handler linked in, and no DLL beyond Windows' own.
check_hardening() {
  local file=$1 header bits want
  header=$(objdump -p "$file")
  bits=$(awk '/^DllCharacteristics/ {on = 1; next} on && /^\t\t/ {print $1; next} {on = 0}' <<<"$header" | tr '\n' ' ')
  want="DYNAMIC_BASE NX_COMPAT"
  grep -q '^Magic[[:space:]]*020b' <<<"$header" && want+=" HIGH_ENTROPY_VA"
  local bit
  for bit in $want; do
    [[ " $bits" == *" $bit "* ]] || fail "$file lacks $bit (DllCharacteristics: $bits)"
  done
  local symbols
  symbols=$(nm "$file")
  grep -Eq ' T _{2,3}stack_chk_fail$' <<<"$symbols" || fail "$file has no stack protector (no __stack_chk_fail)"
  check_imports "$file" >/dev/null || exit 1
  echo "  $(basename "$file"): ${bits% }, stack protector"
}

# fresh_prefix DIR [ARCH]: Wine, headless and quiet, in a prefix of this run's own: 64-bit
# (x86_64, the default: both architectures run in it) or 32-bit (i686). No prompt for Mono or
# Gecko, and no debugger for a program that faults: it just ends. When the shell that made it
# exits, pass or fail, the wine server is stopped and the prefix (about 1.3 GB) removed.
fresh_prefix() {
  PREFIX_ARCH=${2:-x86_64}
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEARCH=win64
  [ "$PREFIX_ARCH" = x86_64 ] || WINEARCH=win32
  export LC_ALL=C.UTF-8
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  trap stop_wine EXIT
  "$(wine_of "$PREFIX_ARCH")" wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix $WINEPREFIX"
  /usr/lib/wine/wineserver -w
}
stop_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  [ -n "${WINEPREFIX:-}" ] || return 0
  # The server's socket folder is named after the prefix's device and inode, under a folder
  # of its own in /tmp: both go with the prefix.
  local server dir
  if server=$(stat -c 'server-%D-%i' "$WINEPREFIX" 2>/dev/null); then
    server=${server%-*}-$(printf '%x' "${server##*-}")
    for dir in /tmp/wine-*/"$server" /tmp/.wine-"$(id -u)"/"$server"; do
      [ -d "$dir" ] || continue
      rm -rf "$dir"
      rmdir "${dir%/*}" 2>/dev/null || true
    done
  fi
  rm -rf "$WINEPREFIX"
}

# Z: is the root of the Unix file system in every prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
fail() { echo "${0##*/}: $*" >&2; exit 1; }
# Runs a Windows program with $WINE; its output goes to the log named first, and is shown.
run() {
  local log=$1
  shift
  local status=0
  "$WINE" "$@" >"$log" 2>&1 || status=$?
  tr -d '\r' <"$log"
  return $status
}
# has_closing NAME LOG: the log ends the suite NAME with its closing line "NAME: N passed,
# 0 failed", with at least one check; closing fails the stage otherwise.
has_closing() { grep -qE "^$1: [1-9][0-9]* passed, 0 failed"$'\r'"?$" "$2"; }
closing() { has_closing "$1" "$2" || fail "the $1 suite did not end with its closing line (see $2)"; }

# class_module ARCH: the module that ARCH's registry view of the class key names, or nothing.
class_module() {
  as_arch "$1" reg.exe query "HKCR\\CLSID\\$CLSID\\InprocServer32" /ve 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_SZ *//p'
}
# has_threading_model ARCH: that class key gives the threading model of the registration script.
has_threading_model() {
  as_arch "$1" reg.exe query "HKCR\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel | tr -d '\r' |
    grep -q "ThreadingModel *REG_SZ *$THREADING_MODEL\$"
}

# msiexec ARGS...: Windows Installer's whole exit code (the shell sees only its low byte), run
# by the prefix's own loader. Then it waits for every process of the prefix: the installer
# service may still be finishing.
msiexec() {
  "$(wine_of "${PREFIX_ARCH:-x86_64}")" cmd /c "start /wait msiexec $* & echo %errorlevel%" 2>/dev/null | tr -d '\r' |
    tail -1
  /usr/lib/wine/wineserver -w
}
# dump_classes: our keys under HKEY_CLASSES_ROOT (the machine's Software\Classes, where both
# regsvr32 and a per-machine package write), a line per key and per value, each marked with
# its view (64 or 32).
dump_classes() {
  /usr/lib/wine/wineserver -w
  python3 "$ROOT/tools/class_keys.py" "$WINEPREFIX/system.reg" "$CLSID" "$LIBID" "$IIDS" "$PROGID" "$VERSIONED_PROGID"
}
