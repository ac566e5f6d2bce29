#!/usr/bin/env bash
# The tool explains itself as a Unix tool does: `ostrel --help` lists every
# command with a one-line summary; `ostrel COMMAND --help` and `ostrel help
# COMMAND` give the synopsis and one option a line, within 80 columns; `ostrel
# params` lists every parameter (and as JSON) so --set can be written from it;
# `ostrel --version` names the newest release in CHANGELOG.md.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/cli-test.sh"

commands="asm disasm params presets render snapshot state status trace"

fits_80() {   # file what
    local long
    long="$(awk 'length($0) > 80' "$1")"
    [ -z "$long" ] || { echo "$long"; fail "$2 has lines over 80 columns"; }
}

"$tool" --help > help.txt
fits_80 help.txt "ostrel --help"
for c in $commands; do
    grep -Eq "^  $c +[a-z].*[^ ]$" help.txt || { cat help.txt; fail "no one-line summary of $c in ostrel --help"; }
done
listed=$(grep -cE "^  [a-z]+ +[a-z]" help.txt)
[ "$listed" = "$(wc -w <<< "$commands")" ] || { cat help.txt; fail "ostrel --help lists $listed commands"; }

for c in $commands; do
    "$tool" "$c" --help > "$c.help"
    fits_80 "$c.help" "ostrel $c --help"
    head -n 1 "$c.help" | grep -q "^usage: ostrel $c" || { cat "$c.help"; fail "ostrel $c --help has no synopsis"; }
    grep -q "^options:$" "$c.help" || { cat "$c.help"; fail "ostrel $c --help has no option list"; }
    grep -Eq "^  -h, --help +show this help" "$c.help" || { cat "$c.help"; fail "ostrel $c --help misses --help"; }
    "$tool" help "$c" > "$c.help2"
    cmp -s "$c.help" "$c.help2" || fail "ostrel help $c differs from ostrel $c --help"
done

# One option a line, in the option list of render.
for option in --set --memory --state --proms --block --tail --bits --raw; do
    grep -Eq "^  $option( |$)" render.help || { cat render.help; fail "render --help has no line for $option"; }
done
grep -q "FLAC" render.help && grep -q "Ogg Vorbis" render.help || fail "render --help does not name its formats"
grep -qi "latency" render.help || fail "render --help does not tell the alignment"
grep -q "Ostrel\*" snapshot.help || fail "snapshot --help does not say an Ostrel* folder beside the tool is loaded"

set +e
"$tool" help nothing > /dev/null 2> err.txt; rc=$?
set -e
[ "$rc" = 2 ] && grep -q "unknown command 'nothing'" err.txt || fail "ostrel help nothing gave exit $rc"

# params: a header and 43 parameters, each with ID, name, range, default, unit or choices.
"$tool" params > params.txt
[ "$(wc -l < params.txt)" = 44 ] || { cat params.txt; fail "params does not list 43 parameters"; }
grep -Eq "^/Ostrel/Tap1/Time +Tap 1 Time +0 \.\. 1638\.375, step 0\.025 +125 +ms$" params.txt \
    || { cat params.txt; fail "tap 1 time line"; }
grep -Eq "^/Ostrel/Plugin/Compander +Compander +0 \.\. 1 \(index\) +On +On, Off$" params.txt \
    || { cat params.txt; fail "compander line"; }
grep -Eq "^/Ostrel/Slide/Position +Slide +-819\.2 \.\. 819\.175, step 0\.025 +0 +ms$" params.txt \
    || { cat params.txt; fail "slide line"; }

"$tool" params --json > params.json
python3 - <<'PY' || fail "params --json"
import json
p = json.load(open("params.json"))
assert len(p) == 43, len(p)
assert [q["index"] for q in p] == list(range(43))
assert p[0]["id"] == "/Ostrel/Tap1/Time" and p[0]["default"] == 125 and p[0]["step"] == 0.025 and p[0]["unit"] == "ms"
assert p[23]["id"] == "/Ostrel/Tap8/Output" and p[23]["choices"] == ["L", "L+R", "R"] and p[23]["defaultText"] == "R"
assert p[33]["id"] == "/Ostrel/Delay/Memory" and p[33]["kind"] == "integer" and p[33]["max"] == 79
assert p[40]["choices"] == ["On", "Off"] and p[40]["default"] == 0
assert p[42]["id"] == "/Ostrel/Plugin/Output_Trim" and p[42]["min"] == -24 and p[42]["unit"] == "dB"
# Every listed default is a value --set accepts.
with open("sets.txt", "w") as out:
    for q in p:
        value = q["defaultText"] if q["kind"] == "choice" else repr(q["default"])
        out.write("--set=%s=%s\n" % (q["id"], value))
PY

# Every ID and default from the listing goes through --set (trace reads the layout only).
"$tool" asm "$OSTREL_SOURCE_DIR"/resources/demo/*.ucode -o DemoPROMs > /dev/null
mapfile -t sets < sets.txt
"$tool" trace "${sets[@]}" DemoPROMs > /dev/null || fail "the listed defaults are not accepted by --set"

# An unknown ID points to the listing.
set +e
"$tool" trace --set /Ostrel/Nothing=1 DemoPROMs > /dev/null 2> err.txt; rc=$?
set -e
[ "$rc" = 2 ] && grep -q "unknown parameter ID '/Ostrel/Nothing'; ostrel params lists every ID" err.txt \
    || { cat err.txt; fail "an unknown ID does not point to ostrel params"; }

# The version the tool reports is the newest release CHANGELOG.md describes.
released="$(sed -n 's/^## \([0-9][0-9.]*\)$/\1/p' "$OSTREL_SOURCE_DIR/CHANGELOG.md" | head -n 1)"
[ -n "$released" ] && [ "$("$tool" --version)" = "ostrel $released" ] \
    || fail "ostrel --version says '$("$tool" --version)'; CHANGELOG.md's newest release is '$released'"

echo "cli_help: all checks passed"
