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

# FUZZ_SEED fixes libFuzzer's random seed, so that runs (CI's) start down the
# same mutation path; unset, every run explores afresh.
seed_option=()
case "${FUZZ_SEED:-}" in
    '') ;;
    *[!0-9]*) echo "asan-suite: FUZZ_SEED must be a number" >&2; exit 2 ;;
    *) seed_option=(-seed="$FUZZ_SEED") ;;
esac

for tool in clang clang++; do
    command -v "$tool" >/dev/null 2>&1 || { echo "asan-suite: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
done

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here"
# Line tables make ccache hash the build folder too; without this a clone at
# another path would never reuse the cache.
export CCACHE_NOHASHDIR=true
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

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

sanitizer_report="ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)"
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

# Largest input each fuzzer reads: small archives and files; a saved state.
max_len() {
    case "$1" in
        PromArchiveFuzzer) echo 16384 ;;
        *) echo 8192 ;;
    esac
}

if [ "$seconds" -gt 0 ]; then
    for target in "${fuzzers[@]}"; do
        corpus="$build/fuzz-corpus/$target"
        findings="$build/fuzz-findings/$target"
        rm -rf "$corpus" "$findings"
        mkdir -p "$corpus" "$findings"
        cp "$here/fuzz/corpus/$target"/* "$corpus"/

        log="$build/$target.log"
        echo "asan-suite: $target for ${seconds}s (log: $log)"
        code=0
        (cd "$findings" && "$build/$target" -max_total_time="$seconds" "${seed_option[@]}" -timeout=10 -rss_limit_mb=2048 \
            -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") \
            >"$log" 2>&1 || code=$?

        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
        rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
        if [ "$code" -ne 0 ] || grep -qE "$sanitizer_report|check failed:" "$log"; then
            status=1
            summary+=("$target: FAILED (exit $code) after ${runs:-?} executions; see $log and $findings")
            grep -E "$sanitizer_report|SUMMARY:|check failed:" "$log" | head -n 5 >&2 || true
        else
            summary+=("$target: ok, ${runs:-?} executions (${rate:-?} exec/s)")
        fi
    done
fi

printf 'asan-suite: %s\n' "${summary[@]}"
exit "$status"
