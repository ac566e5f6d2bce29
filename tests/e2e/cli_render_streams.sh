#!/usr/bin/env bash
# `ostrel render` in a pipeline, as sox and ffmpeg users write it: IN from
# standard input ("-"), /dev/stdin or a process substitution; OUT "-" to
# standard output (WAV, with the status line on standard error). Each must give
# the same audio as the render of the file itself. A FLAC whose header leaves
# the length open (as an encoder writing to a pipe leaves it) is rendered whole,
# into a valid FLAC. A reader that leaves early or input that is not audio fails
# with nothing left behind.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o DemoPROMs > asm.log 2>&1 || { cat asm.log; fail "demo sources did not assemble"; }

python3 - <<'PY'
import math, struct, wave
w = wave.open("in.wav", "wb")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(i / 7)), int(5000 * math.cos(i / 11))) for i in range(22050)))
w.close()
PY

# The frame count and a digest of the audio of a WAV file (any chunk layout).
cat > audio.py <<'PY'
import hashlib, struct, sys
d = open(sys.argv[1], "rb").read()
assert d[:4] == b"RIFF" and d[8:12] == b"WAVE", "not a WAV file"
pos, align, data = 12, None, None
while pos + 8 <= len(d):
    cid, size = d[pos:pos + 4], struct.unpack("<I", d[pos + 4:pos + 8])[0]
    if cid == b"fmt ": align = struct.unpack("<H", d[pos + 20:pos + 22])[0]
    if cid == b"data": data = d[pos + 8:pos + 8 + size]
    pos += 8 + size + (size & 1)
assert len(data) == size, "the data chunk is cut short"
print(len(data) // align, hashlib.sha256(data).hexdigest()[:16])
PY
audio() { python3 audio.py "$1"; }

render() { "$tool" render --proms DemoPROMs --bits 24 --tail 0.25 "$@"; }

render in.wav reference.wav > reference.log
expected="$(audio reference.wav)"
[ "${expected%% *}" = $((22050 + 11025)) ] || fail "the reference render has ${expected%% *} frames"

# ---------------------------------------------------------------- IN from a pipe
cat in.wav | render - from-stdin.wav > stdin.log 2> stdin.err || { cat stdin.err; fail "render - OUT failed"; }
[ "$(audio from-stdin.wav)" = "$expected" ] || fail "render - OUT: $(audio from-stdin.wav), expected $expected"
cmp -s stdin.log reference.log || fail "render - OUT printed $(cat stdin.log)"

cat in.wav | render /dev/stdin from-dev-stdin.wav > /dev/null || fail "render /dev/stdin OUT failed"
[ "$(audio from-dev-stdin.wav)" = "$expected" ] || fail "render /dev/stdin OUT: $(audio from-dev-stdin.wav)"

render <(cat in.wav) from-substitution.wav > /dev/null || fail "render <(...) OUT failed"
[ "$(audio from-substitution.wav)" = "$expected" ] || fail "render <(...) OUT: $(audio from-substitution.wav)"

# ---------------------------------------------------------------- OUT to standard output
cat in.wav | render - - > to-stdout.wav 2> to-stdout.err || { cat to-stdout.err; fail "render - - failed"; }
[ "$(audio to-stdout.wav)" = "$expected" ] || fail "render - -: $(audio to-stdout.wav), expected $expected"
grep -q '^PROMs loaded' to-stdout.err || { cat to-stdout.err; fail "render - - did not put the status line on standard error"; }
render in.wav - | cat > piped-on.wav
[ "$(audio piped-on.wav)" = "$expected" ] || fail "render IN - | cat: $(audio piped-on.wav)"

# A reader that leaves at once: a failed write, exit 1, no temporary file left.
set +e
"$tool" render --tail 30 in.wav - 2> early.err | head -c 10 > /dev/null
codes=("${PIPESTATUS[@]}")
set -e
[ "${codes[0]}" = 1 ] || { cat early.err; fail "render into a closed pipe: exit ${codes[0]}"; }
grep -q "writing to standard output failed" early.err || { cat early.err; fail "render into a closed pipe said: $(cat early.err)"; }

# ---------------------------------------------------------------- not audio
set +e
echo "not audio" | "$tool" render - never.wav > /dev/null 2> notaudio.err
code=$?
set -e
[ "$code" = 2 ] || fail "render of text on standard input: exit $code"
grep -q "cannot read standard input as audio" notaudio.err || fail "render of text on standard input said: $(cat notaudio.err)"
[ ! -e never.wav ] || fail "a failed render wrote its output"
[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files left behind: $(ls -A "$TMPDIR")"

# ---------------------------------------------------------------- a FLAC of open length
# FLAC's STREAMINFO keeps the total sample count in 36 bits at bytes 21-25
# (after "fLaC" and the block header); 0 means unknown, as a streaming encoder writes it.
"$tool" render --tail 0 --raw --bits 16 in.wav known.flac > /dev/null
python3 - <<'PY'
d = bytearray(open("known.flac", "rb").read())
assert d[:4] == b"fLaC" and (d[4] & 0x7f) == 0, "no STREAMINFO first"
total = ((d[21] & 0x0f) << 32) | int.from_bytes(d[22:26], "big")
assert total == 22050, total
d[21] &= 0xf0
d[22:26] = bytes(4)
open("streamed.flac", "wb").write(bytes(d))
PY
render known.flac from-known.wav > /dev/null
render streamed.flac from-streamed.wav > /dev/null 2> streamed.err || { cat streamed.err; fail "render of a FLAC of open length failed"; }
[ "$(audio from-streamed.wav)" = "$(audio from-known.wav)" ] \
    || fail "a FLAC of open length rendered $(audio from-streamed.wav), its known twin $(audio from-known.wav)"
[ ! -s streamed.err ] || fail "a FLAC of open length gave warnings: $(cat streamed.err)"
cat streamed.flac | render - piped-flac.wav > /dev/null || fail "a piped FLAC of open length failed"
[ "$(audio piped-flac.wav)" = "$(audio from-known.wav)" ] || fail "a piped FLAC of open length rendered $(audio piped-flac.wav)"

# Its render into FLAC is a valid FLAC of the right length.
render streamed.flac out.flac > /dev/null || fail "render of a FLAC of open length into FLAC failed"
"$tool" render --tail 0 --raw --bits 24 out.flac back.wav > /dev/null || fail "the FLAC rendered from a FLAC of open length is unreadable"
frames="$(audio back.wav)"
[ "${frames%% *}" = $((22050 + 11025)) ] || fail "the FLAC rendered from a FLAC of open length holds ${frames%% *} frames"

echo "render: standard input, /dev/stdin, a process substitution and standard output work as files do; a FLAC of open length renders whole"
