#!/usr/bin/env bash
# Runs every test of a built tree. Tests get a private HOME so nothing touches
# the real user's settings.
set -euo pipefail
build="${1:-build}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
