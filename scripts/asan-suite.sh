#!/usr/bin/env bash
# The JUCE side under AddressSanitizer + UndefinedBehaviorSanitizer (clang):
# builds the core library, ostrel_tests, engine_tests and the fuzz/juce fuzzers
# in build-asan-juce, runs both test executables whole with a private HOME,
# then runs each JUCE fuzzer for a bounded time on a scratch copy of its seed
# corpus under fuzz/corpus. Fails on any failed test, sanitizer report, leak,
# crash or timeout; a fuzzer's reproducer is kept in build-asan-juce/fuzz-findings/<target>/.
#   scripts/asan-suite.sh [FUZZ_SECONDS]     (default 60 seconds per fuzzer; 0 skips fuzzing)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-asan-juce"
jobs="${JOBS:-2}"
fuzzers=(PromArchiveFuzzer StateFuzzer)

case "$seconds" in
    ''|*[!0-9]*) echo "usage: scripts/asan-suite.sh [FUZZ_SECONDS]" >&2; exit 2 ;;
esac

source "$here/scripts/lib/fuzzing.sh"
fuzz_setup asan-suite

# A private HOME from here on: the build runs the test executable to list its
# tests, and the tests create processors and PROM caches.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" OSTREL_TEST_TMP="$home"

# Any report ends the process with an error; leaks are checked at exit. The
# tests and fuzzers end their JUCE initialisers before exit and JUCE frees its
# singletons there, so LeakSanitizer runs without suppressions.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="report_objects=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:report_error_type=1"

mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DOSTREL_BUILD_PLUGIN=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_TESTS=ON -DOSTREL_FUZZ_JUCE=ON \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target ostrel_tests engine_tests "${fuzzers[@]}" -j "$jobs"

status=0
summary=()

run_tests() {
    local name="$1" log="$build/$1.log"
    echo "asan-suite: $name (log: $log)"
    local code=0
    "$build/$name" --gtest_brief=1 >"$log" 2>&1 || code=$?
    tail -n 3 "$log"
    if [ "$code" -ne 0 ] || grep -qE "$sanitizer_report" "$log"; then
        status=1
        summary+=("$name: FAILED (exit $code); see $log")
        grep -E "$sanitizer_report|\[  FAILED  \]" "$log" | head -n 10 >&2 || true
    else
        summary+=("$name: ok, $(grep -oE '[0-9]+ tests? from [0-9]+ test suites? ran' "$log" | tail -n 1)")
    fi
}

run_tests ostrel_tests
run_tests engine_tests

if [ "$seconds" -gt 0 ]; then
    for target in "${fuzzers[@]}"; do
        fuzz_run asan-suite "$build" "$target" "$seconds" "$(fuzz_max_len "$target")" \
            "$here/fuzz/corpus/$target" "$build/fuzz-corpus/$target" "$build/fuzz-findings/$target"
    done
fi

printf 'asan-suite: %s\n' "${summary[@]}"
exit "$status"
