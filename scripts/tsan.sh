#!/usr/bin/env bash
# Builds the core library and the JUCE-side tests under ThreadSanitizer (no
# plug-in formats, no benchmarks) and runs the concurrency tests. Fails on any
# ThreadSanitizer report.
#   bash scripts/tsan.sh [gtest filter]      (default: *Concurrency*:RealtimeLock*)
# Environment: OSTREL_TSAN_BUILD_DIR (default build-tsan), CXX/CC to pick the compiler.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OSTREL_TSAN_BUILD_DIR:-$here/build-tsan}"
filter="${1:-*Concurrency*:RealtimeLock*}"
jobs="${OSTREL_JOBS:-2}"

source "$here/scripts/lib/ccache.sh"

flags="-fsanitize=thread -g -fno-omit-frame-pointer"
mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DOSTREL_BUILD_PLUGIN=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_TESTS=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target ostrel_tests -j "$jobs"

home="$(mktemp -d)"
log="$build/tsan-report.txt"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" OSTREL_TEST_TMP="$home"

# halt_on_error stops at the first report; exitcode makes it fail the run even
# when the report comes from a thread the tests do not join.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4 suppressions=$here/tests/tsan.supp ${TSAN_OPTIONS:-}"

if "$build/ostrel_tests" --gtest_filter="$filter" 2>&1 | tee "$log"; then status=0; else status=$?; fi

if grep -q "WARNING: ThreadSanitizer" "$log"; then
    echo "tsan: ThreadSanitizer reported a problem (full log: $log)"
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "tsan: the tests failed (exit $status, full log: $log)"
    exit "$status"
fi
grep -q "PASSED" "$log" || { echo "tsan: no test ran for filter '$filter'"; exit 1; }
echo "tsan: no data race reported ($filter)"
