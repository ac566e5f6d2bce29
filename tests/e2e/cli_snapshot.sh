#!/usr/bin/env bash
# Runs `ostrel snapshot` as a user would: PNGs of the panel at the default and at
# the largest width, options before or after the file name, parameter settings,
# and the usage errors with their one-line messages and exit code 2.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

# Width and height from a PNG's IHDR chunk.
png_size() {
    local b
    b=($(od -An -tu1 -j16 -N8 "$1"))
    echo "$(( (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3] ))x$(( (b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7] ))"
}

"$tool" snapshot panel.png > out.log 2> err.log || { cat err.log; fail "default snapshot failed"; }
[ "$(head -c 8 panel.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "panel.png is not a PNG"
[ "$(png_size panel.png)" = 1003x561 ] || fail "default size is $(png_size panel.png)"

"$tool" snapshot --width 2360 big.png --set /Ostrel/Mode/Echo=1 --set /Ostrel/Tap3/Time=12.5 > /dev/null \
    || fail "snapshot with options failed"
[ "$(png_size big.png)" = 2360x1320 ] || fail "2360 wide snapshot is $(png_size big.png)"
cmp -s panel.png big.png && fail "the two snapshots are identical"

# With a complete PROM set the displays show what the running unit shows. The
# demo set has no display PROMs, so its digits come from the same arithmetic as
# without PROMs: every display must match the PROM-less panel pixel for pixel
# (a panel refreshed on a unit that never ran reads 1637 on every time display).
mkdir with without
cp "$tool" with/ostrel
cp "$tool" without/ostrel
with/ostrel asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o with/OstrelDemoPROMs > /dev/null
for settings in "" "--set /Ostrel/Mode/Echo=On --set /Ostrel/Slide/Position=-12.5 --set /Ostrel/Slide/Auto_Rate=1999"; do
    # shellcheck disable=SC2086
    with/ostrel snapshot with.png $settings > /dev/null 2>&1 || fail "snapshot with the demo set failed"
    # shellcheck disable=SC2086
    without/ostrel snapshot without.png $settings > /dev/null 2>&1 || fail "snapshot without PROMs failed"
    cmp -s with.png without.png && fail "the demo set beside the tool was not loaded"
    # The delay-tap displays, then the slide, limit, rate and echo displays (the
    # status line at the top and the tap strip's reverb row differ, rightly).
    for region in 1003x245+0+45 1003x110+0+340; do
        /usr/bin/compare -metric AE "with.png[$region]" "without.png[$region]" null: 2> ae.txt \
            || fail "with the demo set the panel's displays in $region differ from the unit's ($(cat ae.txt) pixels; settings: ${settings:-none})"
    done
done

# A choice by its text, as render takes it; an unknown ID points to the list.
"$tool" snapshot echo.png --set /Ostrel/Mode/Echo=On --set /Ostrel/Tap2/Output=L+R > /dev/null \
    || fail "snapshot does not take choice texts"
set +e
"$tool" snapshot bad.png --set /Ostrel/Nothing=1 > /dev/null 2> err.log
set -e
grep -q "ostrel params" err.log || { cat err.log; fail "an unknown ID does not point to ostrel params"; }

# Usage errors: one line on stderr, exit 2, no file written.
expect_usage_error() {
    local rc=0
    "$tool" snapshot "$@" > /dev/null 2> err.log || rc=$?
    [ "$rc" = 2 ] || fail "'$*' gave exit $rc, expected 2"
    [ "$(wc -l < err.log)" = 1 ] || { cat err.log; fail "'$*' did not print exactly one line"; }
    [ -e bad.png ] && fail "'$*' wrote a file"
    return 0
}
expect_usage_error bad.png --set /Ostrel/No_Such/Thing=1
expect_usage_error bad.png --set /Ostrel/Slide/Position=fast
expect_usage_error bad.png --set /Ostrel/Tap1/Level=11
expect_usage_error bad.png --width 500
expect_usage_error --width 1003
expect_usage_error bad.png --bogus

echo "ok"
