// What a faulty host can hand the processor: samples and parameter values that
// are not finite, and sample rates the unit cannot run at. None of it may reach
// the engine or the speakers.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace ostrel
{
namespace
{
using namespace processortest;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int blockSize = 512;

// A quiet sine on both channels; `first` replaces channel `channel`'s first sample.
juce::AudioBuffer<float> quietSine (int numSamples, float first, int channel)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int s = 0; s < numSamples; ++s)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, s, 0.01f * std::sin (0.05f * (float) s + (float) ch));
    buffer.setSample (channel, 0, first);
    return buffer;
}

// Runs `input` through a fresh running processor in blocks; the output.
juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input,
                                 const std::function<void (OstrelProcessor&)>& setUp = {})
{
    auto processor = makeRunningProcessor();
    if (setUp)
        setUp (*processor);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> output (input);
    for (int offset = 0; offset < output.getNumSamples(); offset += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, offset, blockSize);
        runBlock (*processor, block);
    }
    return output;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples())
            != 0)
            return false;
    return true;
}

// One NaN or infinite sample used to stick in the compander's envelopes (the
// wet output stayed some 35 dB too loud) and came out of the dry path. It now
// counts as 0: the output is exactly that of the same input with a 0 there.
TEST (HostSafety, NonFiniteInputSamplesCountAsZero)
{
    constexpr int length = 16 * blockSize;
    for (const int channel : { 0, 1 })
    {
        const auto reference = render (quietSine (length, 0.0f, channel));
        for (const float bad : { nan, inf, -inf })
        {
            const auto output = render (quietSine (length, bad, channel));
            EXPECT_TRUE (bitIdentical (output, reference))
                << "sample " << bad << " on channel " << channel << ", output peak " << output.getMagnitude (0, length);
        }
    }
}

// At a bypass level of "off" the dry path is exact silence, NaN or not.
TEST (HostSafety, NonFiniteInputLeavesTheDryPathSilentAtBypassLevelOff)
{
    constexpr int length = 4 * blockSize;
    const auto output = render (quietSine (length, nan, 0), [] (OstrelProcessor& p) {
        setPlain (p, ids::bypassLevel, -60.0f);
        setPlain (p, ids::modeDelay, 0.0f); // nothing of the unit either
        restoreState (p, saveState (p));    // applied at once, without the glide
    });

    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < length; ++s)
            ASSERT_EQ (output.getSample (ch, s), 0.0f) << "channel " << ch << " sample " << s;
}

// A value that is not finite, from a host or a saved state, never reaches the
// engine: the parameter's default stands in for it; a save writes the default.
TEST (HostSafety, NonFiniteParameterValuesFallBackToTheDefault)
{
    constexpr int length = 8 * blockSize;
    const auto reference = render (quietSine (length, 0.0f, 0));

    for (const juce::String id : { juce::String (ids::outputTrim), ids::tapLevel (1), juce::String (ids::feedback) })
    {
        for (const float bad : { nan, inf, -inf })
        {
            // As a host would send it: the raw value itself goes bad.
            juce::MemoryBlock saved;
            const auto output = render (quietSine (length, 0.0f, 0), [&] (OstrelProcessor& p) {
                processortest::parameter (p, id).setValueNotifyingHost (bad);
                if (std::isfinite (plainValue (p, id)))
                    return; // JUCE clamped this one itself
                p.getStateInformation (saved);
            });

            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < length; ++s)
                    ASSERT_TRUE (std::isfinite (output.getSample (ch, s))) << id << " = " << bad;

            if (saved.isEmpty())
                continue;

            EXPECT_TRUE (bitIdentical (output, reference)) << id << " = " << bad;
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr);
            EXPECT_FALSE (xml->toString().containsIgnoreCase ("nan")) << id;
            EXPECT_FALSE (xml->toString().containsIgnoreCase ("inf")) << id;
        }
    }
}

// The same for choice and integer parameters, whose NaN JUCE used to round to
// the first entry (Delay off, reverb program 00, even taps to L) before any
// later check could tell it from a real choice. A NaN plain value (an LV2 host
// sends plain values) and a NaN normalised one (VST3) both give the default.
TEST (HostSafety, NaNOnAChoiceOrIntegerParameterGivesItsDefault)
{
    constexpr int length = 8 * blockSize;
    const auto reference = render (quietSine (length, 0.0f, 0));

    // Parameters whose default is not their first entry.
    for (const juce::String& id :
         { juce::String (ids::modeDelay), juce::String (ids::reverbMemory), ids::tapOutput (2) })
    {
        for (const bool plain : { false, true })
        {
            float defaultValue = 0.0f, valueAfterNaN = 0.0f;
            const auto output = render (quietSine (length, 0.0f, 0), [&] (OstrelProcessor& p) {
                auto& parameter = processortest::parameter (p, id);
                defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
                parameter.setValueNotifyingHost (plain ? parameter.convertTo0to1 (nan) : nan);
                valueAfterNaN = plainValue (p, id);
            });

            const auto what = id + (plain ? " = plain NaN" : " = normalised NaN");
            EXPECT_EQ (valueAfterNaN, defaultValue) << what;
            EXPECT_TRUE (bitIdentical (output, reference)) << what;
        }
    }
}

TEST (HostSafety, NonFiniteValuesInASavedStateRestoreAsTheDefault)
{
    auto source = makeProcessor();
    setPlain (*source, ids::outputTrim, -6.0f);
    setPlain (*source, ids::echoTime, 444.0f);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (saveState (*source).getData(), (int) saveState (*source).getSize());
    ASSERT_NE (xml, nullptr);

    for (const char* bad : { "nan", "inf", "-inf", "1e40" })
    {
        auto damaged = std::make_unique<juce::XmlElement> (*xml);
        for (auto* child : damaged->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == ids::outputTrim)
                child->setAttribute ("value", bad);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*damaged, blob);

        auto processor = makeProcessor();
        setPlain (*processor, ids::outputTrim, 3.0f);
        restoreState (*processor, blob);
        EXPECT_EQ (plainValue (*processor, ids::outputTrim), 0.0f) << bad; // the default
        EXPECT_EQ (plainValue (*processor, ids::echoTime), 444.0f) << bad; // the rest is restored

        const auto again = saveState (*processor);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        EXPECT_FALSE (savedXml->toString().containsIgnoreCase ("nan")) << bad;
    }
}

// Rate 0 threw out of the engine and a negative rate overran a heap buffer.
// Outside the supported range the processor passes silence, says so once on
// stderr, leaves the engine alone and recovers at the next valid rate.
TEST (HostSafety, UnsupportedSampleRatesGiveSilenceUntilAValidOne)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, blockSize);

    for (const double rate : { 0.0, -44100.0, 7999.0, 768001.0, 1.0e12, (double) nan, (double) inf })
    {
        const int latency = processor->getLatencySamplesValue();
        double runningRate = 0.0;
        processor->inspectEngine ([&] (const MachineEngine* engine) { runningRate = engine->getSampleRate(); });

        testing::internal::CaptureStderr();
        processor->prepareToPlay (rate, blockSize);
        processor->prepareToPlay (rate, blockSize); // said once, not twice
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (said).trim()).size(), 1) << rate << ": " << said;
        EXPECT_NE (said.find ("8000 to 768000 Hz"), std::string::npos) << said;

        auto block = quietSine (blockSize, 0.5f, 0);
        const int before = processor->panelFeed.blockCounter.load();
        runBlock (*processor, block);
        EXPECT_EQ (block.getMagnitude (0, blockSize), 0.0f) << rate;
        EXPECT_EQ (processor->panelFeed.blockCounter.load(), before) << rate; // the engine did not run
        EXPECT_EQ (processor->getLatencySamplesValue(), latency) << rate;

        processor->inspectEngine (
            [&] (const MachineEngine* engine) { EXPECT_EQ (engine->getSampleRate(), runningRate); });

        // Back to a rate the unit runs at: the unit is heard again.
        testing::internal::CaptureStderr();
        processor->prepareToPlay (rate == -44100.0 ? 44100.0 : 48000.0, blockSize);
        EXPECT_TRUE (testing::internal::GetCapturedStderr().empty());
        juce::AudioBuffer<float> heard (2, 8 * blockSize);
        for (int b = 0; b < 8; ++b)
        {
            auto next = quietSine (blockSize, 0.01f, 0);
            runBlock (*processor, next);
            for (int ch = 0; ch < 2; ++ch)
                heard.copyFrom (ch, b * blockSize, next, ch, 0, blockSize);
        }
        EXPECT_GT (heard.getMagnitude (0, 8 * blockSize), 0.001f) << "after " << rate;
    }
}

TEST (HostSafety, SupportedRatesReachFrom8To768Kilohertz)
{
    for (const double rate : { 8000.0, 768000.0 })
    {
        auto processor = makeRunningProcessor();
        testing::internal::CaptureStderr();
        processor->prepareToPlay (rate, blockSize);
        EXPECT_TRUE (testing::internal::GetCapturedStderr().empty()) << rate;
        processor->inspectEngine ([rate] (const MachineEngine* engine) { EXPECT_EQ (engine->getSampleRate(), rate); });
    }
}
} // namespace
} // namespace ostrel
