#!/usr/bin/env bash
# Loads the built VST3 and LV2 in a console host built on JUCE's own plug-in
# hosting (ostrel_plugin_host_check) and runs its checks: name, parameters,
# latency, audio, automation, state from one instance to another, bypass.
set -euo pipefail

host="$OSTREL_BUILD_DIR/ostrel_plugin_host_check_artefacts/Release/ostrel_plugin_host_check"
vst3="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/VST3/Ostrel.vst3"
lv2_folder="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"

[ -x "$host" ] || { echo "no host check at $host (built with the plug-in formats and the tests)"; exit 1; }
[ -d "$vst3" ] || { echo "no VST3 bundle at $vst3"; exit 1; }
[ -d "$lv2_folder/Ostrel.lv2" ] || { echo "no LV2 bundle in $lv2_folder"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A private HOME: the plug-in's PROM cache and JUCE's LV2 resource folder go there.
export HOME="$work" XDG_CONFIG_HOME="$work/.config" TMPDIR="$work"

"$host" --vst3 "$vst3" --lv2 "$lv2_folder"
