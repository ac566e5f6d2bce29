// `ostrel params`: every parameter of the plug-in, read from its layout, so that
// --set can be written without the source at hand.
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "processor/LayoutParameters.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
// Used as the command name both in usage errors and in the registration.
const char* const command = "params";

// What the listing says about one parameter, taken from the live parameter object.
struct ParameterFacts
{
    std::string id, name, kind, unit;
    float start = 0, end = 0, step = 0, defaultValue = 0;
    std::string defaultText;
    std::vector<std::string> choices;
};

// Start, end and step are the plain (unnormalised) bounds of the range. The default is stored as a
// 0..1 value, so it is converted to a plain number and to the parameter's own text.
ParameterFacts factsOf (juce::RangedAudioParameter& parameter)
{
    ParameterFacts facts;
    const auto& range = parameter.getNormalisableRange();
    const float normalisedDefault = parameter.getDefaultValue();

    facts.id = parameter.getParameterID().toStdString();
    // 1024 is the maximum length asked of the name; getText below gets the same limit.
    facts.name = parameter.getName (1024).toStdString();
    facts.unit = parameter.getLabel().toStdString();
    facts.start = range.start;
    facts.end = range.end;
    facts.step = range.interval;
    facts.defaultValue = parameter.convertFrom0to1 (normalisedDefault);
    facts.defaultText = parameter.getText (normalisedDefault, 1024).toStdString();

    // Choice is tested first. Among the remaining parameters only AudioParameterInt is reported as
    // integer; any other ranged class is reported as float.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        facts.kind = "choice";
        for (const auto& text : choice->choices)
            facts.choices.push_back (text.toStdString());
    }
    else
    {
        facts.kind = dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr ? "integer" : "float";
    }
    return facts;
}

std::vector<ParameterFacts> allParameters()
{
    // A fresh layout builds its own parameter objects, so the listing needs no processor. Order
    // follows layout.all(), and entries that are not RangedAudioParameter are skipped.
    LayoutParameters layout;
    std::vector<ParameterFacts> list;

    for (auto* parameter : layout.all())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            list.push_back (factsOf (*ranged));

    return list;
}

// The separator goes only between texts, never before the first or after the last.
std::string joined (const std::vector<std::string>& texts, const std::string& separator)
{
    std::string out;
    for (const auto& text : texts)
        out += (out.empty() ? "" : separator) + text;
    return out;
}

std::string padded (const std::string& text, size_t width)
{
    // Always leaves a two-space gutter, even for text at or beyond the width, so columns never run
    // together. Example: "ID" padded to width 4 gives "ID" plus 4 spaces.
    return text.size() >= width ? text + "  " : text + std::string (width + 2 - text.size(), ' ');
}

void printTable (const std::vector<ParameterFacts>& list)
{
    struct Row
    {
        std::string id, name, range, defaultValue, unit;
    };
    // The heading row is measured along with the data, so each column is at least as wide as its
    // heading.
    std::vector<Row> rows { { "ID", "NAME", "RANGE", "DEFAULT", "UNIT OR CHOICES" } };

    for (const auto& p : list)
    {
        const bool choice = p.kind == "choice";
        // For a choice, the range shows index bounds and the default shows its text; a
        // three-choice parameter gives "0 .. 2 (index)".
        rows.push_back ({ p.id, p.name,
                          shortNumber (p.start) + " .. " + shortNumber (p.end)
                              + (choice ? " (index)" : ", step " + shortNumber (p.step)),
                          choice ? p.defaultText : shortNumber (p.defaultValue),
                          choice ? joined (p.choices, ", ") : p.unit });
    }

    size_t idWidth = 0, nameWidth = 0, rangeWidth = 0, defaultWidth = 0;
    for (const auto& row : rows)
    {
        idWidth = std::max (idWidth, row.id.size());
        nameWidth = std::max (nameWidth, row.name.size());
        rangeWidth = std::max (rangeWidth, row.range.size());
        defaultWidth = std::max (defaultWidth, row.defaultValue.size());
    }

    for (const auto& row : rows)
    {
        // The unit column is last, so it gets no padding.
        auto line = padded (row.id, idWidth) + padded (row.name, nameWidth) + padded (row.range, rangeWidth)
                    + padded (row.defaultValue, defaultWidth) + row.unit;
        // Trims the padding left on rows whose last columns are empty.
        while (! line.empty() && line.back() == ' ')
            line.pop_back();
        std::cout << line << "\n";
    }
}

std::string jsonText (const std::string& text)
{
    // The std::string is read as UTF-8 and escaped by juce::JSON::escapeString; the quotes are
    // added here.
    return "\"" + juce::JSON::escapeString (juce::String::fromUTF8 (text.c_str())).toStdString() + "\"";
}

void printJson (const std::vector<ParameterFacts>& list)
{
    std::cout << "[\n";
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& p = list[i];
        // "index" is the position among the ranged parameters listed, which differs from the
        // layout position if any parameter was skipped.
        std::cout << "  {\"index\": " << i << ", \"id\": " << jsonText (p.id) << ", \"name\": " << jsonText (p.name)
                  << ", \"kind\": " << jsonText (p.kind) << ", \"min\": " << shortNumber (p.start)
                  << ", \"max\": " << shortNumber (p.end) << ", \"step\": " << shortNumber (p.step)
                  << ", \"default\": " << shortNumber (p.defaultValue)
                  << ", \"defaultText\": " << jsonText (p.defaultText);

        if (p.kind == "choice")
        {
            std::vector<std::string> quoted;
            for (const auto& choice : p.choices)
                quoted.push_back (jsonText (choice));
            std::cout << ", \"choices\": [" << joined (quoted, ", ") << "]";
        }
        else
        {
            std::cout << ", \"unit\": " << jsonText (p.unit);
        }
        // A comma follows every object but the last, keeping the array valid JSON.
        std::cout << "}" << (i + 1 < list.size() ? "," : "") << "\n";
    }
    std::cout << "]\n";
}

// Only --json is accepted, and repeating it is harmless. The first other argument, positional or
// not, ends the command with a usage error.
int runParams (const std::vector<std::string>& args)
{
    bool json = false;
    for (const auto& arg : args)
    {
        if (arg == "--json")
            json = true;
        else
            return usageError (command, "unexpected argument '" + arg + "'");
    }

    const auto list = allParameters();
    if (json)
        printJson (list);
    else
        printTable (list);
    return exitOk;
}

const CommandRegistration registration (
    { command,
      "params [--json]",
      "list every parameter: ID, name, range, default, unit or choices",
      runParams,
      "List the plug-in's parameters in the order hosts see them, one a line: the ID that --set takes, the "
      "name, the range of plain values (for a choice, its index range), the default, and the unit or the "
      "choices. --set ID=VALUE takes a plain value in the range or, for a choice, one of its texts "
      "(--set /Ostrel/Mode/Echo=On). Exit 0, 2 on a usage error.",
      { { "--json", "print a JSON array with one object per parameter: index, id, name, kind (float, integer "
                    "or choice), min, max, step, default, defaultText, and unit or choices" } } });
} // namespace
} // namespace ostrel::cli
