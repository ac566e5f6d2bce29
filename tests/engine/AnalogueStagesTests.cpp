#include "engine/AnalogueStages.h"
#include "engine/CpuFeatures.h"
#include "engine/MachineUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ostrel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Steady-state gain in dB of a section at frequency f, measured by running a sine
// through it at the machine rate and comparing the rms of the last whole periods.
double measuredGainDb (Biquad section, double frequency)
{
    section.resetState();
    const int period = (int) std::lround (MACHINE_RATE / frequency);
    const int settle = std::max (40000, 40 * period);
    const int measure = 20 * period;
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double x = std::sin (2.0 * pi * frequency * n / MACHINE_RATE);
        const double y = section.process (x);
        if (n >= settle)
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}

EngineControls filterControls (float hf, float lf)
{
    EngineControls c;
    c.hfResponse = hf;
    c.lfResponse = lf;
    return c;
}

uint64_t bitsOf (double x)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

struct Lcg
{
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u; }
    int below (int n) { return (int) ((next() >> 8) % (uint32_t) n); }
};

using DemuxWords = std::array<std::array<int16_t, 8>, 2>;
} // namespace

TEST (AnalogueStages, ResponseControlsPlaceTheMinusThreeDecibelCorners)
{
    // Controls are parameter / 10: parameter 0 and 10 are 0.0 and 1.0 here.
    struct Case
    {
        float control;
        bool highPass;
        double cornerHz;
    };
    const Case cases[] = {
        { 0.0f, true, 1000.0 },   // LF response 0: 1000 Hz high-pass
        { 1.0f, true, 20.0 },     // LF response 10: 20 Hz high-pass
        { 0.0f, false, 1000.0 },  // HF response 0: 1000 Hz low-pass
        { 1.0f, false, 16000.0 }, // HF response 10: 16000 Hz low-pass
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.cornerHz);
        AnalogueStages stages;
        stages.prepare (48000.0, c.highPass ? filterControls (0.5f, c.control) : filterControls (c.control, 0.5f));
        const Biquad& section = c.highPass ? stages.lfSection : stages.hfSection;

        EXPECT_NEAR (c.highPass ? analogue::lfCornerHz (c.control) : analogue::hfCornerHz (c.control), c.cornerHz,
                     1e-9);
        EXPECT_NEAR (measuredGainDb (section, c.cornerHz), -3.0103, 0.02);
        // Two octaves into the passband the response is flat, two octaves into the
        // stop band it falls by about 24 dB (second order).
        const double pass = c.highPass ? c.cornerHz * 4.0 : c.cornerHz / 4.0;
        EXPECT_NEAR (measuredGainDb (section, pass), 0.0, 0.05);
        if (c.highPass || c.cornerHz * 4.0 < MACHINE_RATE / 2.0)
        {
            const double stop = c.highPass ? c.cornerHz / 4.0 : c.cornerHz * 4.0;
            EXPECT_LT (measuredGainDb (section, stop), -20.0);
        }
    }
}

TEST (AnalogueStages, FiltersAreRebuiltOnlyWhenTheirControlMovesByMoreThanAMillionth)
{
    AnalogueStages stages;
    auto controls = filterControls (0.5f, 0.5f);
    stages.prepare (48000.0, controls);
    EXPECT_DOUBLE_EQ (stages.lastHf, 0.5);
    EXPECT_DOUBLE_EQ (stages.lastLf, 0.5);
    const double hfB0 = stages.hfSection.b0, lfB0 = stages.lfSection.b0;

    // A float step of about 6e-8 stays below the threshold.
    controls.hfResponse = std::nextafter (0.5f, 1.0f);
    controls.lfResponse = std::nextafter (0.5f, 1.0f);
    stages.updateFilters (controls);
    EXPECT_EQ (stages.hfSection.b0, hfB0);
    EXPECT_EQ (stages.lfSection.b0, lfB0);
    EXPECT_DOUBLE_EQ (stages.lastHf, 0.5);

    controls.hfResponse = 0.5f + 2e-6f;
    stages.updateFilters (controls);
    EXPECT_NE (stages.hfSection.b0, hfB0);
    EXPECT_EQ (stages.lfSection.b0, lfB0);
    EXPECT_DOUBLE_EQ (stages.lastHf, (double) (0.5f + 2e-6f));
}

TEST (AnalogueStages, CompressorAndExpanderSettleToTheTwoToOneLaw)
{
    auto settleCompressor = [] (double input) {
        Compressor c;
        double out = 0.0;
        for (int n = 0; n < 40000; ++n)
            out = c.process (input);
        return out;
    };
    auto settleExpander = [] (double input) {
        Expander e;
        double out = 0.0;
        for (int n = 0; n < 40000; ++n)
            out = e.process (input);
        return out;
    };

    EXPECT_NEAR (settleCompressor (0.14), 0.14, 1e-9);            // unity at the reference
    EXPECT_NEAR (settleCompressor (1.0), std::sqrt (0.14), 1e-9); // 0.374
    EXPECT_NEAR (settleCompressor (0.25), std::sqrt (0.25 * 0.14), 1e-9);
    EXPECT_NEAR (settleCompressor (-0.25), -std::sqrt (0.25 * 0.14), 1e-9);
    // Under the floor the gain stays at its maximum of 100.
    EXPECT_NEAR (settleCompressor (1e-6), 1e-4, 1e-12);

    EXPECT_NEAR (settleExpander (0.14), 0.14, 1e-9);
    EXPECT_NEAR (settleExpander (std::sqrt (0.14)), 1.0, 1e-9); // inverse of the compressor
    EXPECT_NEAR (settleExpander (1e-4), 1e-4 * 0.01, 1e-12);    // gain floor 0.01

    // The envelope is read before its update: the first sample sees the reference envelope.
    Compressor c;
    EXPECT_DOUBLE_EQ (c.process (0.5), 0.5);
    EXPECT_DOUBLE_EQ (c.envelope, 0.14 + companderLaw::envelopeCoefficient * (0.5 - 0.14));
    Expander e;
    EXPECT_DOUBLE_EQ (e.process (0.5), 0.5);
    EXPECT_DOUBLE_EQ (e.envelope, 0.14 + companderLaw::envelopeCoefficient * (0.5 - 0.14));

    // The compressor's output is limited to +-2 (a loud burst after silence).
    Compressor quiet;
    for (int n = 0; n < 40000; ++n)
        quiet.process (0.0);
    EXPECT_DOUBLE_EQ (quiet.process (0.5), 2.0);
    EXPECT_DOUBLE_EQ (quiet.process (-0.5), -2.0);
}

TEST (AnalogueStages, GainTargetsAndSmoothingConstants)
{
    EXPECT_DOUBLE_EQ (analogue::tapGainTarget (0.5f), 0.25); // tap level 5
    EXPECT_DOUBLE_EQ (analogue::tapGainTarget (1.0f), 1.0);
    EXPECT_NEAR (analogue::feedbackGainTarget (1.0f), 1.1, 1e-12); // feedback 10
    EXPECT_EQ (analogue::levelGain (-60.0f), 0.0);
    EXPECT_EQ (analogue::levelGain (-75.0f), 0.0);
    EXPECT_NEAR (analogue::levelGain (-59.9f), std::pow (10.0, (double) -59.9f / 20.0), 1e-15);
    EXPECT_DOUBLE_EQ (analogue::levelGain (0.0f), 1.0);
    EXPECT_NEAR (analogue::trimGain (-24.0f), std::pow (10.0, -1.2), 1e-15); // no floor
    EXPECT_EQ (analogue::wetGainTarget (true), 0.0);
    EXPECT_EQ (analogue::wetGainTarget (false), 1.0);
    EXPECT_NEAR (analogue::machineSmoothing, std::exp (-1.0 / 600.0), 1e-16);
    EXPECT_NEAR (analogue::hostSmoothing (48000.0), std::exp (-1.0 / 720.0), 1e-16);
    EXPECT_NEAR (companderLaw::envelopeCoefficient, 1.0 - std::exp (-1.0 / 400.0), 1e-16);

    AnalogueStages stages;
    EngineControls controls;
    controls.tapLevel.fill (0.5f);
    controls.feedback = 1.0f;
    controls.bypassLevelDb = -6.0f;
    controls.inputLevelDb = -60.0f;
    stages.prepare (48000.0, controls);
    stages.applyControlsNow (controls);
    EXPECT_DOUBLE_EQ (stages.tapGains[3], 0.25);
    EXPECT_DOUBLE_EQ (stages.feedbackGain, analogue::feedbackGainTarget (1.0f));
    EXPECT_EQ (stages.inputGain, 0.0);
    EXPECT_DOUBLE_EQ (stages.bypassGain, std::pow (10.0, -6.0 / 20.0));
    EXPECT_EQ (stages.wetGain, 1.0);

    // 600 machine steps toward a new target cover 1 - e^-1 of the distance.
    controls.tapLevel.fill (1.0f);
    for (int n = 0; n < 600; ++n)
        stages.smoothMachineGains (controls);
    EXPECT_NEAR (stages.tapGains[0], 0.25 + 0.75 * (1.0 - std::exp (-1.0)), 1e-9);
}

TEST (AnalogueStages, SettledGainsSkipTheirStepsUntilATargetMoves)
{
    AnalogueStages stages;
    EngineControls controls;
    controls.tapLevel.fill (0.5f);
    controls.feedback = 0.3f;
    stages.prepare (48000.0, controls);
    stages.applyControlsNow (controls);
    stages.setHostTargets (0.5, 0.25);

    // The gains start on their targets; a step that leaves them as they are settles them.
    int steps = 0;
    while (! stages.machineGainsSettled && steps < 100000)
    {
        stages.smoothMachineGains (controls);
        ++steps;
    }
    ASSERT_TRUE (stages.machineGainsSettled);
    for (int n = 0; n < 100000 && ! stages.hostGainsSettled; ++n)
        stages.stepHostGains();
    ASSERT_TRUE (stages.hostGainsSettled);

    // A settled gain is a fixed point of the step: skipping the step keeps it exact.
    const double settled = stages.tapGains[2];
    EXPECT_EQ (settled * stages.machineCoefficient + 0.25 * (1.0 - stages.machineCoefficient), settled);

    // A moved target takes the gains up again, step for step as the plain formula.
    controls.tapLevel[2] = 1.0f;
    stages.smoothMachineGains (controls);
    EXPECT_FALSE (stages.machineGainsSettled);
    EXPECT_EQ (stages.tapGains[2], settled * stages.machineCoefficient + 1.0 * (1.0 - stages.machineCoefficient));

    const double input = stages.inputGain;
    stages.setHostTargets (1.0, 0.25);
    stages.stepHostGains();
    EXPECT_EQ (stages.inputGain, stages.hostCoefficient * input + (1.0 - stages.hostCoefficient) * 1.0);
}

TEST (AnalogueStages, TheDelayMixAddsEachTapWhereItsSwitchSendsItInTapOrder)
{
    // The mix as a switch per tap (0 left, 1 both, 2 right, else neither),
    // against the stage's routing, which is remade whenever a switch moves.
    // Gains of very different sizes make the sums depend on their order.
    AnalogueStages stages;
    EngineControls controls;
    controls.companderEngaged = false;
    controls.modeDelay = true;
    stages.prepare (48000.0, controls);
    stages.wetGain = 1.0;
    const double gains[] = { 0.0, 1.0, 0x1p-60, 0.75, 0x1p-30, 0.0, 1.0 / 3.0, 0x1p+10 };
    const int16_t words[] = { 0, 1, -1, 2047, -2048, 3, -5, 100 };

    Lcg lcg { 5u };
    int orderSensitive = 0;
    for (int frame = 0; frame < 20000; ++frame)
    {
        // The switches move every few frames, to values in and out of range.
        if (frame % 7 == 0)
            for (auto& output : controls.tapOutput)
                output = lcg.below (5) - 1;
        DemuxWords demux {};
        for (size_t i = 0; i < 8; ++i)
        {
            stages.tapGains[i] = gains[lcg.below (8)];
            demux[0][i] = words[lcg.below (8)];
        }

        double left = 0.0, right = 0.0, leftBackwards = 0.0;
        for (size_t i = 0; i < 8; ++i)
        {
            const size_t back = 7 - i;
            if (controls.tapOutput[back] == 0 || controls.tapOutput[back] == 1)
                leftBackwards += stages.tapGains[back] * (demux[0][back] * analogue::demuxScale);
            const double a = stages.tapGains[i] * (demux[0][i] * analogue::demuxScale);
            switch (controls.tapOutput[i])
            {
                case 0: left += a; break;
                case 1:
                    left += a;
                    right += a;
                    break;
                case 2: right += a; break;
                default: break;
            }
        }
        left = analogue::rail (left);
        right = analogue::rail (right);

        float output[2];
        stages.outputStage (demux, controls, output);
        ASSERT_EQ (bitsOf (output[0]), bitsOf ((float) left)) << "frame " << frame;
        ASSERT_EQ (bitsOf (output[1]), bitsOf ((float) right)) << "frame " << frame;
        ASSERT_EQ (bitsOf (stages.previousMono), bitsOf (0.5 * (left + right))) << "frame " << frame;
        orderSensitive += (float) left != (float) leftBackwards ? 1 : 0;
    }
    // The data tells summation orders apart, so the comparisons mean something.
    EXPECT_GT (orderSensitive, 100);
}

namespace
{
using StagePair = std::array<AnalogueStages, 2>;

// [0] held to the baseline forms, [1] in the AVX forms, prepared alike.
void prepareBaselineAndAvx (StagePair& stages, const EngineControls& controls)
{
    for (auto& s : stages)
    {
        s.prepare (48000.0, controls);
        s.applyControlsNow (controls);
    }
    stages[0].forceBaselineVectors (true);
}

// Both forms gave the same output bits and hold the same feedback value and envelopes.
testing::AssertionResult sameBits (const StagePair& stages, const std::array<std::array<float, 2>, 2>& out)
{
    for (size_t c = 0; c < 2; ++c)
        if (bitsOf (out[0][c]) != bitsOf (out[1][c]))
            return testing::AssertionFailure() << "output " << c << ": " << out[0][c] << " against " << out[1][c];
    if (bitsOf (stages[0].feedbackValue) != bitsOf (stages[1].feedbackValue))
        return testing::AssertionFailure() << "feedback value";
    for (size_t e = 0; e < stages[0].expanders.envelopes.size(); ++e)
        if (bitsOf (stages[0].expanders.envelopes[e]) != bitsOf (stages[1].expanders.envelopes[e]))
            return testing::AssertionFailure() << "expander " << e;
    return testing::AssertionSuccess();
}
} // namespace

TEST (AnalogueStages, TheAvxOutputStageMatchesTheBaselineBitForBit)
{
    if (! cpuHasAvx())
        GTEST_SKIP() << "this CPU has no AVX";

    // Two stages fed alike, one held to the baseline form, through every mode,
    // switch setting and compander state, with words loud enough to rail the
    // mix and the feedback loop.
    StagePair stages;
    EngineControls controls;
    controls.feedback = 0.9f;
    controls.tapLevel.fill (1.0f);
    prepareBaselineAndAvx (stages, controls);
    ASSERT_FALSE (stages[0].usesAvxVectors());
    ASSERT_TRUE (stages[1].usesAvxVectors());

    Lcg lcg { 77u };
    for (int frame = 0; frame < 40000; ++frame)
    {
        if (frame % 500 == 0)
        {
            controls.modeDelay = lcg.below (2) == 1;
            controls.modeEcho = lcg.below (3) == 0;
            controls.modeReverb = lcg.below (2) == 1;
            controls.companderEngaged = lcg.below (4) != 0;
            for (auto& output : controls.tapOutput)
                output = lcg.below (4);
        }
        DemuxWords demux {};
        const int range = frame % 3000 < 1500 ? 4096 : 64; // loud, then quiet
        for (auto& dac : demux)
            for (auto& word : dac)
                word = (int16_t) (lcg.below (range) - range / 2);

        std::array<std::array<float, 2>, 2> out;
        for (size_t k = 0; k < 2; ++k)
            stages[k].outputStage (demux, controls, out[k].data());
        ASSERT_TRUE (sameBits (stages, out)) << "frame " << frame;
    }
}

TEST (AnalogueStages, TheAvxRestStageDecaysAndSettlesAsTheBaselineDoes)
{
    if (! cpuHasAvx())
        GTEST_SKIP() << "this CPU has no AVX";

    // Envelopes from full level down to the last denormals (where a step stops
    // moving them) and one at zero, on both forms through frames at rest until
    // the baseline settles; first with every envelope already still but one
    // NaN, which moves for ever (a NaN is never equal to itself).
    StagePair stages;
    EngineControls controls;
    controls.feedback = 0.5f;
    controls.companderEngaged = true;
    prepareBaselineAndAvx (stages, controls);
    for (auto& s : stages)
        s.feedbackValue = 0.25; // a loop still ringing out

    auto runBoth = [&stages, &controls] (int frames) {
        for (int frame = 0; frame < frames; ++frame)
        {
            std::array<std::array<float, 2>, 2> out;
            for (size_t k = 0; k < 2; ++k)
                stages[k].outputStageAtRest (controls, out[k].data());
            ASSERT_TRUE (sameBits (stages, out)) << "frame " << frame;
            ASSERT_EQ (stages[0].expanders.settled, stages[1].expanders.settled) << "frame " << frame;
        }
    };
    auto startFrom = [&stages] (const std::array<double, 16>& envelopes) {
        for (auto& s : stages)
        {
            s.expanders.envelopes = envelopes;
            s.expanders.settled = false;
        }
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    startFrom ({ 0.0, 5e-324, 1e-323, 2e-322, 5e-322, 9e-322, 0.0, nan, 0.0, 0.0, 1e-323, 0.0, 0.0, 0.0, 0.0, 0.0 });
    runBoth (100);
    EXPECT_FALSE (stages[1].expanders.settled) << "a NaN envelope keeps moving";

    startFrom ({ 0.14, 1e-3, 1e-100, 1e-300, 2.3e-308, 1e-310, 1e-315, 1e-320, 5e-324, 0.0, 0.3, 1e-305, 1e-318, 7e-322,
                 1e-250, 0.02 });
    int settledAt = -1;
    for (int frame = 0; frame < 400000 && settledAt < 0; frame += 1000)
    {
        runBoth (1000);
        if (stages[0].expanders.settled)
            settledAt = frame;
    }
    EXPECT_GE (settledAt, 100000) << "the envelopes settled too early, or never";
    EXPECT_TRUE (stages[1].expanders.settled);
    runBoth (100);
}
} // namespace ostrel
