#!/usr/bin/env bash
# Runs `ostrel disasm` on PROM folders written here: the all-0xFF control set,
# the same set with a few steps changed (a bus conflict, a DRAM read, a
# demultiplexer strobe), and a small program that passes the expected-sequence
# test; then the failure exits (a missing control PROM, no arguments, an
# unknown option).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]

def write_set(folder, control):
    os.makedirs(folder)
    for name, image in zip(["IC72", "IC73", "IC74", "IC75", "IC76"], control):
        open(os.path.join(folder, name + ".bin"), "wb").write(bytes(image))
    for name in ["IC3", "IC4"]:
        open(os.path.join(folder, name + ".bin"), "wb").write(bytes(256))

ones = [bytearray(b"\xff" * 256) for _ in range(5)]
write_set(os.path.join(work, "ones"), ones)

patched = [bytearray(image) for image in ones]
patched[0][3] = 0xF3          # half 0 step 3: RAM and reverb PROM both drive the bus
patched[2][5] = 0xDF          # half 0 step 5: DRAM access ...
patched[3][5] = 0xFE          # ... read into DAC1's FIFO
patched[4][128 + 2] = 0xDD    # half 1 step 2: DAC1 strobe falls, channel 3
write_set(os.path.join(work, "patched"), patched)

# Idle steps, then per half: one DRAM write, eight reads into each DAC FIFO and
# eight falling strobes of each demultiplexer.
idle = [0x1F, 0xD4, 0x20, 0x00, 0x06]
valid = [bytearray([b] * 256) for b in idle]
for half in (0, 1):
    at = half * 128
    valid[2][at] &= ~0x20; valid[3][at] |= 0x09; valid[1][at] &= ~0x40
    for s in range(1, 9):
        valid[2][at + s] &= ~0x20                        # DAC1 read
    for s in range(9, 17):
        valid[2][at + s] &= ~0x20; valid[3][at + s] |= 0x01   # DAC2 read
    for k in range(8):
        valid[4][at + 20 + 2 * k] = (0x06 & ~0x02) | (k << 3)
        valid[4][at + 40 + 2 * k] = (0x06 & ~0x04) | (k << 3)
write_set(os.path.join(work, "valid"), valid)
PY


expect_line() {   # FILE LINE: the exact line is in the output
    grep -qxF -- "$2" "$1" || { echo "--- output:"; head -n 30 "$1"; fail "missing line '$2'"; }
}

cd "$work"

# --- the all-0xFF set
"$tool" disasm ones > ones.txt || fail "disasm of the 0xFF set exited $?"
expect_line ones.txt "latch step: 0"
expect_line ones.txt "bus conflicts: 0"
expect_line ones.txt "half 0 conflict steps: none"
counts="FrameStart=1 AdcConvert=0 BusTransfer=128 RamWrite=0 AddressClear=0 AddressAdd=1 ZeroTest=1 Compare=128 DramAccess=0 DisplayWrite=128 DemuxLatch=0 CounterOp=128 ModeLatch=1"
expect_line ones.txt "half 0 counts: $counts"
expect_line ones.txt "half 1 counts: $counts"
expect_line ones.txt "expected sequence: no"
expect_line ones.txt "half 0 events: 516, split index 8"
expect_line ones.txt "h0   0 FrameStart   a=0  sel=0       d=0"
expect_line ones.txt "h0   0 BusTransfer  a=15 sel=0b00000 d=0  bus holds"
expect_line ones.txt "h0   0 AddressAdd   a=15 sel=0       d=0  auto-slide add"
expect_line ones.txt "h0   0 CounterOp    a=15 sel=1       d=1  load if zero"
expect_line ones.txt "h0   0 ModeLatch    a=0  sel=0       d=0"
expect_line ones.txt "h1 127 DisplayWrite a=15 sel=0       d=0  display 15"
# every event is one line: two headers of 516 events each
[ "$(grep -c '^h[01] ' ones.txt)" -eq 1032 ] || fail "expected 1032 event lines, got $(grep -c '^h[01] ' ones.txt)"
# events are listed in step order, the first half before the second
sed -n 's/^h\([01]\) *\([0-9]*\) .*/\1 \2/p' ones.txt | sort -c -n -k1,1 -k2,2 || fail "events out of order"

# --- the patched set
"$tool" disasm patched/IC7*.bin patched/IC3.bin patched/IC4.bin > patched.txt || fail "disasm of the patched set exited $?"
expect_line patched.txt "bus conflicts: 1"
expect_line patched.txt "half 0 conflict steps: 3"
expect_line patched.txt "half 1 conflict steps: none"
expect_line patched.txt "h0   3 BusTransfer  a=15 sel=0b00011 d=0  ram+reverb CONFLICT"
expect_line patched.txt "h0   5 DramAccess   a=15 sel=1       d=0  DAC1 read"
expect_line patched.txt "h1   2 DemuxLatch   a=0  sel=1       d=3  DAC1 ch 3"
grep -q "^half 0 counts: .* DramAccess=1 DisplayWrite=128 DemuxLatch=0 " patched.txt || fail "half 0 counts"
grep -q "^half 1 counts: .* DramAccess=0 DisplayWrite=128 DemuxLatch=1 " patched.txt || fail "half 1 counts"

# --- a program that passes the expected-sequence test
"$tool" disasm valid > valid.txt || fail "disasm of the valid set exited $?"
expect_line valid.txt "latch step: 127"
expect_line valid.txt "expected sequence: yes"
expect_line valid.txt "half 1 counts: FrameStart=1 AdcConvert=0 BusTransfer=128 RamWrite=0 AddressClear=0 AddressAdd=0 ZeroTest=0 Compare=0 DramAccess=17 DisplayWrite=0 DemuxLatch=16 CounterOp=0 ModeLatch=1"
expect_line valid.txt "h0   0 DramAccess   a=0  sel=0       d=1  write"
expect_line valid.txt "h1  16 DramAccess   a=0  sel=2       d=0  DAC2 read"
expect_line valid.txt "h1  54 DemuxLatch   a=0  sel=2       d=7  DAC2 ch 7"

# --- failures
rm ones/IC74.bin
set +e
"$tool" disasm ones > out.txt 2> err.txt; code=$?
set -e
[ "$code" -eq 1 ] || fail "a missing control PROM should exit 1, not $code"
[ ! -s out.txt ] || fail "nothing should be printed on stdout for a missing PROM"
expect_line err.txt "missing PROM: IC74 control  (direct path only)"

for args in "" "--bogus valid"; do
    set +e
    # shellcheck disable=SC2086
    "$tool" disasm $args > out.txt 2> err.txt; code=$?
    set -e
    [ "$code" -eq 2 ] || fail "'disasm $args' should exit 2, not $code"
    [ "$(wc -l < err.txt)" -eq 1 ] || fail "'disasm $args' should print one line on stderr"
done

echo "cli_disasm: all checks passed"
