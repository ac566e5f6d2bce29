#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Ostrel, and
# fetches the panel font. Idempotent and quiet when nothing is missing.
#   scripts/setup.sh               what building and testing need (make run, make test)
#   scripts/setup.sh --build-only  what building the products needs (make install)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$here/build-deps"

# Building the app, the plug-ins and the tool: the compilers, JUCE, libsndfile
# for the tool's audio files, JACK's header for the app's JACK support, and
# Python for the LV2 Turtle step, patch for the copy of JUCE's plug-in client.
packages=(
    build-essential cmake ninja-build ccache pkg-config python3 patch
    juce-modules-source libsndfile1-dev libjack-jackd2-dev
)

case "${1:-}" in
    --build-only) ;;
    "")
        # The tests, benchmarks and hardening runs: GoogleTest and Benchmark, a
        # display and window tools for the app, real LV2 and JACK hosts, the
        # Turtle checkers, clang's sanitizers and formatter, groff for the manual page.
        packages+=(
            libgtest-dev libgmock-dev libbenchmark-dev
            xvfb xauth x11-utils xdotool imagemagick
            jalv jackd2 lv2-dev sordi lilv-utils
            clang clang-format libclang-rt-14-dev time groff-base
        )
        ;;
    *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# Node's npm fetches the font; Debian's package only when no npm is on the machine.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks whether to enable real-time scheduling; answer no.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo_cmd[@]}" debconf-set-selections
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The panel font (SIL OFL 1.1) comes from the npm registry.
if [ ! -s "$deps/VT323-Regular.ttf" ] || [ ! -s "$deps/VT323-OFL.txt" ]; then
    echo "setup: fetching the VT323 font"
    mkdir -p "$deps"
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    (cd "$tmp" && npm pack --silent @expo-google-fonts/vt323 >/dev/null && tar xzf ./*.tgz)
    cp "$tmp/package/400Regular/VT323_400Regular.ttf" "$deps/VT323-Regular.ttf"
    cp "$tmp/package/LICENSE_FONT" "$deps/VT323-OFL.txt"
fi
