#!/usr/bin/env bash
# Builds the fuzz targets (Clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# every library with coverage) in build/fuzz and runs one target or all of them.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]     e.g. scripts/fuzz.sh all 20, scripts/fuzz.sh codec 600
#
# All targets run side by side, at most JOBS at once (default: the cores, at most 6); each
# keeps what it learns in build/fuzz/corpus/TARGET, on top of the seeds in tests/fuzz/corpus.
# A finding stops that target; its input is kept in build/fuzz/findings/TARGET and the run
# fails. FUZZ_ARGS adds libFuzzer options (for example FUZZ_ARGS=-jobs=4 for longer runs);
# FUZZ_BUILD names another build folder, so that a long campaign runs beside ongoing work.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages test
TARGET=${1:-all}
SECONDS_EACH=${2:-20}
BUILD=${FUZZ_BUILD:-$ROOT/build/fuzz}
SOURCE="$ROOT/tests/fuzz"
FUZZ_JOBS=${FUZZ_JOBS:-$JOBS}
[ "$FUZZ_JOBS" -gt 6 ] && FUZZ_JOBS=6

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUBSTITUTIONS_FUZZ=ON -DSUBSTITUTIONS_TESTS=OFF -DSUBSTITUTIONS_BENCH=OFF >/dev/null
mapfile -t ALL < <(ls "$SOURCE/corpus")
if [ "$TARGET" = all ]; then TARGETS=("${ALL[@]}"); else TARGETS=("$TARGET"); fi
for t in "${TARGETS[@]}"; do
  [ -d "$SOURCE/corpus/$t" ] || { echo "no fuzz target '$t' (targets: ${ALL[*]})" >&2; exit 2; }
done
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]/#/fuzz_}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# run_one TARGET: one bounded campaign, its log in $BUILD/logs/TARGET.log.
run_one() {
  local t=$1
  local args=(-max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1
              -artifact_prefix="$BUILD/findings/$t/")
  [ -f "$SOURCE/dict/$t.dict" ] && args+=(-dict="$SOURCE/dict/$t.dict")
  mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t" "$BUILD/logs"
  local status=0
  # shellcheck disable=SC2086
  "$BUILD/tests/fuzz/fuzz_$t" "${args[@]}" ${FUZZ_ARGS:-} "$BUILD/corpus/$t" "$SOURCE/corpus/$t" \
    >"$BUILD/logs/$t.log" 2>&1 || status=$?
  echo "$status" >"$BUILD/logs/$t.status"
}

started=$(date +%s)
failed=()
for t in "${TARGETS[@]}"; do
  rm -f "$BUILD/logs/$t.status"
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  run_one "$t" &
done
wait
for t in "${TARGETS[@]}"; do
  if [ "$(cat "$BUILD/logs/$t.status" 2>/dev/null)" = 0 ]; then
    summary=$(grep -E '^#[0-9]+' "$BUILD/logs/$t.log" | tail -1)
    runs=$(grep -E 'stat::number_of_executed_units' "$BUILD/logs/$t.log" | awk '{print $2}')
    printf 'fuzz %-14s ok   %10s runs  %s\n' "$t" "${runs:-?}" "$(sed -E 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/' <<<"$summary")"
  else
    failed+=("$t")
    printf 'fuzz %-14s FAILED; from %s:\n' "$t" "$BUILD/logs/$t.log"
    awk '/check failed|ERROR:|runtime error|SUMMARY/ { on = 1 } on && shown++ < 60' "$BUILD/logs/$t.log"
  fi
done
echo "Fuzzing took $(( $(date +%s) - started )) s."
if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings in: ${failed[*]} (inputs in $BUILD/findings/)" >&2
  exit 1
fi
