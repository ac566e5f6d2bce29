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
