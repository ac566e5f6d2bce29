// A console host for the built plug-ins, on JUCE's own VST3 and LV2 hosting.
// It loads each given format the way a DAW would and checks what a host sees:
// the name, the parameters, the reported latency, audio through the unit, a
// parameter automated from the host, the state carried from one instance to
// another, the latency-matched bypass, and a choice picked from the host's list.
//   ostrel_plugin_host_check [--vst3 path/Ostrel.vst3] [--lv2 folder-holding-Ostrel.lv2]
// Prints one line per check and closes with "N passed, N failed"; exits 1 on a failure.
// Beside JUCE's hosting it drives the plug-ins through their own entry points
// (RawPluginEntries): damaged and hostile saved states handed to each wrapper's
// state restore, the values the LV2 plug-in announces, and the parameter
// descriptions of the VST3 controller.
//   ostrel_plugin_host_check --fuzz-states SECONDS [--seed N] --vst3 ... --lv2 ...
// instead feeds both wrappers' state restores mutated states for SECONDS (PluginStateFuzz.h).

#include "PluginStateFuzz.h"
#include "RawPluginEntries.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace ostrel
{
namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
constexpr int expectedParameters = 43;
constexpr int expectedLatencyAt48k = 70;
const juce::String lv2Uri = "urn:ostrel:Ostrel";

struct Tally
{
    int passed = 0, failed = 0;

    bool expect (bool ok, const juce::String& format, const juce::String& what, const juce::String& detail = {})
    {
        ++(ok ? passed : failed);
        std::cout << (ok ? "PASS " : "FAIL ") << format << ": " << what
                  << (detail.isEmpty() ? juce::String() : " (" + detail + ")") << std::endl;
        return ok;
    }
};

using Instance = std::unique_ptr<juce::AudioPluginInstance>;

// Every instance is created, laid out stereo in / stereo out and prepared alike.
struct Loader
{
    juce::AudioPluginFormat& format;
    juce::PluginDescription description;

    Instance create (juce::String& error) const
    {
        auto instance = format.createInstanceFromDescription (description, hostRate, blockSize, error);
        if (instance == nullptr)
            return nullptr;

        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add (juce::AudioChannelSet::stereo());
        stereo.outputBuses.add (juce::AudioChannelSet::stereo());
        instance->setBusesLayout (stereo);
        instance->setRateAndBufferSizeDetails (hostRate, blockSize);
        instance->prepareToPlay (hostRate, blockSize);
        return instance;
    }
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

int countOwnParameters (juce::AudioPluginInstance& instance)
{
    int count = 0;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            ++count;
    return count;
}

// A stereo test signal: a tone on the left, another on the right.
void fillSignal (juce::AudioBuffer<float>& buffer, int& phase)
{
    for (int s = 0; s < buffer.getNumSamples(); ++s, ++phase)
    {
        buffer.setSample (
            0, s, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) phase / (float) hostRate));
        buffer.setSample (
            1, s, 0.2f * std::sin (2.0f * juce::MathConstants<float>::pi * 660.0f * (float) phase / (float) hostRate));
    }
}

void runBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blocks, int& phase)
{
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillSignal (buffer, phase);
        instance.processBlock (buffer, midi);
    }
}

int firstAbove (const juce::AudioBuffer<float>& buffer, int channel, float threshold)
{
    for (int s = 0; s < buffer.getNumSamples(); ++s)
        if (std::abs (buffer.getSample (channel, s)) > threshold)
            return s;
    return -1;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < buffer.getNumSamples(); ++s)
            if (! std::isfinite (buffer.getSample (ch, s)))
                return false;
    return true;
}

// The peak of a channel over a range of samples.
float peakBetween (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    return buffer.getMagnitude (channel, start, end - start);
}

// A host that offers a choice parameter's listed choices (for LV2, the scale
// points of the bundle's Turtle) and sets the one the user picks must give the
// plug-in that choice. Tap 1 alone (the other taps at level 0) with an impulse
// in: its echo at 125 ms comes out on the side that the picked L, L+R or R
// names, and only there. The taps exist only with a PROM set loaded: the
// plug-in must have found its demo set at start-up.
void checkPickedChoices (const juce::String& label, const Loader& loader, Tally& tally)
{
    const juce::StringArray routes { "L", "L+R", "R" };
    juce::String error;

    auto probe = loader.create (error);
    auto* route = probe != nullptr ? findParameter (*probe, "Tap 1 Output") : nullptr;
    if (! tally.expect (route != nullptr, label, "finds Tap 1 Output"))
        return;
    // The list a host shows: the text of each step of the parameter.
    juce::StringArray listed;
    const int steps = route->getNumSteps();
    for (int i = 0; i < steps && steps <= 16; ++i)
        listed.add (route->getText ((float) i / (float) (steps - 1), 64));
    tally.expect (listed == routes, label, "Tap 1 Output lists L, L+R, R", listed.joinIntoString (", "));

    const int echoAt = (int) (0.125 * hostRate);
    const int total = echoAt + 2 * blockSize + expectedLatencyAt48k;

    for (const auto& picked : routes)
    {
        auto instance = loader.create (error);
        auto* tapRoute = instance != nullptr ? findParameter (*instance, "Tap 1 Output") : nullptr;
        if (! tally.expect (tapRoute != nullptr, label, "creates an instance for the pick " + picked, error))
            return;

        for (int n = 2; n <= 8; ++n)
            if (auto* level = findParameter (*instance, "Tap " + juce::String (n) + " Level"))
                level->setValue (0.0f);
        tapRoute->setValue (tapRoute->getValueForText (picked));

        // The whole response in one buffer, processed block by block.
        juce::AudioBuffer<float> response (2, (total / blockSize + 1) * blockSize);
        response.clear();
        response.setSample (0, 0, 1.0f);
        response.setSample (1, 0, 1.0f);
        juce::MidiBuffer midi;
        for (int start = 0; start < response.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (response.getArrayOfWritePointers(), 2, start, blockSize);
            instance->processBlock (block, midi);
        }

        // Past the direct impulse, up to the end: only tap 1 sounds.
        const int from = echoAt / 2, to = response.getNumSamples();
        const float left = peakBetween (response, 0, from, to), right = peakBetween (response, 1, from, to);
        const bool wantLeft = picked != "R", wantRight = picked != "L";
        const auto sounds = [] (float peak, bool wanted) { return wanted ? peak > 1e-3f : peak < 1e-5f; };
        tally.expect (sounds (left, wantLeft) && sounds (right, wantRight), label,
                      "picking " + picked + " from the list routes tap 1 to " + picked,
                      "peaks left " + juce::String (left, 5) + ", right " + juce::String (right, 5) + ", value "
                          + tapRoute->getCurrentValueAsText());
    }
}

void checkFormat (const juce::String& label, const Loader& loader, Tally& tally)
{
    juce::String error;
    auto first = loader.create (error);
    if (! tally.expect (first != nullptr, label, "instantiates", error))
        return;

    tally.expect (first->getName() == "Ostrel", label, "name is Ostrel", first->getName());
    tally.expect (countOwnParameters (*first) == expectedParameters, label, "43 parameters besides the host's bypass",
                  juce::String (countOwnParameters (*first)) + " of " + juce::String (first->getParameters().size()));
    tally.expect (first->getTotalNumInputChannels() == 2 && first->getTotalNumOutputChannels() == 2, label,
                  "stereo in, stereo out");

    // One block first: some formats report the latency only from a processed block.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    first->processBlock (buffer, midi);
    const int latency = first->getLatencySamples();
    tally.expect (latency == expectedLatencyAt48k, label, "reports a latency of 70 samples at 48000 Hz",
                  juce::String (latency));

    // Audio through the unit: an impulse in both inputs comes out of both outputs
    // after exactly the reported latency (the direct path at 0 dB), then a tone.
    auto impulseInstance = loader.create (error);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    impulseInstance->processBlock (buffer, midi);
    tally.expect (firstAbove (buffer, 0, 0.5f) == latency && firstAbove (buffer, 1, 0.5f) == latency, label,
                  "an impulse comes out after the latency",
                  juce::String (firstAbove (buffer, 0, 0.5f)) + ", " + juce::String (firstAbove (buffer, 1, 0.5f)));

    int phase = 0;
    bool finite = true;
    double energy = 0;
    for (int b = 0; b < (int) (2 * hostRate) / blockSize; ++b)
    {
        fillSignal (buffer, phase);
        impulseInstance->processBlock (buffer, midi);
        finite = finite && allFinite (buffer);
        for (int ch = 0; ch < 2; ++ch)
            energy += (double) buffer.getRMSLevel (ch, 0, blockSize);
    }
    tally.expect (finite && energy > 1.0, label, "two seconds of a tone come out finite and audible",
                  "summed block RMS " + juce::String (energy, 2));

    // Automation from the host: Output Trim to -12 dB on one of two identical
    // instances; its output becomes the other's times 10^(-12/20) at once.
    auto reference = loader.create (error);
    auto trimmed = loader.create (error);
    auto* trim = findParameter (*trimmed, "Output Trim");
    if (tally.expect (reference != nullptr && trimmed != nullptr && trim != nullptr, label, "finds Output Trim"))
    {
        const float normalised = 12.0f / 36.0f; // -12 dB on the range -24 .. +12
        trim->setValue (normalised);
        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        int phaseA = 0, phaseB = 0;
        runBlocks (*reference, a, 8, phaseA);
        runBlocks (*trimmed, b, 8, phaseB);

        const float gain = std::pow (10.0f, -12.0f / 20.0f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < blockSize; ++s)
                worst = juce::jmax (worst, std::abs (b.getSample (ch, s) - gain * a.getSample (ch, s)));
        tally.expect (a.getMagnitude (0, blockSize) > 0.05f && worst < 1e-4f, label,
                      "an automated Output Trim of -12 dB scales the output by 0.251",
                      "largest error " + juce::String (worst));
        tally.expect (std::abs (trim->getValue() - normalised) < 1e-4f, label, "the trim reads back",
                      juce::String (trim->getValue()) + " \"" + trim->getCurrentValueAsText() + "\"");
    }

    // State: values set from the host on one instance arrive in a second instance
    // through getStateInformation / setStateInformation.
    const std::pair<const char*, float> changes[] { { "Tap 1 Time", 0.8f },   { "Feedback", 0.35f },
                                                    { "Reverb", 1.0f },       { "Reverb Memory", 20.0f / 31.0f },
                                                    { "Tap 3 Output", 0.5f }, { "Delay Memory", 12.0f / 79.0f },
                                                    { "Output Trim", 0.25f } };
    bool allFound = true;
    for (const auto& [name, value] : changes)
        if (auto* parameter = findParameter (*first, name))
            parameter->setValue (value);
        else
            allFound = false;
    tally.expect (allFound, label, "finds the parameters to change");
    buffer.clear();
    first->processBlock (buffer, midi); // the changes reach the plug-in with a block

    juce::MemoryBlock state;
    first->getStateInformation (state);
    auto second = loader.create (error);
    if (tally.expect (second != nullptr && state.getSize() > 0, label, "saves a state",
                      juce::String ((int) state.getSize()) + " bytes"))
    {
        second->setStateInformation (state.getData(), (int) state.getSize());
        buffer.clear();
        second->processBlock (buffer, midi);

        int differing = 0;
        juce::String firstDifference;
        const auto& params1 = first->getParameters();
        const auto& params2 = second->getParameters();
        for (int i = 0; i < juce::jmin (params1.size(), params2.size()); ++i)
        {
            if (params1[i] == first->getBypassParameter())
                continue;
            if (std::abs (params1[i]->getValue() - params2[i]->getValue()) > 1e-5f)
            {
                if (differing++ == 0)
                    firstDifference = params1[i]->getName (64) + " " + juce::String (params1[i]->getValue()) + " vs "
                                      + juce::String (params2[i]->getValue());
            }
        }
        tally.expect (params1.size() == params2.size() && differing == 0, label,
                      "a second instance restored from the state has equal parameter values",
                      differing == 0 ? juce::String()
                                     : juce::String (differing) + " differ, first: " + firstDifference);
        auto* tap1 = findParameter (*second, "Tap 1 Time");
        tally.expect (tap1 != nullptr && std::abs (tap1->getValue() - 0.8f) < 1e-4f, label, "the restored Tap 1 Time",
                      tap1 != nullptr ? tap1->getCurrentValueAsText() : juce::String());
    }

    // Bypass: the host's bypass passes each channel through a plain delay of the
    // reported latency (the processed path would mix the two inputs).
    auto bypassed = loader.create (error);
    auto* bypass = bypassed != nullptr ? bypassed->getBypassParameter() : nullptr;
    if (tally.expect (bypass != nullptr, label, "has a host bypass parameter",
                      bypass != nullptr ? bypass->getName (64) : juce::String()))
    {
        // JUCE's LV2 host maps its bypass parameter onto the plug-in's "enabled"
        // port (inverted) but, unlike its VST3 host, does not set it in
        // processBlockBypassed: the caller switches it.
        if (label == "LV2")
            bypass->setValue (1.0f);

        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        bypassed->processBlockBypassed (buffer, midi);
        const int left = firstAbove (buffer, 0, 1e-6f);
        const int right = firstAbove (buffer, 1, 1e-6f);
        tally.expect (left == latency && std::abs (buffer.getSample (0, latency) - 1.0f) < 1e-6f && right == -1, label,
                      "bypass delays the left impulse by the latency and leaves the right silent",
                      "left at " + juce::String (left) + ", right at " + juce::String (right));
    }

    checkPickedChoices (label, loader, tally);
}

//==============================================================================
// Factory presets, loaded as hosts load them: VST3 through the .vstpreset files
// the build writes, LV2 through the bundle's preset list (JUCE's LV2 hosting
// offers the presets lilv finds as programs and restores them with lilv). After
// each load every value the preset file names must show on the instance.
struct PresetSource
{
    juce::String name;
    juce::StringPairArray values; // parameter name -> value text, as in the file
};

std::vector<PresetSource> readPresetSources (const juce::File& folder)
{
    std::vector<PresetSource> presets;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.preset"))
    {
        PresetSource preset;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto line : lines)
        {
            line = line.trim();
            if (line.isEmpty() || line.startsWithChar ('#') || ! line.containsChar (':'))
                continue;
            const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            if (key == "name")
                preset.name = value;
            else if (key != "category" && key != "about")
                preset.values.set (key, value);
        }
        presets.push_back (preset);
    }
    return presets;
}

// The values the instance shows that differ from the preset file ("" when all agree).
// One block first: an LV2 plug-in reports a restored state's values to the host
// from its next processed block.
juce::String presetMismatches (juce::AudioPluginInstance& instance, const PresetSource& preset)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    instance.processBlock (buffer, midi);

    juce::StringArray wrong;
    for (const auto& name : preset.values.getAllKeys())
    {
        const auto expected = preset.values[name];
        auto* parameter = findParameter (instance, name);
        const auto shown = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String ("(missing)");
        const bool numeric = expected.containsOnly ("+-.0123456789");
        const bool same = numeric
                              ? (shown == "off" ? expected.getDoubleValue() <= -60.0
                                                : std::abs (shown.getDoubleValue() - expected.getDoubleValue()) < 0.03)
                              : shown == expected;
        if (! same)
            wrong.add (name + " " + shown + " (preset " + expected + ")");
    }
    return wrong.joinIntoString ("; ");
}

void checkVst3Presets (const Loader& loader, const std::vector<PresetSource>& presets, const juce::File& folder,
                       Tally& tally)
{
    for (const auto& preset : presets)
    {
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        juce::MemoryBlock data;
        if (! tally.expect (file.loadFileAsData (data), "VST3", "preset file " + file.getFileName()))
            continue;

        juce::String error;
        auto instance = loader.create (error);
        if (! tally.expect (instance != nullptr, "VST3", "instantiates for " + preset.name, error))
            return;
        const bool loaded = juce::VST3PluginFormat::setStateFromVSTPresetFile (instance.get(), data);
        const auto wrong = loaded ? presetMismatches (*instance, preset) : juce::String ("not loaded");
        tally.expect (wrong.isEmpty(), "VST3", "preset " + preset.name + " sets its values", wrong);
    }
}

void checkLv2Presets (const Loader& loader, const std::vector<PresetSource>& presets, Tally& tally)
{
    juce::String error;
    auto instance = loader.create (error);
    if (! tally.expect (instance != nullptr, "LV2", "instantiates", error))
        return;

    // The programs the host lists: the factory presets, and JUCE's own "Unit".
    std::map<juce::String, int> programs;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        programs[instance->getProgramName (i)] = i;

    for (const auto& preset : presets)
    {
        const auto found = programs.find (preset.name);
        if (! tally.expect (found != programs.end(), "LV2", "lists preset " + preset.name))
            continue;
        instance->setCurrentProgram (found->second);
        const auto wrong = presetMismatches (*instance, preset);
        tally.expect (wrong.isEmpty(), "LV2", "preset " + preset.name + " sets its values", wrong);
    }
}

//==============================================================================
// The wrappers' state restores, reached without JUCE's hosting in between.

constexpr float tap1Normalised = 0.8f;

// An instance of `loader` with Tap 1 Time moved to tap1Normalised and a block run.
Instance instanceWithTap1Moved (const Loader& loader)
{
    juce::String error;
    auto instance = loader.create (error);
    if (instance == nullptr)
        return nullptr;
    if (auto* tap1 = findParameter (*instance, "Tap 1 Time"))
        tap1->setValue (tap1Normalised);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    return instance;
}

// The component state inside what JUCE's VST3 host saves (base-64 text of an XML child).
juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved, component;
    instance.getStateInformation (saved);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// The wrapper's state string inside the Turtle that JUCE's LV2 host saves.
juce::String lv2StateString (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto turtle = saved.toString();
    const auto key = turtle.indexOf ("StateString>");
    const auto open = turtle.indexOfChar (key, '"');
    const auto close = turtle.indexOfChar (open + 1, '"');
    return key >= 0 && open > key && close > open ? turtle.substring (open + 1, close) : juce::String();
}

const RawVst3Plugin::Parameter* findRaw (const std::vector<RawVst3Plugin::Parameter>& list, const juce::String& title)
{
    for (const auto& parameter : list)
        if (parameter.title == title)
            return &parameter;
    return nullptr;
}

// Saved component states that end like JUCE's private-data trailer but lie
// about it reach the wrapper's setState: nothing crashes, a forged trailer is
// ignored and the state before it restores. Every choice is described as a
// list (a host otherwise draws a two-entry choice as a toggle).
void checkVst3Entries (const juce::File& bundle, const juce::MemoryBlock& genuine, Tally& tally)
{
    const juce::String label = "VST3 entry points";
    RawVst3Plugin probe (bundle);
    if (! tally.expect (probe.isLoaded(), label, "loads the component and the controller", probe.getError()))
        return;

    const auto parameters = probe.getParameters();
    const juce::StringArray choices { "Tap 1 Output", "Tap 2 Output", "Tap 3 Output", "Tap 4 Output", "Tap 5 Output",
                                      "Tap 6 Output", "Tap 7 Output", "Tap 8 Output", "Auto Slide",   "Delay",
                                      "Reverb",       "Echo",         "Bypass",       "Compander",    "Time Edits" };
    juce::StringArray wrong;
    int described = 0;
    for (const auto& parameter : parameters)
    {
        if ((parameter.flags & RawVst3Plugin::bypassFlag()) != 0)
            continue; // the host's bypass (kIsBypass), which the wrapper adds
        const bool isList = (parameter.flags & RawVst3Plugin::listFlag()) != 0;
        ++described;
        if (isList != choices.contains (parameter.title))
            wrong.add (parameter.title + (isList ? " (a list)" : " (not a list)"));
    }
    tally.expect (described >= 43 && wrong.isEmpty(), label, "exactly the 15 choices are described as lists",
                  wrong.joinIntoString (", "));

    if (const auto* compander = findRaw (parameters, "Compander"))
        tally.expect (compander->stepCount == 1 && compander->defaultNormalised == 0.0
                          && (compander->flags & RawVst3Plugin::listFlag()) != 0
                          && probe.getText (compander->id, 0.0) == "On" && probe.getText (compander->id, 1.0) == "Off",
                      label, "Compander is a two-entry list, On (0, the default) then Off (1)",
                      "steps " + juce::String (compander->stepCount) + ", texts " + probe.getText (compander->id, 0.0)
                          + " / " + probe.getText (compander->id, 1.0));
    else
        tally.expect (false, label, "finds Compander");

    // The memory selectors step through whole numbers; a time is continuous.
    for (const auto& [title, steps] :
         { std::pair<const char*, int> { "Reverb Memory", 31 }, std::pair<const char*, int> { "Delay Memory", 79 },
           std::pair<const char*, int> { "Tap 1 Time", 0 } })
    {
        const auto* parameter = findRaw (parameters, title);
        tally.expect (parameter != nullptr && parameter->stepCount == steps, label,
                      juce::String (title) + " has " + juce::String (steps) + " steps",
                      parameter != nullptr ? juce::String (parameter->stepCount) : juce::String ("missing"));
    }

    const auto* tap1 = findRaw (parameters, "Tap 1 Time");
    if (! tally.expect (tap1 != nullptr && genuine.getSize() > 0, label, "has Tap 1 Time and a saved state"))
        return;
    const auto tap1Id = tap1->id;
    const auto tap1Default = tap1->defaultNormalised;
    const auto processorState = processorPartOf (genuine);

    const auto markerAlone = withPrivateTrailer ({}, {}, 0); // [0][size 0][marker]: 31 bytes
    const juce::MemoryBlock sizeAndMarker (static_cast<const char*> (markerAlone.getData()) + 8, 23);

    juce::MemoryOutputStream manyChildren; // a private-data tree that claims 2^31 - 1 children
    manyChildren << "JUCEPrivateData";
    manyChildren.writeByte (0);
    manyChildren.writeCompressedInt (0);
    manyChildren.writeCompressedInt (0x7fffffff);

    struct Case
    {
        const char* what;
        juce::MemoryBlock state;
        bool restoresTap1;
    };
    const Case cases[] {
        { "the state JUCE saved", genuine, true },
        { "63 bytes ending in a trailer that claims 0x7fffffff bytes",
          withPrivateTrailer (juce::MemoryBlock (32, true), {}, 0x7fffffff), false },
        { "the saved state under a trailer that claims 0x7fffffff bytes",
          withPrivateTrailer (processorState, juce::MemoryBlock (32, true), 0x7fffffff), true },
        { "the saved state under a trailer that claims 2^64 - 1 bytes",
          withPrivateTrailer (processorState, {}, ~(uint64_t) 0), true },
        { "23 bytes: a size field and the marker alone", sizeAndMarker, false },
        { "the saved state with private data that claims 2^31 - 1 children",
          withPrivateTrailer (processorState, manyChildren.getMemoryBlock(), manyChildren.getDataSize()), true },
    };

    for (const auto& c : cases)
    {
        RawVst3Plugin plugin (bundle);
        plugin.setState (c.state.getData(), c.state.getSize());
        const auto value = plugin.getNormalised (tap1Id);
        const auto expected = c.restoresTap1 ? (double) tap1Normalised : tap1Default;
        tally.expect (std::abs (value - expected) < 1e-3 && plugin.getState().getSize() > 0, label,
                      juce::String (c.what) + (c.restoresTap1 ? ": Tap 1 Time restored" : ": nothing restored"),
                      "Tap 1 Time " + juce::String (value, 4) + ", expected " + juce::String (expected, 4));
    }
}

// The LV2 wrapper: the values it announces to a host (at start, on patch:Get,
// after a restore), and saved state strings whose byte count is damaged.
void checkLv2Entries (const juce::File& bundle, const juce::String& genuine, float tap1Plain, Tally& tally)
{
    const juce::String label = "LV2 entry points";
    RawLv2Plugin plugin (bundle);
    if (! tally.expect (plugin.isLoaded(), label, "instantiates", plugin.getError()))
        return;

    const auto tap1Uri = juce::String ("urn:ostrel:Ostrel:_2FOstrel_2FTap1_2FTime");
    const auto reverbUri = juce::String ("urn:ostrel:Ostrel:_2FOstrel_2FReverb_2FMemory");
    const auto describe = [&] (const std::map<juce::String, float>& sent) {
        const auto at = [&] (const juce::String& uri) {
            const auto it = sent.find (uri);
            return it != sent.end() ? juce::String (it->second) : juce::String ("none");
        };
        return juce::String ((int) sent.size()) + " values, Tap 1 Time " + at (tap1Uri) + ", Reverb Memory "
               + at (reverbUri);
    };
    const auto holds = [] (const std::map<juce::String, float>& sent, const juce::String& uri, float value) {
        const auto it = sent.find (uri);
        return it != sent.end() && std::abs (it->second - value) < 0.03f;
    };

    const auto atStart = plugin.run();
    tally.expect (atStart.size() == 43 && holds (atStart, tap1Uri, 125.0f) && holds (atStart, reverbUri, 7.0f), label,
                  "announces all 43 values in its first block", describe (atStart));
    const auto quiet = plugin.run();
    tally.expect (quiet.empty(), label, "announces nothing while nothing changes", describe (quiet));
    const auto answered = plugin.run (true);
    tally.expect (answered.size() == 43 && holds (answered, tap1Uri, 125.0f), label, "answers patch:Get with all 43",
                  describe (answered));

    const auto status = plugin.restore (genuine.toRawUTF8(), genuine.getNumBytesAsUTF8());
    const auto restored = plugin.run();
    tally.expect (status == 0 && restored.size() == 43 && holds (restored, tap1Uri, tap1Plain), label,
                  "a saved state restores and announces all 43 values, Tap 1 Time " + juce::String (tap1Plain, 3),
                  "status " + juce::String (status) + ", " + describe (restored));

    const auto payload = genuine.fromFirstOccurrenceOf (".", false, false);
    for (const auto& bad : { juce::String ("-920.AAAA"), juce::String ("4294967295.AAAA"),
                             juce::String ("99999999999999999999.AAAA"), juce::String ("2000000000.AAAA"),
                             "-920." + payload, juce::String (genuine.getLargeIntValue() + 1000) + "." + payload })
    {
        RawLv2Plugin fresh (bundle);
        fresh.run();
        fresh.restore (bad.toRawUTF8(), bad.getNumBytesAsUTF8());
        const auto after = fresh.run (true);
        tally.expect (after.size() == 43 && holds (after, tap1Uri, 125.0f), label,
                      "a state \"" + bad.substring (0, 24) + (bad.length() > 24 ? "...\"" : "\"") + " changes nothing",
                      describe (after));
    }
}

juce::StringArray argumentsAfter (const juce::StringArray& args, const juce::String& flag)
{
    juce::StringArray values;
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag)
            values.add (args[i + 1]);
    return values;
}
} // namespace
} // namespace ostrel

int main (int argc, char** argv)
{
    using namespace ostrel;

    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto vst3Paths = argumentsAfter (args, "--vst3");
    const auto lv2Folders = argumentsAfter (args, "--lv2");
    if (vst3Paths.isEmpty() && lv2Folders.isEmpty())
    {
        std::cerr << "usage: ostrel_plugin_host_check [--vst3 path/Ostrel.vst3] [--lv2 folder-holding-Ostrel.lv2]\n"
                     "           [--fuzz-states SECONDS [--seed N] [--fuzz-input FILE]]\n"
                     "           [--presets PRESET-SOURCES [--vst3-presets FOLDER]]\n";
        return 2;
    }

    const auto fuzzSeconds = argumentsAfter (args, "--fuzz-states");
    const bool fuzzing = ! fuzzSeconds.isEmpty();
    Tally tally;
    StateSeeds seeds;
    juce::File vst3Bundle, lv2Bundle;

    // --presets SOURCE-FOLDER [--vst3-presets FOLDER]: the factory preset checks
    // instead of the format checks.
    const auto presetFolders = argumentsAfter (args, "--presets");
    if (! presetFolders.isEmpty())
    {
        const auto presets = readPresetSources (juce::File (presetFolders[0]));
        tally.expect (! presets.empty(), "presets", "preset files in " + presetFolders[0]);
        const auto vst3PresetFolders = argumentsAfter (args, "--vst3-presets");
        for (const auto& path : vst3Paths)
        {
            juce::VST3PluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, path);
            if (tally.expect (found.size() == 1, "VST3", "one plug-in in " + path) && ! vst3PresetFolders.isEmpty())
                checkVst3Presets (Loader { format, *found[0] }, presets, juce::File (vst3PresetFolders[0]), tally);
        }
        for (const auto& folder : lv2Folders)
        {
            juce::LV2PluginFormat format;
            const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (folder), true, false);
            juce::OwnedArray<juce::PluginDescription> found;
            if (uris.contains (lv2Uri))
                format.findAllTypesForFile (found, lv2Uri);
            if (tally.expect (found.size() == 1, "LV2", lv2Uri + " in " + folder))
                checkLv2Presets (Loader { format, *found[0] }, presets, tally);
        }
        std::cout << tally.passed << " passed, " << tally.failed << " failed" << std::endl;
        return tally.failed == 0 ? 0 : 1;
    }

    for (const auto& path : vst3Paths)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (! tally.expect (found.size() == 1, "VST3", "one plug-in in " + path, juce::String (found.size())))
            continue;
        const Loader loader { format, *found[0] };
        if (! fuzzing)
            checkFormat ("VST3", loader, tally);

        vst3Bundle = juce::File (path);
        juce::String error;
        auto moved = instanceWithTap1Moved (loader);
        auto fresh = loader.create (error);
        if (! tally.expect (moved != nullptr && fresh != nullptr, "VST3", "saves states for the entry-point checks"))
            continue;
        seeds.vst3 = { vst3ComponentState (*moved), vst3ComponentState (*fresh) };
        seeds.vst3.push_back (processorPartOf (seeds.vst3.front()));
        if (! fuzzing)
            checkVst3Entries (vst3Bundle, seeds.vst3.front(), tally);
    }

    for (const auto& folder : lv2Folders)
    {
        juce::LV2PluginFormat format;
        const auto uris = format.searchPathsForPlugins (juce::FileSearchPath (folder), true, false);
        juce::OwnedArray<juce::PluginDescription> found;
        if (uris.contains (lv2Uri))
            format.findAllTypesForFile (found, lv2Uri);
        if (! tally.expect (found.size() == 1, "LV2", lv2Uri + " in " + folder, uris.joinIntoString (" ")))
            continue;
        const Loader loader { format, *found[0] };
        if (! fuzzing)
            checkFormat ("LV2", loader, tally);

        lv2Bundle = juce::File (folder).getChildFile ("Ostrel.lv2");
        juce::String error;
        auto moved = instanceWithTap1Moved (loader);
        auto fresh = loader.create (error);
        const auto movedText = moved != nullptr ? lv2StateString (*moved) : juce::String();
        const auto freshText = fresh != nullptr ? lv2StateString (*fresh) : juce::String();
        if (! tally.expect (movedText.isNotEmpty() && freshText.isNotEmpty(), "LV2",
                            "saves states for the entry-point checks"))
            continue;
        seeds.lv2 = { movedText, freshText };
        // JUCE's LV2 host maps 0 ... 1 onto the range linearly: the plain value it set.
        auto* movedTap1 = findParameter (*moved, "Tap 1 Time");
        const auto tap1Plain = movedTap1 != nullptr ? movedTap1->getCurrentValueAsText().getFloatValue() : -1.0f;
        if (! fuzzing)
            checkLv2Entries (lv2Bundle, movedText, tap1Plain, tally);
    }

    if (fuzzing && tally.failed == 0)
    {
        const auto seedArgument = argumentsAfter (args, "--seed");
        const auto seed = seedArgument.isEmpty() ? (uint32_t) juce::Random::getSystemRandom().nextInt()
                                                 : (uint32_t) seedArgument[0].getLargeIntValue();
        const auto inputArgument = argumentsAfter (args, "--fuzz-input");
        const auto current =
            inputArgument.isEmpty()
                ? juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("state-fuzz-input")
                : juce::File (inputArgument[0]);
        std::cout << "fuzzing the state restores for " << fuzzSeconds[0] << " s, seed " << seed << std::endl;
        const auto result =
            fuzzPluginStates (vst3Bundle, lv2Bundle, seeds, fuzzSeconds[0].getDoubleValue(), seed, current);
        tally.expect (result.failure.isEmpty(), "fuzz",
                      juce::String (result.vst3Inputs) + " VST3 and " + juce::String (result.lv2Inputs)
                          + " LV2 states restored",
                      result.failure);
    }

    std::cout << tally.passed << " passed, " << tally.failed << " failed" << std::endl;
    return tally.failed == 0 ? 0 : 1;
}
