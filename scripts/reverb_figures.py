#!/usr/bin/python3
"""Sound figures of the 32 reverb programs, for scripts/reverb-figures.sh.

    reverb_figures.py inputs WORKDIR
        writes impulse.wav and burst.wav (48 kHz mono, 32-bit float)
    reverb_figures.py analyse WORKDIR [--baseline FILE] [--write FILE]
        reads WORKDIR/p<NN>-{impulse,burst,hot}.wav, prints the figures of every
        program (beside the baseline's when one is given) and optionally writes
        them as a baseline file

The figures, per program:
  rt     reverberation time in s: the Schroeder decay's -5..-25 dB slope (T20),
         extrapolated to 60 dB; impulse, feedback 8, compander off
  edt    early decay time in s (0..-10 dB slope, extrapolated to 60 dB)
  ned    early echo density: Abel-Huang normalised echo density (20 ms Hann
         window, the fraction of samples beyond one standard deviation over
         erfc(1/sqrt 2)), averaged over windows centred 10..60 ms after the first
         arrival; 1 is Gaussian noise, a few sparse echoes read near 0
  late   late-tail share in %: the impulse response from where its Schroeder
         decay reaches -20 dB to where it reaches -80 dB (at least 0.25 s), its power spectrum (100 Hz..16 kHz) divided by
         its own 1/3-octave smoothing; the share of that whitened energy held by
         the strongest 1 % of bins (a Gaussian tail: 5.6 %)
  tone   residual after 20 s in dBFS: RMS of the output 20..21 s after a 0.3 s
         noise burst stops, feedback 9, compander off (-inf: silent)
  peak   highest output sample in dBFS of the same burst at feedback 9.5 with
         the compander on (the rails' worst case)
"""

import math
import sys
import wave

import numpy as np

RATE = 48000
IMPULSE_AT = 480          # 10 ms
IMPULSE_LEVEL = 0.5
BURST_SECONDS = 0.3
BURST_AT = 480
FIGURES = ["rt", "edt", "ned", "late", "tone", "peak"]
FORMATS = {"rt": "%5.2f", "edt": "%5.2f", "ned": "%5.2f", "late": "%5.1f", "tone": "%6.1f", "peak": "%5.1f"}


def write_float_wav(path, samples):
    data = np.asarray(samples, dtype="<f4").tobytes()
    # WAVE_FORMAT_IEEE_FLOAT with a fact chunk, written by hand (wave writes PCM only).
    fmt = (3).to_bytes(2, "little") + (1).to_bytes(2, "little") + RATE.to_bytes(4, "little") \
        + (RATE * 4).to_bytes(4, "little") + (4).to_bytes(2, "little") + (32).to_bytes(2, "little")
    fact = (len(samples)).to_bytes(4, "little")
    body = b"WAVE" + b"fmt " + len(fmt).to_bytes(4, "little") + fmt + b"fact" + (4).to_bytes(4, "little") + fact \
        + b"data" + len(data).to_bytes(4, "little") + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + len(body).to_bytes(4, "little") + body)


def read_wav(path):
    """(rate, array [frames, channels]) of a 16/24/32-bit PCM or 32-bit float WAV."""
    raw = open(path, "rb").read()
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], int.from_bytes(raw[pos + 4:pos + 8], "little")
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag = int.from_bytes(fmt[0:2], "little")
    channels = int.from_bytes(fmt[2:4], "little")
    rate = int.from_bytes(fmt[4:8], "little")
    bits = int.from_bytes(fmt[14:16], "little")
    if tag == 0xFFFE:
        tag = int.from_bytes(fmt[24:26], "little")
    if tag == 3 and bits == 32:
        x = np.frombuffer(data, dtype="<f4").astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(data, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 32:
        x = np.frombuffer(data, dtype="<i4") / 2147483648.0
    elif tag == 1 and bits == 24:
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / 8388608.0
    else:
        sys.exit("%s: unsupported WAV format %d/%d" % (path, tag, bits))
    return rate, x.reshape(-1, channels)


def inputs(work):
    impulse = np.zeros(RATE // 10)
    impulse[IMPULSE_AT] = IMPULSE_LEVEL
    write_float_wav(work + "/impulse.wav", impulse)
    rng = np.random.default_rng(20)
    burst = np.zeros(int(RATE * (BURST_SECONDS + 0.01)))
    burst[BURST_AT:BURST_AT + int(BURST_SECONDS * RATE)] = 0.5 * rng.uniform(-1.0, 1.0, int(BURST_SECONDS * RATE))
    write_float_wav(work + "/burst.wav", burst)


# ---------------------------------------------------------------- measurements

def schroeder_db(energy):
    edc = np.cumsum(energy[::-1])[::-1]
    return 10.0 * np.log10(np.maximum(edc / edc[0], 1e-30))


def slope_time(edc, top, bottom, rate):
    """Seconds per 60 dB from a line fitted to the decay between two levels."""
    idx = np.nonzero((edc <= top) & (edc >= bottom))[0]
    if len(idx) < 2:
        return float("nan")
    t = idx / rate
    k = np.polyfit(t, edc[idx], 1)[0]
    return -60.0 / k if k < 0 else float("nan")


def early_ned(ir, rate):
    mono = ir.sum(axis=1) if ir.ndim == 2 else ir
    first = int(np.argmax(np.abs(mono) > 1e-4 * np.abs(mono).max()))
    n = int(rate * 0.020) | 1
    w = np.hanning(n + 2)[1:-1]
    w /= w.sum()
    half = n // 2
    erfc = math.erfc(1.0 / math.sqrt(2.0))
    values = []
    for centre_ms in range(10, 61, 2):
        c = first + int(rate * centre_ms / 1000.0)
        if c + half + 1 > len(mono) or c - half < 0:
            continue
        seg = mono[c - half:c + half + 1]
        sigma = math.sqrt(float(np.sum(w * seg * seg)))
        if sigma == 0.0:
            values.append(0.0)
            continue
        values.append(float(np.sum(w * (np.abs(seg) > sigma))) / erfc)
    return float(np.mean(values)) if values else float("nan")


def late_share(ir, rate, edc):
    start = int(np.argmax(edc <= -20.0))
    end = int(np.argmax(edc <= -80.0)) if np.any(edc <= -80.0) else len(edc)
    end = min(len(edc), max(end, start + rate // 4))  # at least 0.25 s, for the shortest rooms
    total = 0.0
    top = 0.0
    for c in range(ir.shape[1]):
        seg = ir[start:end, c]
        power = np.abs(np.fft.rfft(seg * np.hanning(len(seg)))) ** 2
        f = np.fft.rfftfreq(len(seg), 1.0 / rate)
        band = (f >= 100.0) & (f <= 16000.0)
        # 1/3-octave smoothing: the mean over +-1/6 octave around each bin, by cumulative sums.
        cs = np.concatenate([[0.0], np.cumsum(power)])
        lo = np.searchsorted(f, f * 2.0 ** (-1.0 / 6.0))
        hi = np.searchsorted(f, f * 2.0 ** (1.0 / 6.0), side="right")
        hi = np.maximum(hi, lo + 1)
        smooth = (cs[hi] - cs[lo]) / (hi - lo)
        white = power[band] / np.maximum(smooth[band], 1e-300)
        k = max(1, int(round(0.01 * len(white))))
        total += 1.0
        top += float(np.sort(white)[-k:].sum() / white.sum())
    return 100.0 * top / total


def figures_of(work, p):
    rate, ir = read_wav("%s/p%02d-impulse.wav" % (work, p))
    ir = ir[IMPULSE_AT:]
    energy = (ir ** 2).sum(axis=1)
    edc = schroeder_db(energy)
    out = {
        "rt": slope_time(edc, -5.0, -25.0, rate),
        "edt": slope_time(edc, 0.0, -10.0, rate),
        "ned": early_ned(ir, rate),
        "late": late_share(ir, rate, edc),
    }
    rate, burst = read_wav("%s/p%02d-burst.wav" % (work, p))
    stop = BURST_AT + int(BURST_SECONDS * rate)
    tail = burst[stop + 20 * rate:stop + 21 * rate]
    rms = math.sqrt(float(np.mean(tail ** 2))) if len(tail) else 0.0
    out["tone"] = 20.0 * math.log10(rms) if rms > 0.0 else float("-inf")
    rate, hot = read_wav("%s/p%02d-hot.wav" % (work, p))
    peak = float(np.abs(hot).max())
    out["peak"] = 20.0 * math.log10(peak) if peak > 0.0 else float("-inf")
    return out


# ---------------------------------------------------------------- report

def read_baseline(path):
    rows = {}
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.split()
        rows[int(parts[0])] = {k: float(v) for k, v in zip(FIGURES, parts[1:])}
    return rows


def cell(key, value):
    return FORMATS[key] % value


def analyse(work, baseline, write):
    rows = {p: figures_of(work, p) for p in range(32)}
    base = read_baseline(baseline) if baseline else None
    if write:
        with open(write, "w") as f:
            f.write("# reverb program figures (scripts/reverb-figures.sh): %s\n" % " ".join(FIGURES))
            for p in range(32):
                f.write("%02d " % p + " ".join(repr(round(rows[p][k], 4)) for k in FIGURES) + "\n")
    head = "prog " + " ".join("%13s" % k if base else "%6s" % k for k in FIGURES)
    print(head)
    for p in range(32):
        cells = []
        for k in FIGURES:
            now = cell(k, rows[p][k])
            cells.append(("%6s ->%6s" % (cell(k, base[p][k]).strip(), now.strip())) if base else "%6s" % now.strip())
        print("%02d   " % p + " ".join(cells))
    print("min  " + " ".join(
        ("%6s ->%6s" % (cell(k, min(base[p][k] for p in base)).strip(), cell(k, min(rows[p][k] for p in rows)).strip()))
        if base else "%6s" % cell(k, min(rows[p][k] for p in rows)).strip() for k in FIGURES))
    print("max  " + " ".join(
        ("%6s ->%6s" % (cell(k, max(base[p][k] for p in base)).strip(), cell(k, max(rows[p][k] for p in rows)).strip()))
        if base else "%6s" % cell(k, max(rows[p][k] for p in rows)).strip() for k in FIGURES))
    if base:
        print("(before -> now)")
    late_miss = [p for p in range(32) if not rows[p]["late"] <= 15.0]
    tone_miss = [p for p in range(32) if rows[p]["tone"] > -120.0]
    peak_miss = [p for p in range(32) if rows[p]["peak"] > 6.0206]
    print("late-tail share over 15 %%: %s" % (" ".join("%02d" % p for p in late_miss) or "none"))
    print("residual after 20 s above -120 dBFS: %s" % (" ".join("%02d" % p for p in tone_miss) or "none"))
    print("peak above +6.02 dBFS: %s" % (" ".join("%02d" % p for p in peak_miss) or "none"))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "inputs":
        inputs(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "analyse":
        args = sys.argv[3:]
        baseline = write = None
        while args:
            if args[0] == "--baseline":
                baseline, args = args[1], args[2:]
            elif args[0] == "--write":
                write, args = args[1], args[2:]
            else:
                sys.exit("reverb_figures: unknown option " + args[0])
        analyse(sys.argv[2], baseline, write)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
