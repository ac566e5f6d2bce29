#!/usr/bin/env python3
"""Corrects the Turtle that JUCE 7.0.5 writes for an LV2 bundle, after its
generator has run (a post-build step of the LV2 target).

- Choice parameters: JUCE declares the range of a choice parameter as its
  index range (lv2:minimum 0, lv2:maximum N-1) and takes host values in that
  range, but lists its scale points at the normalised positions 0, 1/(N-1),
  ..., 1. A host that sets a listed point's rdf:value then selects the wrong
  choice (for L, L+R, R: picking R gives L+R). Each scale point is rewritten
  to the value in the declared range: minimum + i * (maximum - minimum) / (N-1).
- The plug-in's class: JUCE declares every effect a plain lv2:Plugin; the
  class given with --class is added, so hosts file the plug-in under it.

Anything that does not look as described stops the build with a message
rather than being passed on half-corrected. Running it twice changes nothing.

    fix_lv2_turtle.py BUNDLE_FOLDER PLUGIN_URI --class lv2:DelayPlugin
"""

import argparse
import math
import re
import sys
from pathlib import Path


class TurtleError(Exception):
    pass


def number_text(value):
    """Integers without a fraction, as JUCE writes them."""
    return str(int(round(value))) if abs(value - round(value)) < 1e-9 else repr(value)


def fix_scale_points(block):
    """Returns the block of one parameter with its scale points in its range."""
    values = list(re.finditer(r"(\trdf:value )(\S+)( ;)", block))
    if not values:
        return block

    name = re.search(r"rdfs:label \"([^\"]*)\"", block)
    name = name.group(1) if name else "?"
    minimum = re.search(r"\tlv2:minimum (\S+)\s*;", block)
    maximum = re.search(r"\tlv2:maximum (\S+)\s*;", block)
    if not minimum or not maximum:
        raise TurtleError(f"parameter {name}: scale points without lv2:minimum and lv2:maximum")

    low, high = float(minimum.group(1)), float(maximum.group(1))
    count = len(values)
    if count < 2:
        raise TurtleError(f"parameter {name}: a single scale point")

    listed = [float(v.group(2)) for v in values]
    normalised = [i / (count - 1) for i in range(count)]
    in_range = [low + i * (high - low) / (count - 1) for i in range(count)]

    def same(a, b):
        return all(math.isclose(x, y, rel_tol=0, abs_tol=1e-6) for x, y in zip(a, b))

    if same(listed, in_range):
        return block          # already in the declared range
    if not same(listed, normalised):
        raise TurtleError(f"parameter {name}: scale points {listed} are neither normalised "
                          f"nor in the range {low} .. {high}")

    pieces, last = [], 0
    for value, corrected in zip(values, in_range):
        pieces.append(block[last:value.start(2)])
        pieces.append(number_text(corrected))
        last = value.end(2)
    pieces.append(block[last:])
    return "".join(pieces)


def add_plugin_class(block, plugin_class):
    """Returns the plug-in's own description block with plugin_class added."""
    declared = re.compile(r"^(\ta lv2:Plugin)((?:, \S+)*)( ;)$", re.MULTILINE)
    found = declared.findall(block)
    if len(found) != 1:
        raise TurtleError(f"found {len(found)} lines 'a lv2:Plugin' in the plug-in's description, expected one")
    if plugin_class in found[0][1].split(", "):
        return block
    return declared.sub(lambda m: m.group(1) + m.group(2) + ", " + plugin_class + m.group(3), block)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bundle", type=Path)
    parser.add_argument("uri")
    parser.add_argument("--class", dest="plugin_class", required=True)
    args = parser.parse_args()

    dsp = args.bundle / "dsp.ttl"
    try:
        text = dsp.read_text(encoding="utf-8")
        # JUCE ends every description with " .\n\n": a parameter is one such block.
        blocks = text.split("\n\n")
        blocks = [fix_scale_points(b) if "lv2:scalePoint" in b else b for b in blocks]
        plugin = [i for i, b in enumerate(blocks) if b.lstrip("\n").startswith(f"<{args.uri}>\n")]
        if len(plugin) != 1:
            raise TurtleError(f"found {len(plugin)} descriptions of <{args.uri}>, expected one")
        blocks[plugin[0]] = add_plugin_class(blocks[plugin[0]], args.plugin_class)
        fixed = "\n\n".join(blocks)
    except (OSError, TurtleError) as error:
        print(f"fix_lv2_turtle: {dsp}: {error}", file=sys.stderr)
        return 1

    if fixed != text:
        dsp.write_text(fixed, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
