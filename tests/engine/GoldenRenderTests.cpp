// Whole-unit renders of a fixed test signal with the demo PROM set, kept as
// files: a change in how the engine computes (converters, per-frame work) must
// not change what it computes. Set OSTREL_WRITE_GOLDEN_RENDERS=1 to rewrite the
// files from the current build (only when a change of sound is intended).

#include "engine/DemoImages.h"
#include "engine/EngineBuild.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ostrel
{
namespace
{
using namespace enginetest;

constexpr double renderSeconds = 0.15;
constexpr int blockSize = 512;

// sin by its series after reducing to [-pi, pi]: only + and *, so the signal is
// the same bit for bit whatever libm the tests link.
double portableSin (double x)
{
    constexpr double pi = 3.14159265358979323846;
    x -= 2.0 * pi * std::floor ((x + pi) / (2.0 * pi));
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k <= 12; ++k)
    {
        term *= -x2 / ((2.0 * k) * (2.0 * k + 1.0));
        sum += term;
    }
    return sum;
}

// Impulses, a sweep from 40 Hz to 18 kHz, low noise and a burst loud enough to
// clip the compressor and the converter.
std::vector<float> testSignal (double rate)
{
    constexpr double pi = 3.14159265358979323846;
    const int n = (int) (renderSeconds * rate);
    std::vector<float> x ((size_t) n);
    uint32_t lcg = 12345u;
    double sweepPhase = 0.0;
    const double f0 = 40.0, f1 = 18000.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double f = f0 * std::exp2 (std::log2 (f1 / f0) * t / renderSeconds);
        sweepPhase += 2.0 * pi * f / rate;
        lcg = lcg * 1664525u + 1013904223u;
        const double noise = ((double) (lcg >> 8) / 8388608.0 - 1.0) * 0.05;
        double v = 0.2 * portableSin (sweepPhase) + noise;
        if (t >= 0.070 && t < 0.085)
            v += 3.0 * portableSin (2.0 * pi * 700.0 * t);
        if (i == (int) (0.002 * rate))
            v += 0.8;
        if (i == (int) (0.050 * rate))
            v -= 0.5;
        if (i == (int) (0.100 * rate))
            v += 0.3;
        x[(size_t) i] = (float) v;
    }
    return x;
}

enum class Setting
{
    delay,
    echo,
    reverb,
    autoSlide
};

const char* settingName (Setting s)
{
    switch (s)
    {
        case Setting::delay: return "delay";
        case Setting::echo: return "echo";
        case Setting::reverb: return "reverb";
        case Setting::autoSlide: return "autoslide";
    }
    return "";
}

// Short taps and a quiet dry path, so the unit's output fills the short render.
RawValues panelFor (Setting s)
{
    using namespace engineParameter;
    auto raw = defaultRawValues();
    const float times[8] = { 3.0f, 7.0f, 12.0f, 20.0f, 31.0f, 45.0f, 60.0f, 80.0f };
    for (int i = 0; i < 8; ++i)
        raw[(size_t) (tapTime + i)] = times[i];
    raw[echoTime] = 25.0f;
    raw[feedback] = 4.0f;
    raw[bypassLevel] = -20.0f;
    raw[modeDelay] = (s == Setting::delay || s == Setting::autoSlide) ? 1.0f : 0.0f;
    raw[modeEcho] = s == Setting::echo ? 1.0f : 0.0f;
    raw[modeReverb] = s == Setting::reverb ? 1.0f : 0.0f;
    raw[slideAuto] = s == Setting::autoSlide ? 1.0f : 0.0f;
    return raw;
}

// Panel moves a third of the way in: times glide, levels, filters, input and trim.
void firstMoves (RawValues& raw)
{
    using namespace engineParameter;
    raw[tapTime + 0] = 9.0f;
    raw[tapLevel + 2] = 9.0f;
    raw[feedback] = 7.0f;
    raw[hfResponse] = 5.0f;
    raw[lfResponse] = 3.0f;
    raw[echoTime] = 35.0f;
    raw[slidePosition] = 10.0f;
    raw[inputLevel] = -6.0f;
    raw[reverbMemory] = 12.0f;
    raw[outputTrim] = -3.0f;
}

// Two thirds of the way in: bypass, jumping time edits, the compander off.
void secondMoves (RawValues& raw)
{
    using namespace engineParameter;
    raw[bypass] = 1.0f;
    raw[timeEdits] = 1.0f;
    raw[tapTime + 1] = 15.0f;
    raw[compander] = 1.0f;
}

// Interleaved left, right at the host rate, driven block by block as the
// processor drives the engine, with a memory recall at the second moves.
std::vector<float> render (Setting s, double rate, bool referenceConverters)
{
    auto raw = panelFor (s);
    EngineSetup setup;
    setup.sampleRate = rate;
    setup.parameters = raw;
    setup.referenceConverters = referenceConverters;
    auto engine = buildEngine (demoImages(), setup);
    const auto input = testSignal (rate);
    const int n = (int) input.size();
    std::vector<float> left ((size_t) n), right ((size_t) n);

    bool firstDone = false, secondDone = false;
    for (int o = 0; o < n; o += blockSize)
    {
        if (! firstDone && o >= n / 3)
        {
            firstMoves (raw);
            firstDone = true;
        }
        const bool recall = ! secondDone && o >= 2 * n / 3;
        if (recall)
        {
            secondMoves (raw);
            secondDone = true;
        }
        setControlsFromParameters (engine->controls, raw.data());
        engine->setMemoryNumber (secondDone ? 5 : 0);
        if (recall)
            engine->writeMemoryRow (true);
        const int count = std::min (blockSize, n - o);
        engine->processChunk (input.data() + o, count, left.data() + o, right.data() + o);
    }

    std::vector<float> out ((size_t) n * 2);
    for (int i = 0; i < n; ++i)
    {
        out[(size_t) (2 * i)] = left[(size_t) i];
        out[(size_t) (2 * i + 1)] = right[(size_t) i];
    }
    return out;
}

std::filesystem::path goldenPath (Setting s, double rate)
{
    return std::filesystem::path (OSTREL_SOURCE_DIR) / "tests" / "engine" / "golden"
           / ("render-" + std::string (settingName (s)) + "-" + std::to_string ((int) rate) + ".f32");
}

// Raw little-endian 32-bit floats, interleaved left and right.
std::vector<float> readGolden (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> data;
    if (! in)
        return data;
    in.seekg (0, std::ios::end);
    const auto bytes = (size_t) in.tellg();
    in.seekg (0);
    data.resize (bytes / sizeof (float));
    in.read (reinterpret_cast<char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
    return data;
}

void writeGolden (const std::filesystem::path& path, const std::vector<float>& data)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data.data()), (std::streamsize) (data.size() * sizeof (float)));
}

bool writingGolden()
{
    const char* flag = std::getenv ("OSTREL_WRITE_GOLDEN_RENDERS");
    return flag != nullptr && std::string (flag) == "1";
}

struct Case
{
    Setting setting;
    double rate;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const auto s : { Setting::delay, Setting::echo, Setting::reverb, Setting::autoSlide })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            cases.push_back ({ s, rate });
    return cases;
}

std::string caseName (const Case& c)
{
    return std::string (settingName (c.setting)) + " at " + std::to_string ((int) c.rate) + " Hz";
}
} // namespace

TEST (GoldenRender, WithTheReferenceConvertersEveryRenderMatchesTheRecordBitForBit)
{
    // Everything but the converters computes exactly what it computed when the
    // renders were recorded.
    for (const auto& c : allCases())
    {
        SCOPED_TRACE (caseName (c));
        const auto rendered = render (c.setting, c.rate, true);
        if (writingGolden())
            writeGolden (goldenPath (c.setting, c.rate), rendered);

        const auto golden = readGolden (goldenPath (c.setting, c.rate));
        ASSERT_EQ (golden.size(), rendered.size()) << goldenPath (c.setting, c.rate);

        // The renders must carry sound, or the comparison would prove nothing.
        double energy = 0.0;
        for (const float v : rendered)
            energy += (double) v * v;
        EXPECT_GT (energy, 1.0);

        size_t differing = 0, first = rendered.size();
        for (size_t i = 0; i < rendered.size(); ++i)
            if (std::memcmp (&rendered[i], &golden[i], sizeof (float)) != 0)
            {
                if (differing++ == 0)
                    first = i;
            }
        EXPECT_EQ (differing, 0u) << "first difference at interleaved sample " << first;
    }
}

TEST (GoldenRender, WithTheFastConvertersEveryRenderStaysCloseToTheRecord)
{
    for (const auto& c : allCases())
    {
        SCOPED_TRACE (caseName (c));
        const auto rendered = render (c.setting, c.rate, false);
        const auto golden = readGolden (goldenPath (c.setting, c.rate));
        ASSERT_EQ (golden.size(), rendered.size()) << goldenPath (c.setting, c.rate);

        double signal = 0.0, error = 0.0, peak = 0.0;
        size_t differing = 0, beyondRounding = 0;
        for (size_t i = 0; i < rendered.size(); ++i)
        {
            const double e = (double) rendered[i] - (double) golden[i];
            signal += (double) golden[i] * golden[i];
            error += e * e;
            peak = std::max (peak, std::abs (e));
            differing += rendered[i] != golden[i] ? 1 : 0;
            beyondRounding += std::abs (e) > 1e-5 ? 1 : 0;
        }
        const double errorDb = 10.0 * std::log10 (std::max (error, 1e-300) / signal);
        std::printf ("[ golden %s ] %zu of %zu samples differ (%zu by more than 1e-5), error %.1f dB re the render,"
                     " peak %.2e\n",
                     caseName (c).c_str(), differing, rendered.size(), beyondRounding, errorDb, peak);
        // The converters' own difference is near -130 dB; where it tips the 12-bit
        // converter's rounding, one word changes by a step of 2^-11, scaled by the
        // expanders (at most 1 / 0.14) and the mix: a few such steps at most.
        EXPECT_LT (errorDb, -80.0);
        EXPECT_LT (peak, 8.0 / 2048.0);
    }
}
} // namespace ostrel
