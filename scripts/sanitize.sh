#!/usr/bin/env bash
# Builds the JUCE-free engine and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan and runs them; any sanitizer report
# aborts the test that caused it, so the run fails.
#   scripts/sanitize.sh [GTEST_FILTER]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-asan"
jobs="${JOBS:-2}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"

source "$here/scripts/lib/ccache.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_ENGINE_ONLY=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" "${launcher[@]}" >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target engine_tests -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
"$build/engine_tests" --gtest_brief=1 ${1:+--gtest_filter="$1"}
