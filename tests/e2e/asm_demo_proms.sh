#!/usr/bin/env bash
# Runs `ostrel asm` as a user would: the demo sources assemble into a PROM set
# that the loader accepts with a clean status line, and mistakes come back as
# FILE:LINE messages with the documented exit codes.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

# The demo set: eight images of the right sizes.
"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o OstrelDemoPROMs > asm.log 2>&1 || { cat asm.log; fail "demo sources did not assemble"; }
for name in IC72 IC73 IC74 IC75 IC76 IC3 IC4; do
    [ "$(stat -c %s "OstrelDemoPROMs/$name.bin")" = 256 ] || fail "$name.bin is not 256 bytes"
done
[ "$(stat -c %s OstrelDemoPROMs/IC81.bin)" = 32 ] || fail "IC81.bin is not 32 bytes"
grep -q "note:" asm.log && fail "the demo program misses the expected sequence: $(cat asm.log)"

# A folder whose name is not UTF-8 (a Latin-1 'é') is a valid name on disk:
# every image goes into it, under the name given, and nothing beside it.
latin1=$'proms-caf\xe9'
"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o "$latin1/set" > latin1.log 2>&1 \
    || { cat latin1.log; fail "asm -o into a folder whose name is not UTF-8 failed"; }
[ "$(ls "$latin1/set" | sort | tr '\n' ' ')" = "IC3.bin IC4.bin IC72.bin IC73.bin IC74.bin IC75.bin IC76.bin IC81.bin " ] \
    || { cat latin1.log; ls -la "$latin1/set"; fail "asm -o into a folder whose name is not UTF-8 wrote $(ls "$latin1/set")"; }
cmp -s "$latin1/set/IC72.bin" OstrelDemoPROMs/IC72.bin || fail "IC72.bin in the Latin-1 folder differs"
[ "$(grep -c '^wrote ' latin1.log)" = 8 ] || { cat latin1.log; fail "asm -o into the Latin-1 folder did not say what it wrote"; }

# The loader takes the folder as a complete set with the expected sequence.
"$tool" status OstrelDemoPROMs > status.log || { cat status.log; fail "status does not accept the demo set"; }
status_line="$(tail -n 1 status.log)"
[[ "$status_line" =~ ^PROMs\ loaded\ \ set\ [0-9a-f]{8}\ \ \(8\ of\ 10\ images\)$ ]] || { cat status.log; fail "unexpected status line: $status_line"; }

# A source error: message with file and line on stderr, exit 1, nothing written.
printf 'half 0\n3: convert\n4: convert\n' > broken.ucode
set +e
"$tool" asm broken.ucode -o out > out.log 2> err.log
rc=$?
set -e
[ "$rc" = 1 ] || fail "source error gave exit $rc, expected 1"
grep -q "^broken.ucode:3: the ADC strobe cannot give an edge at step 4" err.log || { cat err.log; fail "no FILE:LINE message"; }
[ -e out ] && fail "images were written for a broken source"

# Usage errors exit 2.
set +e
"$tool" asm broken.ucode > /dev/null 2>&1; rc_no_out=$?
"$tool" asm -o out > /dev/null 2>&1; rc_no_source=$?
"$tool" asm --bogus x -o out > /dev/null 2>&1; rc_option=$?
set -e
[ "$rc_no_out" = 2 ] || fail "missing -o gave exit $rc_no_out"
[ "$rc_no_source" = 2 ] || fail "missing source gave exit $rc_no_source"
[ "$rc_option" = 2 ] || fail "unknown option gave exit $rc_option"

echo "ok"
