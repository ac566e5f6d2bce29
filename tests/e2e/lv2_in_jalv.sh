#!/usr/bin/env bash
# Loads the built LV2 plug-in in a real LV2 host: jalv under JACK's dummy backend.
# Checks that it instantiates under its URI, exposes its audio ports to JACK and
# keeps running while audio flows.
set -euo pipefail

bundle_dir="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"
[ -d "$bundle_dir/Ostrel.lv2" ] || { echo "no LV2 bundle in $bundle_dir"; exit 1; }

work="$(mktemp -d)"
server="ostrel-e2e-$$"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" JACK_DEFAULT_SERVER="$server"
export JACK_NO_AUDIO_RESERVATION=1 LV2_PATH="$bundle_dir"
mkdir -p "$HOME"

jack_pid="" jalv_pid=""
cleanup()
{
    exec 3>&- 2>/dev/null || true
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null || true
    sleep 0.5
    [ -n "$jalv_pid" ] && kill -9 "$jalv_pid" 2>/dev/null || true
    [ -n "$jack_pid" ] && kill -9 "$jack_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jack_pid=$!

for _ in $(seq 1 40); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.25
done
jack_lsp > /dev/null 2>&1 || { echo "JACK did not start"; cat "$work/jackd.log"; exit 1; }

# jalv reads console commands from stdin; keep it open with a pipe that never writes.
mkfifo "$work/stdin"
jalv -n OstrelE2E urn:ostrel:Ostrel < "$work/stdin" > "$work/jalv.log" 2>&1 &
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

# Let audio flow through the plug-in for a while: it must keep running.
sleep 3
kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died while running"; cat "$work/jalv.log"; exit 1; }
# jalv found the plug-in by its URI above; the bundle must declare exactly that URI.
grep -q "<urn:ostrel:Ostrel>" "$bundle_dir/Ostrel.lv2/manifest.ttl" || { echo "manifest.ttl lacks the URI"; exit 1; }
if grep -qiE "fail|error" "$work/jalv.log"; then echo "jalv reported a problem"; cat "$work/jalv.log"; exit 1; fi
echo "LV2 plug-in urn:ostrel:Ostrel instantiated and ran in jalv"
