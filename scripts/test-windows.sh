#!/usr/bin/env bash
# Builds the Windows module with MinGW-w64 and tests it under Wine, in a fresh Wine prefix
# inside the build folder: regsvr32, the VBScript and JScript suites under cscript, the
# compiled client, the host, regsvr32 /u, and the GoogleTest suites built for Windows.
#
#   ./scripts/test-windows.sh              # 64-bit (x86_64)
#   WINDOWS_ARCH=i686 ./scripts/test-windows.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages windows
started=$(date +%s)

source "$ROOT/scripts/wine.sh"
windows_arch "${WINDOWS_ARCH:-x86_64}"

echo "== Windows build ($ARCH) with MinGW-w64"
build_and_install
built=$(date +%s)

fresh_prefix "$BUILD/wine-prefix"
prefix_ready=$(date +%s)

LOGS="$BUILD/wine-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
MODULE=$(winpath "$STAGE/bin/Substitutions.dll")
HOST=$(winpath "$STAGE/bin/substitutions.exe")
KEYS=("HKCR\\$PROGID" "HKCR\\$VERSIONED_PROGID" "HKCR\\CLSID\\$CLSID" "HKCR\\TypeLib\\$LIBID")

echo "== regsvr32"
run "$LOGS/regsvr32.log" "$SYSTEM\\regsvr32.exe" /s "$MODULE" || fail "regsvr32 failed"
for key in "${KEYS[@]}"; do
  "$WINE" "$SYSTEM\\reg.exe" query "$key" >/dev/null 2>&1 || fail "registration wrote no $key"
done
has_threading_model "$ARCH" || fail "the class is not registered with ThreadingModel $THREADING_MODEL"
"$WINE" "$SYSTEM\\reg.exe" query "HKCR\\TypeLib\\$LIBID\\1.0\\HELPDIR" | tr -d '\r' | grep -qF "${MODULE%\\*}\\docs" ||
  fail "HELPDIR does not name the docs folder beside the module"

echo "== VBScript suite"
# The script host reads the ANSI code page of the prefix (1252); the suite is kept in UTF-8.
iconv -f UTF-8 -t CP1252 "$ROOT/tests/windows/Substitutions.vbs" >"$LOGS/Substitutions.vbs"
run "$LOGS/vbscript.log" "$SYSTEM\\cscript.exe" //nologo "$(winpath "$LOGS/Substitutions.vbs")" ||
  fail "cscript failed on the VBScript suite"
closing vbscript "$LOGS/vbscript.log"

echo "== JScript suite"
run "$LOGS/jscript.log" "$SYSTEM\\cscript.exe" //nologo "$(winpath "$ROOT/tests/windows/Substitutions.js")" ||
  fail "cscript failed on the JScript suite"
closing jscript "$LOGS/jscript.log"

echo "== example.js"
run "$LOGS/example-js.log" "$SYSTEM\\cscript.exe" //nologo "$(winpath "$ROOT/examples/example.js")" ||
  fail "cscript failed on examples/example.js"
grep -q '^short date: ' "$LOGS/example-js.log" && grep -q '^done' "$LOGS/example-js.log" ||
  fail "examples/example.js did not list the short dates"

echo "== every locale's text under the system code pages 1252 and 932"
# Wine takes the system's code page from the locale each process starts in.
for acp in 1252 932; do
  unix_locale=C.UTF-8
  [ "$acp" = 932 ] && unix_locale=ja_JP.UTF-8
  # (The programs' output goes to the logs; what is left on stderr is bash's word on a locale
  # this system lacks, which Wine needs no more than the name of.)
  LC_ALL=$unix_locale run "$LOGS/wide-texts-$acp.log" "$(winpath "$BUILD/tests/windows/wide_texts.exe")" \
    "$(winpath "$LOGS/wide-texts-$acp.txt")" 2>/dev/null || fail "wide_texts failed"
  grep -q "^system code page $acp\$" <(tr -d '\r' <"$LOGS/wide-texts-$acp.log") || fail "the system code page is not $acp"
  LC_ALL=$unix_locale run "$LOGS/text-$acp.log" "$SYSTEM\\cscript.exe" //nologo "$(winpath "$ROOT/tests/windows/Text.vbs")" \
    "$(winpath "$LOGS/wide-texts-$acp.txt")" 2>/dev/null || fail "cscript failed on Text.vbs under code page $acp"
  closing text "$LOGS/text-$acp.log"
done

echo "== compiled client"
run "$LOGS/client.log" "$(winpath "$BUILD/tests/windows/substitutions_client.exe")" \
  "$(winpath "$ROOT/component/Substitutions.rgs")" || fail "the client failed"
closing client "$LOGS/client.log"

echo "== host"
# The table, then JSON for a few locales, parsed and checked.
run "$LOGS/host-table.log" "$HOST" en-US || fail "the host failed on en-US"
check_json() {
  local locale=$1 id=$2 number=$3 origin=$4 log="$LOGS/host-$1.json"
  "$WINE" "$HOST" "$locale" --json >"$log" 2>"$LOGS/host-$locale.err" || fail "the host failed on $locale --json"
  python3 "$ROOT/tools/check_host_json.py" "$log" --locale-id "$id" --number "$number" --origin "$origin" --summary ||
    fail "the host's JSON for $locale is not as expected"
}
check_json en-US 1033 1,234,567.89 registered
check_json de-DE 1031 1.234.567,89 registered
check_json 0x0411 1041 1,234,567.89 registered
status=0
"$WINE" "$HOST" xx-NOPE >/dev/null 2>"$LOGS/host-bad.err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown locale gave exit status $status, not 2"
# /? is --help, and the help names none of the settings that only the Linux platform reads.
"$WINE" "$HOST" '/?' >"$LOGS/host-help.log" 2>&1 || fail "substitutions /? failed"
"$WINE" "$HOST" --help >"$LOGS/host-help-long.log" 2>&1 || fail "substitutions --help failed"
grep -q '^Usage: substitutions ' "$LOGS/host-help.log" && cmp -s "$LOGS/host-help.log" "$LOGS/host-help-long.log" ||
  fail "substitutions /? does not print the help of --help (see $LOGS/host-help.log)"
if grep -q 'PLATFORM_' "$LOGS/host-help.log"; then fail "the Windows help names a setting of the Linux platform"; fi

echo "== regsvr32 /u"
run "$LOGS/regsvr32-u.log" "$SYSTEM\\regsvr32.exe" /u /s "$MODULE" || fail "regsvr32 /u failed"
for key in "${KEYS[@]}"; do
  if "$WINE" "$SYSTEM\\reg.exe" query "$key" >/dev/null 2>&1; then fail "$key is still registered"; fi
done
"$WINE" "$SYSTEM\\reg.exe" query 'HKCR\CLSID' >/dev/null 2>&1 || fail "unregistering removed HKCR\\CLSID itself"
printf 'On Error Resume Next\r\nSet o = CreateObject("%s")\r\nWScript.Echo "creation: " & Err.Number\r\n' "$PROGID" \
  >"$LOGS/create.vbs"
run "$LOGS/create.log" "$SYSTEM\\cscript.exe" //nologo "$(winpath "$LOGS/create.vbs")" || true
grep -qE '^creation: [1-9-]' "$LOGS/create.log" || fail "the class can still be created after regsvr32 /u"
# Unregistered, the host takes the module beside it.
check_json de-DE 1031 1.234.567,89 module

tested=$(date +%s)
echo "== GoogleTest suites under Wine"
# Each case in a process of its own, as ctest runs them here: the suites keep process-wide
# state (caches, the error manager's records) that one case may leave for the next.
run_case() {
  local suite=$1 case=$2 log status attempt
  log="$LOGS/gtest/$(basename "$suite" .exe).${case//\//_}.log"
  for attempt in 1 2; do
    # A case that hangs fails after two minutes instead of stopping the stage.
    status=0
    timeout 120 "$WINE" "$(winpath "$suite")" --gtest_filter="$case" >"$log" 2>&1 || status=$?
    # SIGSEGV, SIGBUS or SIGABRT of Wine's own loader, now and then under load, or a process
    # that ended without a line of output (the suite prints and flushes its first line before
    # any case runs); a fault of the program itself ends it with (the low byte of) its
    # exception code and Wine's report instead. Such a case runs once more, and says so.
    [ "$attempt" = 1 ] || break
    if [ ! -s "$log" ]; then
      echo "rerun $case: the Wine process ended with status $status before the suite printed a line" >&2
      continue
    fi
    case "$status" in 134 | 135 | 139) ;; *) break ;; esac
    echo "rerun $case: the Wine process was killed by signal $((status - 128))" >&2
  done
  if [ "$status" = 0 ] && grep -qE '^\[  (PASSED  |SKIPPED )\] 1 test' <(tr -d '\r' <"$log"); then
    grep -q '^\[  SKIPPED \] 1 test' <(tr -d '\r' <"$log") && echo "skipped $case" || echo "passed $case"
  else
    echo "failed $case $status $(wc -c <"$log")"
  fi
}
export -f run_case winpath
export WINE LOGS
mkdir -p "$LOGS/gtest"
: >"$LOGS/gtest.results"
for suite in "$BUILD"/tests/windows/*_test.exe; do
  [ -e "$suite" ] || continue
  # The component's cases register the module in the prefix's one registry: one at a time.
  parallel=$JOBS
  case "$(basename "$suite")" in component_*) parallel=1 ;; esac
  "$WINE" "$(winpath "$suite")" --gtest_list_tests 2>/dev/null | tr -d '\r' |
    awk '/^[^ ]/ {group = $1} /^  / {print group $1}' |
    xargs -P "$parallel" -I{} bash -c 'run_case "$0" "$1"' "$suite" {} >>"$LOGS/gtest.results"
done
passed=$(grep -c '^passed' "$LOGS/gtest.results" || true)
skipped=$(grep -c '^skipped' "$LOGS/gtest.results" || true)
failed=$(grep -c '^failed' "$LOGS/gtest.results" || true)
while read -r _ case status bytes; do
  echo "-- $case: exit status $status, $bytes bytes of output"
  cat "$LOGS"/gtest/*."${case//\//_}".log | tr -d '\r'
done < <(grep '^failed' "$LOGS/gtest.results")
echo "googletest: $passed passed, $failed failed, $skipped skipped"
[ "$passed" -gt 0 ] && [ "$failed" -eq 0 ] || fail "GoogleTest suites failed under Wine"

stop_wine
trap - EXIT
finished=$(date +%s)
echo "Windows ($ARCH) tests passed: build $((built - started)) s, prefix $((prefix_ready - built)) s," \
     "scripts, client and host $((tested - prefix_ready)) s, GoogleTest $((finished - tested)) s."
