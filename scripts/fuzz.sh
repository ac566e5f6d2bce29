#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in build-fuzz and runs each
# one for a bounded time on a scratch copy of its seed corpus under fuzz/corpus.
# Fails when any target reports a crash, a leak, a timeout, an out-of-memory or
# a sanitizer error; the reproducer is kept in build-fuzz/findings/<target>/.
#   scripts/fuzz.sh [SECONDS]     (default 60 seconds per target)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"
jobs="${JOBS:-2}"

case "$seconds" in
    ''|*[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac

# FUZZ_SEED fixes libFuzzer's random seed, so that runs (CI's) start down the
# same mutation path; unset, every run explores afresh.
seed_option=()
case "${FUZZ_SEED:-}" in
    '') ;;
    *[!0-9]*) echo "fuzz: FUZZ_SEED must be a number" >&2; exit 2 ;;
    *) seed_option=(-seed="$FUZZ_SEED") ;;
esac

for tool in clang clang++; do
    command -v "$tool" >/dev/null 2>&1 || { echo "fuzz: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 1; }
done

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here"
# Debug line tables make ccache hash the build folder; a clone elsewhere should
# still reuse the cache.
export CCACHE_NOHASHDIR=true
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOSTREL_ENGINE_ONLY=ON -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }

targets=()
for src in "$here"/fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

# Largest input each target reads: images, options and samples for the
# control program; a name and up to an 8 KiB image for the parser; a few
# sources for the assembler.
max_len() {
    case "$1" in
        PromImageParserFuzzer) echo 8400 ;;
        MicroAssemblerFuzzer) echo 12288 ;;
        *) echo 4096 ;;
    esac
}

status=0
summary=()
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    rm -rf "$corpus" "$findings"
    mkdir -p "$corpus" "$findings"
    [ -d "$here/fuzz/corpus/$target" ] && cp "$here/fuzz/corpus/$target"/* "$corpus"/

    log="$build/$target.log"
    echo "fuzz: $target for ${seconds}s (log: $log)"
    set +e
    (cd "$findings" && "$build/$target" -max_total_time="$seconds" "${seed_option[@]}" -timeout=10 -rss_limit_mb=2048 \
        -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") >"$log" 2>&1
    code=$?
    set -e

    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
    if [ "$code" -ne 0 ] || grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer" "$log"; then
        status=1
        summary+=("$target: FAILED (exit $code) after ${runs:-?} runs; see $log and $findings")
        grep -E "ERROR:|runtime error:|SUMMARY:|check failed:" "$log" | head -n 5 >&2 || true
    else
        summary+=("$target: ok, ${runs:-?} runs (${rate:-?} exec/s)")
    fi
done

printf '%s\n' "${summary[@]}"
exit "$status"
