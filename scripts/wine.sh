# Shared by the Windows stages: the builds of each architecture and a fresh Wine prefix to run
# them in. Source after common.sh.

# windows_arch ARCH: the toolchain file and build folder of the x86_64 or i686 build, the Wine
# loader that runs its programs and the folder of that architecture's system programs. Debian's
# plain `wine` starts the 32-bit loader once wine32 is installed, and a 32-bit process that
# names system32 is given syswow64: each architecture names its own.
windows_arch() {
  ARCH=$1
  case "$ARCH" in
    x86_64)
      TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
      BUILD="$ROOT/build/windows"
      WINE=/usr/lib/wine/wine64
      SYSTEM='C:\windows\system32'
      ;;
    i686)
      TOOLCHAIN="$ROOT/cmake/mingw-w64-i686.cmake"
      BUILD="$ROOT/build/windows-i686"
      WINE=/usr/lib/wine/wine
      SYSTEM='C:\windows\syswow64'
      ;;
    *)
      echo "${0##*/}: the architecture is x86_64 or i686, not '$ARCH'" >&2
      exit 2
      ;;
  esac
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
  # The class's identifiers, as the build read them from the interface description and the
  # registration script: CLSID, LIBID, PROGID, VERSIONED_PROGID, THREADING_MODEL.
  [ -f "$BUILD/ids.sh" ] || fail "the build wrote no $BUILD/ids.sh"
  source "$BUILD/ids.sh"
  check_hardening "$STAGE/bin/Substitutions.dll"
  check_hardening "$STAGE/bin/substitutions.exe"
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

# fresh_prefix DIR: Wine, headless and quiet, in a 64-bit prefix of this run's own (both
# architectures run in one); no prompt for Mono or Gecko, and no debugger for a program that
# faults: it just ends. On exit, pass or fail, the wine server is stopped and the prefix
# (about 1.3 GB) removed.
fresh_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" WINEARCH=win64
  export LC_ALL=C.UTF-8
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  trap stop_wine EXIT
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || fail "wineboot could not make the prefix $WINEPREFIX"
  /usr/lib/wine/wineserver -w
}
stop_wine() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  [ -z "${WINEPREFIX:-}" ] || rm -rf "$WINEPREFIX"
}

# Z: is the root of the Unix file system in every prefix.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
fail() { echo "${0##*/}: $*" >&2; exit 1; }
# Runs a Windows program; its output goes to the log named first, and is shown.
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
closing() { has_closing "$1" "$2" || fail "$1 suite did not end with its closing line"; }

# has_threading_model WINE SYSTEM: the class key of that loader's registry view gives the
# threading model of the registration script.
has_threading_model() {
  "$1" "$2\\reg.exe" query "HKCR\\CLSID\\$CLSID\\InprocServer32" /v ThreadingModel | tr -d '\r' |
    grep -q "ThreadingModel *REG_SZ *$THREADING_MODEL\$"
}
