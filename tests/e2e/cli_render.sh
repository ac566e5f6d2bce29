#!/usr/bin/env bash
# Runs `ostrel render`, `ostrel trace` and `ostrel state show` as a user would:
# a rendered file has the input's rate and length plus the tail, in stereo; a
# saved state and a delay memory reach the render; bad input and bad options
# give one line and exit 2 with nothing written.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"
built_tool="$tool"

# A copy of the tool in a folder of its own: the start-up search looks beside
# the tool, and the build may have put a demo set beside the original.
mkdir bin
cp "$built_tool" bin/ostrel
tool="$work/bin/ostrel"


# Test material: a stereo 44.1 kHz file, a mono 48 kHz file, and a tool that
# reads back a WAV file's channels, rate, bits, length and peak (any sample format).
python3 - <<'EOF'
import math, struct, wave

def write(name, channels, rate, frames):
    w = wave.open(name, "wb")
    w.setnchannels(channels); w.setsampwidth(2); w.setframerate(rate)
    data = bytearray()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * 440 * i / rate)) if i < frames // 2 else 0
        for c in range(channels):
            data += struct.pack("<h", v if c == 0 else v // 2)
    w.writeframes(bytes(data)); w.close()

write("stereo.wav", 2, 44100, 44100)
write("mono.wav", 1, 48000, 12000)
EOF

cat > wavinfo.py <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
assert d[:4] == b"RIFF" and d[8:12] == b"WAVE", "not a WAV file"
pos, fmt, data = 12, None, None
while pos + 8 <= len(d):
    cid, size = d[pos:pos + 4], struct.unpack("<I", d[pos + 4:pos + 8])[0]
    body = d[pos + 8:pos + 8 + size]
    if cid == b"fmt ": fmt = struct.unpack("<HHIIHH", body[:16])
    if cid == b"data": data = body
    pos += 8 + size + (size & 1)
tag, channels, rate, _, align, bits = fmt
frames = len(data) // align
if bits == 32:
    values = struct.unpack("<%df" % (len(data) // 4), data)
elif bits == 16:
    values = [v / 32768 for v in struct.unpack("<%dh" % (len(data) // 2), data)]
else:
    values = [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608 for i in range(0, len(data), 3)]
peak_left = max([abs(v) for v in values[0::channels]] or [0])
peak_right = max([abs(v) for v in values[1::channels]] or [0])
print(channels, rate, bits, frames, "%.4f" % peak_left, "%.4f" % peak_right)
EOF

expect_info() {   # file channels rate bits frames
    read -r ch rate bits frames peak_l peak_r < <(python3 wavinfo.py "$1")
    [ "$ch $rate $bits $frames" = "$2 $3 $4 $5" ] || fail "$1: got $ch ch, $rate Hz, $bits bits, $frames frames; expected $2 $3 $4 $5"
}

# A PROM set from the demo sources, given with --proms.
"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o DemoPROMs > asm.log 2>&1 || { cat asm.log; fail "demo sources did not assemble"; }

# Default render: 32-bit float stereo at the input rate, input + 2 s of tail.
"$tool" render --proms DemoPROMs stereo.wav out.wav > render.log 2> render.err || { cat render.log render.err; fail "render failed"; }
expect_info out.wav 2 44100 32 $((44100 + 2 * 44100))
[[ "$(tail -n 1 render.log)" =~ ^PROMs\ loaded\ \ set\ [0-9a-f]{8} ]] || { cat render.log; fail "no PROM status line"; }
[ -s render.err ] && { cat render.err; fail "stderr is not a terminal, yet something was printed there"; }
read -r _ _ _ _ peak_l peak_r < <(python3 wavinfo.py out.wav)
python3 -c "import sys; sys.exit(0 if float('$peak_l') > 0.05 and float('$peak_r') > 0.05 else 1)" \
    || fail "the render is silent ($peak_l, $peak_r)"

# The interpreted executor renders the same file, sample for sample.
"$tool" render --reference --proms DemoPROMs stereo.wav reference.wav > /dev/null || fail "render --reference failed"
# (The PEAK chunk of a float WAV carries the time of writing: compare the samples.)
python3 - <<'PY' || fail "render --reference differs from the compiled executor's render"
import sys
def samples(name):
    d = open(name, "rb").read()
    return d[d.index(b"data") :]
sys.exit(0 if samples("out.wav") == samples("reference.wav") else 1)
PY

# A mono file (mono input layout), options after the file names, 24 and 16 bits, other block and tail.
"$tool" render mono.wav out24.wav --proms DemoPROMs --bits 24 --block 100 --tail 0.5 > /dev/null
expect_info out24.wav 2 48000 24 $((12000 + 24000))
read -r _ _ _ _ peak_l peak_r < <(python3 wavinfo.py out24.wav)
python3 -c "import sys; sys.exit(0 if float('$peak_r') > 0.05 else 1)" || fail "a mono input does not reach the right output"
"$tool" render --bits=16 --tail=0 mono.wav out16.wav > /dev/null
expect_info out16.wav 2 48000 16 12000

# Without PROMs the direct path alone: the input comes back (delayed by the latency).
"$tool" render --tail 0 stereo.wav dry.wav > dry.log
grep -q "^missing PROM: " dry.log || { cat dry.log; fail "no missing-PROM status line"; }
read -r _ _ _ _ peak_l peak_r < <(python3 wavinfo.py dry.wav)
python3 -c "import sys; sys.exit(0 if abs(float('$peak_l') - 0.2747) < 0.01 else 1)" \
    || fail "the direct path does not carry the mixed input (peak $peak_l)"
"$tool" render --tail 0 --set /Ostrel/Front/Bypass_Level=-60 stereo.wav muted.wav > /dev/null
read -r _ _ _ _ peak_l peak_r < <(python3 wavinfo.py muted.wav)
[ "$peak_l $peak_r" = "0.0000 0.0000" ] || fail "Bypass Level off still passes sound ($peak_l $peak_r)"

# A saved state, as the app's "Save current state..." writes it: memory 12 in use,
# holding a tap 1 time of 300 ms; memory 05 holds 42.5 ms. Memory words are the
# unit's own encoding, the block is JUCE's base-64 form of a MemoryBlock.
python3 - <<'EOF'
import struct
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def juce_base64(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d." % len(data) + "".join(table[(value >> (6 * i)) & 63] for i in range(count))
def time_word(ms): return 65535 - int(ms * 40 + 0.5)
default = [time_word(125 * n) for n in range(1, 9)] + [0, time_word(20), 2047 - int(1900 * 1.024 + 0.5), time_word(300)]
memories = [list(default) for _ in range(80)]
memories[12][0] = time_word(300)
memories[5][0] = time_word(42.5)
block = b"".join(struct.pack(">H", w) for m in memories for w in m)
xml = ('<?xml version="1.0" encoding="UTF-8"?> <PARAMS memories="%s" latchedMemory="12" '
       'promStatus="PROMs loaded  set 12345678  (8 of 10 images)">'
       '<PARAM id="/Ostrel/Tap1/Time" value="300.0"/><PARAM id="/Ostrel/Front/Feedback" value="2.5"/>'
       '<PARAM id="/Ostrel/Plugin/Compander" value="1.0"/></PARAMS>') % juce_base64(block)
text = xml.encode() + b"\0"
open("saved.state", "wb").write(struct.pack("<II", 0x21324356, len(text) - 1) + text)
EOF

"$tool" state show saved.state > show.log || { cat show.log; fail "state show failed"; }
grep -q "^memory in use: 12$" show.log || { cat show.log; fail "memory in use not shown"; }
grep -Eq "^  12  taps 300\.000 250\.000 375\.000" show.log || { cat show.log; fail "memory 12 not shown"; }
grep -Eq "^  05  taps 42\.500 250\.000" show.log || { cat show.log; fail "memory 05 not shown"; }
grep -Eq "^  00  taps 125\.000 .* slide 0\.000  limit 20\.000  rate 1900  echo 300\.000$" show.log \
    || { cat show.log; fail "the default memory is not shown"; }
grep -Eq "^  Feedback +/Ostrel/Front/Feedback +2\.5$" show.log || { cat show.log; fail "feedback text"; }
grep -Eq "^  Compander +/Ostrel/Plugin/Compander +Off$" show.log || { cat show.log; fail "choice text"; }
grep -Eq "^  Tap 1 Time +/Ostrel/Tap1/Time +300\.00 ms$" show.log || { cat show.log; fail "time text"; }
grep -q "^PROM status when saved: PROMs loaded  set 12345678  (8 of 10 images)$" show.log || { cat show.log; fail "status line"; }
[ "$(grep -c '^  [0-7][0-9]  taps ' show.log)" = 80 ] || fail "not 80 memories"

# A set in an Ostrel* folder beside the tool is found without --proms.
cp -r DemoPROMs bin/OstrelDemoPROMs
"$tool" render --tail 0 stereo.wav found.wav > found.log
[[ "$(tail -n 1 found.log)" =~ ^PROMs\ loaded ]] || { cat found.log; fail "the set beside the tool was not found"; }
rm -r bin/OstrelDemoPROMs

# The state and a recalled memory reach the render.
"$tool" render --state saved.state --memory 5 --proms DemoPROMs --tail 0.1 stereo.wav stated.wav > /dev/null \
    || fail "render with --state and --memory failed"
expect_info stated.wav 2 44100 32 $((44100 + 4410))

# trace: one JSON object per frame with the fixed keys; the RAM row holds memory 05's tap 1 word.
printf '# two frames\n0.5\n\n-0.25\n' > frames.txt
"$tool" trace --input frames.txt --memory 5 --set /Ostrel/Tap1/Time=42.5 DemoPROMs > trace.log
python3 - <<'EOF' || fail "trace output"
import json
lines = open("trace.log").read().splitlines()
assert len(lines) == 2, lines
keys = ["frame", "half", "fc", "acc", "off", "counter", "bus", "zero", "cmp", "adc", "demux", "display", "ram", "status", "out"]
for i, line in enumerate(lines):
    o = json.loads(line)
    assert list(o.keys()) == keys, list(o.keys())
    assert o["frame"] == i and len(o["demux"]) == 16 and len(o["display"]) == 16 and len(o["ram"]) == 16
    assert o["ram"][0] == 65535 - 1700, o["ram"][0]
    assert len(o["out"]) == 2
EOF
[ "$("$tool" trace --frames 5 DemoPROMs | wc -l)" = 5 ] || fail "--frames 5 is not five lines"
[ "$("$tool" trace DemoPROMs | wc -l)" = 1 ] || fail "no options is not one frame"

# Usage errors: one line on stderr, exit 2, nothing written.
echo "not audio" > notaudio.wav
expect_usage_error() {   # args...
    set +e
    "$tool" "$@" > usage.out 2> usage.err
    local rc=$?
    set -e
    [ "$rc" = 2 ] || fail "'$*' gave exit $rc, expected 2"
    [ "$(wc -l < usage.err)" = 1 ] || { cat usage.err; fail "'$*' did not print one line on stderr"; }
}
expect_usage_error render notaudio.wav bad1.wav
expect_usage_error render missing.wav bad2.wav
expect_usage_error render --set /Ostrel/Nothing=1 stereo.wav bad3.wav
expect_usage_error render --set /Ostrel/Front/Feedback=11 stereo.wav bad4.wav
expect_usage_error render --set /Ostrel/Front/Feedback stereo.wav bad5.wav
expect_usage_error render --bits 8 stereo.wav bad6.wav
expect_usage_error render --memory 80 stereo.wav bad7.wav
expect_usage_error render --state notaudio.wav stereo.wav bad8.wav
expect_usage_error render stereo.wav
expect_usage_error render --wrong stereo.wav bad9.wav
for n in 1 2 3 4 5 6 7 8 9; do [ -e "bad$n.wav" ] && fail "bad$n.wav was written"; done
ls | grep -q "temp" && fail "a temporary file was left behind"
expect_usage_error trace --set /Ostrel/Tap1/Time=2000 DemoPROMs
expect_usage_error trace --frames -1 DemoPROMs
expect_usage_error trace
expect_usage_error state show notaudio.wav
expect_usage_error state list saved.state

# A render onto an existing file replaces it only when complete.
cp out16.wav keep.wav
expect_usage_error render --set /Ostrel/Nothing=1 stereo.wav keep.wav
cmp -s keep.wav out16.wav || fail "a failed render changed the existing output"

# trace with an incomplete set: exit 1 and the status line on stderr.
set +e
"$tool" trace DemoPROMs/IC72.bin > /dev/null 2> trace.err
rc=$?
set -e
[ "$rc" = 1 ] || fail "trace with one PROM gave exit $rc, expected 1"
grep -q "^missing PROM: IC73 control" trace.err || { cat trace.err; fail "no status line on stderr"; }

# Test material for alignment, formats and damaged files: a mono 48 kHz click at
# frame 1000; a streamed WAV (data size 0xFFFFFFFF, as `ffmpeg ... -f wav -`
# leaves it); a WAV cut short; a 12-bit WAV and its 16-bit twin.
python3 - <<'PY'
import math, struct, wave
w = wave.open("click.wav", "wb")
w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
frames = [0] * 4800
frames[1000] = 16000
w.writeframes(b"".join(struct.pack("<h", v) for v in frames)); w.close()

def wav(name, bits, frames, declared=None, riff=None):
    data = bytearray()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * 440 * i / 44100))
        if bits == 12: v &= ~15           # 12 bits, left-justified in 16
        data += struct.pack("<hh", v, v)
    size = len(data) if declared is None else declared
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, bits)
    head = b"RIFF" + struct.pack("<I", riff if riff is not None else 36 + len(data)) + b"WAVE"
    open(name, "wb").write(head + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", size) + data)
wav("streamed.wav", 16, 44100, declared=0xFFFFFFFF, riff=0xFFFFFFFF)
wav("short.wav", 16, 22050, declared=88200 * 4)
wav("zero.wav", 16, 22050, declared=0)
wav("twelve.wav", 12, 44100)
wav("sixteen.wav", 16, 44100)
PY

# Alignment: the click through the direct path alone (no PROMs beside bin/ostrel)
# and through the demo set, lined up by default and `latency` frames later with --raw.
"$tool" render --tail 0.1 click.wav aligned.wav > /dev/null
"$tool" render --raw --tail 0.1 click.wav raw.wav > /dev/null
"$tool" render --raw --proms DemoPROMs --tail 0.1 click.wav raw-demo.wav > /dev/null
"$tool" render --proms DemoPROMs --tail 0.1 click.wav aligned-demo.wav > /dev/null

# Formats: the output's extension picks it; FLAC, Ogg Vorbis and AIFF read back.
"$tool" render --tail 0 stereo.wav plain24.wav --bits 24 > /dev/null
"$tool" render --tail 0 stereo.wav lossless.flac > /dev/null
"$tool" render --tail 0 stereo.wav lossy.ogg > /dev/null
"$tool" render --tail 0 stereo.wav plain.aiff --bits 16 > /dev/null
[ "$(head -c 4 lossless.flac)" = fLaC ] || fail "lossless.flac is not FLAC"
[ "$(head -c 4 lossy.ogg)" = OggS ] && grep -qa vorbis lossy.ogg || fail "lossy.ogg is not Ogg Vorbis"
[ "$(head -c 4 plain.aiff)" = FORM ] || fail "plain.aiff is not AIFF"
for f in plain24.wav lossless.flac lossy.ogg plain.aiff; do
    "$tool" render --tail 0 "$f" "back-${f%.*}.wav" > /dev/null || fail "cannot read $f back"
done
expect_usage_error render --bits 32 stereo.wav bad10.flac
expect_usage_error render --bits 16 stereo.wav bad11.ogg
expect_usage_error render stereo.wav bad12.mp3
expect_usage_error render --raw=yes stereo.wav bad13.wav
for n in 10 11 12 13; do ls bad$n.* > /dev/null 2>&1 && fail "bad$n was written"; done

# Damaged and unusual WAV files: the frames present, and a word about the short one.
timeout 120 "$tool" render --tail 0 streamed.wav streamed-out.wav > /dev/null 2> streamed.err \
    || fail "the streamed WAV did not render in time"
"$tool" render --tail 0.5 short.wav short-out.wav > /dev/null 2> short.err || fail "the short WAV did not render"
grep -q "'short.wav' is short: its header promises 88200 frames, 22050 are present" short.err \
    || { cat short.err; fail "no word about the short file"; }
"$tool" render --tail 0.5 zero.wav zero-out.wav > /dev/null 2> zero.err || fail "the WAV with a 0-byte data chunk did not render"
grep -qx "ostrel render: 'zero.wav' is empty by its header: its data chunk promises 0 frames, but 22050 follow it; rendering none" zero.err \
    || { cat zero.err; fail "no word about the audio after a 0-byte data chunk"; }
"$tool" render --tail 0 twelve.wav twelve-out.wav > /dev/null
"$tool" render --tail 0 sixteen.wav sixteen-out.wav > /dev/null

python3 - <<'PY' || fail "alignment, formats or damaged inputs (see above)"
import struct
def read(name):   # (frames, left channel, right channel) of a 32-bit float stereo WAV
    d = open(name, "rb").read()
    pos = 12
    while pos + 8 <= len(d):
        cid, size = d[pos:pos + 4], struct.unpack("<I", d[pos + 4:pos + 8])[0]
        if cid == b"data": data = d[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    v = struct.unpack("<%df" % (len(data) // 4), data)
    return len(v) // 2, v[0::2], v[1::2]
def peak(x): return max(map(abs, x))
def peak_at(x): return max(range(len(x)), key=lambda i: abs(x[i]))

for name, frames in [("aligned.wav", 9600), ("raw.wav", 9600), ("raw-demo.wav", 9600), ("aligned-demo.wav", 9600),
                     ("back-plain24.wav", 44100), ("back-lossless.wav", 44100), ("back-lossy.wav", 44100),
                     ("back-plain.wav", 44100), ("streamed-out.wav", 44100), ("short-out.wav", 22050 + 22050)]:
    got = read(name)[0]
    assert got == frames, "%s has %d frames, not %d" % (name, got, frames)

at = peak_at(read("aligned.wav")[1])
assert at == 1000, "the aligned click is at frame %d, not 1000" % at
latency = peak_at(read("raw.wav")[1]) - 1000
assert latency > 0, "with --raw the click is at frame %d: no latency left in front" % (1000 + latency)
raw, aligned = read("raw-demo.wav")[1], read("aligned-demo.wav")[1]
assert peak(aligned) > 0.01, "the demo render is silent"
assert max(abs(a - b) for a, b in zip(aligned, raw[latency:])) < 1e-6, \
    "the aligned render is not the raw render without its first %d frames" % latency

wav, flac, ogg, aiff = (read("back-%s.wav" % n) for n in ("plain24", "lossless", "lossy", "plain"))
assert wav[1:] == flac[1:], "FLAC did not keep the samples"
assert abs(peak(ogg[1]) - peak(wav[1])) < 0.02 and peak(ogg[1]) > 0.1, \
    "the Ogg Vorbis file does not carry the audio (%.4f vs %.4f)" % (peak(ogg[1]), peak(wav[1]))
assert abs(peak(aiff[1]) - peak(wav[1])) < 0.001, "the AIFF file does not carry the audio"

p12, p16 = peak(read("twelve-out.wav")[1]), peak(read("sixteen-out.wav")[1])
assert abs(p12 - p16) < 0.002 and p16 > 0.1, "the 12-bit WAV renders with peak %.4f, its 16-bit twin %.4f" % (p12, p16)
PY

# --- An interrupted render removes its temporary file (SIGTERM and Ctrl-C's SIGINT).
for signal in TERM INT; do
    # A background job in a script starts with SIGINT ignored; give it back.
    python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execv(sys.argv[1], sys.argv[1:])' \
        "$tool" render --tail 3600 stereo.wav long.wav > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 300); do ls long_temp* > /dev/null 2>&1 && break; sleep 0.1; done
    ls long_temp* > /dev/null 2>&1 || fail "no temporary file appeared during a long render"
    kill -s "$signal" "$pid"
    set +e
    wait "$pid"
    rc=$?
    set -e
    [ "$rc" -gt 128 ] || fail "the render stopped by SIG$signal exited $rc"
    ls long_temp* > /dev/null 2>&1 && fail "SIG$signal left $(ls long_temp*) behind"
    [ -e long.wav ] && fail "SIG$signal left long.wav"
done

# --- An output name of 250 bytes is valid: the temporary file beside it must not be what fails.
long_name="$(printf 'n%.0s' $(seq 246)).wav"
"$tool" render --tail 0 stereo.wav "$long_name" > /dev/null 2> long-name.err || { cat long-name.err; fail "a 250-byte output name failed"; }
[ -s "$long_name" ] || fail "the render with a 250-byte name wrote nothing"
ls | grep -q -e "_temp" -e "ostrel-render" && fail "a temporary file was left behind: $(ls | grep -e _temp -e ostrel-render)"

# --- A file-size limit (ulimit -f, SIGXFSZ) stops the render and removes its temporary file.
before="$(ls | sort)"
set +e
(ulimit -f 64; exec "$tool" render --tail 60 stereo.wav capped.wav) > /dev/null 2>&1
rc=$?
set -e
[ "$rc" -gt 128 ] || fail "the render past the file-size limit exited $rc"
[ "$(ls | sort)" = "$before" ] || fail "the render past the file-size limit left $(comm -13 <(echo "$before") <(ls | sort))"

echo "cli_render: all checks passed"
