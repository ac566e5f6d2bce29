#!/usr/bin/env bash
# Renders a drum phrase and an impulse through the demo PROM set in its three
# modes (delay, echo, reverb), measures the impulse responses and plots them.
#
#   scripts/render-demo.sh [OUTDIR]        (default docs/demo-renders)
#
# The tool is $OSTREL if set, else build/ostrel_artefacts/Release/ostrel, else the
# newest build*/ostrel_artefacts/Release/ostrel.
# It finds the demo set beside itself; set OSTREL_PROMS to a folder or .zip to use
# other PROMs. Needs python3 (standard library only).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
outdir="${1:-$root/docs/demo-renders}"

ostrel="${OSTREL:-}"
if [ -z "$ostrel" ] && [ -x "$root/build/ostrel_artefacts/Release/ostrel" ]; then
    ostrel="$root/build/ostrel_artefacts/Release/ostrel"
fi
if [ -z "$ostrel" ]; then   # else the most recently built of any build* folder
    # shellcheck disable=SC2012  # build folder names are plain
    ostrel="$(ls -t "$root"/build*/ostrel_artefacts/Release/ostrel 2>/dev/null | head -n 1 || true)"
fi
if [ -z "$ostrel" ] || [ ! -x "$ostrel" ]; then
    echo "render-demo.sh: no ostrel tool found; build it (make test) or set OSTREL" >&2
    exit 1
fi

# The settings of the three modes. A hall for the reverb; the echo lands on a
# dotted eighth of the phrase's 120 bpm.
echo_ms=375
echo_feedback=6
reverb_program=16
reverb_feedback=8
echo_settings=(--set /Ostrel/Mode/Delay=0 --set /Ostrel/Mode/Echo=1
               --set "/Ostrel/Echo/Time=$echo_ms" --set "/Ostrel/Front/Feedback=$echo_feedback")
reverb_settings=(--set /Ostrel/Mode/Delay=0 --set /Ostrel/Mode/Reverb=1
                 --set "/Ostrel/Reverb/Memory=$reverb_program" --set "/Ostrel/Front/Feedback=$reverb_feedback")
# The compander follows the signal's envelope, so a lone click comes out far
# below its level; impulse responses are taken with it out of the path.
impulse_settings=(--set /Ostrel/Plugin/Compander=Off)

proms=()
if [ -n "${OSTREL_PROMS:-}" ]; then proms=(--proms "$OSTREL_PROMS"); fi

# A private HOME: nothing here may touch the user's settings.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

mkdir -p "$outdir"
python3 "$here/demo_renders.py" inputs "$outdir"

render() {   # IN OUT TAIL [settings...]
    local in="$1" out="$2" tail="$3"
    shift 3
    local status
    # --raw keeps the latency in front: the analysis measures it from the dry impulse.
    status="$("$ostrel" render --raw --bits 16 --tail "$tail" "${proms[@]}" "$@" "$outdir/$in" "$outdir/$out")"
    case "$status" in
        *"PROMs loaded"*) echo "$out: $(printf '%s\n' "$status" | tail -n 1)" ;;
        *) echo "render-demo.sh: $out: no complete PROM set: $status" >&2; exit 1 ;;
    esac
}

render phrase.wav delay.wav 1.5
render phrase.wav echo.wav 1.5 "${echo_settings[@]}"
render phrase.wav reverb.wav 1.5 "${reverb_settings[@]}"
render impulse.wav impulse-delay.wav 1.8 "${impulse_settings[@]}"
render impulse.wav impulse-echo.wav 1.8 "${impulse_settings[@]}" "${echo_settings[@]}"
render impulse.wav impulse-reverb.wav 1.8 "${impulse_settings[@]}" "${reverb_settings[@]}"
echo

python3 "$here/demo_renders.py" analyse "$outdir" --reverb-table "$root/resources/demo/reverb.ucode" \
    --echo-ms "$echo_ms" --echo-feedback "$echo_feedback" \
    --reverb-program "$reverb_program" --reverb-feedback "$reverb_feedback"
