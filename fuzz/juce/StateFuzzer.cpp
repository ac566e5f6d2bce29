// Fuzzes the processor's saved-state restore: arbitrary bytes, and mutations of
// real saved states (the seed corpus), through setStateInformation.
//
// One processor lives for the whole run (no PROM cache, no start-up search, a
// PROM set of zero images so the unit's program runs), inside one JUCE
// initialiser. Every input is restored on top of the default state, so a
// finding reproduces from its input alone. After each restore:
//   - the memory in use is 0..79 and every parameter's value lies in its range
//     (normalised 0..1, plain value between the range's ends);
//   - a processed block gives finite samples;
//   - getStateInformation gives a blob that restores: on top of the default
//     state again, it brings back the same memories, memory in use and
//     parameter values, and saving once more gives the same blob.
//
// Seeds: OSTREL_WRITE_SEEDS=<folder> ./StateFuzzer writes a few states saved by
// getStateInformation with different settings into the folder and exits;
// fuzz/corpus/StateFuzzer holds their output.

#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "proms/PromSockets.h"
#include "proms/PromStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../support/FuzzCheck.h"

namespace
{
constexpr int blockSize = 64;

// A private HOME for the run, made before JUCE starts: nothing here may touch
// the real user's settings.
struct PrivateHome
{
    PrivateHome()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ostrel-state-fuzz-home", "", false))
    {
        root.createDirectory();
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome() { root.deleteRecursively(); }

    const juce::File root;
};

struct Harness
{
    Harness()
    {
        ProcessorOptions options;
        options.usePromCache = false;
        options.runStartupSearch = false;
        processor = std::make_unique<OstrelProcessor> (options);

        // Seven required images of zeros: the unit runs a program and keeps a RAM row.
        for (const auto& socket : promSockets)
            if (socket.required)
                processor->promSet.images[(size_t) socket.index].assign (socket.size, 0);
        updatePromStatus (processor->promSet);
        processor->installPromSet();

        processor->prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
        processor->getStateInformation (defaultState);
    }

    ~Harness() { processor.reset(); }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OstrelProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MemoryBlock defaultState;
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

void restore (OstrelProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, (int) size);
}

void restore (OstrelProcessor& processor, const juce::MemoryBlock& blob)
{
    restore (processor, blob.getData(), blob.getSize());
}

// Everything a restore may change.
struct Snapshot
{
    std::vector<float> values;
    DelayMemories memories {};
    int latched = -1;
};

Snapshot snapshot (OstrelProcessor& processor)
{
    Snapshot s;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            s.values.push_back (processor.parameters.getRawParameterValue (ranged->getParameterID())->load());
    for (int m = 0; m < delayMemoryCount; ++m)
        s.memories[(size_t) m] = processor.getMemory (m);
    s.latched = processor.latchedMemory.load();
    return s;
}

void checkInvariants (OstrelProcessor& processor)
{
    const int latched = processor.latchedMemory.load();
    FUZZ_CHECK (latched >= 0 && latched < delayMemoryCount);

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        FUZZ_CHECK (ranged != nullptr);

        const float normalised = ranged->getValue();
        FUZZ_CHECK (normalised >= 0.0f && normalised <= 1.0f);

        const auto& range = ranged->getNormalisableRange();
        const float plain = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        FUZZ_CHECK (plain >= range.start && plain <= range.end);
    }
}

void checkBlock (Harness& h)
{
    auto& buffer = h.buffer;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, 0.25f * std::sin (0.1f * (float) (i + channel)));

    juce::MidiBuffer midi;
    h.processor->processBlock (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            FUZZ_CHECK (std::isfinite (buffer.getSample (channel, i)));
}

juce::String xmlText (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().withoutHeader()) : juce::String ("(none)");
}

void checkSavedStateRestores (Harness& h)
{
    auto& processor = *h.processor;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (xml != nullptr);
    FUZZ_CHECK (xml->hasTagName ("PARAMS"));
    FUZZ_CHECK (xml->getIntAttribute ("latchedMemory", -1) == processor.latchedMemory.load());
    juce::MemoryBlock memoriesBlock;
    FUZZ_CHECK (memoriesBlock.fromBase64Encoding (xml->getStringAttribute ("memories")));
    FUZZ_CHECK (memoriesBlock.getSize() == delayMemoryBlockSize);

    // The save captured the panel into the memory in use: that is the state to come back.
    const auto before = snapshot (processor);

    restore (processor, h.defaultState);
    restore (processor, saved);
    checkInvariants (processor);

    const auto after = snapshot (processor);
    FUZZ_CHECK (after.latched == before.latched);
    FUZZ_CHECK (after.memories == before.memories);
    for (size_t i = 0; i < after.values.size() && i < before.values.size(); ++i)
        if (after.values[i] != before.values[i])
            std::fprintf (stderr, "%s: %.9g saved, %.9g restored\n",
                          processor.getParameters()[(int) i]->getName (100).toRawUTF8(), (double) before.values[i],
                          (double) after.values[i]);
    FUZZ_CHECK (after.values == before.values);

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    if (savedAgain != saved)
        std::fprintf (stderr, "saved:\n%s\nsaved again:\n%s\n", xmlText (saved).toRawUTF8(),
                      xmlText (savedAgain).toRawUTF8());
    FUZZ_CHECK (savedAgain == saved);
}

//==============================================================================
// Seeds: states saved with different settings.

void setPlain (OstrelProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    FUZZ_CHECK (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void setAllNormalised (OstrelProcessor& processor, float normalised)
{
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (normalised);
}

void writeSeed (OstrelProcessor& processor, const juce::File& folder, const char* name)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    FUZZ_CHECK (folder.getChildFile (name).replaceWithData (blob.getData(), blob.getSize()));
}

void writeSeeds (Harness& h, const juce::File& folder)
{
    auto& processor = *h.processor;
    folder.createDirectory();
    namespace ids = ostrel::ids;

    writeSeed (processor, folder, "default");

    // Memories 3, 12 and 40 hold their own times; memory 12 is in use.
    for (const int memory : { 3, 40, 12 })
    {
        setPlain (processor, ids::delayMemory, (float) memory);
        processor.recallDelayMemory();
        for (int tap = 1; tap <= 8; ++tap)
            setPlain (processor, ids::tapTime (tap), (float) (memory * 10 + tap * 37));
        setPlain (processor, ids::slidePosition, (float) -memory * 5.5f);
        setPlain (processor, ids::slideAutoRate, (float) (memory * 45));
        setPlain (processor, ids::echoTime, (float) (200 + memory));
    }
    setPlain (processor, ids::feedback, 0.6f * processor.parameters.getParameterRange (ids::feedback).end);
    setPlain (processor, ids::modeReverb, 1.0f);
    writeSeed (processor, folder, "memory12-edited");

    restore (processor, h.defaultState);
    setAllNormalised (processor, 1.0f);
    processor.recallDelayMemory();   // "Delay Memory" at its top: memory 79
    setAllNormalised (processor, 1.0f);
    writeSeed (processor, folder, "all-maximum");

    restore (processor, h.defaultState);
    setAllNormalised (processor, 0.0f);
    writeSeed (processor, folder, "all-minimum");

    restore (processor, h.defaultState);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& h = harness();

    if (const char* seeds = std::getenv ("OSTREL_WRITE_SEEDS"))
    {
        writeSeeds (h, juce::File::getCurrentWorkingDirectory().getChildFile (seeds));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = harness();
    auto& processor = *h.processor;

    restore (processor, h.defaultState);
    restore (processor, data, size);

    checkInvariants (processor);
    checkBlock (h);
    checkSavedStateRestores (h);
    return 0;
}
