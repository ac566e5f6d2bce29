// What the processor answers a host: fixed answers, bus layouts, the fresh
// state after construction and the latency-matched bypass.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
using namespace processortest;
using Set = juce::AudioChannelSet;

// None of these answers depend on prepareToPlay. The program calls are inert: there is one
// program, any index (even 5) is named "Unit", and selecting program 3 or renaming program 0
// changes nothing that is read back afterwards.
TEST (ProcessorHost, FixedAnswers)
{
    auto processor = makeProcessor();
    EXPECT_EQ (processor->getName(), "Ostrel");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    // The processor reports a tail of 20 seconds, so a host keeps running it that long after the
    // input falls silent.
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 20.0);
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Unit");
    EXPECT_EQ (processor->getProgramName (5), "Unit");
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Other");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Unit");
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
}

// With no layout set, both buses are named, and each is stereo.
TEST (ProcessorHost, DefaultBusesAreStereoInputAndOutput)
{
    auto processor = makeProcessor();
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getCurrentLayout(), Set::stereo());
}

// Only two layouts are accepted: stereo or mono input with stereo output. A disabled input set and
// a missing input bus are both rejected, but they are built differently.
TEST (ProcessorHost, BusLayouts)
{
    struct LayoutCase
    {
        const char* name;
        // When hasInput is false, inputBuses stays empty. This is a layout with no input bus at
        // all, which differs from a bus whose set is disabled.
        bool hasInput;
        Set input;
        Set output;
        bool accepted;
    };
    const LayoutCase cases[] = {
        { "stereo in, stereo out", true, Set::stereo(), Set::stereo(), true },
        { "mono in, stereo out", true, Set::mono(), Set::stereo(), true },
        { "stereo in, mono out", true, Set::stereo(), Set::mono(), false },
        { "mono in, mono out", true, Set::mono(), Set::mono(), false },
        { "5.1 in, stereo out", true, Set::create5point1(), Set::stereo(), false },
        { "stereo in, 5.1 out", true, Set::stereo(), Set::create5point1(), false },
        { "disabled input, stereo out", true, Set::disabled(), Set::stereo(), false },
        { "no input bus", false, Set::disabled(), Set::stereo(), false },
    };

    auto processor = makeProcessor();
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        // The case name is streamed into the failure message, so a wrong answer identifies its row
        // of the table.
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // This case sits outside the table because every row adds an output bus. Here the input is
    // stereo and there is no output bus.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor->isBusesLayoutSupported (noOutput));
}

TEST (ProcessorHost, AFreshProcessorHasDefaultMemoriesAndTheMissingPromLine)
{
    auto processor = makeProcessor();
    // An empty PromSet gives the exact status text of a fresh processor, and IC72 control is the
    // first socket the line reports as missing.
    EXPECT_FALSE (processor->hasRequiredProms());
    EXPECT_EQ (processor->getPromStatus().toStdString(), promStatusText (PromSet {}));
    EXPECT_TRUE (processor->getPromStatus().startsWith ("missing PROM: IC72 control, "));
    // A fresh processor has memory 0 in use, the meter at its floor of -120 dB and no blocks
    // counted yet.
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 0);
    EXPECT_EQ (processor->panelFeed.meterDb.load(), -120.0f);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 0);

    // The default memory holds 125 × (k + 1) ms in words 0 to 7, so 125, 250 … 1000. Words 8 to 11
    // hold 0, 20, 1900 and 300.
    MemoryWords expected;
    for (int k = 0; k < 8; ++k)
        expected[k] = encodeMemoryWord (k, 125.0 * (k + 1));
    expected[8] = encodeMemoryWord (8, 0.0);
    expected[9] = encodeMemoryWord (9, 20.0);
    expected[10] = encodeMemoryWord (10, 1900.0);
    expected[11] = encodeMemoryWord (11, 300.0);

    // Every memory starts equal to that default. ASSERT stops at the first memory that differs.
    for (int m = 0; m < delayMemoryCount; ++m)
        ASSERT_EQ (processor->memoryBank.getMemory (m), expected) << "memory " << m;

    // The first engine exists before any prepareToPlay, built for 48000 Hz.
    EXPECT_EQ (processor->getLatencySamples(), 70);
    // Both latency accessors must agree before any prepareToPlay.
    EXPECT_EQ (processor->getLatencySamplesValue(), 70);
}

//==============================================================================
// Host bypass: a plain delay of the reported latency.

juce::AudioBuffer<float> impulseBuffer (int numSamples, float left, float right)
{
    // Clearing the buffer leaves sample 0 as the only nonzero sample on each channel.
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    buffer.setSample (0, 0, left);
    buffer.setSample (1, 0, right);
    return buffer;
}

// The MIDI buffer stays empty because the processor neither accepts nor produces MIDI.
void runBypassed (OstrelProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
}

TEST (ProcessorBypass, AnImpulseComesOutAfterTheLatencyOnItsOwnChannel)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    const int latency = processor->getLatencySamples();
    ASSERT_EQ (latency, 70);

    // The two channels carry different amplitudes, 1.0 and 0.5. If the channels crossed over, the
    // values at sample 70 would be swapped.
    auto buffer = impulseBuffer (256, 1.0f, 0.5f);
    runBypassed (*processor, buffer);

    for (int s = 0; s < buffer.getNumSamples(); ++s)
    {
        EXPECT_EQ (buffer.getSample (0, s), s == latency ? 1.0f : 0.0f) << s;
        EXPECT_EQ (buffer.getSample (1, s), s == latency ? 0.5f : 0.0f) << s;
    }
}

// At 44100 Hz the latency is 65 samples, which is longer than the 32-sample blocks. The bypass
// line must therefore carry samples over from one block into the next.
TEST (ProcessorBypass, TheDelayRunsAcrossBlocks)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 32);
    const int latency = processor->getLatencySamples();
    ASSERT_EQ (latency, 65);

    // A ramp in blocks of 32 comes out as the same ramp, 65 samples later.
    int t = 0;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 32);
        for (int s = 0; s < 32; ++s)
        {
            // Each value is its running index plus 1, so the first input sample is 1 and a zero
            // can only mean the silence that is shifted in first.
            buffer.setSample (0, s, (float) (t + s + 1));
            buffer.setSample (1, s, -(float) (t + s + 1));
        }
        runBypassed (*processor, buffer);
        for (int s = 0; s < 32; ++s)
        {
            // Tracing two samples: in block 0 at s = 0, source is -65, so the expected value is 0.
            // In block 2 (t = 64) at s = 1, source is 0, so the expected value is 1, the first
            // input sample.
            const int source = t + s - latency;
            const float expected = source >= 0 ? (float) (source + 1) : 0.0f;
            ASSERT_EQ (buffer.getSample (0, s), expected) << "sample " << t + s;
            ASSERT_EQ (buffer.getSample (1, s), -expected) << "sample " << t + s;
        }
        t += 32;
    }
}

TEST (ProcessorBypass, AMonoInputReachesBothOutputs)
{
    auto processor = makeProcessor();
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (Set::mono());
    monoIn.outputBuses.add (Set::stereo());
    // The layout must be accepted, because the rest of the test relies on there being a single
    // input channel.
    ASSERT_TRUE (processor->setBusesLayout (monoIn));
    ASSERT_EQ (processor->getTotalNumInputChannels(), 1);
    processor->prepareToPlay (48000.0, 512);
    // The latency is read after prepareToPlay, since preparing sets the length of the line.
    const int latency = processor->getLatencySamples();

    // Channel 1 holds no input in a mono layout: whatever is there is not heard.
    auto buffer = impulseBuffer (128, 1.0f, 0.25f);
    runBypassed (*processor, buffer);
    for (int s = 0; s < 128; ++s)
    {
        EXPECT_EQ (buffer.getSample (0, s), s == latency ? 1.0f : 0.0f) << s;
        // The right output carries the left channel's 1.0, not the 0.25 that was left in buffer
        // channel 1.
        EXPECT_EQ (buffer.getSample (1, s), s == latency ? 1.0f : 0.0f) << s;
    }
}

TEST (ProcessorBypass, WithARingOfOneSampleTheAudioPassesUnchanged)
{
    // Before prepareToPlay the line holds one sample: latency 0.
    auto processor = makeProcessor();
    juce::AudioBuffer<float> buffer (2, 64);
    for (int s = 0; s < 64; ++s)
    {
        buffer.setSample (0, s, std::sin ((float) s));
        buffer.setSample (1, s, std::cos ((float) s));
    }
    // A copy is taken before processing. The comparison is exact, so the bypass must not touch the
    // sample values at all.
    juce::AudioBuffer<float> original (buffer);
    runBypassed (*processor, buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (buffer.getSample (ch, s), original.getSample (ch, s));
}

TEST (ProcessorBypass, TheLevelDisplayRestsWhileBypassed)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);

    // A loud block lifts the meter and clips the converter.
    juce::AudioBuffer<float> loud (2, 4096);
    // The loud block is a square wave of ±4 that flips every 20 samples (samples 0 to 19 are +4,
    // samples 20 to 39 are -4), far above full scale.
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 4096; ++s)
            loud.setSample (ch, s, (s / 20) % 2 == 0 ? 4.0f : -4.0f);
    runBlock (*processor, loud);
    ASSERT_GT (processor->panelFeed.meterDb.load(), -120.0f);
    ASSERT_TRUE (processor->panelFeed.overload.load());

    // Even a block of zero samples sent through the bypass returns the meter to -120 dB and clears
    // the overload flag.
    juce::AudioBuffer<float> empty (2, 0);
    runBypassed (*processor, empty);
    EXPECT_EQ (processor->panelFeed.meterDb.load(), -120.0f);
    EXPECT_FALSE (processor->panelFeed.overload.load());
}
} // namespace
} // namespace ostrel
