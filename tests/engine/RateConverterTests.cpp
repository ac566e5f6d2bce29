#include "engine/ConverterKernels.h"
#include "engine/MachineUnits.h"
#include "engine/RateConverter.h"
#include "engine/ReferenceRateConverter.h"
#include "engine/ResamplingKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace ostrel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The two converters of the engine at one host rate, with nothing between them:
// RateConverter, or the ReferenceRateConverter it is compared with.
template <typename Converter>
struct ConverterPairOf
{
    std::shared_ptr<const ConverterKernels> kernels;
    Converter down, up;
    int latency = 0;

    explicit ConverterPairOf (double rate, std::shared_ptr<const ConverterKernels> shared = nullptr)
        : kernels (shared != nullptr ? std::move (shared) : buildConverterKernels (rate))
    {
        latency = converterLatencySamples (rate);
        if constexpr (std::is_same_v<Converter, RateConverter>)
        {
            down.prepare (rate, MACHINE_RATE, 0, kernels->inputKernel, kernels->inputPhases, 1, inputRingSize (rate));
            up.prepare (MACHINE_RATE, rate, latency, kernels->outputKernel, kernels->outputPhases, 2,
                        outputRingSize (rate));
        }
        else
        {
            down.prepare (rate, MACHINE_RATE, 0.0, kernels->inputKernel, 1, inputRingSize (rate));
            up.prepare (MACHINE_RATE, rate, latency / rate, kernels->outputKernel, 2, outputRingSize (rate));
        }
    }

    // One host sample in, one host sample out; false when the up side could not produce.
    bool process (float x, float& y)
    {
        down.write (x);
        while (down.canProduce())
        {
            const float frame = down.produce();
            up.write (frame, frame);
        }
        if (! up.canProduce())
            return false;
        float right = 0.0f;
        up.produce (y, right);
        return true;
    }
};

using ConverterPair = ConverterPairOf<RateConverter>;
using ReferencePair = ConverterPairOf<ReferenceRateConverter>;

double toDb (double ratio) { return 20.0 * std::log10 (ratio); }
} // namespace

TEST (ResamplingKernel, LatencyRingSizesAndHalfWidthsPerRate)
{
    struct Case
    {
        double rate;
        int latency;
        double cutoff;
        double halfWidth;
    };
    const Case cases[] = {
        { 44100.0, 65, 17500.0, 24.0 / 35000.0 },
        { 48000.0, 70, 17500.0, 24.0 / 35000.0 },
        { 96000.0, 138, 17500.0, 24.0 / 35000.0 },
        { 32000.0, 57, 14400.0, 1.0 / 1200.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (converterLatencySamples (c.rate), c.latency);
        ResamplingKernel in, out;
        buildInputKernel (in, c.rate);
        buildOutputKernel (out, c.rate);
        EXPECT_DOUBLE_EQ (in.cutoff, c.cutoff);
        EXPECT_DOUBLE_EQ (in.halfWidth, c.halfWidth);
        EXPECT_DOUBLE_EQ (out.halfWidth, c.halfWidth + 12.5e-6);
        ASSERT_EQ (in.table.size(), 8194u);
        ASSERT_EQ (out.table.size(), 8194u);
        EXPECT_EQ (in.table[8192], 0.0f);
        EXPECT_EQ (in.table[8193], 0.0f);
        EXPECT_EQ (out.table[8192], 0.0f);
        EXPECT_EQ (out.table[8193], 0.0f);
    }
    EXPECT_EQ (inputRingSize (48000.0), 512);
    EXPECT_EQ (outputRingSize (48000.0), 256);
    EXPECT_EQ (nextPowerOfTwo (256), 256);
    EXPECT_EQ (nextPowerOfTwo (257), 512);
}

TEST (ResamplingKernel, BesselSeriesAndPrototypeShape)
{
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-12);
    EXPECT_NEAR (besselI0 (9.0) / 1093.5883545113745, 1.0, 1e-11);

    const double fc = 17500.0, hw = 24.0 / 35000.0;
    EXPECT_DOUBLE_EQ (resamplingPrototype (0.0, fc, hw), 2.0 * fc);
    // Zero crossings of the sinc at multiples of 1 / (2 fc), and nothing at or beyond hw.
    EXPECT_NEAR (resamplingPrototype (1.0 / (2.0 * fc), fc, hw), 0.0, 1e-6);
    EXPECT_NEAR (resamplingPrototype (7.0 / (2.0 * fc), fc, hw), 0.0, 1e-6);
    EXPECT_EQ (resamplingPrototype (hw, fc, hw), 0.0);
    EXPECT_EQ (resamplingPrototype (2.0 * hw, fc, hw), 0.0);

    // The output kernel is the prototype averaged over one 25 us frame: at the centre
    // it is a little below the prototype's peak, and its area stays the same (unity DC gain).
    ResamplingKernel in, out;
    buildInputKernel (in, 48000.0);
    buildOutputKernel (out, 48000.0);
    EXPECT_LT (out.table[0], in.table[0]);
    EXPECT_GT (out.table[0], 0.8f * in.table[0]);
    auto area = [] (const ResamplingKernel& k) {
        double sum = 0.0;
        for (int i = 1; i < k.tableSize; ++i)
            sum += k.table[(size_t) i];
        return 2.0 * (sum + 0.5 * k.table[0]) * k.halfWidth / k.tableSize;
    };
    EXPECT_NEAR (area (in), 1.0, 1e-4);
    EXPECT_NEAR (area (out), 1.0, 1e-4);
}

TEST (RateConverter, ProducesOnlyWhenTheWindowIsFilledAndCountsFromTheTimeBase)
{
    const auto kernels = buildConverterKernels (48000.0);
    const ResamplingKernel& kernel = kernels->inputKernel;
    RateConverter down;
    down.prepare (48000.0, MACHINE_RATE, 0, kernel, kernels->inputPhases, 1, inputRingSize (48000.0));
    EXPECT_FALSE (down.canProduce());

    // Frame n needs host samples beyond (n / 40000 + hw) * 48000; count the frames
    // produced over one second of input: the clocks must not drift.
    uint64_t frames = 0;
    for (int i = 0; i < 48000; ++i)
    {
        down.write (0.25f);
        while (down.canProduce())
        {
            const double t = (double) down.produced / MACHINE_RATE;
            EXPECT_GT ((double) down.written - 1.0, (t + kernel.halfWidth) * 48000.0);
            const float y = down.produce();
            ++frames;
            if (down.produced > 200)
                ASSERT_NEAR (y, 0.25f, 1e-4f);
        }
    }
    // The newest frame is limited by the window: (47999 / 48000 - hw) * 40000 rounded down.
    const auto expected = (uint64_t) std::floor ((47999.0 / 48000.0 - kernel.halfWidth) * MACHINE_RATE) + 1;
    EXPECT_NEAR ((double) frames, (double) expected, 1.0);
    EXPECT_EQ (down.produced, frames);
    EXPECT_EQ (down.written, 48000u);
}

TEST (RateConverter, PairOfConvertersReproducesASineAfterTheLatency)
{
    const double frequency = 1000.0;
    // The up side's kernel holds each frame for 25 us (the unit's sample-and-hold
    // output), which scales a sine by sinc (f / 40000); at 1 kHz that is -0.009 dB.
    const double holdGain = std::sin (pi * frequency / MACHINE_RATE) / (pi * frequency / MACHINE_RATE);

    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        ConverterPair pair (rate);
        const int total = (int) rate;
        std::vector<double> input ((size_t) total);
        double rawError = 0.0, holdError = 0.0, peakRaw = 0.0, peakHold = 0.0;
        int compared = 0, missing = 0;

        for (int m = 0; m < total; ++m)
        {
            input[(size_t) m] = std::sin (2.0 * pi * frequency * m / rate);
            float y = 0.0f;
            if (! pair.process ((float) input[(size_t) m], y))
            {
                ++missing;
                continue;
            }
            if (m < 4 * pair.latency)
                continue; // let the windows fill with signal
            const double delayed = input[(size_t) (m - pair.latency)];
            const double e1 = y - delayed;
            const double e2 = y - holdGain * delayed;
            rawError += e1 * e1;
            holdError += e2 * e2;
            peakRaw = std::max (peakRaw, std::abs (e1));
            peakHold = std::max (peakHold, std::abs (e2));
            ++compared;
        }

        EXPECT_EQ (missing, 0) << "the up side must produce every host sample";
        ASSERT_GT (compared, total / 2);
        const double rmsFullScale = std::sqrt (0.5);
        const double rawDb = toDb (std::sqrt (rawError / compared) / rmsFullScale);
        const double holdDb = toDb (std::sqrt (holdError / compared) / rmsFullScale);
        std::printf (
            "[ converter pair %.0f Hz ] 1 kHz full-scale sine: error vs delayed input %.1f dB rms (peak %.1f dB);"
            " vs delayed input x hold gain %.1f dB rms (peak %.1f dB) re full scale\n",
            rate, rawDb, toDb (peakRaw), holdDb, toDb (peakHold));

        // What remains once the frame hold's known droop is accounted for is the
        // converters' own error.
        EXPECT_LT (holdDb, -80.0);
        EXPECT_LT (toDb (peakHold), -80.0);
        // Against the plain delayed input the droop (1 - holdGain = 1.03e-3) dominates.
        EXPECT_LT (rawDb, toDb (1.0 - holdGain) + 1.0);
    }
}

namespace
{
// Seconds of noise for the comparison with the reference converter; the default
// keeps the suite quick, scripts/converter-accuracy.sh runs a minute.
double comparisonSeconds()
{
    const char* text = std::getenv ("OSTREL_CONVERTER_SECONDS");
    const double seconds = text != nullptr ? std::atof (text) : 0.0;
    return seconds > 0.0 ? seconds : 1.0;
}
} // namespace

TEST (RateConverter, PairStaysWithin120DbOfTheReferencePairOnNoise)
{
    const double seconds = comparisonSeconds();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ConverterPair fast (rate);
        ReferencePair reference (rate, fast.kernels);
        const auto total = (int64_t) (seconds * rate);
        uint32_t lcg = 2024u;
        double signal = 0.0, error = 0.0, peakError = 0.0;
        int64_t differing = 0, produced = 0;

        for (int64_t m = 0; m < total; ++m)
        {
            lcg = lcg * 1664525u + 1013904223u;
            const auto x = (float) ((double) (lcg >> 8) / 8388608.0 - 1.0);
            float a = 0.0f, b = 0.0f;
            const bool fastMade = fast.process (x, a);
            const bool referenceMade = reference.process (x, b);
            // The time base decides like the reference's, sample for sample.
            ASSERT_EQ (fastMade, referenceMade) << "at host sample " << m;
            ASSERT_EQ (fast.down.produced, reference.down.produced) << "at host sample " << m;
            if (! fastMade)
                continue;
            ++produced;
            const double e = (double) a - (double) b;
            signal += (double) b * b;
            error += e * e;
            peakError = std::max (peakError, std::abs (e));
            differing += a != b ? 1 : 0;
        }

        ASSERT_GT (produced, total - 200);
        const double ratioDb = 10.0 * std::log10 (error / signal);
        std::printf ("[ converter pair vs reference %.0f Hz, %.0f s of noise ] error %.1f dB re the signal,"
                     " peak %.1f dB re full scale, %lld of %lld samples differ\n",
                     rate, seconds, ratioDb, toDb (peakError), (long long) differing, (long long) produced);
        // The difference is the rounding of two float sums of 60-odd taps taken in
        // different orders: -130 dB and below in power; single samples of full-scale
        // noise reach about -119 dB re full scale (nine float steps at 1.0) in a minute.
        EXPECT_LT (ratioDb, -120.0);
        EXPECT_LT (toDb (peakError), -110.0);
    }
}

TEST (RateConverter, WeightsMadePerSampleEqualTheTabulatedOnes)
{
    // 44100 <-> 40000 has 400 and 441 phases; a phase limit of zero forces the
    // per-sample weights, which must give the tabulated converter's output exactly.
    const double rate = 44100.0;
    const auto kernels = buildConverterKernels (rate);
    ASSERT_TRUE (kernels->inputPhases.isTabulated());
    ASSERT_EQ (kernels->inputPhases.grid.phases, 400);
    ASSERT_EQ (kernels->outputPhases.grid.phases, 441);

    auto untabulated = std::make_shared<ConverterKernels> (*kernels);
    untabulated->inputPhases = buildPolyphaseTable (untabulated->inputKernel, rate, MACHINE_RATE, 0);
    untabulated->outputPhases = buildPolyphaseTable (untabulated->outputKernel, MACHINE_RATE, rate, 0);
    ASSERT_FALSE (untabulated->inputPhases.isTabulated());

    ConverterPair tabulated (rate, kernels), perSample (rate, untabulated);
    uint32_t lcg = 7u;
    for (int m = 0; m < 8000; ++m)
    {
        lcg = lcg * 1664525u + 1013904223u;
        const auto x = (float) ((double) (lcg >> 8) / 8388608.0 - 1.0);
        float a = 0.0f, b = 0.0f;
        ASSERT_EQ (tabulated.process (x, a), perSample.process (x, b));
        ASSERT_EQ (a, b) << "at host sample " << m;
    }
}

TEST (RateConverter, PhaseGridsOfWholeRatesAndTheirAbsence)
{
    struct Case
    {
        double in, out;
        int64_t step, phases;
    };
    const Case cases[] = {
        { 48000.0, 40000.0, 6, 5 },  { 40000.0, 48000.0, 5, 6 }, { 44100.0, 40000.0, 441, 400 },
        { 40000.0, 96000.0, 5, 12 }, { 44100.5, 40000.0, 0, 0 }, { 0.0, 40000.0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto grid = phaseGridFor (c.in, c.out);
        EXPECT_EQ (grid.step, c.step) << c.in << " -> " << c.out;
        EXPECT_EQ (grid.phases, c.phases) << c.in << " -> " << c.out;
    }

    // Every tap that weighs anything lies inside the window, for every phase.
    const auto kernels = buildConverterKernels (44100.0);
    const auto& table = kernels->outputPhases;
    EXPECT_EQ (table.window.taps % dotProductLanes, 0);
    for (int64_t p = 0; p < table.grid.phases; ++p)
    {
        const float* w = table.phaseWeights (p);
        EXPECT_EQ (w[0], 0.0f);
        EXPECT_EQ (w[table.window.taps - 1], 0.0f);
    }
}
} // namespace ostrel
