#!/usr/bin/env bash
# Builds the suites that drive several threads with ThreadSanitizer (Clang) and runs them: the
# component, the strings, the error manager, the locale services, the registry and local time.
# A race stops the run. Suppressions (scripts/tsan.supp) are only for races inside system
# libraries, each with its reason.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages test
BUILD="$ROOT/build/tsan"
# The suites are those marked THREADS in their CMakeLists (the label `threads`); the target
# thread_suites builds just them.
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread -DSUBSTITUTIONS_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target thread_suites

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan.supp" \
  ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -L '^threads$'
echo "ThreadSanitizer: no race in the thread suites."
