#!/usr/bin/env bash
# Holds `ostrel trace` to a recorded output, byte for byte: the demo set in the
# delay, echo, reverb and auto-slide settings, and generated control programs
# full of bus conflicts and FIFO over- and underruns, each for several thousand
# frames of an input that clips. A golden file keeps the SHA-256 and line count
# of the whole trace and its first lines (for a readable diff). Each trace is
# run again with --reference (the interpreted executor): it must be identical.
#   OSTREL_UPDATE_GOLDEN=1 rewrites the golden files instead of checking them;
#   do that only for a change meant to alter what the machine computes.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

golden_dir="$OSTREL_SOURCE_DIR/tests/e2e/golden/trace"
demo="$OSTREL_BUILD_DIR/OstrelDemoPROMs"
[ -f "$demo/IC72.bin" ] || fail "no demo PROM set at $demo"
head_lines=3

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]

class Lcg:
    """A fixed generator, so the fixtures never depend on Python's."""
    def __init__(self, seed): self.state = seed
    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33
    def byte(self): return self.next() & 0xFF
    def unit(self): return self.next() / float(1 << 31)

def write_set(name, control, reverb):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    for socket, image in zip(["IC72", "IC73", "IC74", "IC75", "IC76", "IC3", "IC4"], control + reverb):
        open(os.path.join(folder, socket + ".bin"), "wb").write(bytes(image))

def with_latch(control, step):
    # One latch marker in half 0 (IC72 bit 5), so the halves split at `step`.
    for s in range(128):
        control[0][s] &= ~0x20
    control[0][step] |= 0x20

# Plain random bytes: about half the steps have two drivers on one bus, all
# event kinds occur, both DAC FIFOs are read and written at random.
rng = Lcg(12)
control = [bytearray(rng.byte() for _ in range(256)) for _ in range(5)]
with_latch(control, 70)
write_set("conflicts", control, [bytearray(rng.byte() for _ in range(256)) for _ in range(2)])

# DAC1's FIFO written far more often than its demultiplexer strobes (overrun),
# DAC2's strobed far more often than written (underrun).
rng = Lcg(34)
control = [bytearray(rng.byte() for _ in range(256)) for _ in range(5)]
for i in range(256):
    s = i % 128
    control[1][i] |= 0x40                                  # no DRAM writes but ...
    if s == 3 or s == 90:
        control[1][i] &= ~0x40                             # ... two per frame
    if rng.unit() < 0.5:
        control[2][i] &= ~0x20                             # DRAM access
        if rng.unit() < 0.85:
            control[3][i] &= ~0x01                         # into DAC1
        else:
            control[3][i] = (control[3][i] | 0x01) & ~0x08 # into DAC2
    else:
        control[2][i] |= 0x20
    if s == 3 or s == 90:
        control[2][i] &= ~0x20                             # the two writes do reach DRAM
    control[4][i] = (control[4][i] & ~0x06) | (0x02 if rng.unit() < 0.9 else 0) | (0x04 if s % 2 else 0)
with_latch(control, 40)
write_set("fifo", control, [bytearray(rng.byte() for _ in range(256)) for _ in range(2)])

# Machine-rate input: noise and a slow sine that both pass full scale, an
# impulse, a stretch of silence.
rng = Lcg(56)
import math
with open(os.path.join(work, "input.txt"), "w") as out:
    for i in range(6000):
        if 2000 <= i < 2400:
            value = 0.0
        elif i == 2400:
            value = 1.0
        else:
            value = 1.3 * math.sin(2 * math.pi * i / 173.0) * (0.5 + 0.5 * rng.unit()) + 0.6 * (rng.unit() - 0.5)
        out.write("%.6f\n" % value)
PY

# name|PROM item|trace options
cases=(
    "demo-delay|$demo|"
    "demo-echo-autoslide|$demo|--set /Ostrel/Mode/Echo=1 --set /Ostrel/Slide/Auto=1 --set /Ostrel/Slide/Auto_Rate=1999 --set /Ostrel/Slide/Auto_Limit=20 --set /Ostrel/Front/Feedback=8 --memory 37"
    "demo-reverb-23|$demo|--set /Ostrel/Mode/Reverb=1 --set /Ostrel/Reverb/Memory=23 --set /Ostrel/Slide/Position=-3.5 --set /Ostrel/Front/Feedback=9"
    "demo-reverb-31|$demo|--set /Ostrel/Mode/Reverb=1 --set /Ostrel/Reverb/Memory=31 --set /Ostrel/Plugin/Compander=1 --memory 79"
    "conflicts|$work/conflicts|"
    "conflicts-echo-auto|$work/conflicts|--set /Ostrel/Mode/Echo=1 --set /Ostrel/Slide/Auto=1 --set /Ostrel/Reverb/Memory=9"
    "fifo|$work/fifo|--set /Ostrel/Mode/Echo=1 --memory 12"
)

mismatches=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name item options <<<"$entry"
    # shellcheck disable=SC2086
    "$tool" trace $options --input input.txt "$item" >"$name.trace" || fail "trace $name exited $?"
    lines="$(wc -l <"$name.trace")"
    [ "$lines" -eq 6000 ] || fail "trace $name printed $lines lines, not 6000"
    record="$(sha256sum "$name.trace" | cut -d' ' -f1) $lines"
    golden="$golden_dir/$name.txt"

    if [ "${OSTREL_UPDATE_GOLDEN:-0}" = 1 ]; then
        mkdir -p "$golden_dir"
        { echo "$record"; head -n "$head_lines" "$name.trace"; } >"$golden"
        echo "wrote $golden"
        continue
    fi

    [ -f "$golden" ] || fail "no golden record $golden"
    if [ "$(head -n 1 "$golden")" != "$record" ]; then
        mismatches=$((mismatches + 1))
        echo "MISMATCH $name: golden $(head -n 1 "$golden"), now $record"
        diff <(tail -n +2 "$golden") <(head -n "$head_lines" "$name.trace") | head -n 10 || true
    fi

    # The interpreted executor must print the very same trace.
    # shellcheck disable=SC2086
    "$tool" trace $options --reference --input input.txt "$item" >"$name.reference.trace" \
        || fail "trace --reference $name exited $?"
    if ! cmp -s "$name.trace" "$name.reference.trace"; then
        mismatches=$((mismatches + 1))
        echo "MISMATCH $name: --reference differs from the compiled executor"
        diff "$name.trace" "$name.reference.trace" | head -n 4 || true
    fi
done

[ "$mismatches" -eq 0 ] || fail "$mismatches of ${#cases[@]} traces differ from their golden records"
echo "trace golden: ${#cases[@]} traces match"
