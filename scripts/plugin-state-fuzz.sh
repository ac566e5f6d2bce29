#!/usr/bin/env bash
# Fuzzes the state restores of the built VST3 and LV2 plug-ins (JUCE's wrapper
# code with our patches, docs/juce-patches.md) through their own entry points:
# ostrel_plugin_host_check --fuzz-states feeds both mutated states for SECONDS.
# Builds the plug-ins and the host check in BUILD_DIR (default build) first;
# after `make build` that is a no-op. Fails on a crash or a broken invariant;
# the input in use is kept in BUILD_DIR/plugin-state-fuzz/input.
#   scripts/plugin-state-fuzz.sh [SECONDS]     (default 60; FUZZ_SEED fixes the mutations)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${BUILD_DIR:-$here/build}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac

case "$seconds" in
    ''|*[!0-9]*) echo "usage: scripts/plugin-state-fuzz.sh [SECONDS]" >&2; exit 2 ;;
esac
case "${FUZZ_SEED:-}" in
    '') seed_option=() ;;
    *[!0-9]*) echo "plugin-state-fuzz: FUZZ_SEED must be a number" >&2; exit 2 ;;
    *) seed_option=(--seed "$FUZZ_SEED") ;;
esac

if [ ! -f "$build/build.ninja" ]; then
    make -C "$here" --no-print-directory configure BUILD_DIR="$build"
fi
cmake --build "$build" --target ostrel_plugin_host_check -j "${JOBS:-2}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# A private HOME: each instance of the plug-ins opens its PROM cache there.
export HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$home"
mkdir -p "$build/plugin-state-fuzz"

"$build/ostrel_plugin_host_check_artefacts/Release/ostrel_plugin_host_check" \
    --vst3 "$build/Ostrel_artefacts/Release/VST3/Ostrel.vst3" \
    --lv2 "$build/Ostrel_artefacts/Release/LV2" \
    --fuzz-states "$seconds" "${seed_option[@]}" --fuzz-input "$build/plugin-state-fuzz/input"
