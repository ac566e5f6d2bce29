#!/usr/bin/env bash
# The rate converters against the reference converter they replaced: both pairs
# (host rate -> 40 kHz -> host rate) on the same noise at 44.1, 48 and 96 kHz,
# reporting the difference in dB re the signal and the peak in dB re full scale.
# The test suite runs one second; this runs a minute (or the given seconds).
#   bash scripts/converter-accuracy.sh [SECONDS]      (default 60)
# Environment: OSTREL_BUILD_DIR (default build; build-engine works too).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$here/build}"
seconds="${1:-60}"

if [ ! -x "$build/engine_tests" ]; then
    echo "no $build/engine_tests: build first (make build, or the engine-only build)" >&2
    exit 1
fi

OSTREL_CONVERTER_SECONDS="$seconds" "$build/engine_tests" \
    --gtest_filter='RateConverter.PairStaysWithin120DbOfTheReferencePairOnNoise' 2>&1 \
    | grep -E '^\[ converter pair|OK|FAILED'
