#!/usr/bin/env bash
# Compares the benchmarks of another commit with those of this checkout on one machine, in one run.
#
#   scripts/bench-compare.sh REV [BENCH...]
#
# REV is built in a worktree of its own (build/compare/COMMIT/, kept for the next run) in the
# configuration of the checkout's build/release; the checkout's benchmark programs are built in
# build/release. Each named program (default: the component's latency, the national-language
# services', the strings' and the codecs') then runs REPS times for each side, the sides taking turns and each starting every other round,
# pinned to one processor, and the table gives each benchmark's median time for both and their
# ratio. Alternating runs spread the machine's changes of speed over both sides alike, and both
# sides' files, paths, arguments and environment are made alike (see run below). A REV from
# before the programs were named after their folders runs each under its former name.
#
# Settings: BENCH_CPU (the processor, default the last one), REPS (runs per side, default 5),
# MIN_TIME (seconds each benchmark of a run takes at least, default 0.1), BENCH_FILTER (a
# --benchmark_filter for every program), BENCH_ARGS (more options for every program), JOBS
# (parallel build jobs).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  echo "usage: $0 REV [BENCH...]   (BENCH: a program of bench/, e.g. platform_nls_bench)" >&2
  exit 2
}
[ $# -ge 1 ] || usage
case $1 in -h|--help) usage ;; esac
rev=$1
shift
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(component_latency_bench platform_nls_bench foundation_string_bench foundation_string_codecs_bench)

commit=$(git -C "$ROOT" rev-parse --verify --quiet "$rev^{commit}") || { echo "no commit '$rev'" >&2; exit 2; }
short=$(git -C "$ROOT" rev-parse --short "$commit")
cpu=${BENCH_CPU:-$(( $(nproc --all) - 1 ))}
reps=${REPS:-5}
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "REPS must be a positive count, not '$reps'" >&2; exit 2; }
min_time=${MIN_TIME:-0.1}
[[ $min_time =~ ^[0-9]*\.?[0-9]+$ ]] || { echo "MIN_TIME must be a number of seconds, not '$min_time'" >&2; exit 2; }
taskset -c "$cpu" true 2>/dev/null || { echo "cannot pin to processor '$cpu' (BENCH_CPU)" >&2; exit 2; }
ensure_packages
command -v taskset >/dev/null || { echo "taskset (util-linux) is missing" >&2; exit 1; }

here_build=$ROOT/build/release
if [ -f "$here_build/CMakeCache.txt" ]; then
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$here_build/CMakeCache.txt")
else
  build_type=RelWithDebInfo
fi
build_type=${build_type:-RelWithDebInfo}

# former_name NAME: what program NAME was called before the programs followed their folders.
former_name() {
  case $1 in
    component_latency_bench) echo bench_component_latency ;;
    component_scaling_bench) echo bench_component_scaling ;;
    platform_nls_bench) echo bench_nls_dateformat ;;
    platform_registry_bench) echo registry_bench ;;
    foundation_string_bench) echo bench_string ;;
    foundation_string_codecs_bench) echo encoding_bench ;;
    foundation_time_bench | foundation_locale_bench) echo bench_time_locale ;;
  esac
}

# build_benches DIR: builds those of the named programs (or their former names) DIR's tree
# has; prints nothing.
build_benches() {
  local dir=$1 name former targets=()
  local all
  all=$(ninja -C "$dir" -t targets all 2>/dev/null | sed -n 's/^\([^:]*\): .*/\1/p')
  for name in "${benches[@]}"; do
    if grep -qx -- "$name" <<<"$all"; then
      targets+=("$name")
    elif former=$(former_name "$name") && [ -n "$former" ] && grep -qx -- "$former" <<<"$all"; then
      targets+=("$former")
    fi
  done
  [ ${#targets[@]} -eq 0 ] || cmake --build "$dir" -j "$JOBS" --target "${targets[@]}" >/dev/null
}

# program DIR NAME: the path of benchmark program NAME (or its former name) in build tree
# DIR, or nothing.
program() {
  local found former
  found=$(find "$1/bench" -type f -name "$2" -perm -u+x 2>/dev/null | head -n 1)
  former=$(former_name "$2")
  if [ -z "$found" ] && [ -n "$former" ]; then
    found=$(find "$1/bench" -type f -name "$former" -perm -u+x 2>/dev/null | head -n 1)
  fi
  echo "$found"
}

# The other commit: its own worktree and build tree, both kept, so a second run only measures.
base=$ROOT/build/compare/$commit
if [ ! -e "$base/src/.git" ]; then
  echo "== worktree of $short in $base/src"
  rm -rf "$base/src"
  git -C "$ROOT" worktree prune
  git -C "$ROOT" worktree add --detach "$base/src" "$commit" >/dev/null
fi
if [ ! -f "$base/build/CMakeCache.txt" ]; then
  echo "== configuring $short ($build_type)"
  cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DSUBSTITUTIONS_TESTS=OFF \
    >"$base/configure.log" 2>&1 || { cat "$base/configure.log" >&2; exit 1; }
fi
echo "== building the benchmarks of $short"
build_benches "$base/build"

echo "== building the benchmarks of the checkout ($build_type, $here_build)"
if [ ! -f "$here_build/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$here_build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
fi
build_benches "$here_build"

runs=$(mktemp -d)
trap 'rm -rf "$runs"' EXIT
absent=()
for name in "${benches[@]}"; do
  [ -n "$(program "$here_build" "$name")" ] || { echo "no benchmark program '$name' in the checkout" >&2; exit 1; }
  [ -n "$(program "$base/build" "$name")" ] || absent+=("$name")
done
# at_rev NAME: whether REV has program NAME.
at_rev() {
  local a
  for a in "${absent[@]}"; do [ "$a" != "$1" ] || return 1; done
}

args=("--benchmark_min_time=$min_time")
[ -z "${BENCH_FILTER:-}" ] || args+=("--benchmark_filter=$BENCH_FILTER")
# shellcheck disable=SC2206
[ -z "${BENCH_ARGS:-}" ] || args+=(${BENCH_ARGS})

# run SIDE NAME ROUND: one run of program NAME of SIDE (rev or here), its results kept as JSON.
# Where the stack starts within its page follows the length of the program's path, arguments
# and environment, and with it which stack addresses alias the program's data. So both sides
# run under a path of one length with the same arguments and environment, which grows by
# another length each round.
run() {
  local side=$1 name=$2 round=$3 dir link pad
  [ "$side" = rev ] && dir=$base/build || dir=$here_build
  link=$runs/${side:0:1}/bench
  mkdir -p "${link%/*}"
  ln -sfn "$(program "$dir" "$name")" "$link"
  pad=$(printf '%*s' $(((round * 592) % 4096)) '' | tr ' ' x)
  # The C heap keeps large blocks and does not trim: left to itself, it maps a block of a
  # conversion afresh each time or not according to the benchmarks that ran before it.
  if ! BENCH_STACK_PAD=$pad GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864 \
       taskset -c "$cpu" "$link" "${args[@]}" --benchmark_out="$runs/out.json" \
         --benchmark_out_format=json >"$runs/$name.$side.$round.log" 2>&1; then
    echo "$name ($side) failed:" >&2
    tail -n 20 "$runs/$name.$side.$round.log" >&2
    exit 1
  fi
  mv "$runs/out.json" "$runs/$name.$side.$round.json"
}

# A program runs at a speed that also follows how the system holds its file in memory: the
# same bytes, as the linker left them and as written afresh, differ by up to twice in a call.
# Every program and library of both sides is written afresh once, alike.
refresh() {
  local file=$1
  cat "$file" >"$file.fresh" && chmod --reference="$file" "$file.fresh" && mv -f "$file.fresh" "$file"
}
for name in "${benches[@]}"; do
  refresh "$(program "$here_build" "$name")"
  ! at_rev "$name" || refresh "$(program "$base/build" "$name")"
done
while IFS= read -r -d '' library; do refresh "$library"; done < <(find "$here_build" "$base/build" -name '*.so*' -type f -print0)

echo "== $reps runs of each side on processor $cpu, taking turns"
for name in "${benches[@]}"; do
  for ((round = 1; round <= reps; round++)); do
    if ! at_rev "$name"; then run here "$name" "$round"
    elif (( round % 2 )); then run rev "$name" "$round"; run here "$name" "$round"
    else run here "$name" "$round"; run rev "$name" "$round"; fi
  done
done

# Every run's per-iteration times in nanoseconds, one line each: side, program, benchmark, time.
times() {
  local f side name
  for f in "$runs"/*.here.*.json "$runs"/*.rev.*.json; do
    [ -e "$f" ] || continue
    side=${f##*/}
    name=${side%%.*}
    side=${side#"$name".}
    side=${side%%.*}
    awk -v side="$side" -v prog="$name" '
      function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
      /^      "name":/ { bench = value($0); type = "iteration"; error = 0 }
      /"run_type":/ { type = value($0) }
      /"error_occurred": true/ { error = 1 }
      /"real_time":/ { real = value($0) }
      /"time_unit":/ {
        unit = value($0)
        scale = unit == "ms" ? 1e6 : unit == "us" ? 1e3 : unit == "s" ? 1e9 : 1
        if (type == "iteration" && !error) printf "%s\t%s\t%s\t%.6f\n", side, prog, bench, real * scale
      }' "$f"
  done
}

echo
times | awk -F'\t' -v rev="$short" -v benches="${benches[*]}" -v absent=" ${absent[*]} " '
  function median(key,   n, i, j, v, a) {
    n = count[key]
    for (i = 1; i <= n; i++) a[i] = value[key, i]
    for (i = 2; i <= n; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  function least(key,   i, v) {
    v = value[key, 1]
    for (i = 2; i <= count[key]; i++) if (value[key, i] < v) v = value[key, i]
    return v
  }
  function most(key,   i, v) {
    v = value[key, 1]
    for (i = 2; i <= count[key]; i++) if (value[key, i] > v) v = value[key, i]
    return v
  }
  function show(ns) {
    if (ns < 0) return "missing"
    return ns >= 1e6 ? sprintf("%.3f ms", ns / 1e6) : ns >= 1e4 ? sprintf("%.2f us", ns / 1e3) : sprintf("%.1f ns", ns)
  }
  {
    key = $2 SUBSEP $3
    if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
    value[$1 SUBSEP key, ++count[$1 SUBSEP key]] = $4
  }
  END {
    printf "%-56s %12s %12s %8s %8s\n", "median time per call", rev, "checkout", "ratio", "runs"
    n = split(benches, progs, " ")
    for (p = 1; p <= n; p++) {
      print progs[p] (index(absent, " " progs[p] " ") ? "  (no such program at " rev ")" : "")
      for (i = 1; i <= keys; i++) {
        split(order[i], k, SUBSEP)
        if (k[1] != progs[p]) continue
        there = count["rev" SUBSEP order[i]] ? median("rev" SUBSEP order[i]) : -1
        here = count["here" SUBSEP order[i]] ? median("here" SUBSEP order[i]) : -1
        runs = "-"
        if (there > 0 && here > 0) {
          a = "rev" SUBSEP order[i]; b = "here" SUBSEP order[i]
          runs = (most(a) < least(b) || most(b) < least(a)) ? "apart" : "overlap"
        }
        printf "  %-54s %12s %12s %8s %8s\n", k[2], show(there), show(here),
               (there > 0 && here > 0) ? sprintf("%.2fx", here / there) : "-", runs
      }
    }
    print "ratio: the checkout'"'"'s time over " rev "'"'"'s (below 1: the checkout is faster)"
    print "runs: whether the two sides'"'"' runs overlap, the slowest of one slower than the fastest of the other"
  }'
