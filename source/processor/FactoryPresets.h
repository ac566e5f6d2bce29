#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// The factory presets: starting points for the panel, kept as readable text
// under resources/presets (one file a preset) and built into the program.
//
// A preset file holds "key: value" lines; "#" starts a comment line.
//   name: Slapback               the name shown in menus and hosts
//   category: Delay              the group it is listed under
//   about: one bright repeat...  one line saying what it is for
//   Tap 1 Time: 110              a parameter, by the name `ostrel params` shows,
//   Tap 1 Output: L+R            and a plain value in its range or a choice's text
//
// A preset sets the panel, not the unit's memories: every parameter except the
// ones listed by keptByPresets() takes the preset's value, or its default when the
// preset does not name it. The 80 delay memories, the memory in use and the PROMs
// are never touched.
namespace ostrel
{
struct FactoryPreset
{
    juce::String name, category, about;
    juce::String fileName;        // e.g. "10-slapback.preset"
    juce::StringPairArray values; // parameter name -> value text, as written
    juce::StringArray valueOrder; // the parameter names in the order of the file

    // The file name without its order number and extension ("slapback").
    juce::String shortName() const;
};

// Reads one preset file. The syntax only: the values are checked against the
// parameters by presetPlainValues. nullopt, with the problem, on a bad line or
// a missing name.
std::optional<FactoryPreset> parseFactoryPreset (const juce::String& text, const juce::String& fileName,
                                                 juce::String& problem);

// Every preset built into the program, ordered by file name (the number in front
// of each name orders them). Parsed once, on first use.
const std::vector<FactoryPreset>& factoryPresets();

// The index of the preset whose name or short name is `name` (case ignored), or -1.
int findFactoryPreset (const juce::String& name);

// The parameters a preset leaves as they are: the delay-memory selector (it
// belongs to the memories), the input level and output trim (they match the
// unit to the user's signal), the footswitch and the time-edit behaviour.
const juce::StringArray& keptByPresets();

// The plain value of every parameter the preset sets, in the parameters' order:
// the preset's value where it names one, else the parameter's default. nullopt,
// with the problem, when a name is unknown or kept, or a value is not a number in
// range nor one of a choice's texts.
struct PresetValue
{
    juce::String id;
    float plainValue = 0.0f;
};
std::optional<std::vector<PresetValue>>
    presetPlainValues (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                       juce::String& problem);

// The state a host restores to load the preset: the parameters' document with
// one PARAM per parameter the preset sets and the "preset" attribute naming it,
// in JUCE's binary form. A restore of it keeps the memories and the memory in
// use. Empty when the preset does not fit the parameters.
juce::MemoryBlock factoryPresetState (const FactoryPreset& preset,
                                      const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace ostrel
