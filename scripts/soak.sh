#!/usr/bin/env bash
# Soak test, out of the default test run: an hour of generated 96 kHz audio
# through the processor running the demo PROM set, every parameter automated
# every block (bench/ProcessorSoak.cpp). Checks for NaN/Inf, for blocks that
# slow down in silence (denormals) and for memory growth, within the run and
# between a short and a long run (peak RSS from /usr/bin/time -v).
#   bash scripts/soak.sh [MINUTES]        (default 60; the short run is a sixth of it)
# Environment: OSTREL_BUILD_DIR (default build), OSTREL_SOAK_RATE (default 96000).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${OSTREL_BUILD_DIR:-$here/build}"
minutes="${1:-60}"
rate="${OSTREL_SOAK_RATE:-96000}"
short_minutes="$(awk -v m="$minutes" 'BEGIN { s = m / 6; if (s < 1) s = 1; print s }')"

export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$here"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
fi
cmake --build "$build" --target ProcessorSoak ostrel -j "${OSTREL_JOBS:-2}"

soak="$build/ProcessorSoak"
tool="$build/ostrel_artefacts/Release/ostrel"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# The demo program, assembled from its sources by the built tool.
proms=()
if "$tool" asm "$here"/resources/demo/*.ucode -o "$work/OstrelDemoPROMs" > "$work/asm.log" 2>&1; then
    proms=(--proms "$work/OstrelDemoPROMs")
else
    echo "soak: the demo PROMs did not assemble, using the busy all-zero set"; cat "$work/asm.log"
fi

run()   # minutes, label
{
    local seconds
    seconds="$(awk -v m="$1" 'BEGIN { print m * 60 }')"
    echo "== $2: $1 minutes of audio at $rate Hz"
    /usr/bin/time -v -o "$work/$2.time" "$soak" --seconds "$seconds" --rate "$rate" "${proms[@]}" | tee "$work/$2.log"
    local status="${PIPESTATUS[0]}"
    grep -E "Maximum resident set size|Elapsed \(wall" "$work/$2.time"
    return "$status"
}

status=0
run "$short_minutes" short || status=1
run "$minutes" long || status=1

short_rss="$(awk '/Maximum resident set size/ { print $NF }' "$work/short.time")"
long_rss="$(awk '/Maximum resident set size/ { print $NF }' "$work/long.time")"
echo "peak RSS: $short_rss kB after $short_minutes minutes, $long_rss kB after $minutes minutes"
if [ $((long_rss - short_rss)) -gt 4096 ]; then
    echo "soak: FAIL: the long run's peak RSS is more than 4 MB above the short run's"
    status=1
fi

[ "$status" -eq 0 ] && echo "soak: passed" || echo "soak: FAILED"
exit "$status"
