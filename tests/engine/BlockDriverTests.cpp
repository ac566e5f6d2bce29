/*
 * Runs MachineEngine through processChunk in host-sized chunks and checks what happens at the
 * block level: the dry path alone when there is no program, silence from an engine that was never
 * prepared, the same result for any chunk size, a late prepare, pass-through timing and
 * quantisation, gain glides at the host rate, preparing again at a new rate, and sharing converter
 * kernels. Engines come from buildEngine with raw panel values. The tests read the converters'
 * counters and rings, the analogue stages and the machine core directly.
 */
#include "EngineTestSupport.h"
#include "engine/MachineCoreDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel
{
using namespace enginetest;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The two output channels at the host rate.
struct Stereo
{
    std::vector<float> left, right;
};

// Cuts the input into chunkSize pieces and feeds them in order, with only the last piece shorter:
// 3000 samples in chunks of 480 give six of 480 and one of 120.
Stereo process (MachineEngine& engine, const std::vector<float>& input, int chunkSize)
{
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t offset = 0; offset < input.size(); offset += (size_t) chunkSize)
    {
        const int n = (int) std::min ((size_t) chunkSize, input.size() - offset);
        engine.processChunk (input.data() + offset, n, out.left.data() + offset, out.right.data() + offset);
    }
    return out;
}

// The state starts from the same seed on every call, so two engines given noise of one length get
// identical input. The top 24 bits of the state, divided by 2^23 and less 1, lie in [-1, 1) before
// they are scaled by the amplitude.
std::vector<float> noise (size_t length, float amplitude)
{
    std::vector<float> v (length);
    uint32_t state = 12345;
    for (auto& x : v)
    {
        state = state * 1664525u + 1013904223u;
        x = amplitude * ((float) (state >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// Pass-through program, tap 1 at full level on both sides and nothing else in the
// mix, the compander off: the unit's output is its input one frame late.
RawValues passThroughPanel()
{
    using namespace engineParameter;
    // All eight tap levels are zeroed first, and then tap 1 alone is set to full level. Its output
    // switch is set to 1, the setting that sends a tap to both sides.
    auto raw = defaultRawValues();
    for (int i = 0; i < 8; ++i)
        raw[(size_t) (tapLevel + i)] = 0.0f;
    raw[tapLevel] = 10.0f;
    raw[tapOutput] = 1.0f;
    raw[compander] = 1.0f;
    return raw;
}
} // namespace

TEST (BlockDriver, WithoutAProgramOnlyTheDelayedDryPathIsHeard)
{
    using namespace engineParameter;
    for (double rate : { 44100.0, 48000.0, 96000.0, 32000.0 })
    {
        SCOPED_TRACE (rate);
        auto raw = defaultRawValues();
        raw[bypassLevel] = -6.0f;
        raw[outputTrim] = 3.0f;
        raw[bypass] = 1.0f; // mutes only the unit, never the dry path
        // Empty images leave the engine with no valid program.
        auto engine = buildEngine (PromImages {}, rate, raw);
        ASSERT_FALSE (engine->isProgramValid());
        const int latency = engine->getLatencySamples();

        // Each of the two runs below feeds 3000 samples, and together they make up the 6000
        // samples the input converter counts as written.
        const std::vector<float> silence (3000, 0.0f);
        const auto quiet = process (*engine, silence, 480);
        for (size_t i = 0; i < silence.size(); ++i)
        {
            ASSERT_EQ (quiet.left[i], 0.0f) << i;
            ASSERT_EQ (quiet.right[i], 0.0f) << i;
        }

        std::vector<float> impulse (3000, 0.0f);
        impulse[100] = 1.0f;
        const auto out = process (*engine, impulse, 480);
        // The dry path is scaled by the bypass level (-6 dB) and the output trim (+3 dB): 0.5012 *
        // 1.4125 is about 0.708.
        const float expected = (float) (std::pow (10.0, -6.0 / 20.0) * std::pow (10.0, 3.0 / 20.0));
        for (size_t i = 0; i < impulse.size(); ++i)
        {
            // The impulse must appear at exactly sample 100 + latency and nowhere else, so the dry
            // path is a whole-sample delay.
            const float want = (i == (size_t) (100 + latency)) ? expected : 0.0f;
            ASSERT_FLOAT_EQ (out.left[i], want) << i;
            ASSERT_FLOAT_EQ (out.right[i], want) << i;
        }
        // The input converter keeps taking samples; no frame is ever run.
        EXPECT_EQ (engine->getInputConverter().written, 6000u);
        EXPECT_EQ (engine->getInputConverter().produced, 0u);
        EXPECT_EQ (engine->core.frameCounter, 0);
    }
}

TEST (BlockDriver, AnEngineThatWasNeverPreparedOutputsSilence)
{
    // The outputs are filled with 1.0 first, so the check shows that processChunk writes zeros and
    // does not leave the buffers as they were.
    MachineEngine engine;
    const std::vector<float> input (64, 0.5f);
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    engine.processChunk (input.data(), 64, left.data(), right.data());
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (right.begin(), right.end(), [] (float x) { return x == 0.0f; }));
}

TEST (BlockDriver, ChunkSizeDoesNotChangeTheResult)
{
    const auto input = noise (4096, 0.5f);
    auto whole = buildEngine (passThroughProgramImages(), 48000.0, passThroughPanel());
    auto pieces = buildEngine (passThroughProgramImages(), 48000.0, passThroughPanel());
    // Start a glide of the input level so the smoothing runs across chunk borders too.
    whole->controls.inputLevelDb = -6.0f;
    pieces->controls.inputLevelDb = -6.0f;

    // One chunk of 4096 is compared with eight chunks of 512. The comparison uses exact equality,
    // so any chunk-border effect in the converters or the smoothing would show.
    const auto a = process (*whole, input, 4096);
    const auto b = process (*pieces, input, 512);
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (a.left[i], b.left[i]) << i;
        ASSERT_EQ (a.right[i], b.right[i]) << i;
    }
    EXPECT_EQ (whole->core.frameCounter, pieces->core.frameCounter);
    // With frames at 40000 per second, 4096 samples at 48 kHz cover about 3413 frames, less the
    // latency.
    EXPECT_GT (whole->core.frameCounter, 3000);

    // The comparison covered the unit's output, not only the dry path.
    auto dryOnly = buildEngine (PromImages {}, 48000.0, passThroughPanel());
    dryOnly->controls.inputLevelDb = -6.0f;
    const auto dry = process (*dryOnly, input, 4096);
    double difference = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        difference += std::abs (a.left[i] - dry.left[i]);
    // Compared with an engine that has only its dry path, the summed absolute difference must pass
    // 10, which shows the machine's output was in the samples compared.
    EXPECT_GT (difference, 10.0);
}

TEST (BlockDriver, AnEngineBuiltUnpreparedAndPreparedLaterMatchesOneBuiltPrepared)
{
    const auto input = noise (6000, 0.5f);
    auto prepared = buildEngine (passThroughProgramImages(), 44100.0, passThroughPanel());

    EngineSetup setup;
    setup.sampleRate = 48000.0;
    // An unprepared engine already reports a latency of 70, the same value an engine prepared at
    // 48000 reports, and it is then prepared at 44100 to match `prepared`.
    setup.prepared = false;
    setup.parameters = passThroughPanel();
    auto later = ostrel::buildEngine (passThroughProgramImages(), setup);
    EXPECT_FALSE (later->isPrepared());
    EXPECT_EQ (later->getLatencySamples(), 70);
    later->prepare (44100.0);

    const auto a = process (*prepared, input, 512);
    const auto b = process (*later, input, 512);
    // memcmp compares the outputs bit for bit, which also tells apart values that compare as
    // equal, such as -0 and +0.
    EXPECT_EQ (std::memcmp (a.left.data(), b.left.data(), input.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (a.right.data(), b.right.data(), input.size() * sizeof (float)), 0);
    EXPECT_EQ (firstMachineDifference (prepared->core, later->core, true), nullptr);
}

TEST (BlockDriver, TheUnitHearsItsInputOneFrameLateAfterTheLatency)
{
    // With the dry path off, a pass-through program returns the input delayed by the
    // converters' latency plus one machine frame, scaled by the frame hold's response
    // and quantised to 12 bits.
    const double frequency = 1000.0, amplitude = 0.5;
    // A zero-order hold over one 1/40000 frame has a gain of sin(x)/x; at 1 kHz, x = pi/40 and the
    // gain is about 0.99897.
    const double holdGain = std::sin (pi * frequency / 40000.0) / (pi * frequency / 40000.0);
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto raw = passThroughPanel();
        // At -60 dB the level gain is exactly 0, so the dry path is silent.
        raw[engineParameter::bypassLevel] = -60.0f;
        auto engine = buildEngine (passThroughProgramImages(), rate, raw);
        const int latency = engine->getLatencySamples();

        std::vector<float> input ((size_t) rate / 2);
        for (size_t m = 0; m < input.size(); ++m)
            input[m] = (float) (amplitude * std::sin (2.0 * pi * frequency * (double) m / rate));
        const auto out = process (*engine, input, 256);

        double error = 0.0;
        int count = 0;
        // The first 2000 samples are skipped to clear the latency and the start-up transient.
        for (size_t m = 2000; m < input.size(); ++m)
        {
            // The host sample time, less the converters' latency and one machine frame.
            const double t = ((double) m - latency) / rate - 1.0 / 40000.0;
            const double expected = holdGain * amplitude * std::sin (2.0 * pi * frequency * t);
            error += (out.left[m] - expected) * (out.left[m] - expected);
            // Tap 1 goes to both sides, so the two channels must be identical.
            ASSERT_EQ (out.left[m], out.right[m]);
            ++count;
        }
        // The rms error is taken relative to the rms of a full-scale sine, sqrt(0.5).
        const double errorDb = 20.0 * std::log10 (std::sqrt (error / count) / std::sqrt (0.5));
        std::printf ("[ pass-through %.0f Hz ] error vs input delayed by latency + 1 frame: %.1f dB re full scale\n",
                     rate, errorDb);
        // 12-bit quantisation of a half-scale sine sets the floor near -77 dB.
        EXPECT_LT (errorDb, -70.0);
    }
}

TEST (BlockDriver, InputLevelGlidesWithTheHostRateConstant)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto raw = defaultRawValues();
        raw[engineParameter::inputLevel] = -60.0f;
        raw[engineParameter::bypassLevel] = -60.0f;
        auto engine = buildEngine (PromImages {}, rate, raw);
        EXPECT_EQ (engine->getAnalogueStages().inputGain, 0.0);
        EXPECT_EQ (engine->getAnalogueStages().bypassGain, 0.0);

        engine->controls.inputLevelDb = 0.0f;
        engine->controls.bypassLevelDb = 0.0f;
        // Fifteen milliseconds is one host time constant (720 samples at 48 kHz, 1440 at 96 kHz),
        // so each gain covers 1 - e^-1, about 0.632, of its way from 0 to 1.
        const std::vector<float> input ((size_t) std::lround (0.015 * rate), 0.0f);
        process (*engine, input, 100);
        EXPECT_NEAR (engine->getAnalogueStages().inputGain, 1.0 - std::exp (-1.0), 1e-9);
        EXPECT_NEAR (engine->getAnalogueStages().bypassGain, 1.0 - std::exp (-1.0), 1e-9);
    }

    // The wet input is the mono input times the smoothed gain, as the converter's ring holds it.
    auto raw = defaultRawValues();
    raw[engineParameter::inputLevel] = -20.0f;
    auto engine = buildEngine (PromImages {}, 48000.0, raw);
    const std::vector<float> input (10, 0.5f);
    process (*engine, input, 10);
    // -20 dB is a gain of 0.1, already reached at build time, and the ring stores the product as a
    // float; slot 9 holds the tenth sample.
    EXPECT_EQ (engine->getInputConverter().rings[0][9], (float) (0.5f * std::pow (10.0, -1.0)));
}

TEST (BlockDriver, PreparingAtANewRateRestartsTheConvertersButKeepsTheMachine)
{
    auto engine = buildEngine (passThroughProgramImages(), 48000.0, passThroughPanel());
    EXPECT_EQ (engine->getLatencySamples(), 70);
    EXPECT_EQ (engine->getInputConverter().ringSize(), 512);
    EXPECT_EQ (engine->getOutputConverter().ringSize(), 256);
    EXPECT_EQ (engine->getOutputConverter().rings[1].size(), 2u * 256u);
    // The output converter's time offset is the latency expressed in seconds.
    EXPECT_DOUBLE_EQ (engine->getOutputConverter().timeOffset, 70.0 / 48000.0);

    engine->controls.feedback = 0.5f;
    engine->controls.bypassLevelDb = -10.0f;
    // Feedback and noise leave nonzero state in the filters and the loop, so the reset after
    // prepare is visible.
    process (*engine, noise (4800, 0.5f), 480);
    const uint16_t frames = engine->core.frameCounter;
    const uint16_t tapWord = engine->core.ramWord (0);
    const double bypassGain = engine->getAnalogueStages().bypassGain;
    const double feedbackGain = engine->getAnalogueStages().feedbackGain;
    EXPECT_GT (frames, 3000);
    EXPECT_NE (engine->getAnalogueStages().feedbackValue, 0.0);
    EXPECT_NE (engine->getAnalogueStages().lfSection.s1, 0.0);

    engine->prepare (96000.0);
    EXPECT_EQ (engine->getSampleRate(), 96000.0);
    EXPECT_EQ (engine->getLatencySamples(), 138);
    for (const RateConverter* c : { &engine->getInputConverter(), &engine->getOutputConverter() })
    {
        EXPECT_EQ (c->written, 0u);
        EXPECT_EQ (c->produced, 0u);
        EXPECT_TRUE (std::all_of (c->rings[0].begin(), c->rings[0].end(), [] (float x) { return x == 0.0f; }));
    }
    EXPECT_DOUBLE_EQ (engine->getInputConverter().inputRate, 96000.0);
    EXPECT_DOUBLE_EQ (engine->getOutputConverter().outputRate, 96000.0);
    EXPECT_DOUBLE_EQ (engine->getOutputConverter().timeOffset, 138.0 / 96000.0);
    // At 96000 the host time constant is 1440 samples.
    EXPECT_NEAR (engine->getAnalogueStages().hostCoefficient, std::exp (-1.0 / (0.015 * 96000.0)), 1e-15);

    // Filters, compander and feedback restart; the machine and the smoothed gains do not.
    EXPECT_EQ (engine->getAnalogueStages().feedbackValue, 0.0);
    EXPECT_EQ (engine->getAnalogueStages().previousMono, 0.0);
    EXPECT_EQ (engine->getAnalogueStages().lfSection.s1, 0.0);
    EXPECT_EQ (engine->getAnalogueStages().hfSection.s2, 0.0);
    // The compressor envelope goes back to its reference of 0.14.
    EXPECT_EQ (engine->getAnalogueStages().compressor.envelope, 0.14);
    // The machine core keeps its frame counter and RAM across the new rate.
    EXPECT_EQ (engine->core.frameCounter, frames);
    EXPECT_EQ (engine->core.ramWord (0), tapWord);
    EXPECT_EQ (engine->getAnalogueStages().bypassGain, bypassGain);
    EXPECT_EQ (engine->getAnalogueStages().feedbackGain, feedbackGain);

    // The new dry path delays by the new latency.
    auto raw = defaultRawValues();
    auto dry = buildEngine (PromImages {}, 48000.0, raw);
    dry->prepare (32000.0);
    std::vector<float> impulse (400, 0.0f);
    impulse[0] = 1.0f;
    const auto out = process (*dry, impulse, 400);
    // At 32000 the latency is 57 samples; the impulse arrives there at unity gain under the
    // default settings, and every other sample is zero.
    EXPECT_EQ (out.left[57], 1.0f);
    EXPECT_EQ (std::count (out.left.begin(), out.left.end(), 0.0f), 399);
}

TEST (BlockDriver, EnginesAtOneRateShareOneSetOfKernels)
{
    auto first = buildEngine (passThroughProgramImages(), 44100.0);
    auto second = buildEngine (passThroughProgramImages(), 44100.0);
    ASSERT_NE (first->getConverterKernels(), nullptr);
    // Two engines at one rate get the same kernel object.
    EXPECT_EQ (first->getConverterKernels().get(), second->getConverterKernels().get());

    // Another rate has kernels of its own; coming back finds the first ones again.
    second->prepare (96000.0);
    EXPECT_NE (second->getConverterKernels().get(), first->getConverterKernels().get());
    EXPECT_EQ (second->getConverterKernels()->hostRate, 96000.0);
    second->prepare (44100.0);
    // Preparing at 44100 again yields the very object the first engine uses.
    EXPECT_EQ (second->getConverterKernels().get(), first->getConverterKernels().get());
    EXPECT_FALSE (second->isUsingReferenceConverters());

    // A rate that is not a whole number has no phase grid: the reference converters serve it.
    second->prepare (44100.5);
    EXPECT_TRUE (second->isUsingReferenceConverters());
    std::vector<float> left (2000), right (2000);
    const auto input = noise (2000, 0.5f);
    // The reference converters run a whole 2000-sample chunk, and every output sample must be
    // finite.
    second->processChunk (input.data(), 2000, left.data(), right.data());
    EXPECT_TRUE (std::all_of (left.begin(), left.end(), [] (float x) { return std::isfinite (x); }));
}
} // namespace ostrel
