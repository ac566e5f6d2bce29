#!/usr/bin/env bash
# Sound figures of the 32 reverb programs of a PROM set, beside a baseline: what
# render-cost.sh is for speed, this is for the reverb's sound. Renders an impulse
# (feedback 8), a noise burst (feedback 9, 21 s) and the same burst hot (feedback
# 9.5, compander on) through every program with `ostrel render` and prints decay
# times, early echo density, the late tail's 1 % spectral share, the residual 20 s
# after the burst and the highest output peak (scripts/reverb_figures.py says how
# each is measured).
#   scripts/reverb-figures.sh [--build DIR] [--proms ITEM] [--baseline FILE]
#                             [--write FILE] [--set ID=VALUE]...
# Defaults: build, the demo PROM set beside the built tool, the committed
# baseline docs/reverb-figures/baseline.txt (figures of the demo set before its
# reverb programs were redesigned); --baseline none prints the figures alone.
# --write FILE stores the figures as a baseline file; --set adds a panel setting
# to every render (e.g. --set /Ostrel/Slide/Auto=1: the demo program's reverb
# taps 4-7 then follow the auto slide).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
baseline="$here/docs/reverb-figures/baseline.txt"
write=""
proms=()
extra=()

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --proms) proms=(--proms "$(realpath "$2")"); shift 2 ;;
        --baseline) baseline="$2"; shift 2 ;;
        --write) write="$(realpath -m "$2")"; shift 2 ;;
        --set) extra+=(--set "$2"); shift 2 ;;
        -h|--help) usage ;;
        *) echo "reverb-figures: unknown option '$1'" >&2; usage ;;
    esac
done

tool="$build/ostrel_artefacts/Release/ostrel"
[ -x "$tool" ] || { echo "reverb-figures: no built tool at $tool (make build first)" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c 'import numpy' 2>/dev/null || { echo "reverb-figures: needs numpy (apt-get install python3-numpy)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

"$python" "$here/scripts/reverb_figures.py" inputs "$work"

common=(--set /Ostrel/Mode/Delay=0 --set /Ostrel/Mode/Reverb=1 --set /Ostrel/Front/Bypass_Level=-60 --bits 32 "${extra[@]}")
for p in $(seq 0 31); do
    name="$(printf 'p%02d' "$p")"
    "$tool" render "${proms[@]}" "${common[@]}" --set /Ostrel/Reverb/Memory="$p" --set /Ostrel/Front/Feedback=8 \
        --set /Ostrel/Plugin/Compander=1 --tail 8 "$work/impulse.wav" "$work/$name-impulse.wav" >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    "$tool" render "${proms[@]}" "${common[@]}" --set /Ostrel/Reverb/Memory="$p" --set /Ostrel/Front/Feedback=9 \
        --set /Ostrel/Plugin/Compander=1 --tail 21.5 "$work/burst.wav" "$work/$name-burst.wav" >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
    "$tool" render "${proms[@]}" "${common[@]}" --set /Ostrel/Reverb/Memory="$p" --set /Ostrel/Front/Feedback=9.5 \
        --set /Ostrel/Plugin/Compander=0 --tail 3 "$work/burst.wav" "$work/$name-hot.wav" >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
done

options=()
[ "$baseline" != none ] && [ -f "$baseline" ] && options+=(--baseline "$baseline")
[ -n "$write" ] && options+=(--write "$write")
echo "reverb programs: feedback 8 impulse (rt, edt, ned, late), feedback 9 burst (tone), 9.5 compander on (peak)${extra[*]:+; ${extra[*]}}"
"$python" "$here/scripts/reverb_figures.py" analyse "$work" "${options[@]}"
