#!/usr/bin/env python3
"""Inputs, measurements and the impulse-response plot for scripts/render-demo.sh.

    demo_renders.py inputs OUTDIR
        writes phrase.wav (a 2.5 s drum phrase) and impulse.wav, 44.1 kHz mono 16-bit
    demo_renders.py analyse OUTDIR --echo-ms MS --reverb-program P --reverb-table FILE
        measures the renders made from them, prints a summary and draws impulse-response.png

Standard library only (wave, struct, math, random, zlib): the plot is rasterised
here, with a small built-in bitmap font.
"""

import argparse
import math
import os
import random
import re
import struct
import sys
import wave
import zlib

RATE = 44100
IMPULSE_AT = 441           # the impulse sits 10 ms into impulse.wav
IMPULSE_LEVEL = 0.8        # of full scale
IMPULSE_SECONDS = 0.05

MODES = [
    # name, file, plot range in ms (after the dry impulse), panel title
    ("delay", "impulse-delay.wav", (-25.0, 1100.0), "Delay mode, default panel: eight taps, left and right in turn"),
    ("echo", "impulse-echo.wav", (-25.0, 1850.0),
     "Echo mode, echo time {echo_ms:g} ms, feedback {echo_feedback:g}: one tap, repeated by the feedback path"),
    ("reverb", "impulse-reverb.wav", (-10.0, 420.0),
     "Reverb mode, program {reverb_program:02d}, feedback {reverb_feedback:g}: its eight taps, fed back"),
]


# ---------------------------------------------------------------- WAV files

def write_mono_wav(path, samples):
    frames = struct.pack("<%dh" % len(samples),
                         *(max(-32768, min(32767, int(round(s * 32767)))) for s in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def read_wav(path):
    """Returns (rate, [channel lists]) of a 16-bit PCM WAV, scaled to full scale 1.0."""
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            sys.exit("%s: expected 16-bit PCM" % path)
        n, channels = w.getnframes(), w.getnchannels()
        data = struct.unpack("<%dh" % (n * channels), w.readframes(n))
        rate = w.getframerate()
    return rate, [[v / 32768.0 for v in data[c::channels]] for c in range(channels)]


# ---------------------------------------------------------------- inputs

def drum_phrase():
    """One bar of 4/4 at 120 bpm on a 16th grid (125 ms, the default tap spacing)
    plus a closing kick: kicks are falling sine sweeps, snares noise over a tone,
    hats differentiated noise."""
    rng = random.Random(7)
    length = int(2.5 * RATE)
    out = [0.0] * length
    step = 0.125

    def add(start, samples):
        i0 = int(start * RATE)
        for k, v in enumerate(samples):
            if i0 + k < length:
                out[i0 + k] += v

    def kick():
        phase, samples = 0.0, []
        for k in range(int(0.35 * RATE)):
            t = k / RATE
            phase += 2 * math.pi * (48 + 100 * math.exp(-t / 0.03)) / RATE
            samples.append(0.75 * math.exp(-t / 0.16) * math.sin(phase))
        return samples

    def snare():
        samples = []
        for k in range(int(0.25 * RATE)):
            t = k / RATE
            samples.append(0.4 * math.exp(-t / 0.07) * rng.uniform(-1, 1)
                           + 0.3 * math.exp(-t / 0.04) * math.sin(2 * math.pi * 185 * t))
        return samples

    def hat(level):
        samples, previous = [], 0.0
        for k in range(int(0.06 * RATE)):
            noise = rng.uniform(-1, 1)
            samples.append(level * math.exp(-k / RATE / 0.018) * (noise - previous))
            previous = noise
        return samples

    for s in (0, 3, 8, 10, 16):
        add(s * step, kick())
    for s in (4, 12):
        add(s * step, snare())
    for s in range(0, 17, 2):
        add(s * step, hat(0.16 if s % 4 == 0 else 0.11))
    add(15 * step, hat(0.07))

    peak = max(abs(v) for v in out)
    return [0.5 * v / peak for v in out]


def make_inputs(outdir):
    write_mono_wav(os.path.join(outdir, "phrase.wav"), drum_phrase())
    impulse = [0.0] * int(IMPULSE_SECONDS * RATE)
    impulse[IMPULSE_AT] = IMPULSE_LEVEL
    write_mono_wav(os.path.join(outdir, "impulse.wav"), impulse)


# ---------------------------------------------------------------- measurements

def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def rms(xs):
    return math.sqrt(sum(v * v for v in xs) / len(xs)) if xs else 0.0


def find_peaks(x, threshold, separation):
    """Local maxima of |x| above threshold that are the largest within
    +-separation samples; times refined by a parabola through |x|."""
    peaks = []
    n = len(x)
    i = 0
    while i < n:
        a = abs(x[i])
        if a >= threshold:
            lo, hi = max(0, i - separation), min(n, i + separation + 1)
            j = max(range(lo, hi), key=lambda k: abs(x[k]))
            if j == i:
                offset = 0.0
                if 0 < i < n - 1:
                    y0, y1, y2 = abs(x[i - 1]), a, abs(x[i + 1])
                    d = y0 - 2 * y1 + y2
                    offset = 0.5 * (y0 - y2) / d if d != 0 else 0.0
                peaks.append((i + offset, x[i]))
                i += separation
                continue
        i += 1
    return peaks


def channel_peaks(channels, dry_index, threshold, separation_ms, start_ms):
    """Peaks of both channels after start_ms, as (ms after the dry, channel, amplitude)."""
    found = []
    separation = int(separation_ms * RATE / 1000)
    first = dry_index + int(start_ms * RATE / 1000)
    for c, name in enumerate("LR"):
        for index, value in find_peaks(channels[c][first:], threshold, separation):
            found.append(((first + index - dry_index) * 1000.0 / RATE, name, value))
    found.sort()
    # A tap on both channels (echo) is one event.
    merged = []
    for t, name, value in found:
        if merged and abs(merged[-1][0] - t) < 0.1:
            merged[-1] = (merged[-1][0], "L+R", max(merged[-1][2], value, key=abs))
        else:
            merged.append((t, name, value))
    return merged


def reverb_table(path, program):
    """The eight tap times (ms) of a reverb program in a reverb source file."""
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*reverb\s+(\d+)\s*:([^#]*)", line)
            if m and int(m.group(1)) == program:
                times = []
                for word in m.group(2).split():
                    times.append(float(word[:-2]) if word.endswith("ms") else int(word, 0) / 40.0)
                return times
    sys.exit("reverb program %d not found in %s" % (program, path))


def print_peaks(title, peaks, dry, nominal):
    print(title)
    print("    %-4s %10s %9s  %-4s %9s %9s" % ("#", "time ms", "nominal", "ch", "amp (FS)", "dB re dry"))
    for k, (t, ch, v) in enumerate(peaks):
        nom = "%9.3f" % nominal[k] if k < len(nominal) else "%9s" % "-"
        print("    %-4d %10.3f %s  %-4s %+9.4f %9.1f" % (k + 1, t, nom, ch, v, db(abs(v) / dry)))


# ---------------------------------------------------------------- raster plot

FONT_ROWS = {
    "0": "01110 10001 10011 10101 11001 10001 01110", "1": "00100 01100 00100 00100 00100 00100 01110",
    "2": "01110 10001 00001 00010 00100 01000 11111", "3": "11111 00010 00100 00010 00001 10001 01110",
    "4": "00010 00110 01010 10010 11111 00010 00010", "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110", "7": "11111 00001 00010 00100 01000 01000 01000",
    "8": "01110 10001 10001 01110 10001 10001 01110", "9": "01110 10001 10001 01111 00001 00010 01100",
    "A": "01110 10001 10001 11111 10001 10001 10001", "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110", "D": "11100 10010 10001 10001 10001 10010 11100",
    "E": "11111 10000 10000 11110 10000 10000 11111", "F": "11111 10000 10000 11110 10000 10000 10000",
    "G": "01110 10001 10000 10111 10001 10001 01111", "H": "10001 10001 10001 11111 10001 10001 10001",
    "I": "01110 00100 00100 00100 00100 00100 01110", "J": "00111 00010 00010 00010 00010 10010 01100",
    "K": "10001 10010 10100 11000 10100 10010 10001", "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001", "N": "10001 10001 11001 10101 10011 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110", "P": "11110 10001 10001 11110 10000 10000 10000",
    "Q": "01110 10001 10001 10001 10101 10010 01101", "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110", "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110", "V": "10001 10001 10001 10001 10001 01010 00100",
    "W": "10001 10001 10001 10101 10101 10101 01010", "X": "10001 10001 01010 00100 01010 10001 10001",
    "Y": "10001 10001 10001 01010 00100 00100 00100", "Z": "11111 00001 00010 00100 01000 10000 11111",
    "a": "00000 00000 01110 00001 01111 10001 01111", "b": "10000 10000 10110 11001 10001 10001 11110",
    "c": "00000 00000 01110 10000 10000 10001 01110", "d": "00001 00001 01101 10011 10001 10001 01111",
    "e": "00000 00000 01110 10001 11111 10000 01110", "f": "00110 01001 01000 11100 01000 01000 01000",
    "g": "00000 00000 01111 10001 10001 01111 00001 10001 01110",
    "h": "10000 10000 10110 11001 10001 10001 10001", "i": "00100 00000 01100 00100 00100 00100 01110",
    "j": "00010 00000 00110 00010 00010 00010 00010 10010 01100",
    "k": "10000 10000 10010 10100 11000 10100 10010", "l": "01100 00100 00100 00100 00100 00100 01110",
    "m": "00000 00000 11010 10101 10101 10001 10001", "n": "00000 00000 10110 11001 10001 10001 10001",
    "o": "00000 00000 01110 10001 10001 10001 01110",
    "p": "00000 00000 11110 10001 10001 11110 10000 10000 10000",
    "q": "00000 00000 01111 10001 10001 01111 00001 00001 00001",
    "r": "00000 00000 10110 11001 10000 10000 10000", "s": "00000 00000 01111 10000 01110 00001 11110",
    "t": "01000 01000 11100 01000 01000 01001 00110", "u": "00000 00000 10001 10001 10001 10011 01101",
    "v": "00000 00000 10001 10001 10001 01010 00100", "w": "00000 00000 10001 10001 10101 10101 01010",
    "x": "00000 00000 10001 01010 00100 01010 10001",
    "y": "00000 00000 10001 10001 10001 01111 00001 10001 01110",
    "z": "00000 00000 11111 00010 00100 01000 11111",
    ".": "00000 00000 00000 00000 00000 01100 01100", "-": "00000 00000 00000 11111 00000 00000 00000",
    "+": "00000 00100 00100 11111 00100 00100 00000", "(": "00010 00100 01000 01000 01000 00100 00010",
    ")": "01000 00100 00010 00010 00010 00100 01000", "/": "00000 00001 00010 00100 01000 10000 00000",
    ":": "00000 01100 01100 00000 01100 01100 00000", ",": "00000 00000 00000 00000 01100 00100 01000",
    ";": "00000 01100 01100 00000 01100 00100 01000",
    "=": "00000 00000 11111 00000 11111 00000 00000", "%": "11000 11001 00010 00100 01000 10011 00011",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}
FONT = {ch: [row for row in rows.split()] for ch, rows in FONT_ROWS.items()}
GLYPH_W, GLYPH_ADVANCE, GLYPH_H = 5, 6, 9

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
GREY, LIGHT = (110, 110, 110), (225, 225, 225)
LEFT_COLOUR, RIGHT_COLOUR, BOTH_COLOUR = (30, 90, 200), (205, 45, 35), (120, 40, 140)
MARK_COLOUR = (20, 140, 60)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = bytearray(WHITE * (width * height))

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = 3 * (y * self.w + x)
            self.px[i:i + 3] = bytes(colour)

    def get(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.px[i:i + 3])

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.set(x, y, colour)

    def hline(self, x0, x1, y, colour, dash=0):
        for x in range(x0, x1 + 1):
            if not dash or (x // dash) % 2 == 0:
                self.set(x, y, colour)

    def vline(self, x, y0, y1, colour, dash=0):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            if not dash or (y // dash) % 2 == 0:
                self.set(x, y, colour)

    def text(self, x, y, s, colour=BLACK, scale=2, vertical=False):
        """Draws s with its top-left at (x, y); vertical text runs bottom to top."""
        for n, ch in enumerate(s):
            rows = FONT.get(ch, FONT[" "])
            for r, row in enumerate(rows):
                for c, bit in enumerate(row):
                    if bit != "1":
                        continue
                    gx, gy = n * GLYPH_ADVANCE + c, r
                    for dy in range(scale):
                        for dx in range(scale):
                            if vertical:
                                self.set(x + gy * scale + dy, y - gx * scale - dx, colour)
                            else:
                                self.set(x + gx * scale + dx, y + gy * scale + dy, colour)

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(self.px[3 * y * self.w:3 * (y + 1) * self.w]) for y in range(self.h))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def text_width(s, scale=2):
    return len(s) * GLYPH_ADVANCE * scale - scale


def nice_step(span, target):
    raw = span / target
    magnitude = 10 ** math.floor(math.log10(raw))
    for m in (1, 2, 2.5, 5, 10):
        if m * magnitude >= raw:
            return m * magnitude
    return 10 * magnitude


def tick_label(v, step):
    decimals = max(0, -int(math.floor(math.log10(step) + 1e-9)))
    if step * 10 ** decimals != round(step * 10 ** decimals):
        decimals += 1
    return "%.*f" % (decimals, v)


def draw_panel(canvas, box, channels, dry_index, time_range, title, peaks, dry_level):
    x0, y0, x1, y1 = box
    t0, t1 = time_range
    wet = [abs(v) for _, _, v in peaks] or [dry_level]
    amp = max(wet) * 1.25
    ystep = nice_step(2 * amp, 6)
    amp = math.ceil(amp / ystep) * ystep

    def xpix(ms):
        return int(round(x0 + (ms - t0) / (t1 - t0) * (x1 - x0)))

    def ypix(a):
        return int(round((y0 + y1) / 2 - a / amp * (y1 - y0) / 2))

    # Grid, ticks and their labels.
    xstep = nice_step(t1 - t0, 11)
    ms = math.ceil(t0 / xstep) * xstep
    while ms <= t1 + 1e-9:
        x = xpix(ms)
        canvas.vline(x, y0, y1, LIGHT)
        canvas.vline(x, y1, y1 + 6, BLACK)
        label = tick_label(ms, xstep)
        canvas.text(x - text_width(label) // 2, y1 + 10, label)
        ms += xstep
    a = -amp
    while a <= amp + 1e-9:
        y = ypix(a)
        canvas.hline(x0, x1, y, LIGHT)
        canvas.hline(x0 - 6, x0, y, BLACK)
        label = tick_label(a, ystep)
        canvas.text(x0 - 10 - text_width(label), y - 7, label)
        a += ystep
    canvas.hline(x0, x1, ypix(0), GREY)

    # The two channels: the sample range of each pixel column.
    columns = []
    for x in range(x0 + 1, x1):
        lo_ms = t0 + (x - 0.5 - x0) / (x1 - x0) * (t1 - t0)
        hi_ms = t0 + (x + 0.5 - x0) / (x1 - x0) * (t1 - t0)
        i0 = max(0, dry_index + int(math.floor(lo_ms * RATE / 1000)))
        i1 = max(-1, dry_index + int(math.floor(hi_ms * RATE / 1000)))
        column = []
        for c in channels:
            seg = c[i0:min(i1 + 1, len(c))] or [0.0]
            column.append((max(seg), min(seg)))
        columns.append(column)

    # Each column shows its neighbours' ranges too, so a lone tap is three pixels
    # wide and its colour can be told.
    for n in range(len(columns)):
        x = x0 + 1 + n
        near = columns[max(0, n - 1):n + 2]
        spans = [(ypix(max(col[c][0] for col in near)), ypix(min(col[c][1] for col in near))) for c in range(2)]
        # A channel at rest leaves the zero line visible.
        spans = [(top, bottom) if top != bottom else (y1 + 1, y1 + 1) for top, bottom in spans]
        for y in range(y0 + 1, y1):
            inside = [top <= y <= bottom for top, bottom in spans]
            if inside[0] and inside[1]:
                canvas.set(x, y, BOTH_COLOUR)
            elif inside[0]:
                canvas.set(x, y, LEFT_COLOUR)
            elif inside[1]:
                canvas.set(x, y, RIGHT_COLOUR)

    # The dry impulse runs off the scale: say so at the top.
    canvas.text(xpix(0) + 6, y0 + 6, "dry %.2f (off scale)" % dry_level, GREY)

    # Measured taps: a dashed marker and the time, each label in the lowest row
    # where it does not run into its neighbour.
    row_ends = []
    for t, _, v in peaks:
        x = xpix(t)
        if not x0 < x < x1:
            continue
        canvas.vline(x, y1 - 1, ypix(v), MARK_COLOUR, dash=3)
        label = "%.1f" % t
        left = x - text_width(label) // 2
        row = next((r for r, end in enumerate(row_ends) if left > end + 8), len(row_ends))
        if row == len(row_ends):
            row_ends.append(0)
        row_ends[row] = left + text_width(label)
        canvas.rect(left - 2, y1 - 21 - 18 * row, left + text_width(label) + 1, y1 - 5 - 18 * row, WHITE)
        canvas.text(left, y1 - 20 - 18 * row, label, MARK_COLOUR)

    # Frame and title.
    canvas.hline(x0, x1, y0, BLACK)
    canvas.hline(x0, x1, y1, BLACK)
    canvas.vline(x0, y0, y1, BLACK)
    canvas.vline(x1, y0, y1, BLACK)
    canvas.text(x0, y0 - 26, title, BLACK, 2)


def draw_plot(path, measured):
    width, height = 1500, 1210
    canvas = Canvas(width, height)
    canvas.text(60, 16, "Impulse responses of the Ostrel demo PROM set", BLACK, 3)
    legend_y = 56
    canvas.text(60, legend_y, "0.8 full-scale impulse, compander off, 44.1 kHz; time after the dry impulse; "
                               "green: measured taps (ms)", GREY)
    lx = 60
    for colour, name in ((LEFT_COLOUR, "left"), (RIGHT_COLOUR, "right"), (BOTH_COLOUR, "both channels")):
        canvas.rect(lx, legend_y + 24, lx + 22, legend_y + 36, colour)
        canvas.text(lx + 30, legend_y + 24, name)
        lx += 60 + text_width(name)

    top, panel_h, gap = 150, 270, 90
    for k, (name, channels, dry_index, time_range, title, peaks, dry_level) in enumerate(measured):
        y0 = top + k * (panel_h + gap)
        draw_panel(canvas, (120, y0, width - 40, y0 + panel_h), channels, dry_index, time_range, title,
                   peaks, dry_level)
        canvas.text(width // 2 - text_width("time (ms)") // 2, y0 + panel_h + 34, "time (ms)")
        canvas.text(22, y0 + panel_h // 2 + text_width("amplitude") // 2, "amplitude", BLACK, 2, vertical=True)
    canvas.png(path)


# ---------------------------------------------------------------- analysis

def analyse(outdir, echo_ms, reverb_program, table_path, settings):
    failures = []

    def check(condition, problem):
        if not condition:
            failures.append(problem)

    files = ["phrase.wav", "impulse.wav", "delay.wav", "echo.wav", "reverb.wav",
             "impulse-delay.wav", "impulse-echo.wav", "impulse-reverb.wav"]
    audio = {}
    print("Levels (peak and RMS of each file, dBFS):")
    for name in files:
        rate, channels = read_wav(os.path.join(outdir, name))
        check(rate == RATE, "%s: rate %d" % (name, rate))
        audio[name] = channels
        peak = max(max(abs(v) for v in c) for c in channels)
        level = max(rms(c) for c in channels)
        print("    %-20s %5.2f s  peak %6.1f  RMS %6.1f" % (name, len(channels[0]) / RATE, db(peak), db(level)))
        check(peak > 0.001, "%s is silent" % name)

    # The dry impulse fixes the processor's latency (the direct path is delayed
    # with the wet one).
    measured = []
    dry_indices = {}
    summary = {}
    for name, file, time_range, title in MODES:
        channels = audio[file]
        search = channels[0][:IMPULSE_AT + RATE // 20]
        dry_index = max(range(len(search)), key=lambda k: abs(search[k]))
        dry_level = abs(search[dry_index])
        dry_indices[name] = dry_index
        wet_max = max(max(abs(v) for v in c[dry_index + int(0.005 * RATE):]) for c in channels)
        if name == "delay":
            peaks = channel_peaks(channels, dry_index, 0.1 * wet_max, 2.0, 5.0)[:8]
        elif name == "echo":
            peaks = channel_peaks(channels, dry_index, 0.04 * wet_max, 20.0, 5.0)
        else:
            peaks = channel_peaks(channels, dry_index, 0.25 * wet_max, 2.0, 5.0)[:8]
        summary[name] = (dry_index, dry_level, peaks)
        measured.append((name, channels, dry_index, time_range, title.format(**settings), peaks, dry_level))

    latency = dry_indices["delay"] - IMPULSE_AT
    print("\nThe dry impulse comes out %d samples (%.2f ms) after it went in (the processor's latency);"
          % (latency, latency * 1000.0 / RATE))
    print("tap times below are measured from it.\n")

    dry_index, dry_level, peaks = summary["delay"]
    print_peaks("Delay mode, default panel (taps 125 ms apart, levels 8.0 .. 4.0):",
                peaks, dry_level, [125.0 * (k + 1) for k in range(8)])
    check(len(peaks) == 8, "delay: %d taps found, not 8" % len(peaks))
    for k, (t, _, _) in enumerate(peaks):
        check(abs(t - 125.0 * (k + 1)) < 0.2, "delay tap %d at %.3f ms" % (k + 1, t))

    dry_index, dry_level, peaks = summary["echo"]
    print_peaks("\nEcho mode, echo time %g ms (repeats through the feedback path):" % echo_ms,
                peaks, dry_level, [echo_ms * (k + 1) for k in range(len(peaks))])
    for k in range(1, len(peaks)):
        print("    repeat %d / repeat %d: %.3f" % (k + 1, k, abs(peaks[k][2]) / abs(peaks[k - 1][2])))
    check(len(peaks) >= 3, "echo: only %d repeats" % len(peaks))
    for k, (t, _, _) in enumerate(peaks[:3]):
        check(abs(t - echo_ms * (k + 1)) < 1.0, "echo repeat %d at %.3f ms" % (k + 1, t))

    table = reverb_table(table_path, reverb_program)
    dry_index, dry_level, peaks = summary["reverb"]
    print_peaks("\nReverb mode, program %02d (first taps; table times %s ms):"
                % (reverb_program, ", ".join("%.3f" % t for t in table)),
                peaks, dry_level, sorted(table))
    for k, (t, _, _) in enumerate(peaks):
        check(abs(t - sorted(table)[k]) < 0.2, "reverb tap %d at %.3f ms" % (k + 1, t))

    # The music renders: the dry phrase, moved by the latency, taken away from
    # each channel leaves what the unit added.
    phrase = audio["phrase.wav"][0]
    print("\nWet against dry (phrase RMS %.1f dBFS; output minus the dry phrase moved by the latency):"
          % db(rms(phrase)))
    for name in ("delay.wav", "echo.wav", "reverb.wav"):
        channels = audio[name]
        for c, side in enumerate("LR"):
            out = channels[c]
            diff = [out[n] - (phrase[n - latency] if 0 <= n - latency < len(phrase) else 0.0)
                    for n in range(len(out))]
            level = rms(diff)
            print("    %-11s %s: output RMS %6.1f dBFS, difference RMS %6.1f dBFS (%+5.1f dB re phrase)"
                  % (name, side, db(rms(out)), db(level), db(level) - db(rms(phrase))))
            check(db(level) - db(rms(phrase)) > -30, "%s %s: hardly differs from the phrase" % (name, side))
        # Before the first tap, delay mode should give back only the dry phrase.
        if name == "delay.wav":
            head = int(0.1 * RATE)
            residue = rms([channels[0][n] - (phrase[n - latency] if n >= latency else 0.0) for n in range(head)])
            print("    delay.wav   first 100 ms (before the first tap): difference RMS %s"
                  % ("%.1f dBFS" % db(residue) if residue > 0 else "0 (identical samples)"))

    png = os.path.join(outdir, "impulse-response.png")
    draw_plot(png, measured)
    print("\nwrote %s" % png)

    if failures:
        print("\nPROBLEMS:\n    " + "\n    ".join(failures))
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("inputs")
    p.add_argument("outdir")
    p = sub.add_parser("analyse")
    p.add_argument("outdir")
    p.add_argument("--echo-ms", type=float, required=True)
    p.add_argument("--reverb-program", type=int, required=True)
    p.add_argument("--reverb-table", required=True)
    p.add_argument("--echo-feedback", type=float, required=True)
    p.add_argument("--reverb-feedback", type=float, required=True)
    args = parser.parse_args()
    if args.command == "inputs":
        make_inputs(args.outdir)
        return 0
    settings = {"echo_ms": args.echo_ms, "echo_feedback": args.echo_feedback,
                "reverb_program": args.reverb_program, "reverb_feedback": args.reverb_feedback}
    return analyse(args.outdir, args.echo_ms, args.reverb_program, args.reverb_table, settings)


if __name__ == "__main__":
    sys.exit(main())
