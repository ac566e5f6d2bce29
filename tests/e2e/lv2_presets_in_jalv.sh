#!/usr/bin/env bash
# The factory presets in jalv, a real LV2 host: its "presets" command lists every
# preset of the bundle with its name, and "preset URI" applies one without an
# error while the plug-in keeps running. Runs under JACK's dummy backend on the
# end-to-end tests' one JACK test server (tests/e2e/lib/jack-server.sh).
set -euo pipefail

bundle_dir="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"
sources="$OSTREL_SOURCE_DIR/resources/presets"
[ -f "$bundle_dir/Ostrel.lv2/presets.ttl" ] || { echo "no presets.ttl in $bundle_dir/Ostrel.lv2"; exit 1; }
command -v jalv > /dev/null && command -v jackd > /dev/null || { echo "jalv or jackd missing: apt-get install jalv jackd2"; exit 1; }

work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack-server.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$bundle_dir"
mkdir -p "$HOME"

jalv_pid=""
stop()   # pid [tenths of a second to wait]
{
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 1 "${2:-20}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
}
cleanup()
{
    exec 3>&- 2>/dev/null || true
    stop "$jalv_pid"
    for _ in $(seq 1 20); do jack_lsp 2>/dev/null | grep -q "^OstrelPresets:" || break; sleep 0.1; done
    stop_jack_server
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/jalv.log" ] && tail -20 "$work/jalv.log"; exit 1; }

start_jack_server || fail "no JACK test server"

mkfifo "$work/stdin"
stdbuf -oL jalv -n OstrelPresets urn:ostrel:Ostrel < "$work/stdin" > "$work/jalv.log" 2>&1 4>&- &
jalv_pid=$!
exec 3> "$work/stdin"
for _ in $(seq 1 80); do
    kill -0 "$jalv_pid" 2>/dev/null || break
    [ "$(jack_lsp 2>/dev/null | grep -c '^OstrelPresets:' || true)" -ge 4 ] && break
    sleep 0.25
done
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while loading the plug-in"

echo "presets" >&3
# jalv prints the list as it walks the presets: wait (up to 20 s on a loaded
# machine) until every factory preset has a line before reading it.
expected="$(grep -c '^name: ' "$sources"/*.preset | awk -F: '{ n += $NF } END { print n }')"
for _ in $(seq 1 80); do
    [ "$(grep -cE '^urn:ostrel:Ostrel:factory:' "$work/jalv.log" || true)" -ge "$expected" ] && break
    sleep 0.25
done
count=0
while IFS= read -r name; do
    # jalv prints each preset as "URI (label)".
    grep -qE "^urn:ostrel:Ostrel:factory:[a-z-]+ \($name\)$" "$work/jalv.log" || fail "jalv does not list the preset '$name'"
    count=$((count + 1))
done < <(sed -n 's/^name: //p' "$sources"/*.preset)
echo "jalv lists all $count factory presets"

for preset in ping-pong concert-hall chorus; do
    echo "preset urn:ostrel:Ostrel:factory:$preset" >&3
    sleep 0.5
done
sleep 0.5
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died applying a preset"
grep -q "Failed to find preset" "$work/jalv.log" && fail "jalv could not find a preset it listed"
grep -qiE "error" "$work/jalv.log" && fail "jalv reported an error"
echo "PASS: jalv applied ping-pong, concert-hall and chorus"
