// The output rails: the mix passes untouched up to the knee, bends softly
// toward its rail beyond it, and no host sample ever leaves the ceiling, even
// while the expander drives a self-oscillating loop far past full scale.

#include "engine/AnalogueStages.h"
#include "engine/DemoImages.h"
#include "engine/EngineTestSupport.h"
#include "engine/MachineUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace ostrel
{
namespace
{
using namespace enginetest;
constexpr double pi = 3.14159265358979323846;

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// In-place radix-2 FFT; n must be a power of two.
void fft (std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar (1.0, -2.0 * pi / (double) len);
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// A sine of `amplitude` on an exact bin of an n-point block at the machine rate,
// through `shape`: the energy of everything that is not a harmonic (the aliases
// folded back from above half the machine rate), in dB under the harmonics.
template <typename Shape>
double aliasLevelDb (double amplitude, Shape shape)
{
    constexpr size_t n = 1 << 15;
    constexpr size_t bin = 817; // 997.3 Hz; its harmonics fold onto other bins
    std::vector<std::complex<double>> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = shape (amplitude * std::sin (2.0 * pi * (double) (bin * i) / (double) n));
    fft (x);
    std::vector<bool> harmonic (n / 2 + 1, false);
    for (size_t k = bin; k <= n / 2; k += bin)
        harmonic[k] = true;
    double inHarmonics = 0.0, elsewhere = 0.0;
    for (size_t k = 1; k <= n / 2; ++k)
        (harmonic[k] ? inHarmonics : elsewhere) += std::norm (x[k]);
    return 10.0 * std::log10 (elsewhere / inHarmonics);
}
} // namespace

TEST (OutputRails, TheMixPassesBitForBitUpToTheKneeAndBendsUnderTheRailBeyond)
{
    using analogue::rail;
    const double knee = analogue::railKnee;
    const double top = analogue::railKnee + analogue::railSwing;

    for (const double x : { 0.0, -0.0, 1e-300, 0.25, -0.999, 1.0, -1.0, 1.5, knee, -knee, std::nextafter (knee, 0.0) })
        EXPECT_TRUE (sameBits (rail (x), x)) << x;

    // Beyond the knee: odd, rising, never beyond the rail, and joining the straight
    // line with the same slope.
    double previous = knee;
    for (double x = knee * 1.0001; x < 1e6; x *= 1.05)
    {
        const double y = rail (x);
        EXPECT_GE (y, previous) << x;
        EXPECT_LE (y, top) << x;
        EXPECT_EQ (rail (-x), -y) << x;
        previous = y;
    }
    EXPECT_NEAR ((rail (knee + 1e-6) - knee) / 1e-6, 1.0, 1e-4);
    EXPECT_GT (rail (knee + 10.0 * analogue::railSwing), top - 1e-6);
    EXPECT_TRUE (std::isnan (rail (std::nan (""))));
    EXPECT_LT (top, analogue::outputCeiling);
    EXPECT_LE (analogue::outputCeiling, std::pow (10.0, 6.0 / 20.0));
}

TEST (OutputRails, TheSoftBendAliasesLessThanAHardClipAtTheSameRail)
{
    // Measured at the machine rate, where the rail sits: harmonics above 20 kHz
    // fold back into the audio band. A sine at +10 dBFS (6 dB into the rail).
    const double top = analogue::railKnee + analogue::railSwing;
    const auto hard = [top] (double x) { return std::clamp (x, -top, top); };
    const auto soft = [] (double x) { return analogue::rail (x); };
    const double amplitude = std::pow (10.0, 10.0 / 20.0);

    const double softDb = aliasLevelDb (amplitude, soft);
    const double hardDb = aliasLevelDb (amplitude, hard);
    EXPECT_LT (softDb, -50.0);
    EXPECT_LT (softDb, hardDb - 5.0);
    // Just over the knee the aliases are far down.
    EXPECT_LT (aliasLevelDb (analogue::railKnee * 1.25, soft), -70.0);
}

TEST (OutputRails, NoHostSampleLeavesTheCeilingWhileTheExpanderRunsTheLoopAway)
{
    // The default delay panel with the compander on runs away from feedback
    // about 6.4; at 10, fed a loud burst, it self-oscillates at the rails.
    // The same with echo, and the reverb's gated program, at three rates.
    struct Case
    {
        const char* name;
        bool echo, reverb, runsAway;
        float bypassLevelDb = -60.0f, trimDb = 0.0f, inputPeak = 0.9f;
    };
    // The last case adds the full direct signal of a burst at full scale and
    // the largest trim on top of the oscillating loop.
    const Case cases[] = { { "delay", false, false, true },
                           { "echo", true, false, true },
                           { "reverb 23", false, true, false },
                           { "delay, direct and +12 dB trim", false, false, true, 0.0f, 12.0f, 1.0f } };

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) rate));
            auto raw = defaultRawValues();
            raw[engineParameter::feedback] = 10.0f;
            raw[engineParameter::bypassLevel] = c.bypassLevelDb;
            raw[engineParameter::outputTrim] = c.trimDb;
            raw[engineParameter::modeEcho] = c.echo ? 1.0f : 0.0f;
            raw[engineParameter::modeReverb] = c.reverb ? 1.0f : 0.0f;
            raw[engineParameter::modeDelay] = c.reverb ? 0.0f : 1.0f;
            raw[engineParameter::reverbMemory] = 23.0f;
            raw[engineParameter::echoTime] = 40.0f;
            auto engine = buildEngine (demoImages(), rate, raw);

            const int n = (int) (3.0 * rate);
            std::vector<float> input ((size_t) n, 0.0f), left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < (int) (0.2 * rate); ++i)
                input[(size_t) i] = (float) (c.inputPeak * std::sin (2.0 * pi * 440.0 * i / rate));
            for (int o = 0; o < n; o += 512)
            {
                const int count = std::min (512, n - o);
                engine->processChunk (input.data() + o, count, left.data() + o, right.data() + o);
            }

            float peak = 0.0f, lastSecond = 0.0f;
            int clamped = 0;
            for (int i = 0; i < n; ++i)
            {
                const float m = std::max (std::abs (left[(size_t) i]), std::abs (right[(size_t) i]));
                peak = std::max (peak, m);
                clamped += m >= (float) analogue::outputCeiling ? 1 : 0;
                if (i >= n - (int) rate)
                    lastSecond = std::max (lastSecond, m);
            }
            EXPECT_LE (peak, (float) analogue::outputCeiling);
            // The soft rail does the limiting; the hard ceiling only catches the
            // converter's rare overshoot.
            EXPECT_LE (clamped, n / 1000) << "peak " << peak;
            // The loop is still running at the rails two seconds after the input stopped,
            // so the ceiling was tested, not merely never approached.
            if (c.runsAway)
                EXPECT_GT (lastSecond, (float) analogue::railKnee);
        }
}
} // namespace ostrel
