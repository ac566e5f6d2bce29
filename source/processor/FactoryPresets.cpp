/*
 * Turns the preset text files compiled into the binary into parsed presets, looks them up by name,
 * and converts one into plain parameter values and a saved-state block. parseFactoryPreset checks
 * only the syntax. factoryPresets parses every resource once and keeps the ones that parse.
 * presetPlainValues matches the parsed names and values against a parameter list, and
 * factoryPresetState wraps its result in the same XML document a host restores.
 */
#include "FactoryPresets.h"

#include "ParameterIds.h"
#include "SavedStateFormat.h"

#include <algorithm>
#include <map>

// The preset files, compiled in by juce_add_binary_data (cmake/FactoryPresets.cmake):
// the part of its generated PresetData.h that is used here. The header's count of
// files is a constant of the header itself, so the build passes it in.
namespace PresetData
{
extern const char* namedResourceList[];
constexpr int namedResourceListSize = OSTREL_PRESET_FILE_COUNT;
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace PresetData

namespace ostrel
{
juce::String FactoryPreset::shortName() const
{
    // For "10-slapback.preset" the stem is "10-slapback" and the number is "10". Because a dash
    // follows the number, the result is "slapback". "10slapback" has no dash and stays whole;
    // "slapback.preset" has no number and gives "slapback".
    auto stem = fileName.upToLastOccurrenceOf (".", false, false);
    const auto number = stem.initialSectionContainingOnly ("0123456789");
    if (number.isNotEmpty() && stem.substring (number.length()).startsWithChar ('-'))
        stem = stem.substring (number.length() + 1);
    return stem;
}

std::optional<FactoryPreset> parseFactoryPreset (const juce::String& text, const juce::String& fileName,
                                                 juce::String& problem)
{
    FactoryPreset preset;
    preset.fileName = fileName;

    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        // Line numbers in messages count from 1 and include blank and comment lines, so they match
        // the file as written.
        const auto where = fileName + " line " + juce::String (i + 1) + ": ";
        const int colon = line.indexOfChar (':');
        // A negative index means there is no colon; zero means the key is empty. Both are
        // rejected.
        if (colon <= 0)
        {
            problem = where + "expected 'key: value', not '" + line + "'";
            return std::nullopt;
        }

        const auto key = line.substring (0, colon).trim();
        const auto value = line.substring (colon + 1).trim();
        if (value.isEmpty())
        {
            problem = where + "'" + key + "' has no value";
            return std::nullopt;
        }

        // Only parameter keys are checked for repeats. A second name, category or about line
        // overwrites the first.
        if (key == "name")
            preset.name = value;
        else if (key == "category")
            preset.category = value;
        else if (key == "about")
            preset.about = value;
        else if (preset.valueOrder.contains (key))
        {
            problem = where + "'" + key + "' is set twice";
            return std::nullopt;
        }
        else
        {
            preset.values.set (key, value);
            preset.valueOrder.add (key);
        }
    }

    // A file with no name line fails even when every other line parses.
    if (preset.name.isEmpty())
    {
        problem = fileName + ": no 'name:' line";
        return std::nullopt;
    }
    return preset;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    // The lambda runs once, on first call; every later call returns the same vector.
    static const std::vector<FactoryPreset> presets = [] {
        std::vector<FactoryPreset> list;
        for (int i = 0; i < PresetData::namedResourceListSize; ++i)
        {
            const auto* resource = PresetData::namedResourceList[i];
            const juce::String fileName (PresetData::getNamedResourceOriginalFilename (resource));
            // Only resources ending in ".preset" are parsed; any other file in the binary data is
            // skipped.
            if (! fileName.endsWith (".preset"))
                continue;

            int size = 0;
            const auto* data = PresetData::getNamedResource (resource, size);
            juce::String problem;
            // A file that does not parse is left out; the preset tests read every file and fail on it.
            if (auto preset = parseFactoryPreset (juce::String::fromUTF8 (data, size), fileName, problem))
                list.push_back (std::move (*preset));
        }
        // File names are compared as strings, so the leading numbers order the presets as text.
        std::sort (list.begin(), list.end(),
                   [] (const FactoryPreset& a, const FactoryPreset& b) { return a.fileName < b.fileName; });
        return list;
    }();
    return presets;
}

int findFactoryPreset (const juce::String& name)
{
    const auto& presets = factoryPresets();
    // The first preset whose full name or short name matches wins. The index refers to
    // factoryPresets().
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name.equalsIgnoreCase (name) || presets[i].shortName().equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

const juce::StringArray& keptByPresets()
{
    static const juce::StringArray kept { ids::delayMemory, ids::inputLevel, ids::bypass, ids::timeEdits,
                                          ids::outputTrim };
    return kept;
}

namespace
{
std::optional<float> plainValueFromText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto& range = parameter.getNormalisableRange();
    const auto trimmed = text.trim();

    // Text made only of signs, digits and points that holds at least one digit is read as a number
    // and must lie within the range. With a range of 0 to 500, "110" gives 110 and "600" gives
    // nullopt. Text like "L+R" has no digit, so it falls through to a case-insensitive search of a
    // choice parameter's texts, which yields the choice's index.
    if (trimmed.containsOnly ("+-.0123456789") && trimmed.containsAnyOf ("0123456789"))
    {
        const double number = trimmed.getDoubleValue();
        if (number < (double) range.start || number > (double) range.end)
            return std::nullopt;
        return (float) number;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        if (const int index = choice->choices.indexOf (trimmed, true); index >= 0)
            return (float) index;

    return std::nullopt;
}
} // namespace

std::optional<std::vector<PresetValue>>
    presetPlainValues (const FactoryPreset& preset, const juce::Array<juce::AudioProcessorParameter*>& parameters,
                       juce::String& problem)
{
    // Parameters are keyed by display name; if two share a name, emplace keeps the first.
    std::map<juce::String, juce::RangedAudioParameter*> byName;
    for (auto* p : parameters)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byName.emplace (ranged->getName (1024), ranged);

    // Every name in the file is validated before any value is read. An unknown or kept name is
    // therefore reported before any bad value.
    for (const auto& name : preset.valueOrder)
    {
        const auto found = byName.find (name);
        if (found == byName.end())
        {
            problem = preset.fileName + ": no parameter is named '" + name + "'";
            return std::nullopt;
        }
        if (keptByPresets().contains (found->second->getParameterID()))
        {
            problem = preset.fileName + ": '" + name + "' is the user's own; a preset leaves it alone";
            return std::nullopt;
        }
    }

    std::vector<PresetValue> values;
    // Values follow the parameter list's order, not the file's. A parameter the preset does not
    // name gets its default, converted from the 0-to-1 form to a plain value.
    for (auto* p : parameters)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || keptByPresets().contains (parameter->getParameterID()))
            continue;

        const auto name = parameter->getName (1024);
        float plain = parameter->convertFrom0to1 (parameter->getDefaultValue());
        if (preset.valueOrder.contains (name))
        {
            const auto text = preset.values[name];
            const auto value = plainValueFromText (*parameter, text);
            if (! value.has_value())
            {
                problem = preset.fileName + ": '" + text + "' is not a value of " + name;
                return std::nullopt;
            }
            plain = *value;
        }
        values.push_back ({ parameter->getParameterID(), plain });
    }
    return values;
}

juce::MemoryBlock factoryPresetState (const FactoryPreset& preset,
                                      const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    juce::String problem;
    const auto values = presetPlainValues (preset, parameters, problem);
    juce::MemoryBlock block;
    // A preset that does not fit the parameters gives an empty block, and the problem text is
    // dropped.
    if (! values.has_value())
        return block;

    juce::XmlElement xml (savedState::rootTag);
    xml.setAttribute (savedState::presetAttribute, preset.name);
    for (const auto& value : *values)
    {
        auto* child = xml.createNewChildElement (savedState::parameterTag);
        child->setAttribute (savedState::idAttribute, value.id);
        child->setAttribute (savedState::valueAttribute, value.plainValue);
    }
    // The XML goes into JUCE's binary wrapper, the form that setStateInformation receives.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace ostrel
