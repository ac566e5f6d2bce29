#!/usr/bin/env bash
# Validates the built LV2 bundle's Turtle files against the LV2 schemas that
# Debian's lv2-dev installs (/usr/lib/lv2), with sord_validate (package sordi),
# and checks what a host reads from them: the plug-in and its binary, its class
# (a delay), two audio inputs and two outputs, the latency port, 43 writable
# parameters, and choices listed at the values the plug-in takes for them.
#
# JUCE 7.0.5 writes the Turtle itself, and sord_validate finds five kinds of
# schema errors in every bundle it generates; those are listed below and
# tolerated, anything else fails:
#  - doap:maintainer and doap:release on the plug-in: lv2core 1.18 does not make
#    lv2:Plugin a doap:Project, the domain of both;
#  - the UI lists ui:noUserResize (a feature) as extension data and
#    opts:interface (extension data) as an optional feature;
#  - lv2:portProperty lv2:enumeration and lv2:integer on choice and integer
#    parameters (the integer one added by our wrapper patch), which are patch
#    properties, not ports;
#  - the "Unit" factory preset stores its program under <urn:ostrel:Ostrel:Program>,
#    a property declared nowhere (so it has no label either).
#
# Only our bundle is validated, against LV2's own vocabulary bundles alone: the
# plug-ins other packages install beside them (calf-plugins, zam-plugins) have
# schema errors of their own. So that this is tested on every machine, the
# search below runs over a copy of the LV2 folder with one more plug-in bundle
# whose Turtle breaks the schemas.
set -euo pipefail

bundle="$OSTREL_BUILD_DIR/Ostrel_artefacts/Release/LV2/Ostrel.lv2"
schemas=/usr/lib/lv2
uri="urn:ostrel:Ostrel"

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
command -v sord_validate > /dev/null || { echo "sord_validate missing: apt-get install sordi"; exit 1; }
[ -f "$schemas/core.lv2/lv2core.ttl" ] || { echo "no LV2 schemas in $schemas: apt-get install lv2-dev"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# ---------------------------------------------------------------- the vocabularies
# A folder like the system's LV2 folder, with a foreign plug-in bundle added.
system="$work/system-lv2"
mkdir -p "$system"
for entry in "$schemas"/*; do ln -s "$entry" "$system/"; done
mkdir "$system/zz-foreign.lv2"
cat > "$system/zz-foreign.lv2/manifest.ttl" <<'TTL'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<urn:example:foreign> a lv2:Plugin ; lv2:binary <foreign.so> ; rdfs:seeAlso <foreign.ttl> .
TTL
cat > "$system/zz-foreign.lv2/foreign.ttl" <<'TTL'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
<urn:example:foreign> a lv2:Plugin ; lv2:port [ a lv2:NoSuchPort ; lv2:index "one" ; lv2:symbol 7 ] .
TTL

# LV2's own vocabulary bundles: those whose manifest types something as an LV2
# vocabulary or an OWL ontology and describes no plug-in.
vocab="$work/vocabularies"
mkdir -p "$vocab"
for manifest in "$system"/*.lv2/manifest.ttl; do
    sordi -i turtle -o ntriples "$manifest" "file://$manifest" > "$work/manifest-types.nt" 2> /dev/null || continue
    type='<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>'
    grep -q " $type <http://lv2plug.in/ns/lv2core#Plugin> ." "$work/manifest-types.nt" && continue
    grep -qE " $type <(http://lv2plug.in/ns/lv2core#Specification|http://www.w3.org/2002/07/owl#Ontology)> ." \
        "$work/manifest-types.nt" || continue
    ln -s "$(readlink -f "$(dirname "$manifest")")" "$vocab/$(basename "$(dirname "$manifest")")"
done
[ -e "$vocab/core.lv2" ] && [ -e "$vocab/schemas.lv2" ] || fail "the LV2 core and schema bundles were not recognised"
[ ! -e "$vocab/zz-foreign.lv2" ] || fail "a plug-in bundle was taken for a vocabulary"
echo "vocabulary bundles: $(ls "$vocab" | wc -l) of $(ls -d "$system"/*.lv2 | wc -l) in the LV2 folder"

# ---------------------------------------------------------------- schema validation
mapfile -t schema_files < <(find -L "$vocab" -name '*.ttl' | sort)
set +e
sord_validate "${schema_files[@]}" "$bundle"/*.ttl > "$work/validate.txt" 2>&1
set -e
tail -1 "$work/validate.txt"
grep -q "^Found [0-9]* errors among" "$work/validate.txt" || { cat "$work/validate.txt"; fail "sord_validate did not finish"; }

# One line per error: message | subject | predicate | object.
awk '
    /^error: / { if (record != "") print record; record = substr ($0, 8); next }
    /^Found [0-9]+ errors/ { next }
    NF > 0 && record != "" { gsub (/^[ \t]+|[ \t]+$/, ""); record = record " | " $0 }
    END { if (record != "") print record }
' "$work/validate.txt" > "$work/errors.txt"

known='^Subject not in domain <http://usefulinc.com/ns/doap#Project> \| urn:ostrel:Ostrel \| http://usefulinc.com/ns/doap#(maintainer|release) \|'
known+='|^Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> \| urn:ostrel:Ostrel:UI \| http://lv2plug.in/ns/lv2core#extensionData \| http://lv2plug.in/ns/extensions/ui#noUserResize$'
known+='|^Object not in range <http://lv2plug.in/ns/lv2core#Feature> \| urn:ostrel:Ostrel:UI \| http://lv2plug.in/ns/lv2core#optionalFeature \| http://lv2plug.in/ns/ext/options#interface$'
known+='|^Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| urn:ostrel:Ostrel:_2FOstrel_2F[A-Za-z0-9_]+ \| http://lv2plug.in/ns/lv2core#portProperty \| http://lv2plug.in/ns/lv2core#(enumeration|integer)$'
known+='|^(Use of undefined property|Property <urn:ostrel:Ostrel:Program> has no label) \| [a-z0-9]+ \| urn:ostrel:Ostrel:Program \| 0$'

tolerated="$(grep -cE "$known" "$work/errors.txt" || true)"
if grep -vE "$known" "$work/errors.txt" > "$work/unexpected.txt"; then
    echo "schema errors not explained by JUCE's generated Turtle:"
    cat "$work/unexpected.txt"
    fail "$(wc -l < "$work/unexpected.txt") unexpected schema errors"
fi
echo "schema errors tolerated as JUCE's own: $tolerated"

# ---------------------------------------------------------------- what a host reads
triples() { sordi -i turtle -o ntriples "$bundle/$1" "file://$bundle/$1"; }
triples manifest.ttl > "$work/manifest.nt"
triples dsp.ttl > "$work/dsp.nt"

grep -q "^<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Plugin> ." "$work/manifest.nt" \
    || fail "the manifest does not declare $uri as an lv2:Plugin"
binary="$(sed -n "s|^<$uri> <http://lv2plug.in/ns/lv2core#binary> <file://\(.*\)> .$|\1|p" "$work/manifest.nt")"
[ -n "$binary" ] && [ -f "$binary" ] || fail "the plug-in's lv2:binary is missing ($binary)"

count() { grep -c "$1" "$work/dsp.nt" || true; }
audio_ports="$(count '<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#AudioPort>')"
writable="$(count "^<$uri> <http://lv2plug.in/ns/ext/patch#writable>")"
parameters="$(count '<http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#Parameter>')"
latency="$(count '<http://lv2plug.in/ns/lv2core#portProperty> <http://lv2plug.in/ns/lv2core#reportsLatency>')"
[ "$audio_ports" -eq 4 ] || fail "expected 4 audio ports (2 in, 2 out), found $audio_ports"
[ "$writable" -eq 43 ] || fail "expected 43 writable parameters, found $writable"
[ "$parameters" -eq 43 ] || fail "expected 43 lv2:Parameter descriptions, found $parameters"
[ "$latency" -eq 1 ] || fail "expected one port that reports the latency, found $latency"
grep -q "^<$uri> <http://lv2plug.in/ns/lv2core#optionalFeature> <http://lv2plug.in/ns/lv2core#hardRTCapable> ." "$work/dsp.nt" \
    || fail "the plug-in does not declare lv2:hardRTCapable"

# The plug-in is filed as a delay.
grep -q "^<$uri> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://lv2plug.in/ns/lv2core#DelayPlugin> ." "$work/dsp.nt" \
    || fail "the plug-in is not declared an lv2:DelayPlugin"

# Every listed choice (scale point) carries a value in its parameter's declared
# range, the one the plug-in takes for that choice: choice i of N at
# minimum + i, so that a host setting a listed value selects that choice.
python3 - "$work/dsp.nt" > "$work/choices.txt" <<'PY' || fail "listed choices outside their ranges: $(cat "$work/choices.txt")"
import re, sys
triple = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')
number = re.compile(r'^"([^"]+)"(\^\^<[^>]+>)?$')
facts = {}
for line in open(sys.argv[1], encoding="utf-8"):
    m = triple.match(line.strip())
    if m:
        facts.setdefault(m.group(1), {}).setdefault(m.group(2).split("#")[-1], []).append(m.group(3))

def value(node, key):
    m = number.match(facts[node][key][0])
    return m.group(1)

bad, checked, tap = [], 0, None
for subject, props in facts.items():
    points = props.get("scalePoint", [])
    if not points:
        continue
    low, high = float(value(subject, "minimum")), float(value(subject, "maximum"))
    listed = sorted((float(value(p, "value")), value(p, "label")) for p in points)
    values = [v for v, _ in listed]
    if values != [low + i for i in range(len(values))] or values[-1] != high:
        bad.append(f"{subject}: {listed} in {low} .. {high}")
    if subject.endswith("_2FTap1_2FOutput>"):
        tap = [label for _, label in listed]
    checked += 1
if tap != ["L", "L+R", "R"]:
    bad.append(f"Tap 1 Output lists {tap}, not L, L+R, R at 0, 1, 2")
if checked < 10:
    bad.append(f"only {checked} parameters list choices")
print("; ".join(bad) if bad else f"{checked} choice parameters list their choices at the values they take")
sys.exit(1 if bad else 0)
PY
cat "$work/choices.txt"

# lilv (the library most hosts use) finds the plug-in in the bundle and reads its ports.
if command -v lv2info > /dev/null; then
    # The schemas' folder too: lilv learns the plug-in classes from lv2core.
    if LV2_PATH="$(dirname "$bundle"):$vocab" lv2info "$uri" > "$work/lv2info.txt" 2>&1; then
        grep -q "Has latency: *yes" "$work/lv2info.txt" || fail "lilv does not see the latency port"
        grep -qE "^[[:space:]]*Class: *Delay Plugin$" "$work/lv2info.txt" || fail "lilv does not file the plug-in under Delay: $(grep 'Class:' "$work/lv2info.txt")"
        echo "lv2info: $(grep -c '^	Port ' "$work/lv2info.txt" || true) ports; $(grep 'Has latency' "$work/lv2info.txt" | tr -s ' \t' ' ')"
    else
        cat "$work/lv2info.txt"; fail "lv2info cannot read $uri"
    fi
fi

echo "$audio_ports audio ports, $writable writable parameters, latency port $latency"
if [ "$failures" -gt 0 ]; then
    echo "lv2_validate: $failures failures"
    exit 1
fi
echo "lv2_validate: the bundle validates (apart from JUCE's known schema errors) and declares what a host needs"
