// The processor's audio callback (processBlock): chunking, the silent paths, the dry-only
// engine of an incomplete PROM set, publishing, and prepareToPlay.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace ostrel
{
namespace
{
using namespace processortest;

// A stereo test signal: two tones and a little noise, different per channel.
juce::AudioBuffer<float> testSignal (int numSamples, uint32_t seed = 7)
{
    // A fixed seed makes the signal repeat exactly for the same length and seed, which lets tests
    // rebuild the input after the buffer has been processed in place.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int s = 0; s < numSamples; ++s)
    {
        // Each channel gets its own frequency, amplitude and phase, so a mix that dropped or
        // swapped a channel would change the result.
        buffer.setSample (0, s, 0.4f * std::sin (0.031f * (float) s) + noise (random));
        buffer.setSample (1, s, 0.3f * std::sin (0.017f * (float) s + 1.0f) + noise (random));
    }
    return buffer;
}

// Sums squares in double so long buffers do not lose precision; only zero versus non-zero and
// relative sizes matter to the callers.
double energy (const juce::AudioBuffer<float>& buffer, int channel)
{
    double sum = 0;
    for (int s = 0; s < buffer.getNumSamples(); ++s)
        sum += (double) buffer.getSample (channel, s) * buffer.getSample (channel, s);
    return sum;
}

// ASSERT_EQ inside a void helper returns from the helper at the first mismatch, not from the
// calling test; the test still records the failure.
void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < a.getNumSamples(); ++s)
            ASSERT_EQ (a.getSample (ch, s), b.getSample (ch, s)) << "channel " << ch << " sample " << s;
}

TEST (ProcessBlock, ChunkingDoesNotChangeTheOutput)
{
    const auto input = testSignal (4096);

    // One block of 4096 with a prepared block size of 512 (eight chunks inside) ...
    auto chunked = makeRunningProcessor();
    // The prepared block size is smaller than the block passed in, so processBlock has to split
    // the 4096 samples into chunks itself.
    chunked->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> oneBlock (input);
    runBlock (*chunked, oneBlock);

    // ... one block of 4096 in one chunk ...
    auto whole = makeRunningProcessor();
    whole->prepareToPlay (48000.0, 4096);
    juce::AudioBuffer<float> oneChunk (input);
    runBlock (*whole, oneChunk);

    // ... and eight blocks of 512.
    auto blocks = makeRunningProcessor();
    blocks->prepareToPlay (48000.0, 512);
    // Collects the eight 512-sample outputs in order, so they can be compared sample for sample
    // with the single-block runs.
    juce::AudioBuffer<float> eightBlocks (2, 4096);
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, b * 512, 512);
        runBlock (*blocks, block);
        for (int ch = 0; ch < 2; ++ch)
            eightBlocks.copyFrom (ch, b * 512, block, ch, 0, 512);
    }

    // The unit is heard: tap 1 goes left, the dry path both ways.
    ASSERT_GT (energy (oneBlock, 0), 1.0);
    expectIdentical (oneBlock, oneChunk);
    expectIdentical (oneBlock, eightBlocks);
    // blockCounter counts processBlock calls, not the chunks inside them: one call here against
    // eight below.
    EXPECT_EQ (chunked->panelFeed.blockCounter.load(), 1);
    EXPECT_EQ (blocks->panelFeed.blockCounter.load(), 8);
}

TEST (ProcessBlock, TheUnitIsHeardBesideTheDryPath)
{
    // With the direct signal off, only the unit's output remains: the pass-through
    // program sends tap 1 (output "L") to the left channel only.
    auto processor = makeRunningProcessor();
    // -60 dB takes the bypass level to zero gain, so only the unit's own output reaches the
    // buffer.
    setPlain (*processor, ostrel::ids::bypassLevel, -60.0f);
    setPlain (*processor, ostrel::ids::compander, 1.0f); // "Off": a linear unit
    // Installing after the parameters are set lets the gains start at these values, so no ramp
    // from the old ones leaks dry signal into the first samples.
    processor->installPromSet();
    processor->prepareToPlay (48000.0, 512);

    auto buffer = testSignal (4096);
    runBlock (*processor, buffer);
    EXPECT_GT (energy (buffer, 0), 1.0);
    // Exact zero, not just small, shows that no signal at all reaches the right channel.
    EXPECT_EQ (energy (buffer, 1), 0.0);
}

TEST (ProcessBlock, AMonoInputFeedsTheUnitAndBothOutputsAreWritten)
{
    auto processor = makeRunningProcessor();
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
    // The processor must accept a mono input bus with a stereo output; the test stops here if it
    // does not.
    ASSERT_TRUE (processor->setBusesLayout (monoIn));
    processor->prepareToPlay (48000.0, 512);

    auto buffer = testSignal (2048);
    buffer.clear (1, 0, 2048); // the host's second channel carries no input
    runBlock (*processor, buffer);

    // Dry path on both channels (bypass level 0 dB): the right output is the
    // left input delayed by the latency.
    const int latency = processor->getLatencySamples();
    // Same length and default seed as above, so this rebuilds the input that the processed buffer
    // has since overwritten.
    const auto input = testSignal (2048);
    for (int s = latency; s < 2048; ++s)
        ASSERT_NEAR (buffer.getSample (1, s), input.getSample (0, s - latency), 1e-5f) << s;
    // The 1.01 factor asks that the left channel carries measurably more than the dry signal alone
    // on the right.
    EXPECT_GT (energy (buffer, 0), energy (buffer, 1) * 1.01); // the unit adds to the left
}

TEST (ProcessBlock, AStereoInputIsMixedToMonoWithHalfEach)
{
    // Without PROMs the engine passes only the dry path, so the output can be predicted from the
    // input alone.
    auto processor = makeProcessor(); // no PROMs: the dry path alone
    processor->prepareToPlay (48000.0, 512);
    const int latency = processor->getLatencySamples();

    auto buffer = testSignal (1024);
    const juce::AudioBuffer<float> input (buffer);
    runBlock (*processor, buffer);

    for (int s = latency; s < 1024; ++s)
    {
        // Both outputs carry the average of the two inputs, taken at the delayed sample position.
        const float mono = (input.getSample (0, s - latency) + input.getSample (1, s - latency)) * 0.5f;
        ASSERT_NEAR (buffer.getSample (0, s), mono, 1e-6f) << s;
        ASSERT_NEAR (buffer.getSample (1, s), mono, 1e-6f) << s;
    }
}

// With no complete PROM set, silence in must give exact zeros out over several blocks, not small
// leftovers.
TEST (ProcessBlock, IncompletePromSetZeroInGivesExactZeros)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);

    for (int block = 0; block < 4; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        runBlock (*processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
                ASSERT_EQ (buffer.getSample (ch, s), 0.0f);
    }
}

TEST (ProcessBlock, IncompletePromSetPassesAnImpulseWithBypassGainAndTrim)
{
    struct GainCase
    {
        float bypassDb;
        float trimDb;
    };
    // The last case shows that an "off" bypass level silences the output even with +12 dB of trim.
    const GainCase cases[] = { { 0.0f, 0.0f }, { -6.0f, 3.5f }, { -20.0f, -24.0f }, { -60.0f, 12.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bypass " + std::to_string (c.bypassDb) + " dB, trim " + std::to_string (c.trimDb) + " dB");
        auto processor = makeProcessor();
        setPlain (*processor, ostrel::ids::bypassLevel, c.bypassDb);
        setPlain (*processor, ostrel::ids::outputTrim, c.trimDb);
        processor->installPromSet(); // gains start at their targets
        processor->prepareToPlay (44100.0, 512);
        const int latency = processor->getLatencySamples();
        // At 44100 Hz the reported latency is 65 samples; the impulse is looked for at that
        // position only.
        ASSERT_EQ (latency, 65);

        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        runBlock (*processor, buffer);

        // Worked case: -6 dB bypass with +3.5 dB trim gives 10^(-2.5/20), about 0.7499, at the
        // latency sample.
        const double bypassGain = c.bypassDb <= -60.0f ? 0.0 : std::pow (10.0, c.bypassDb / 20.0);
        const double expected = bypassGain * std::pow (10.0, c.trimDb / 20.0);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < 512; ++s)
            {
                // The tolerance scales with the expected value, so the +12 dB case is not held to
                // an absolute 1e-6.
                if (s == latency)
                    ASSERT_NEAR (buffer.getSample (ch, s), expected, 1e-6 * std::max (1.0, expected)) << ch;
                else
                    ASSERT_EQ (buffer.getSample (ch, s), 0.0f) << "channel " << ch << " sample " << s;
            }
    }
}

// Neither silent path may update the panel feed; only a processed block advances blockCounter.
TEST (ProcessBlock, SilentPathsClearTheBufferAndPublishNothing)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);

    // A buffer with one channel is cleared, not processed.
    juce::AudioBuffer<float> single (1, 256);
    single.clear();
    single.setSample (0, 3, 1.0f);
    runBlock (*processor, single);
    EXPECT_EQ (single.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 0);

    // While the engine lock is held (an install in progress), the block is silent.
    auto buffer = testSignal (256);
    // inspectEngine holds the engine lock while its callback runs, so the block run inside finds
    // the lock taken.
    processor->inspectEngine ([&] (const MachineEngine*) { runBlock (*processor, buffer); });
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 0);

    // Once the lock is free the next block is processed and counted, showing the silent paths left
    // no lasting state.
    auto next = testSignal (256);
    runBlock (*processor, next);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 1);
}

TEST (ProcessBlock, PublishesTheEnginesOutputsAfterEachBlock)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);
    auto buffer = testSignal (4096);
    runBlock (*processor, buffer);

    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 1);
    processor->inspectEngine ([&] (const MachineEngine* engine) {
        ASSERT_NE (engine, nullptr);
        // Exact equality: the feed must hold the engine's own values after the block, not rounded
        // or smoothed ones.
        EXPECT_EQ (processor->panelFeed.meterDb.load(), engine->getMeterDb());
        EXPECT_EQ (processor->panelFeed.overload.load(), engine->getOverload());
        EXPECT_EQ (processor->panelFeed.statusWord.load(), engine->getStatusWord());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (processor->panelFeed.displayWords[(size_t) i].load(), (int16_t) engine->getDisplayRegister (i));
    });
    // The test signal is well above -40 dB, so a meter reading below that would mean the feed was
    // never written.
    EXPECT_GT (processor->panelFeed.meterDb.load(), -40.0f); // the meter saw the signal
}

TEST (ProcessBlock, PrepareAtTheSameRateKeepsTheConvertersState)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);
    auto buffer = testSignal (1000);
    runBlock (*processor, buffer);

    uint64_t writtenBefore = 0;
    uint16_t framesBefore = 0;
    processor->inspectEngine ([&] (const MachineEngine* engine) {
        // written counts samples fed to the input converter: 1000 here, one per input sample.
        writtenBefore = engine->getInputConverter().written;
        framesBefore = engine->core.frameCounter;
    });
    ASSERT_EQ (writtenBefore, 1000u);
    ASSERT_GT (framesBefore, 0);

    // Same rate with a different block size must not restart the converters or the machine, and
    // the 48000 Hz latency stays 70.
    processor->prepareToPlay (48000.0, 256);
    processor->inspectEngine ([&] (const MachineEngine* engine) {
        EXPECT_EQ (engine->getInputConverter().written, writtenBefore);
        EXPECT_EQ (engine->core.frameCounter, framesBefore);
    });
    EXPECT_EQ (processor->getLatencySamples(), 70);
}

TEST (ProcessBlock, PrepareAtANewRateRestartsTheConvertersAndReportsTheNewLatency)
{
    struct RateCase
    {
        double rate;
        int latency;
    };
    // The rates run from 96000 Hz and end back at 48000 Hz; since each step changes the rate, even
    // the last one restarts the converters.
    const RateCase cases[] = { { 96000.0, 138 }, { 44100.0, 65 }, { 32000.0, 57 }, { 48000.0, 70 } };

    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);

    for (const auto& c : cases)
    {
        auto buffer = testSignal (1000);
        runBlock (*processor, buffer);

        uint16_t framesBefore = 0;
        // The frame counter is read before preparing, so it can be compared after the restart.
        processor->inspectEngine ([&] (const MachineEngine* engine) { framesBefore = engine->core.frameCounter; });

        processor->prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor->getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (processor->getLatencySamplesValue(), c.latency) << c.rate;
        processor->inspectEngine ([&] (const MachineEngine* engine) {
            // A new rate resets the input converter, so no samples are counted as written.
            EXPECT_EQ (engine->getInputConverter().written, 0u) << c.rate;
            EXPECT_EQ (engine->getSampleRate(), c.rate);
            // The machine keeps running where it was.
            EXPECT_EQ (engine->core.frameCounter, framesBefore) << c.rate;
        });

        // The bypass line follows the new latency.
        juce::AudioBuffer<float> impulse (2, 256);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        // processBlockBypassed delays the signal by the current latency, so the impulse must
        // arrive exactly at the latency sample with unity gain.
        processor->processBlockBypassed (impulse, midi);
        EXPECT_EQ (impulse.getSample (0, c.latency), 1.0f) << c.rate;
    }
}

TEST (ProcessBlock, ANewPromSetKeepsTheHostRate)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (96000.0, 512);
    // Installing images after preparing at 96000 Hz must keep that rate and its 138-sample
    // latency.
    installImages (*processor, enginetest::passThroughProgramImages());
    EXPECT_EQ (processor->getLatencySamples(), 138);
    processor->inspectEngine ([&] (const MachineEngine* engine) {
        EXPECT_TRUE (engine->isProgramValid());
        EXPECT_EQ (engine->getSampleRate(), 96000.0);
    });
}
} // namespace
} // namespace ostrel
