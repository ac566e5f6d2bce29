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

source "$here/scripts/lib/fuzzing.sh"
fuzz_setup fuzz

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOSTREL_ENGINE_ONLY=ON -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }

targets=()
for src in "$here"/fuzz/*Fuzzer.cpp; do
    targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

status=0
summary=()
for target in "${targets[@]}"; do
    fuzz_run fuzz "$build" "$target" "$seconds" "$(fuzz_max_len "$target")" \
        "$here/fuzz/corpus/$target" "$build/corpus/$target" "$build/findings/$target"
done

printf '%s\n' "${summary[@]}"
exit "$status"
