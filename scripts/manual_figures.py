#!/usr/bin/env python3
"""The pictures of the musician's guide (docs/manual.md), made with the built tool.

    scripts/manual_figures.py [--tool PATH] [--out DIR]      (default docs/manual)

Writes into DIR:
    panel.png         the front panel as `ostrel snapshot` draws it, numbered for the tour
    ir-delay.png      impulse responses of the delay presets: where each tap lands, left and right
    ir-echo-reverb.png  the level over time of echo and reverb presets, in dB
    feedback.png      echo repeats at rising feedback: where the loop starts to feed itself
and the README's picture of the panel, docs/panel.png (--readme-panel to put it elsewhere).

Every render goes through `ostrel render` with the demo PROM set found beside the tool (or
OSTREL_PROMS, a folder or .zip), the compander off (it follows the envelope and would bury a
lone click) and the direct sound off, so the plots show the unit alone. The tool is --tool, else
$OSTREL, else build/ostrel_artefacts/Release/ostrel. Run it again whenever the presets or the
demo set change. Needs python3-matplotlib (and numpy, which it brings): on Debian run it
with the system's /usr/bin/python3.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATE = 48000
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The panel's own colours, so the figures sit beside the panel picture.
INK = "#0e171b"
SLATE = "#1e3038"
ORANGE = "#d67c30"
GREEN = "#7fbf6a"
LIGHT = "#cfd6d8"
GREY = "#7f8c90"
COPPER = "#c8763c"
AMBER = "#e0c050"


def find_tool(given):
    for candidate in (given, os.environ.get("OSTREL"),
                      os.path.join(ROOT, "build", "ostrel_artefacts", "Release", "ostrel")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("manual_figures.py: no ostrel tool found; build it (make build) or give --tool")


def proms_args():
    proms = os.environ.get("OSTREL_PROMS")
    return ["--proms", proms] if proms else []


def write_click(path, seconds=0.1):
    frames = [0] * int(RATE * seconds)
    frames[0] = 16384  # half of full scale
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(frames), *frames))


def read_float_wav(path):
    """A 32-bit float WAV as written by `ostrel render --bits 32`: (left, right)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, channels, samples = 12, 2, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            channels = struct.unpack("<H", data[pos + 10:pos + 12])[0]
        elif chunk == b"data":
            samples = np.frombuffer(data[pos + 8:pos + 8 + size], dtype="<f4")
        pos += 8 + size + (size & 1)
    frames = samples.reshape(-1, channels)
    return frames[:, 0].astype(float), frames[:, -1].astype(float)


def render(tool, work, preset=None, settings=(), tail=2.0):
    click = os.path.join(work, "click.wav")
    if not os.path.exists(click):
        write_click(click)
    out = os.path.join(work, "out.wav")
    args = [tool, "render", "--bits", "32", "--tail", str(tail)] + proms_args()
    if preset:
        args += ["--preset", preset]
    for s in ("/Ostrel/Plugin/Compander=Off", "/Ostrel/Front/Bypass_Level=-60") + tuple(settings):
        args += ["--set", s]
    status = subprocess.run(args + [click, out], check=True, capture_output=True, text=True).stdout
    if "PROMs loaded" not in status:
        sys.exit("manual_figures.py: no complete PROM set: " + status.strip())
    return read_float_wav(out)


def style(ax):
    ax.set_facecolor(INK)
    for spine in ax.spines.values():
        spine.set_color(GREY)
    ax.tick_params(colors=LIGHT, labelsize=8)
    ax.xaxis.label.set_color(LIGHT)
    ax.yaxis.label.set_color(LIGHT)
    ax.title.set_color(LIGHT)
    ax.grid(color=GREY, alpha=0.25, linewidth=0.6)


def figure(rows, height):
    fig, axes = plt.subplots(rows, 1, figsize=(9, height), squeeze=False)
    fig.patch.set_facecolor(SLATE)
    for ax in axes[:, 0]:
        style(ax)
    return fig, axes[:, 0]


def panel_figure(tool, work, out):
    shot = os.path.join(work, "panel.png")
    subprocess.run([tool, "snapshot", "--width", "1180"] + proms_args() + [shot],
                   check=True, capture_output=True)
    image = plt.imread(shot)
    fig = plt.figure(figsize=(11.8, 6.6), dpi=100)
    ax = fig.add_axes([0, 0, 1, 1])
    ax.imshow(image)
    ax.set_axis_off()
    # Numbered marks at the top-left corners of the parts the tour describes (panel
    # pixels), where they hide no digit or caption.
    marks = [
        (1, 470, 27), (2, 192, 14), (3, 1006, 14),                 # status line, PRESETS, LOAD PROMS...
        (4, 84, 92), (5, 30, 120), (6, 98, 180), (7, 134, 120),    # route, display, exact value, nudges
        (8, 54, 198),                                               # tap level
        (9, 32, 422), (10, 32, 486), (11, 436, 548),                # slide displays, AUTO SLIDE, tap strip
        (12, 476, 400), (13, 476, 472), (14, 652, 472),             # mode keys, echo display, reverb memory
        (15, 476, 550), (16, 548, 550),                             # delay memory wheel, ENABLE
        (17, 692, 532), (18, 692, 586),                             # COMPANDER, SWEEP/JUMP
        (19, 826, 400), (20, 914, 406), (21, 948, 400), (22, 1038, 412),  # I/P, meter, bypass lvl, footswitch
        (23, 828, 532), (24, 912, 532), (25, 996, 532), (26, 1080, 532),  # feedback, LF, HF, trim
    ]
    for number, x, y in marks:
        ax.annotate(str(number), (x, y), ha="center", va="center", fontsize=9, fontweight="bold",
                    color=INK, bbox=dict(boxstyle="circle,pad=0.2", fc=AMBER, ec=INK, lw=1.0))
    fig.savefig(out, dpi=100, facecolor=SLATE)
    plt.close(fig)


def delay_figure(tool, work, out):
    presets = ["Slapback", "Ping-Pong", "Tresillo", "Dotted Eighths"]
    fig, axes = figure(len(presets), 8.0)
    for ax, name in zip(axes, presets):
        left, right = render(tool, work, name, tail=1.7)
        t = np.arange(len(left)) * 1000.0 / RATE
        ax.plot(t, left, color=GREEN, linewidth=0.8, label="left")
        ax.plot(t, -right, color=ORANGE, linewidth=0.8, label="right (drawn downwards)")
        ax.set_xlim(0, 1700)
        ax.set_title(name, fontsize=10, loc="left", color=LIGHT)
        ax.set_ylabel("level")
    axes[0].legend(loc="upper right", fontsize=8, facecolor=INK, labelcolor=LIGHT, edgecolor=GREY)
    axes[-1].set_xlabel("ms after a click")
    fig.tight_layout()
    fig.savefig(out, dpi=110, facecolor=SLATE)
    plt.close(fig)


def envelope_db(left, right, ms=5.0):
    power = left ** 2 + right ** 2
    n = max(1, int(RATE * ms / 1000.0))
    smooth = np.convolve(power, np.ones(n) / n, mode="same")
    return 10.0 * np.log10(np.maximum(smooth, 1e-12))


def echo_reverb_figure(tool, work, out):
    # The longest first, so the short ones stay visible in front.
    groups = [
        ("Echo", ["Dub Echo", "Tape Echo", "Short Echo"], 3.0, 5.0),
        ("Reverb", ["Cathedral", "Concert Hall", "Plate", "Small Room", "Gated"], 4.0, 20.0),
    ]
    colours = [AMBER, ORANGE, GREEN, "#6fa8dc", LIGHT]
    fig, axes = figure(len(groups), 7.0)
    for ax, (title, presets, seconds, average_ms) in zip(axes, groups):
        for colour, name in zip(colours, presets):
            left, right = render(tool, work, name, tail=seconds)
            t = np.arange(len(left)) / RATE
            ax.plot(t, envelope_db(left, right, average_ms), color=colour, linewidth=0.9, label=name)
        ax.set_xlim(0, seconds)
        ax.set_ylim(-100, -10)
        ax.set_ylabel("level, dB (%g ms average)" % average_ms)
        ax.set_title(title + " presets after a click", fontsize=10, loc="left", color=LIGHT)
        ax.legend(loc="upper right", fontsize=8, facecolor=INK, labelcolor=LIGHT, edgecolor=GREY)
    axes[-1].set_xlabel("seconds")
    fig.tight_layout()
    fig.savefig(out, dpi=110, facecolor=SLATE)
    plt.close(fig)


def feedback_figure(tool, work, out):
    echo_ms = 250.0
    feedbacks = [4, 6, 8, 9, 9.5, 10]
    colours = [GREY, GREEN, AMBER, ORANGE, COPPER, LIGHT]
    fig, axes = figure(1, 4.2)
    ax = axes[0]
    for colour, fb in zip(colours, feedbacks):
        left, right = render(tool, work, "Short Echo",
                             ("/Ostrel/Echo/Time=%g" % echo_ms, "/Ostrel/Front/Feedback=%g" % fb), tail=6.0)
        mono = 0.5 * (left + right)
        repeats, levels = [], []
        for k in range(1, int(6000 / echo_ms)):
            centre = int(k * echo_ms * RATE / 1000.0)
            half = int(0.4 * echo_ms * RATE / 1000.0)
            window = mono[max(0, centre - half):centre + half]
            if len(window):
                repeats.append(k)
                levels.append(20.0 * np.log10(max(np.max(np.abs(window)), 1e-9)))
        ax.plot(repeats, levels, "o-", color=colour, markersize=3, linewidth=1, label="feedback %g" % fb)
    ax.axhline(0.0, color=LIGHT, linewidth=0.8, linestyle="--")
    ax.set_ylim(-80, 5)
    ax.set_xlabel("repeat (echo time 250 ms, HF and LF response at 10)")
    ax.set_ylabel("peak of each repeat, dBFS")
    ax.set_title("Echo mode: each repeat keeps about 1.1 x feedback / 10 of the last", fontsize=10, loc="left", color=LIGHT)
    ax.legend(loc="lower left", fontsize=8, facecolor=INK, labelcolor=LIGHT, edgecolor=GREY, ncol=3)
    fig.tight_layout()
    fig.savefig(out, dpi=110, facecolor=SLATE)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "manual"))
    parser.add_argument("--readme-panel", default=os.path.join(ROOT, "docs", "panel.png"))
    args = parser.parse_args()

    tool = find_tool(args.tool)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        # A private HOME: nothing here may touch the user's settings.
        os.environ["HOME"] = work
        os.environ["XDG_CONFIG_HOME"] = os.path.join(work, ".config")
        panel_figure(tool, work, os.path.join(args.out, "panel.png"))
        delay_figure(tool, work, os.path.join(args.out, "ir-delay.png"))
        echo_reverb_figure(tool, work, os.path.join(args.out, "ir-echo-reverb.png"))
        feedback_figure(tool, work, os.path.join(args.out, "feedback.png"))
        subprocess.run([tool, "snapshot"] + proms_args() + [args.readme_panel], check=True, capture_output=True)
    print("wrote panel.png, ir-delay.png, ir-echo-reverb.png and feedback.png into " + args.out
          + ", and " + args.readme_panel)


if __name__ == "__main__":
    main()
