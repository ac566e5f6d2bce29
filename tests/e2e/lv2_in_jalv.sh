#!/usr/bin/env bash
# Loads the built LV2 plug-in in a real LV2 host: jalv under JACK's dummy backend.
# Checks that it instantiates under its URI, exposes its audio ports to JACK,
# reports its latency to JACK, delays audio by exactly that latency, follows a
# control change made in jalv's console (its "enabled" port: the host bypass)
# and keeps running while audio flows.
# jalv 1.6.6 lists the 43 parameters (patch properties) in its console but its
# "set" command reaches control ports only ("no control named ..."), so the
# host bypass is the control changed here.
set -euo pipefail

bundle_dir="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"
[ -d "$bundle_dir/Ostrel.lv2" ] || { echo "no LV2 bundle in $bundle_dir"; exit 1; }

work="$(mktemp -d)"
# One JACK test server at a time, under one fixed name (the library says why).
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack-server.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$bundle_dir"
mkdir -p "$HOME"

jalv_pid="" iodelay_pid=""

# Ends a process and waits (two seconds unless told otherwise) for it before killing it outright.
stop()   # pid [tenths of a second to wait]
{
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 1 "${2:-20}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
}

# Ends a JACK client, then waits (up to two seconds) until the server has taken
# its ports away. Told to leave the moment jack_iodelay had gone, jalv hung in
# its close until killed, and the server then took no notice of its own end
# signal for ten seconds and was killed too, keeping its registry slot.
stop_client()   # pid port-prefix
{
    stop "$1"
    for _ in $(seq 1 20); do jack_lsp 2>/dev/null | grep -q "^$2:" || return 0; sleep 0.1; done
}

# The clients leave first, one after the other, then the server: a JACK server
# killed outright keeps its slot in JACK's shared registry until a server of the
# same name starts again.
cleanup()
{
    exec 3>&- 2>/dev/null || true
    stop_client "$iodelay_pid" jack_delay
    stop_client "$jalv_pid" OstrelE2E
    stop_jack_server
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_jack_server || exit 1

# jalv reads console commands from stdin; keep it open with a pipe that never writes.
mkfifo "$work/stdin"
jalv -n OstrelE2E urn:ostrel:Ostrel < "$work/stdin" > "$work/jalv.log" 2>&1 4>&- &
jalv_pid=$!
exec 3> "$work/stdin"

ports=""
for _ in $(seq 1 80); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    ports="$(jack_lsp 2>/dev/null | grep '^OstrelE2E:' || true)"
    [ "$(printf '%s\n' "$ports" | grep -c . || true)" -ge 4 ] && break
    sleep 0.25
done

if ! kill -0 "$jalv_pid" 2>/dev/null; then
    echo "jalv exited while loading the plug-in"; cat "$work/jalv.log"; exit 1
fi
echo "JACK ports of the plug-in:"; printf '%s\n' "$ports"
[ "$(printf '%s\n' "$ports" | grep -c . || true)" -ge 4 ] || { echo "expected two audio inputs and two outputs"; cat "$work/jalv.log"; exit 1; }

# jalv passes the plug-in's latency port on to JACK: 70 samples at 48000 Hz.
latency_line="$(jack_lsp -l OstrelE2E:audio_out_1 | grep "playback latency" || true)"
echo "JACK latency of OstrelE2E:audio_out_1: $latency_line"
printf '%s\n' "$latency_line" | grep -q "\[ 70 70 \]" || { echo "expected a playback latency of 70 frames"; exit 1; }

# Audio flows: jack_iodelay's test signal into the left input and back from the
# left output. The loop takes one JACK period (512) plus the plug-in's latency.
stdbuf -o0 jack_iodelay > "$work/iodelay.log" 2>&1 4>&- &
iodelay_pid=$!
for _ in $(seq 1 20); do jack_lsp 2>/dev/null | grep -q "^jack_delay:out" && break; sleep 0.25; done
jack_connect jack_delay:out OstrelE2E:audio_in_1
jack_connect OstrelE2E:audio_out_1 jack_delay:in
sleep 3
measured="$(tr '\r' '\n' < "$work/iodelay.log" | grep -o "^ *[0-9.]* frames" | tail -1 | awk '{ print int($1) }')"
echo "jack_iodelay loop: ${measured:-nothing} frames"
# The band-limited converters add a fraction of a sample to the whole-sample
# latency; jack_iodelay's estimate of it wobbles by a fraction of a frame.
[ "${measured:-0}" -ge 581 ] && [ "${measured:-0}" -le 583 ] || { echo "expected 582 frames (512 + 70), give or take one"; tr '\r' '\n' < "$work/iodelay.log" | tail -5; exit 1; }

# Per-channel RMS of a 16-bit WAV from jack_rec (channels interleaved after the 44-byte header).
channel_rms()   # file, channels, channel
{
    od -An -t d2 -v -j 44 "$1" | awk -v n="$2" -v c="$3" '
        { for (i = 1; i <= NF; ++i) { if (k % n == c) { s += $i * $i; m++ } k++ } }
        END { printf "%.1f\n", m ? sqrt (s / m) : 0 }'
}

record()   # file: one second of both outputs and the test signal
{
    timeout 20 jack_rec -f "$1" -d 1 -b 16 OstrelE2E:audio_out_1 OstrelE2E:audio_out_2 jack_delay:out > /dev/null 2>&1
}

# Processing: the left input reaches both outputs (the unit takes the inputs'
# mono mix). Then jalv's console switches the plug-in off through its "enabled"
# port: each input then passes to its own output, so the right output falls
# silent and the left output carries the test signal at full level.
record "$work/on.wav"
echo "set enabled 0" >&3
sleep 0.5
record "$work/off.wav"
on_left="$(channel_rms "$work/on.wav" 3 0)"; on_right="$(channel_rms "$work/on.wav" 3 1)"
off_left="$(channel_rms "$work/off.wav" 3 0)"; off_right="$(channel_rms "$work/off.wav" 3 1)"
source_rms="$(channel_rms "$work/off.wav" 3 2)"
echo "RMS processing: left $on_left right $on_right; bypassed: left $off_left right $off_right; test signal $source_rms"
awk -v r="$on_right" 'BEGIN { exit !(r > 100) }' || { echo "the right output is silent while processing"; exit 1; }
awk -v r="$off_right" 'BEGIN { exit !(r == 0) }' || { echo "the right output is not silent while bypassed"; exit 1; }
awk -v l="$off_left" -v s="$source_rms" 'BEGIN { exit !(s > 100 && l > 0.98 * s && l < 1.02 * s) }' \
    || { echo "the bypassed left output does not carry the test signal at full level"; exit 1; }

kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died while running"; cat "$work/jalv.log"; exit 1; }
# jalv found the plug-in by its URI above; the bundle must declare exactly that URI.
grep -q "<urn:ostrel:Ostrel>" "$bundle_dir/Ostrel.lv2/manifest.ttl" || { echo "manifest.ttl lacks the URI"; exit 1; }
if grep -qiE "fail|error" "$work/jalv.log"; then echo "jalv reported a problem"; cat "$work/jalv.log"; exit 1; fi
echo "LV2 plug-in urn:ostrel:Ostrel instantiated and ran in jalv"
