#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel
{
using namespace enginetest;

namespace
{
// An idle program (it never touches the demultiplexer outputs), the compander off
// and the feedback at 0, so a test can set the held output words directly and
// read the analogue mix.
std::unique_ptr<MachineEngine> mixEngine (RawValues raw = defaultRawValues())
{
    raw[engineParameter::compander] = 1.0f;
    return buildEngine (idleProgramImages(), 48000.0, raw);
}

int16_t wordFor (double value) { return (int16_t) std::lround (value * 2048.0); }
} // namespace

TEST (MachineEngineFrame, OutputMixOfTapsEchoAndReverb)
{
    using namespace engineParameter;
    // Taps 1..8 (DAC1) hold 0.5, 0.25, 0.125, -0.25, 0, 0, 0, 0.0625 with levels 10, 5, 10,
    // 10, 10, 10, 10, 5 and outputs L, R, L+R, R, L, L, L, L+R; DAC2 channel k holds (k + 1) / 16.
    const double tapsLeft = 0.5 + 0.125 + 0.0625 * 0.25;
    const double tapsRight = 0.25 * 0.25 + 0.125 - 0.25 + 0.0625 * 0.25;
    const double echo = 8.0 / 16.0;                           // DAC2 channel 7
    const double reverbLeft = 0.25 * (1 + 3 + 5 + 7) / 16.0;  // even channels
    const double reverbRight = 0.25 * (2 + 4 + 6 + 8) / 16.0; // odd channels

    struct Case
    {
        const char* name;
        bool delay, reverb, echo;
        double left, right;
    };
    const Case cases[] = {
        { "nothing", false, false, false, 0.0, 0.0 },
        { "delay", true, false, false, tapsLeft, tapsRight },
        { "reverb", false, true, false, reverbLeft, reverbRight },
        { "echo", false, false, true, echo, echo },
        { "echo wins over reverb", false, true, true, echo, echo },
        { "delay and reverb", true, true, false, tapsLeft + reverbLeft, tapsRight + reverbRight },
        { "all three", true, true, true, tapsLeft + echo, tapsRight + echo },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto raw = defaultRawValues();
        const float levels[8] = { 10, 5, 10, 10, 10, 10, 10, 5 };
        const float outputs[8] = { 0, 2, 1, 2, 0, 0, 0, 1 };
        for (int i = 0; i < 8; ++i)
        {
            raw[(size_t) (tapLevel + i)] = levels[i];
            raw[(size_t) (tapOutput + i)] = outputs[i];
        }
        raw[modeDelay] = c.delay ? 1.0f : 0.0f;
        raw[modeReverb] = c.reverb ? 1.0f : 0.0f;
        raw[modeEcho] = c.echo ? 1.0f : 0.0f;
        auto engine = mixEngine (raw);

        const double dac1[8] = { 0.5, 0.25, 0.125, -0.25, 0, 0, 0, 0.0625 };
        for (int k = 0; k < 8; ++k)
        {
            engine->core.demuxOutputs[0][(size_t) k] = wordFor (dac1[k]);
            engine->core.demuxOutputs[1][(size_t) k] = wordFor ((k + 1) / 16.0);
        }

        float out[2];
        engine->runFrame (0.0, out);
        EXPECT_EQ (out[0], (float) c.left);
        EXPECT_EQ (out[1], (float) c.right);
    }
}

TEST (MachineEngineFrame, ExpandersScaleEachOutputByItsEnvelope)
{
    auto raw = defaultRawValues();
    raw[engineParameter::tapLevel] = 10.0f;
    auto engine = buildEngine (idleProgramImages(), 48000.0, raw); // compander engaged
    engine->core.demuxOutputs[0][0] = 512;                         // 0.25 on tap 1, left

    // First frame: the envelope still holds the reference, so the gain is 1.
    float out[2];
    engine->runFrame (0.0, out);
    EXPECT_FLOAT_EQ (out[0], 0.25f);
    EXPECT_EQ (out[1], 0.0f);

    // Settled: the expander's gain is envelope / reference = 0.25 / 0.14 (the
    // result stays under the output rails' knee).
    for (int n = 0; n < 40000; ++n)
        engine->runFrame (0.0, out);
    EXPECT_NEAR (out[0], 0.25 * 0.25 / 0.14, 1e-5);
}

TEST (MachineEngineFrame, CompressorSettlesOnTheAnalogueInput)
{
    auto engine = buildEngine (idleProgramImages(), 48000.0); // compander engaged, no feedback
    float out[2];
    for (int n = 0; n < 40000; ++n)
        engine->runFrame (1.0, out);
    EXPECT_NEAR (engine->core.analogueHold, std::sqrt (0.14), 1e-9);
    for (int n = 0; n < 40000; ++n)
        engine->runFrame (0.14, out);
    EXPECT_NEAR (engine->core.analogueHold, 0.14, 1e-9);

    engine->controls.companderEngaged = false;
    engine->runFrame (0.3, out);
    EXPECT_DOUBLE_EQ (engine->core.analogueHold, 0.3);
}

TEST (MachineEngineFrame, FeedbackIsFilteredLimitedAndAddedToTheNextInput)
{
    using namespace engineParameter;
    auto raw = defaultRawValues();
    for (int i = 0; i < 8; ++i)
    {
        raw[(size_t) (tapLevel + i)] = 10.0f;
        raw[(size_t) (tapOutput + i)] = 1.0f;
    }
    raw[feedback] = 10.0f;
    auto engine = mixEngine (raw);
    EXPECT_NEAR (engine->getAnalogueStages().feedbackGain, 1.1, 1e-12);

    // A 1 kHz square of amplitude 8 on the mono sum: far beyond what the loop may
    // feed back. The output rails hold the mix first, so the loop feeds back the
    // railed level (with the filters' overshoot), under the +-4 limit.
    float out[2];
    double largest = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
        const int16_t word = ((n / 20) % 2 == 0) ? 2047 : -2048;
        engine->core.demuxOutputs[0].fill (word);
        const double before = engine->getAnalogueStages().feedbackValue;
        engine->runFrame (0.01, out);
        // This frame's analogue input was its input plus last frame's feedback.
        ASSERT_DOUBLE_EQ (engine->core.analogueHold, 0.01 + before);
        largest = std::max (largest, std::abs (engine->getAnalogueStages().feedbackValue));
    }
    EXPECT_GT (largest, 1.1 * analogue::railKnee);
    EXPECT_LT (largest, 4.0);

    // A quiet 1 kHz tone passes the 20 Hz .. 16 kHz path at the loop gain.
    engine->core.demuxOutputs[0].fill (0);
    double peak = 0.0;
    for (int n = 0; n < 8000; ++n)
    {
        const auto word = (int16_t) std::lround (64.0 * std::sin (2.0 * 3.14159265358979 * 1000.0 * n / 40000.0));
        engine->core.demuxOutputs[0][0] = word;
        engine->runFrame (0.0, out);
        if (n > 4000)
            peak = std::max (peak, std::abs (engine->getAnalogueStages().feedbackValue));
    }
    // Mono sum = tap 1 on both sides = word / 2048; the 0.1367 / 0.8633 averager costs ~0.1 dB at 1 kHz.
    EXPECT_NEAR (peak, 1.1 * 64.0 / 2048.0, 0.02 * 1.1 * 64.0 / 2048.0);
}

TEST (MachineEngineFrame, BypassSwitchFadesTheUnitWithTheSixHundredFrameConstant)
{
    auto raw = defaultRawValues();
    raw[engineParameter::tapLevel] = 10.0f;
    auto engine = mixEngine (raw);
    engine->core.demuxOutputs[0][0] = 1024;

    float out[2];
    engine->runFrame (0.0, out);
    EXPECT_FLOAT_EQ (out[0], 0.5f);

    engine->controls.bypass = true;
    for (int n = 0; n < 600; ++n)
        engine->runFrame (0.0, out);
    EXPECT_NEAR (out[0], 0.5 * std::exp (-1.0), 1e-6);
    for (int n = 0; n < 600; ++n)
        engine->runFrame (0.0, out);
    EXPECT_NEAR (out[0], 0.5 * std::exp (-2.0), 1e-6);

    // Tap gains glide with the same constant.
    engine->controls.bypass = false;
    engine->applyControlsNow();
    engine->controls.tapLevel[0] = 0.0f;
    for (int n = 0; n < 600; ++n)
        engine->runFrame (0.0, out);
    EXPECT_NEAR (out[0], 0.5 * std::exp (-1.0), 1e-6);
}

TEST (MachineEngineFrame, MeterOverloadAndStatusWord)
{
    auto raw = defaultRawValues();
    raw[engineParameter::compander] = 1.0f;
    auto engine = buildEngine (idleProgramImages(), 48000.0, raw);
    float out[2];

    // The meter reads every 400 frames, then halves its peak.
    for (int n = 0; n < 399; ++n)
        engine->runFrame (-0.5, out);
    EXPECT_EQ (engine->getMeterDb(), -120.0f);
    engine->runFrame (-0.5, out);
    EXPECT_NEAR (engine->getMeterDb(), 20.0 * std::log10 (0.5), 1e-5);
    for (int n = 0; n < 400; ++n)
        engine->runFrame (0.0, out);
    EXPECT_NEAR (engine->getMeterDb(), 20.0 * std::log10 (0.25), 1e-5);
    // Silence halves the peak until it is under a millionth: then -120 dB.
    for (int n = 0; n < 400 * 20; ++n)
        engine->runFrame (0.0, out);
    EXPECT_EQ (engine->getMeterDb(), -120.0f);

    // Every frame counts, even with nothing stored.
    EXPECT_EQ (engine->core.frameCounter, (uint16_t) (400 + 400 + 8000));

    // A clip holds the overload indicator for 6000 frames, counting this one.
    engine->core.adcClipped = true;
    engine->runFrame (0.0, out);
    EXPECT_FALSE (engine->core.adcClipped);
    EXPECT_TRUE (engine->getOverload());
    for (int n = 0; n < 5998; ++n)
        engine->runFrame (0.0, out);
    EXPECT_TRUE (engine->getOverload());
    engine->runFrame (0.0, out);
    EXPECT_FALSE (engine->getOverload());

    // The status word is RAM word 14 of the current row, sign-extended.
    engine->core.setRamWord (14, 0xFFFE);
    engine->runFrame (0.0, out);
    EXPECT_EQ (engine->getStatusWord(), -2);
    engine->core.setRamWord (14, 0x0123);
    engine->runFrame (0.0, out);
    EXPECT_EQ (engine->getStatusWord(), 0x123);

    engine->core.displayRegisters[5] = 0xBEEF;
    EXPECT_EQ (engine->getDisplayRegister (5), 0xBEEF);
}
} // namespace ostrel
