#!/usr/bin/env bash
# What one second of audio costs in instructions: runs `ostrel render` under
# callgrind on two lengths of stereo noise (busy) and of digital silence
# (idle), and divides each difference by the extra audio, so start-up (PROM
# loading, kernel building) drops out. Prints both figures, their
# machine-frame equivalents and ratio, and the functions that take the largest
# shares of each difference (self cost).
#   scripts/render-cost.sh [--build DIR] [--rate HZ] [--seconds SHORT,LONG]
#                          [--top N] [--proms ITEM] [--set ID=VALUE]...
# Defaults: build, 48000 Hz, 0.5 and 1.5 s, the top 12 functions, the demo PROM
# set beside the built tool, every parameter at its default. Example:
#   scripts/render-cost.sh --rate 96000 --set /Ostrel/Mode/Echo=1
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
rate=48000
seconds="0.5,1.5"
top=12
render_options=()

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$(cd "$2" && pwd)"; shift 2 ;;
        --rate) rate="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --top) top="$2"; shift 2 ;;
        --proms) render_options+=(--proms "$2"); shift 2 ;;
        --set) render_options+=(--set "$2"); shift 2 ;;
        -h|--help) usage ;;
        *) echo "render-cost: unknown option '$1'" >&2; usage ;;
    esac
done

tool="$build/ostrel_artefacts/Release/ostrel"
[ -x "$tool" ] || { echo "render-cost: no built tool at $tool (make build first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "render-cost: valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
IFS=, read -r short long <<<"$seconds"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# Deterministic 16-bit stereo noise at -6 dBFS, and digital silence.
python3 - "$work" "$rate" "$short" "$long" <<'PY'
import struct, sys, wave
work, rate, lengths = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for name, seconds in zip(("short", "long"), lengths):
    state = 1
    frames = bytearray()
    count = int(round(float(seconds) * rate))
    for _ in range(count):
        pair = []
        for _ in range(2):
            state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
            pair.append(((state >> 33) % 32768) - 16384)
        frames += struct.pack("<hh", *pair)
    for kind, data in (("busy", bytes(frames)), ("idle", bytes(4 * count))):
        with wave.open("%s/%s-%s.wav" % (work, kind, name), "wb") as out:
            out.setnchannels(2); out.setsampwidth(2); out.setframerate(rate); out.writeframes(data)
PY

for name in busy-short busy-long idle-short idle-long; do
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" \
        "$tool" render "${render_options[@]}" --tail 0 "$work/$name.wav" "$work/$name-out.wav" \
        >"$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; exit 1; }
    callgrind_annotate --threshold=100 --inclusive=no "$work/$name.out" >"$work/$name.txt"
done

python3 - "$work" "$short" "$long" "$top" "$rate" "${render_options[*]:-}" <<'PY'
import re, sys
work, short, long_, top, rate, options = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]

def read(name):
    total, functions = None, {}
    for line in open("%s/%s.txt" % (work, name)):
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?PROGRAM TOTALS", line)
        if m:
            total = int(m.group(1).replace(",", ""))
            continue
        m = re.match(r"\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S.*?)\s*(\[.*\])?$", line)
        if m and total is not None and ":" in m.group(2):
            key = m.group(2)
            functions[key] = functions.get(key, 0) + int(m.group(1).replace(",", ""))
    if total is None:
        sys.exit("render-cost: no totals in the callgrind report")
    return total, functions

extra = long_ - short
frames = extra * 40000.0
print("render cost at %s Hz%s" % (rate, (" with " + options) if options else ""))
figures = {}
for kind, shown in (("busy", top), ("idle", min(top, 6))):
    short_total, short_functions = read(kind + "-short")
    long_total, long_functions = read(kind + "-long")
    difference = long_total - short_total
    figures[kind] = difference / extra
    print("  %s (%s): %.1f M instructions per second of audio (%.0f per machine frame)"
          % (kind, "noise at -6 dBFS" if kind == "busy" else "digital silence", difference / extra / 1e6,
             difference / frames))
    print("    start-up and %.2f s: %.1f M; %.2f s: %.1f M" % (short, short_total / 1e6, long_, long_total / 1e6))
    print("    top functions (share of the difference, instructions per machine frame):")
    rows = sorted(((long_functions.get(k, 0) - short_functions.get(k, 0), k) for k in long_functions), reverse=True)
    for cost, name in rows[:shown]:
        print("    %5.1f %%  %8.0f  %s" % (100.0 * cost / difference, cost / frames, name[-108:]))
print("  idle / busy: %.2f" % (figures["idle"] / figures["busy"]))
PY
