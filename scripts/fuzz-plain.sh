#!/usr/bin/env bash
# Every fuzzer, engine and JUCE side, built without sanitizers (coverage only)
# in build-fuzz-plain, and run each for a bounded time on a scratch copy of its
# seed corpus. A plain build runs several times more inputs per second than the
# sanitized ones (scripts/fuzz.sh, scripts/asan-suite.sh), so the same seconds
# reach further; what it cannot see (a read one byte past a buffer, an integer
# overflow) the sanitized runs still check. Prints each target's rate. Fails on
# a crash, a timeout, an out-of-memory or a failed check; the reproducer is kept
# in build-fuzz-plain/findings/<target>/.
#   scripts/fuzz-plain.sh [SECONDS]     (default 20 seconds per target)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
build="$here/build-fuzz-plain"
jobs="${JOBS:-2}"

case "$seconds" in
    ''|*[!0-9]*) echo "usage: scripts/fuzz-plain.sh [SECONDS]" >&2; exit 2 ;;
esac

source "$here/scripts/lib/fuzzing.sh"
fuzz_setup fuzz-plain

# The JUCE fuzzers create processors and PROM caches: a private HOME.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

mkdir -p "$build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DOSTREL_FUZZ=ON -DOSTREL_FUZZ_JUCE=ON -DOSTREL_FUZZ_SANITIZERS= \
    -DOSTREL_BUILD_PLUGIN=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_TESTS=OFF \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }

engine_targets=()
for src in "$here"/fuzz/*Fuzzer.cpp; do
    engine_targets+=("$(basename "$src" .cpp)")
done
juce_targets=()
for src in "$here"/fuzz/juce/*Fuzzer.cpp; do
    juce_targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${engine_targets[@]}" "${juce_targets[@]}" -j "$jobs"

status=0
summary=()
for target in "${engine_targets[@]}" "${juce_targets[@]}"; do
    fuzz_run fuzz-plain "$build" "$target" "$seconds" "$(fuzz_max_len "$target")" \
        "$here/fuzz/corpus/$target" "$build/corpus/$target" "$build/findings/$target"
done

echo "fuzz-plain: no sanitizers, ${seconds}s per target"
printf '%s\n' "${summary[@]}"
exit "$status"
