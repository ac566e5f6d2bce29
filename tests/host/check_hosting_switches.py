#!/usr/bin/env python3
"""Checks that the plug-in host check and ostrel_core agree on every JUCE type.

The host check links ostrel_core, whose JUCE modules are compiled without the
hosting switches, and compiles JUCE's VST3 and LV2 hosting itself with them on
(tests/host/JucePluginHosting.cpp). That is sound only while the switches, and
whatever else differs between the two compile lines, change no declaration the
two share. This preprocesses every JUCE module header ostrel_core compiles, once
with ostrel_core's compile line for juce_audio_processors.cpp and once with the
host check's line for JucePluginHosting.cpp, and fails unless the only
difference is the two format classes the switches declare.

    check_hosting_switches.py BUILD_DIR/compile_commands.json
"""

import difflib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# What the switches may add: these classes, whole.
ADDED_CLASSES = ("VST3PluginFormat", "LV2PluginFormat")

# Every module ostrel_core compiles, with the native and X11 headers its module
# sources switch on.
PROBE = """\
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_dsp/juce_dsp.h>
"""


def compile_line(commands, suffix):
    for entry in commands:
        if entry["file"].endswith(suffix):
            return entry
    sys.exit(f"no compile line for {suffix} in compile_commands.json")


def preprocess(entry, probe):
    """Runs the entry's compiler with its flags, minus its input and output, on probe."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    flags = []
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = arg != "-c"
            continue
        if arg in ("-MD", "-MMD") or arg == entry["file"] or arg.endswith(os.path.basename(entry["file"])):
            continue
        flags.append(arg)
    # ccache as launcher: run the compiler itself.
    compiler = args[0]
    if os.path.basename(compiler) == "ccache":
        compiler, flags = flags[0], flags[1:]
    result = subprocess.run([compiler, *flags, "-E", "-P", probe],
                            cwd=entry["directory"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"preprocessing failed:\n{result.stderr}")
    return [line.rstrip() for line in result.stdout.splitlines() if line.strip()]


def without_added_classes(lines):
    """Drops each whole `class NAME : ...` declaration of ADDED_CLASSES; returns the rest and the names seen."""
    out, seen, depth, inside = [], [], 0, False
    pattern = re.compile(r"^class (%s)\b[^;]*$" % "|".join(ADDED_CLASSES))
    for line in lines:
        if not inside:
            match = pattern.match(line)
            if match:
                seen.append(match.group(1))
                inside, depth = True, 0
        if inside:
            depth += line.count("{") - line.count("}")
            if depth == 0 and line.startswith("};"):
                inside = False
            continue
        out.append(line)
    return out, seen


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        commands = json.load(f)
    core = compile_line(commands, "/juce_audio_processors/juce_audio_processors.cpp")
    host = compile_line(commands, "/tests/host/JucePluginHosting.cpp")

    with tempfile.TemporaryDirectory() as tmp:
        probe = os.path.join(tmp, "probe.cpp")
        with open(probe, "w") as f:
            f.write(PROBE)
        core_lines = preprocess(core, probe)
        host_lines = preprocess(host, probe)

    rest, seen = without_added_classes(host_lines)
    _, seen_in_core = without_added_classes(core_lines)
    status = 0
    if seen_in_core:
        print(f"FAIL: ostrel_core's line already declares {', '.join(seen_in_core)}")
        status = 1
    if sorted(seen) != sorted(ADDED_CLASSES):
        print(f"FAIL: the host check's line declares {', '.join(seen) or 'neither format class'}, "
              f"expected {', '.join(ADDED_CLASSES)}")
        status = 1
    if rest != core_lines:
        print("FAIL: the two compile lines see different JUCE declarations beyond the format classes:")
        for line in list(difflib.unified_diff(core_lines, rest, "ostrel_core", "host check", n=2, lineterm=""))[:40]:
            print("  " + line)
        status = 1
    if status == 0:
        print(f"PASS: {len(core_lines)} preprocessed lines of JUCE headers alike; "
              f"the host check adds only {', '.join(ADDED_CLASSES)}")
    return status


if __name__ == "__main__":
    sys.exit(main())
