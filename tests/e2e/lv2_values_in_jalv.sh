#!/usr/bin/env bash
# The LV2 plug-in's values and saved states in a real LV2 host: jalv under JACK's
# dummy backend, and the parameter descriptions it reads from the bundle.
# - The Turtle gives the unit of every parameter in ms or dB and marks the
#   choices and the two memory selectors as whole-numbered (lv2:integer).
# - Saved states whose base-64 byte count is damaged ("-920.AAAA", 4294967295)
#   load without stopping the host (they used to end it with std::bad_alloc).
# - jalv's generic UI (jalv.gtk3 under Xvfb, whose -d dump prints what the plug-in
#   sends) learns the real value of every one of the 43 parameters from the
#   plug-in's patch:Set messages: at start, after a saved state loaded with -l and
#   after a preset loaded with -p. Without them it showed every parameter as 0.
set -euo pipefail

bundle_dir="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2"
[ -d "$bundle_dir/Ostrel.lv2" ] || { echo "no LV2 bundle in $bundle_dir"; exit 1; }

work="$(mktemp -d)"
# One JACK test server at a time, under the fixed name (the library says why).
source "$(dirname "${BASH_SOURCE[0]}")/lib/jack-server.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LV2_PATH="$bundle_dir:$work/lv2"
mkdir -p "$HOME" "$work/lv2"

jalv_pid=""

stop()   # pid [tenths of a second to wait]
{
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 1 "${2:-20}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
}

# Ends jalv (under xvfb-run: jalv itself first, then xvfb-run) and waits until
# the server has taken its ports away.
stop_jalv()
{
    exec 3>&- 2>/dev/null || true
    [ -n "$jalv_pid" ] || return 0
    local gui
    gui="$(pgrep -P "$jalv_pid" -x jalv.gtk3 || true)"
    if [ -n "$gui" ]; then
        stop "$gui"
        # xvfb-run ends by itself once jalv has, taking its X server with it; a
        # signal in the middle of that would leave the server running.
        for _ in $(seq 1 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    fi
    stop "$jalv_pid"
    for _ in $(seq 1 20); do jack_lsp 2>/dev/null | grep -q "^OstrelValues:" || break; sleep 0.1; done
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
}

cleanup()
{
    stop_jalv
    stop_jack_server
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

start_jack_server || exit 1

# Starts a jalv (console or GTK) on the plug-in, waits for its four audio ports
# and lets it run for a while. Fails when jalv dies.
run_jalv()   # log, seconds to run, jalv command and options...
{
    local log="$1" seconds="$2"
    shift 2
    rm -f "$work/stdin"
    mkfifo "$work/stdin"
    "$@" urn:ostrel:Ostrel < "$work/stdin" > "$log" 2>&1 4>&- &
    jalv_pid=$!
    exec 3> "$work/stdin"
    local ports=0
    for _ in $(seq 1 80); do
        kill -0 "$jalv_pid" 2>/dev/null || break
        ports="$(jack_lsp 2>/dev/null | grep -c '^OstrelValues:' || true)"
        [ "$ports" -ge 4 ] && break
        sleep 0.25
    done
    sleep "$seconds"
    if ! kill -0 "$jalv_pid" 2>/dev/null; then
        wait "$jalv_pid" 2>/dev/null && status=0 || status=$?
        jalv_pid=""
        cat "$log"
        fail "jalv ($*) ended while running the plug-in (exit status $status)"
    fi
    [ "$ports" -ge 4 ] || { cat "$log"; fail "jalv ($*) did not show the plug-in's audio ports"; }
    stop_jalv
}

# JUCE's LV2 state: the processor's binary XML state in JUCE's own base-64 form.
state_text()   # XML of the PARAMS element
{
    python3 - "$1" << 'EOF'
import struct, sys
xml = sys.argv[1].encode() + b"\0"
blob = struct.pack("<ii", 0x21324356, len(xml)) + xml
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(blob, "little")
chars = (len(blob) * 8 + 5) // 6
print(f"{len(blob)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range(chars)), end="")
EOF
}

# A jalv state folder (for -l) or a preset bundle (for -p) holding one state text.
write_state()   # folder, state text, subject (<> for a state folder, a preset URI otherwise)
{
    mkdir -p "$1"
    cat > "$1/manifest.ttl" << EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
$( [ "$3" = "<>" ] && echo "<state.ttl>" || echo "$3" ) a pset:Preset ;
	lv2:appliesTo <urn:ostrel:Ostrel> ;
	rdfs:seeAlso <state.ttl> .
EOF
    cat > "$1/state.ttl" << EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
$3 a pset:Preset ;
	lv2:appliesTo <urn:ostrel:Ostrel> ;
	rdfs:label "Ostrel test state" ;
	state:state [
		<urn:ostrel:Ostrel:StateString> "$2"
	] .
EOF
}

# The last value jalv's dump shows the plug-in sending for each property, one
# "ID value" line each (IDs as the Turtle writes them: "/" is "_2F").
sent_values()   # log
{
    awk '
        /^## Plugin => UI/ { from_plugin = 1; next }
        /^## / { from_plugin = 0 }
        from_plugin && /patch:property <urn:ostrel:Ostrel:/ { sub (/.*urn:ostrel:Ostrel:/, ""); sub (/>.*/, ""); property = $0 }
        from_plugin && /patch:value "/ && property != "" { v = $0; sub (/^[^"]*"/, "", v); sub (/".*/, "", v); last[property] = v; property = "" }
        END { for (p in last) print p, last[p] }' "$1" | sort
}

expect_values()   # log, what was loaded, "ID value" pairs...
{
    local log="$1" what="$2"
    shift 2
    local values
    values="$(sent_values "$log")"
    local count
    count="$(printf '%s\n' "$values" | grep -c . || true)"
    [ "$count" -eq 43 ] || { printf '%s\n' "$values"; fail "$what: jalv received values of $count parameters from the plug-in, expected 43"; }
    while [ $# -ge 2 ]; do
        local id="${1//\//_2F}" want="$2"
        shift 2
        local got
        got="$(printf '%s\n' "$values" | awk -v id="$id" '$1 == id { print $2 }')"
        awk -v g="${got:-nan}" -v w="$want" 'BEGIN { exit !(g != "nan" && g - w < 1e-3 && w - g < 1e-3) }' \
            || fail "$what: jalv shows $id = ${got:-nothing}, expected $want"
    done
    echo "$what: jalv received all 43 values from the plug-in"
}

# 0. What jalv reads about the parameters (sordi turns the Turtle into triples).
triples="$(sordi "$bundle_dir/Ostrel.lv2/dsp.ttl" 2> /dev/null)"
with_property()   # predicate object: the parameter IDs that have it, sorted
{
    printf '%s\n' "$triples" | awk -v p="<$1>" -v o="<$2>" '$1 ~ /^<urn:ostrel:Ostrel:_2F/ && $2 == p && $3 == o { sub (/^<urn:ostrel:Ostrel:/, "", $1); sub (/>$/, "", $1); gsub (/_2F/, "/", $1); print $1 }' | sort
}
units="http://lv2plug.in/ns/extensions/units#"
lv2="http://lv2plug.in/ns/lv2core#"
expect_ids()   # what, expected IDs (one string, sorted), found IDs
{
    [ "$2" = "$3" ] || { echo "expected:"; echo "$2"; echo "found:"; echo "$3"; fail "$1"; }
    echo "$1: $(printf '%s\n' "$3" | grep -c .) parameters"
}
ms_ids="$( (for n in 1 2 3 4 5 6 7 8; do echo "/Ostrel/Tap$n/Time"; done
            printf '%s\n' /Ostrel/Echo/Time /Ostrel/Slide/Position /Ostrel/Slide/Auto_Limit) | sort)"
db_ids="$(printf '%s\n' /Ostrel/Front/Input_Level /Ostrel/Front/Bypass_Level /Ostrel/Plugin/Output_Trim | sort)"
integer_ids="$( (for n in 1 2 3 4 5 6 7 8; do echo "/Ostrel/Tap$n/Output"; done
                 printf '%s\n' /Ostrel/Slide/Auto /Ostrel/Mode/Delay /Ostrel/Mode/Reverb /Ostrel/Mode/Echo \
                     /Ostrel/Front/Bypass /Ostrel/Plugin/Compander /Ostrel/Plugin/Time_Edits \
                     /Ostrel/Reverb/Memory /Ostrel/Delay/Memory) | sort)"
expect_ids "unit ms" "$ms_ids" "$(with_property "${units}unit" "${units}ms")"
expect_ids "unit dB" "$db_ids" "$(with_property "${units}unit" "${units}db")"
expect_ids "whole-numbered (lv2:integer)" "$integer_ids" "$(with_property "${lv2}portProperty" "${lv2}integer")"

# 1. Damaged byte counts: the host keeps running the plug-in.
for bad in "-920.AAAA" "4294967295.AAAA" "99999999999999999999.AAAA" "2000000000.AAAA"; do
    write_state "$work/bad" "$bad" "<>"
    run_jalv "$work/bad.log" 1 jalv -n OstrelValues -l "$work/bad"
    echo "state \"$bad\": jalv kept running"
done

# 2. Values in jalv's generic UI: at start (the defaults) ...
gtk_jalv=(xvfb-run -a -s "-screen 0 1280x800x24" jalv.gtk3 --jack-name OstrelValues -g -d)
run_jalv "$work/start.log" 3 "${gtk_jalv[@]}"
expect_values "$work/start.log" "at start" \
    /Ostrel/Tap1/Time 125 /Ostrel/Tap8/Time 1000 /Ostrel/Tap2/Level 7 /Ostrel/Tap2/Output 2 \
    /Ostrel/Echo/Time 300 /Ostrel/Reverb/Memory 7 /Ostrel/Mode/Delay 1 /Ostrel/Front/HF_Response 10

# ... after a saved state (jalv -l) ...
saved_xml='<PARAMS><PARAM id="/Ostrel/Tap1/Time" value="300"/><PARAM id="/Ostrel/Echo/Time" value="444"/><PARAM id="/Ostrel/Reverb/Memory" value="20"/><PARAM id="/Ostrel/Plugin/Compander" value="1"/><PARAM id="/Ostrel/Plugin/Output_Trim" value="-6"/></PARAMS>'
write_state "$work/saved" "$(state_text "$saved_xml")" "<>"
run_jalv "$work/saved.log" 3 "${gtk_jalv[@]}" -l "$work/saved"
expect_values "$work/saved.log" "after a saved state" \
    /Ostrel/Tap1/Time 300 /Ostrel/Echo/Time 444 /Ostrel/Reverb/Memory 20 /Ostrel/Plugin/Compander 1 \
    /Ostrel/Plugin/Output_Trim -6 /Ostrel/Tap2/Time 250

# ... and after a preset (jalv -p).
preset_xml='<PARAMS><PARAM id="/Ostrel/Tap3/Time" value="512.5"/><PARAM id="/Ostrel/Mode/Reverb" value="1"/><PARAM id="/Ostrel/Delay/Memory" value="12"/></PARAMS>'
write_state "$work/lv2/ostrel-test-preset.lv2" "$(state_text "$preset_xml")" "<urn:ostrel:test:preset>"
run_jalv "$work/preset.log" 3 "${gtk_jalv[@]}" -p urn:ostrel:test:preset
expect_values "$work/preset.log" "after a preset" \
    /Ostrel/Tap3/Time 512.5 /Ostrel/Mode/Reverb 1 /Ostrel/Delay/Memory 12 /Ostrel/Tap1/Time 125
