#!/usr/bin/env bash
# `ostrel state show`, `render --state` and `snapshot --state` on state files a
# user's disk can hold: a FIFO, /dev/zero, a state nested 30,000 levels deep, one
# cut right after "<PARAMS", one cut inside a UTF-8 sequence, one with a Latin-1
# byte in its status text, one with a NaN value, and states of a later format. Each either reads as the
# processor's restore reads it or is refused with one line and exit 2, at once.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

python3 - <<'EOF2'
import math, struct, wave

w = wave.open("tone.wav", "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i * 0.05))) for i in range(4800)))
w.close()

def state(name, text):
    data = text if isinstance(text, bytes) else text.encode()
    open(name, "wb").write(struct.pack("<II", 0x21324356, len(data)) + data + b"\0")

params = ('<PARAMS latchedMemory="12" promStatus="PROMs loaded">'
          '<PARAM id="/Ostrel/Echo/Time" value="444.0"/>'
          '<PARAM id="/Ostrel/Plugin/Output_Trim" value="%s"/></PARAMS>')
state("good.state", params % "-6.0")
state("nan.state", params % "nan")
state("latin1.state", (params % "-6.0").replace("loaded", "lo\xe9ded").encode("latin-1"))
state("cut-params.state", "<PARAMS")
state("cut-utf8.state", b'<PARAMS latchedMemory="7"><PARAM id="/Ostrel/Echo/Time" value="5"/>\xf4\x80')
state("deep.state", "<PARAMS>" + "<PARAM>" * 30000 + "</PARAM>" * 30000 + "</PARAMS>")
EOF2
mkfifo state.fifo

# Runs the tool with a time limit; sets rc, out and err.
run() {
    set +e
    timeout 20 "$tool" "$@" > run.out 2> run.err
    rc=$?
    set -e
    [ "$rc" != 124 ] || fail "'$*' hung"
}

refused() {   # what... -- expects exit 2 and one line on stderr
    run "$@"
    [ "$rc" = 2 ] || { cat run.err; fail "'$*' gave exit $rc, expected 2"; }
    [ "$(wc -l < run.err)" = 1 ] || { cat run.err; fail "'$*' did not print one line on stderr"; }
}

for bad in state.fifo /dev/zero cut-params.state cut-utf8.state deep.state; do
    refused state show "$bad"
    refused render --state "$bad" --tail 0 tone.wav out.wav
    [ -e out.wav ] && fail "render --state $bad wrote its output"
    refused snapshot panel.png --state "$bad"
done
grep -q "is not a regular file" <("$tool" state show state.fifo 2>&1 || true) || fail "the FIFO is not named as such"

# A Latin-1 byte in the status text: the rest of the state is read.
run state show latin1.state
[ "$rc" = 0 ] || { cat run.err; fail "state show latin1.state gave exit $rc"; }
grep -Eq "^  Echo Time +/Ostrel/Echo/Time +444\.00 ms$" run.out || { cat run.out; fail "the echo time was not read"; }
grep -q "^memory in use: 12$" run.out || { cat run.out; fail "the memory in use was not read"; }
grep -qF "PROM status when saved: PROMs lo?ded" run.out || { cat run.out; fail "the status byte was not repaired"; }

# A NaN value reads as the parameter's default, and the render is finite.
run state show nan.state
grep -Eq "^  Output Trim +/Ostrel/Plugin/Output_Trim +\(damaged; default 0\.0 dB\)$" run.out \
    || { cat run.out; fail "the NaN value is not shown as damaged"; }
run render --state nan.state --tail 0 tone.wav nan.wav
[ "$rc" = 0 ] || { cat run.err; fail "render --state nan.state gave exit $rc"; }
python3 - <<'EOF2' || fail "the render of a NaN state is not finite"
import math, struct
data = open("nan.wav", "rb").read()
at = 12
while data[at:at + 4] != b"data":
    at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
size = struct.unpack("<I", data[at + 4:at + 8])[0]
values = struct.unpack("<%df" % (size // 4), data[at + 8:at + 8 + size])   # 32-bit float, the default
assert all(math.isfinite(v) for v in values) and max(abs(v) for v in values) > 0.01
EOF2

# States of a later format (unknown elements with children, PARAM elements with
# children) are read as far as this build knows them.
for later in "$OSTREL_SOURCE_DIR"/tests/processor/states/later-format-*.state; do
    run state show "$later"
    [ "$rc" = 0 ] || { cat run.err; fail "state show $(basename "$later") gave exit $rc"; }
    grep -Eq " /Ostrel/Front/Feedback +6\.0" run.out || { cat run.out; fail "$(basename "$later"): feedback not read"; }
    grep -q "^memory in use: 12$" run.out || { cat run.out; fail "$(basename "$later"): memory in use not read"; }
done

run render --state good.state --tail 0 tone.wav good.wav
[ "$rc" = 0 ] || { cat run.err; fail "render --state good.state gave exit $rc"; }
echo "state files: special, endless, cut, deep and NaN states refused or read as the processor reads them"
