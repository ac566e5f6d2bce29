#!/usr/bin/env bash
# The factory presets where hosts find them: the LV2 bundle lists them (lv2info,
# when installed) and JUCE's LV2 hosting restores each through lilv; every
# .vstpreset the build wrote loads into the VST3; both show every value the
# preset file names. Then `ostrel presets` and `ostrel render --preset`.
set -euo pipefail

host="$OSTREL_BUILD_DIR/ostrel_plugin_host_check_artefacts/Release/ostrel_plugin_host_check"
vst3="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/VST3/Ostrel.vst3"
lv2_folder="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"
vst3_presets="$OSTREL_BUILD_DIR/OstrelPresets/VST3"
tool="$OSTREL_BUILD_DIR/ostrel_artefacts/Release/ostrel"
sources="$OSTREL_SOURCE_DIR/resources/presets"

[ -x "$host" ] || { echo "no host check at $host"; exit 1; }
[ -x "$tool" ] || { echo "no ostrel tool at $tool"; exit 1; }
[ -f "$lv2_folder/Ostrel.lv2/presets.ttl" ] || { echo "no presets.ttl in the LV2 bundle"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config" TMPDIR="$work"
fail() { echo "FAIL: $*"; exit 1; }

count="$(find "$sources" -name '*.preset' | wc -l)"
[ "$(find "$vst3_presets" -name '*.vstpreset' | wc -l)" -eq "$count" ] \
    || fail "$count preset files but $(find "$vst3_presets" -name '*.vstpreset' | wc -l) .vstpreset files"

# lv2info reads the bundle as any lilv host does.
if command -v lv2info > /dev/null; then
    info="$(LV2_PATH="$lv2_folder" lv2info urn:ostrel:Ostrel)"
    while IFS= read -r name; do
        grep -qF "$name" <<< "$info" || fail "lv2info does not list the preset '$name'"
    done < <(sed -n 's/^name: //p' "$sources"/*.preset)
    echo "lv2info lists all $count presets"
fi

"$host" --presets "$sources" --vst3-presets "$vst3_presets" --vst3 "$vst3" --lv2 "$lv2_folder"

# The tool lists every preset and renders through one by its short name.
list="$("$tool" presets)"
[ "$(($(wc -l <<< "$list") - 1))" -eq "$count" ] || fail "ostrel presets lists $(($(wc -l <<< "$list") - 1)) of $count"
"$tool" presets slapback | grep -q "Tap 1 Time: 110" || fail "ostrel presets slapback does not show its tap time"
"$tool" presets no-such-preset > /dev/null 2>&1 && fail "an unknown preset name was accepted"

python3 - "$work/click.wav" <<'PY'
import struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    frames = [0] * 4800
    frames[0] = 16000
    w.writeframes(struct.pack("<%dh" % len(frames), *frames))
PY
"$tool" render --preset slapback --set /Ostrel/Plugin/Compander=Off --set /Ostrel/Front/Bypass_Level=-60 \
    --tail 0.3 --bits 16 "$work/click.wav" "$work/out.wav" > /dev/null
python3 - "$work/out.wav" <<'PY' || fail "the slapback render has no single repeat at 110 ms"
import struct, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    rate, n = w.getframerate(), w.getnframes()
    raw = w.readframes(n)
samples = struct.unpack("<%dh" % (len(raw) // 2), raw)
left = [abs(x) for x in samples[0::2]]
peak = max(range(len(left)), key=lambda i: left[i])
ms = peak * 1000.0 / rate
print("slapback: strongest arrival at %.2f ms" % ms)
later = max(left[peak + int(0.02 * rate):] or [0.0])
sys.exit(0 if abs(ms - 110.0) < 0.5 and later < 0.01 * left[peak] else 1)
PY
"$tool" snapshot --preset chorus "$work/chorus.png" > /dev/null 2>&1 && [ -s "$work/chorus.png" ] \
    || fail "ostrel snapshot --preset chorus drew nothing"
"$tool" snapshot --preset no-such-preset "$work/x.png" > /dev/null 2>&1 && fail "snapshot accepted an unknown preset"
"$tool" render --preset no-such-preset "$work/click.wav" "$work/x.wav" > /dev/null 2>&1 \
    && fail "render accepted an unknown preset"
echo "PASS: factory presets"
