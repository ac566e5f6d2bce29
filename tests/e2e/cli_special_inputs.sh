#!/usr/bin/env bash
# `ostrel status`, `ostrel trace --input` and `ostrel asm` on what a messy disk offers: a
# FIFO, a device, a folder. Each is refused with one line and a non-zero exit,
# at once (nothing waits for a writer or reads an endless device).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o demo >asm.log 2>&1 || { cat asm.log; fail "demo sources did not assemble"; }
demo="$work/demo"

mkfifo pipe.bin
mkdir inputs

# run_bounded NAME COMMAND...: runs with a time limit; sets `code`, `out`, `err`.
run_bounded() {
    local name="$1"; shift
    code=0
    timeout 20 "$@" >"$name.out" 2>"$name.err" || code=$?
    [ "$code" -ne 124 ] || fail "$name: still running after 20 s"
    out="$(cat "$name.out")" err="$(cat "$name.err")"
}

run_bounded status-fifo "$tool" status pipe.bin /dev/zero
[ "$code" -eq 1 ] || fail "status on a FIFO and a device: exit $code"
grep -qx 'pipe.bin: not a regular file' status-fifo.out || fail "status: no line for the FIFO: $out"
grep -qx 'zero: not a regular file' status-fifo.out || fail "status: no line for /dev/zero: $out"

run_bounded trace-zero "$tool" trace --input /dev/zero "$demo"
[ "$code" -eq 2 ] || fail "trace --input /dev/zero: exit $code"
[ -z "$out" ] || fail "trace --input /dev/zero printed frames"
[ "$err" = "ostrel trace: input file '/dev/zero' is not a regular file (see ostrel trace --help)" ] \
    || fail "trace --input /dev/zero said: $err"

run_bounded trace-folder "$tool" trace --input inputs "$demo"
[ "$code" -eq 2 ] || fail "trace --input FOLDER: exit $code"
[ "$err" = "ostrel trace: input file 'inputs' is a folder (see ostrel trace --help)" ] \
    || fail "trace --input FOLDER said: $err"

run_bounded trace-fifo "$tool" trace --input pipe.bin "$demo"
[ "$code" -eq 2 ] || fail "trace --input FIFO: exit $code"

# `asm` reads its sources through the same bounded reader: a FIFO, a device
# and a folder are refused at once with one line each.
for source in pipe.bin /dev/zero inputs; do
    run_bounded "asm-$(basename "$source")" "$tool" asm "$source" -o asm-out
    [ "$code" -eq 1 ] || fail "asm $source: exit $code"
    [ "$(wc -l < "asm-$(basename "$source").err")" -eq 1 ] || fail "asm $source said: $err"
    [[ "$err" == "$source: cannot read: it is "* ]] || fail "asm $source said: $err"
    [ -e asm-out ] && fail "asm $source wrote images"
done

# A line without an end (what a device of zeros would give) stays bounded.
head -c 100000 /dev/zero | tr '\0' '1' > long.txt
run_bounded trace-long "$tool" trace --input long.txt "$demo"
[ "$code" -eq 2 ] || fail "trace --input with an endless line: exit $code"
[[ "$err" == *"long.txt:1: line longer than 4096 characters"* ]] || fail "trace long line said: $err"

# An ordinary input still runs, one frame per value.
printf '0\n# comment\n0.5\n' > two.txt
run_bounded trace-ok "$tool" trace --input two.txt "$demo"
[ "$code" -eq 0 ] || fail "trace --input two.txt: exit $code: $err"
[ "$(wc -l < trace-ok.out)" -eq 2 ] || fail "trace --input two.txt: $(wc -l < trace-ok.out) frames"

echo "ok"
