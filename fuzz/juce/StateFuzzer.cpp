// Fuzzes what a host and a user's disk hand the processor, in three modes
// chosen by the input's first bytes:
//
//   (anything else)   a saved state, through setStateInformation;
//   "AUDIO" ...       a run of host blocks: sample rate, block sizes, parameter
//                     values (raw bits, NaN and infinities included), samples
//                     (up to 4 times full scale, NaN and infinities included),
//                     some bypassed blocks;
//   "FILE" k ...      the standalone app's settings file (k even) or the PROM
//                     cache file (k odd), opened as the app opens them at start.
//
// One processor lives for the whole run (no PROM cache, no start-up search, a
// PROM set of zero images so the unit's program runs), inside one JUCE
// initialiser and a private HOME.
//
// State mode. The input is restored on top of the default state (the default
// is put back only after an input that changed something, so a refused input
// costs one look at its bytes). Then: the memory in use is 0..79 and every
// parameter's value lies in its range; a processed block gives finite samples;
// and when the input restored anything, the save that follows holds every
// parameter with a finite value, 1920 bytes of memories and the memory in use,
// restores to exactly the same values, memories and memory in use, and saving
// once more gives the same blob.
//
// Audio mode. Every output sample is finite, and no larger than the largest
// finite input (4) through the dry path (bypass level +6 dB, trim +12 dB: under
// 8 times) plus what the unit itself can put out (eight taps and the echo
// through expanders of gain at most 1 / 0.14, the output converter and the
// trim: under 1024). The machine state and the delay lines carry over from
// input to input (a new engine per input would cost more than the input); the
// checks hold for any such state.
//
// File mode. Opening the file never crashes or hangs; a file that is set aside
// leaves a ".damaged" copy; a cache restores only images of their socket's size;
// the saved state in a settings file goes through the processor's restore.
//
// Seeds: OSTREL_WRITE_SEEDS=<folder> ./StateFuzzer writes states saved with
// different settings, audio runs and settings and cache files into the folder
// and exits; fuzz/corpus/StateFuzzer holds their output. fuzz/juce/StateFuzzer.dict
// holds the words of each format.

#include "engine/MachineUnits.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SavedBase64.h"
#include "processor/StandaloneSettings.h"
#include "proms/PromLoader.h"
#include "proms/PromSockets.h"
#include "proms/PromStatus.h"
#include "proms/SettingsFileCheck.h"
#include "proms/SettingsLocations.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "../support/FuzzCheck.h"

namespace ostrel
{
namespace
{
constexpr int checkBlockSize = 64;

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

        processor->prepareToPlay (48000.0, checkBlockSize);
        buffer.setSize (2, checkBlockSize);
        processor->getStateInformation (defaultState);
        parameters = processor->getParameters();
    }

    ~Harness() { processor.reset(); }

    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<OstrelProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MemoryBlock defaultState;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    bool changed = false; // the last input left the processor off its default state
    double preparedRate = 48000.0;
    int preparedBlockSize = checkBlockSize;
    std::ostream quiet { nullptr };
};

Harness& harness()
{
    static Harness instance;
    return instance;
}

bool startsWith (const uint8_t* data, size_t size, const char* prefix)
{
    const size_t n = std::strlen (prefix);
    return size >= n && std::memcmp (data, prefix, n) == 0;
}

void backToDefault (Harness& h)
{
    if (! h.changed)
        return;
    FUZZ_CHECK (h.processor->restoreState (h.defaultState.getData(), h.defaultState.getSize()));
    if (h.preparedRate != 48000.0 || h.preparedBlockSize != checkBlockSize)
    {
        h.processor->prepareToPlay (48000.0, checkBlockSize);
        h.preparedRate = 48000.0;
        h.preparedBlockSize = checkBlockSize;
    }
    h.changed = false;
}

//==============================================================================
// State mode.

struct Snapshot
{
    std::vector<float> values;
    DelayMemories memories {};
    int latched = -1;
};

Snapshot snapshot (Harness& h)
{
    Snapshot s;
    for (auto* p : h.parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            s.values.push_back (h.processor->parameters.getRawParameterValue (ranged->getParameterID())->load());
    for (int m = 0; m < delayMemoryCount; ++m)
        s.memories[(size_t) m] = h.processor->memoryBank.getMemory (m);
    s.latched = h.processor->memoryBank.latchedMemory.load();
    return s;
}

void checkInvariants (Harness& h)
{
    const int latched = h.processor->memoryBank.latchedMemory.load();
    FUZZ_CHECK (latched >= 0 && latched < delayMemoryCount);

    for (auto* p : h.parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        FUZZ_CHECK (ranged != nullptr);

        const float normalised = ranged->getValue();
        FUZZ_CHECK (normalised >= 0.0f && normalised <= 1.0f);

        const auto& range = ranged->getNormalisableRange();
        const float plain = h.processor->parameters.getRawParameterValue (ranged->getParameterID())->load();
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

    // The save names every parameter once, with a finite value, so restoring it
    // on top of any state sets all of them.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (xml != nullptr);
    FUZZ_CHECK (xml->hasTagName ("PARAMS"));
    FUZZ_CHECK (xml->getIntAttribute ("latchedMemory", -1) == processor.memoryBank.latchedMemory.load());
    juce::MemoryBlock memoriesBlock;
    FUZZ_CHECK (decodeSavedBase64 (xml->getStringAttribute ("memories"), memoriesBlock));
    FUZZ_CHECK (memoriesBlock.getSize() == delayMemoryBlockSize);
    int parameterCount = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        FUZZ_CHECK (std::isfinite (child->getDoubleAttribute ("value")));
        ++parameterCount;
    }
    FUZZ_CHECK (parameterCount == h.parameters.size());

    // The save captured the panel into the memory in use: that is the state to come back.
    const auto before = snapshot (h);
    FUZZ_CHECK (processor.restoreState (saved.getData(), saved.getSize()));
    checkInvariants (h);

    const auto after = snapshot (h);
    FUZZ_CHECK (after.latched == before.latched);
    FUZZ_CHECK (after.memories == before.memories);
    for (size_t i = 0; i < after.values.size() && i < before.values.size(); ++i)
        if (after.values[i] != before.values[i])
            std::fprintf (stderr, "%s: %.9g saved, %.9g restored\n", h.parameters[(int) i]->getName (100).toRawUTF8(),
                          (double) before.values[i], (double) after.values[i]);
    FUZZ_CHECK (after.values == before.values);

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    if (savedAgain != saved)
        std::fprintf (stderr, "saved:\n%s\nsaved again:\n%s\n", xmlText (saved).toRawUTF8(),
                      xmlText (savedAgain).toRawUTF8());
    FUZZ_CHECK (savedAgain == saved);
}

void fuzzState (Harness& h, const uint8_t* data, size_t size)
{
    const bool restored = h.processor->restoreState (data, size);
    h.changed = h.changed || restored;

    checkInvariants (h);
    checkBlock (h);
    if (restored)
        checkSavedStateRestores (h);
}

//==============================================================================
// Audio mode.

struct Bytes
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w |= (uint32_t) byte() << (8 * i);
        return w;
    }
    float rawFloat()
    {
        const uint32_t w = word();
        float f;
        std::memcpy (&f, &w, sizeof f);
        return f;
    }
};

// Host rates: the usual ones, the range's ends and rates the unit cannot run at.
constexpr double hostRates[] = { 48000.0,
                                 44100.0,
                                 96000.0,
                                 8000.0,
                                 768000.0,
                                 22050.0,
                                 0.0,
                                 -48000.0,
                                 7999.0,
                                 1.0e12,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity() };

float sampleFrom (uint16_t code)
{
    switch (code)
    {
        case 0x7FFF: return std::numeric_limits<float>::quiet_NaN();
        case 0x7FFE: return std::numeric_limits<float>::infinity();
        case 0x8000: return -std::numeric_limits<float>::infinity();
        default: return (float) (int16_t) code / 8192.0f; // up to 4 times full scale
    }
}

void fuzzAudio (Harness& h, const uint8_t* data, size_t size)
{
    auto& processor = *h.processor;
    Bytes in { data, size };

    // The default state with this input's values on top.
    backToDefault (h);
    h.changed = true;

    // Another rate rebuilds the engine's kernels, which costs more than the
    // input: one input in eight asks for one.
    const uint8_t rateCode = in.byte();
    const double rate = rateCode < 224 ? 48000.0 : hostRates[rateCode % std::size (hostRates)];
    const int preparedBlockSize = 1 + in.byte() * 4;
    const int blockSize = 1 + in.byte() % 128;
    const int bypassEvery = in.byte() % 8; // 0: never bypassed
    const bool monoBuffer = (in.byte() & 1) != 0;

    const int settings = in.byte() % 16;
    for (int i = 0; i < settings; ++i)
    {
        auto* parameter = h.parameters[in.byte() % h.parameters.size()];
        parameter->setValueNotifyingHost (in.rawFloat());
    }

    if (rate != h.preparedRate || preparedBlockSize != h.preparedBlockSize)
    {
        processor.prepareToPlay (rate, preparedBlockSize);
        h.preparedRate = rate;
        h.preparedBlockSize = preparedBlockSize;
    }

    // At most about 128 machine frames per input: more frames add time, not coverage.
    const double hostPerFrame =
        std::isfinite (rate) && rate > 0.0 ? juce::jlimit (0.2, 19.2, rate / MACHINE_RATE) : 1.2;
    const int maxSamples = (int) (128.0 * hostPerFrame);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int produced = 0;

    constexpr double largestInput = 4.0;
    constexpr double bound = 8.0 * largestInput + 1024.0;

    for (int block = 0; ! in.empty() && produced < maxSamples; ++block)
    {
        for (int s = 0; s < blockSize; ++s)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, s, sampleFrom ((uint16_t) (in.byte() | (in.byte() << 8))));
        produced += blockSize;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), monoBuffer ? 1 : 2, blockSize);
        if (bypassEvery != 0 && block % bypassEvery == bypassEvery - 1)
            processor.processBlockBypassed (view, midi);
        else
            processor.processBlock (view, midi);

        for (int ch = 0; ch < view.getNumChannels(); ++ch)
            for (int s = 0; s < blockSize; ++s)
            {
                const float y = view.getSample (ch, s);
                if (! std::isfinite (y) || std::abs ((double) y) > bound)
                    std::fprintf (stderr, "block %d channel %d sample %d: %g (bound %g)\n", block, ch, s, (double) y,
                                  bound);
                FUZZ_CHECK (std::isfinite (y));
                FUZZ_CHECK (std::abs ((double) y) <= bound);
            }
    }
}

//==============================================================================
// File mode.

void fuzzFile (Harness& h, const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const bool cache = (data[0] & 1) != 0;
    const auto options = cache ? ostrel::promCacheOptions() : ostrel::standaloneSettingsOptions();
    const auto file = options.getDefaultFile();
    const auto damaged = file.getSiblingFile (file.getFileName() + ".damaged");
    damaged.deleteFile();
    file.getParentDirectory().createDirectory();
    FUZZ_CHECK (file.replaceWithData (data + 1, size - 1));
    const bool damagedFile = settingsTextProblem (data + 1, size - 1).isNotEmpty();

    if (cache)
    {
        auto properties = openCheckedPropertiesFile (file, options, "PROM cache", "fuzzing", h.quiet);
        FUZZ_CHECK (properties != nullptr); // a damaged file is always movable here
        PromSet set;
        PromLoader loader (set, [&] { return properties.get(); }, {});
        loader.restoreFromCache();
        for (const auto& socket : promSockets)
        {
            const auto loaded = set.images[(size_t) socket.index].size();
            FUZZ_CHECK (loaded == 0 || loaded == socket.size);
        }
    }
    else
    {
        StandaloneSettings settings (options, h.quiet);
        FUZZ_CHECK (settings.get() != nullptr);

        // What JUCE's standalone wrapper reads at start.
        (void) settings.get()->getXmlValue ("audioSetup");
        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings.get()->getValue ("filterState")) && state.getSize() > 0)
        {
            backToDefault (h);
            h.changed = h.processor->restoreState (state.getData(), state.getSize());
            checkInvariants (h);
        }
    }

    // A damaged file was moved aside whole, not read.
    if (damagedFile)
        FUZZ_CHECK (damaged.existsAsFile());
    file.deleteFile();
}

//==============================================================================
// Seeds.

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

void writeSeed (const juce::File& folder, const char* name, const void* data, size_t size)
{
    FUZZ_CHECK (folder.getChildFile (name).replaceWithData (data, size));
}

void writeStateSeed (OstrelProcessor& processor, const juce::File& folder, const char* name)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    writeSeed (folder, name, blob.getData(), blob.getSize());
}

void writeSeeds (Harness& h, const juce::File& folder)
{
    auto& processor = *h.processor;
    folder.createDirectory();

    h.changed = true;
    writeStateSeed (processor, folder, "default");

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
    writeStateSeed (processor, folder, "memory12-edited");

    juce::MemoryBlock edited;
    processor.getStateInformation (edited);

    backToDefault (h);
    h.changed = true;
    setAllNormalised (processor, 1.0f);
    processor.recallDelayMemory(); // "Delay Memory" at its top: memory 79
    setAllNormalised (processor, 1.0f);
    writeStateSeed (processor, folder, "all-maximum");

    backToDefault (h);
    h.changed = true;
    setAllNormalised (processor, 0.0f);
    writeStateSeed (processor, folder, "all-minimum");
    backToDefault (h);

    // Audio runs: 48 kHz with a tone and a NaN; 44.1 kHz with the compander off,
    // feedback up and a bypassed block; an unsupported rate.
    const auto audioSeed = [&] (const char* name, std::vector<uint8_t> header, int samples, bool withSpecials) {
        std::vector<uint8_t> bytes { 'A', 'U', 'D', 'I', 'O' };
        bytes.insert (bytes.end(), header.begin(), header.end());
        for (int s = 0; s < samples; ++s)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto code = (uint16_t) (int16_t) (4000.0 * std::sin (0.07 * s + ch));
                if (withSpecials && s == 3)
                    code = ch == 0 ? 0x7FFF : 0x7FFE;
                bytes.push_back ((uint8_t) (code & 0xFF));
                bytes.push_back ((uint8_t) (code >> 8));
            }
        writeSeed (folder, name, bytes.data(), bytes.size());
    };
    const auto rawBytes = [] (float f) {
        uint32_t w;
        std::memcpy (&w, &f, sizeof w);
        return std::vector<uint8_t> { (uint8_t) w, (uint8_t) (w >> 8), (uint8_t) (w >> 16), (uint8_t) (w >> 24) };
    };
    auto header = std::vector<uint8_t> { 0, 15, 63, 0, 0, 1, 42 };
    for (auto b : rawBytes (std::numeric_limits<float>::quiet_NaN()))
        header.push_back (b); // Output Trim NaN
    audioSeed ("audio-48k-nan", header, 150, true);
    header = { 1, 31, 31, 3, 1, 2, 40 };
    for (auto b : rawBytes (1.0f))
        header.push_back (b); // Compander off
    header.push_back (35);
    for (auto b : rawBytes (1.0f))
        header.push_back (b); // Feedback 10
    audioSeed ("audio-44k-feedback", header, 140, false);
    audioSeed ("audio-rate-zero", { 6, 15, 63, 0, 0, 0 }, 64, false);

    // Settings files: one as the app writes it, with the edited state; a PROM cache.
    const auto settingsText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        "  <VALUE name=\"filterState\" val=\""
        + edited.toBase64Encoding()
        + "\"/>\n"
          "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"\""
          " audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\"/>\n  </VALUE>\n"
          "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n</PROPERTIES>\n";
    const auto fileSeed = [&] (const char* name, char kind, const juce::String& text) {
        juce::MemoryOutputStream out;
        out << "FILE";
        out.writeByte (kind);
        out << text;
        writeSeed (folder, name, out.getData(), out.getDataSize());
    };
    fileSeed ("file-settings", 0, settingsText);
    juce::String cacheText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (const auto& socket : promSockets)
        if (socket.index < 3)
            cacheText << "  <VALUE name=\"promIC" << socket.icNumber << "\" val=\""
                      << juce::String::repeatedString ("a5", (int) socket.size) << "\"/>\n"
                      << "  <VALUE name=\"promIC" << socket.icNumber << "Name\" val=\"IC" << socket.icNumber
                      << ".bin\"/>\n";
    cacheText << "</PROPERTIES>\n";
    fileSeed ("file-cache", 1, cacheText);

    // Shapes that hurt JUCE's reader: deep nesting and many attributes, inside
    // the size a state may have.
    std::string deep = "<PARAMS>";
    for (int i = 0; i < 3000; ++i)
        deep += "<PARAM>";
    juce::MemoryOutputStream deepState;
    deepState.writeInt (0x21324356);
    deepState.writeInt ((int) deep.size());
    deepState.write (deep.data(), deep.size());
    writeSeed (folder, "deep-nesting", deepState.getData(), deepState.getDataSize());

    auto manyAttributes = xmlText (edited);
    juce::String attributes;
    for (int i = 0; i < 3000; ++i)
        attributes << " a" << i << "=\"\"";
    manyAttributes = manyAttributes.replaceFirstOccurrenceOf ("<PARAMS ", "<PARAMS" + attributes + " ");
    juce::MemoryOutputStream manyState;
    manyState.writeInt (0x21324356);
    manyState.writeInt ((int) manyAttributes.getNumBytesAsUTF8());
    manyState << manyAttributes;
    writeSeed (folder, "many-attributes", manyState.getData(), manyState.getDataSize());
}
} // namespace
} // namespace ostrel

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    using namespace ostrel;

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
    using namespace ostrel;

    auto& h = harness();

    if (startsWith (data, size, "AUDIO"))
    {
        fuzzAudio (h, data + 5, size - 5);
    }
    else if (startsWith (data, size, "FILE"))
    {
        fuzzFile (h, data + 4, size - 4);
    }
    else
    {
        backToDefault (h);
        fuzzState (h, data, size);
    }
    return 0;
}
