/*
 * Helpers shared by the subcommands: an option splitter, strict parsers for numbers and bounded
 * integers, and the --set reader that checks a parameter ID and value against an
 * AudioProcessorValueTreeState. parseArguments fills ParsedArguments; parseSettings then reads
 * each --set value from it through parseSetting into ParameterSetting entries, which applySetting
 * later pushes onto the state as a host would. Problems come back as strings, which usageError
 * prints with the command name.
 */
#include "CliOptions.h"

#include "CommandRegistry.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace ostrel::cli
{
std::string shortNumber (float value)
{
    char text[32];
    // Seven significant digits print 0.1f as "0.1" rather than its full binary expansion.
    std::snprintf (text, sizeof (text), "%.7g", (double) value);
    return text;
}

std::optional<std::string> parseArguments (const std::vector<std::string>& args,
                                           const std::set<std::string>& valueOptions, ParsedArguments& parsed,
                                           const std::set<std::string>& flagOptions)
{
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // A lone "-" is positional, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-')
        {
            parsed.positional.push_back (arg);
            continue;
        }

        if (arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--set=a=b" gives the name "--set" and the value "a=b".
        const auto equals = arg.find ('=');
        const auto name = arg.substr (0, equals);

        if (flagOptions.count (name) > 0)
        {
            if (equals != std::string::npos)
                return "option " + name + " takes no value";
            // Flags store an empty value so has() sees them and repeats can be counted.
            parsed.values[name].push_back ({});
            continue;
        }

        if (valueOptions.count (name) == 0)
            return "unknown option '" + name + "'";

        if (equals != std::string::npos)
        {
            parsed.values[name].push_back (arg.substr (equals + 1));
        }
        else
        {
            if (i + 1 >= args.size())
                return "option " + name + " needs a value";
            // The next argument is taken whole even when it starts with '-', so "--gain -3" works.
            parsed.values[name].push_back (args[++i]);
        }
    }

    return std::nullopt;
}

juce::File fileArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

std::optional<double> parseNumber (const std::string& text)
{
    // strtod would skip leading spaces, so they are refused here; trailing text fails the end
    // check below.
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    // ERANGE catches overflow and underflow; isfinite refuses the "inf" and "nan" strtod accepts.
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<long long> parseInteger (const std::string& text)
{
    if (text.empty() || std::isspace ((unsigned char) text.front()))
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    // Base 10, so "010" is ten, not octal.
    const long long value = std::strtoll (text.c_str(), &end, 10);

    if (end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;

    return value;
}

std::optional<int> parseIntegerOption (const std::string& option, const std::string& text, int lo, int hi,
                                       std::string& problem)
{
    const auto value = parseInteger (text);

    if (! value.has_value() || *value < lo || *value > hi)
    {
        problem = option + " takes a whole number from " + std::to_string (lo) + " to " + std::to_string (hi)
                  + ", not '" + text + "'";
        return std::nullopt;
    }

    return (int) *value;
}

std::optional<std::string> parseSetting (const std::string& text, juce::AudioProcessorValueTreeState& state,
                                         ParameterSetting& setting)
{
    const auto equals = text.find ('=');

    // An '=' at the start means an empty ID.
    if (equals == std::string::npos || equals == 0)
        return "--set takes ID=VALUE, not '" + text + "'";

    const auto id = juce::String::fromUTF8 (text.substr (0, equals).c_str());
    const auto valueText = text.substr (equals + 1);
    auto* parameter = state.getParameter (id);

    if (parameter == nullptr)
        return "unknown parameter ID '" + id.toStdString() + "'; ostrel params lists every ID";

    const auto& range = parameter->getNormalisableRange();

    // A number is tried first, so a choice can also be given by index: "2" selects its third
    // choice.
    if (const auto number = parseNumber (valueText))
    {
        if (*number < (double) range.start || *number > (double) range.end)
            return "value " + valueText + " of " + id.toStdString() + " is outside " + shortNumber (range.start)
                   + " .. " + shortNumber (range.end);

        setting = { id, (float) *number };
        return std::nullopt;
    }

    // A choice may also be named by its text ("Off", "L+R").
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        // Case is ignored, so "off" matches "Off".
        const auto index = choice->choices.indexOf (juce::String::fromUTF8 (valueText.c_str()), true);

        if (index >= 0)
        {
            setting = { id, (float) index };
            return std::nullopt;
        }

        return "value '" + valueText + "' of " + id.toStdString() + " is not a number nor one of "
               + choice->choices.joinIntoString (", ").toStdString();
    }

    return "value '" + valueText + "' of " + id.toStdString() + " is not a number";
}

std::optional<std::string> parseSettings (const ParsedArguments& parsed, juce::AudioProcessorValueTreeState& state,
                                          std::vector<ParameterSetting>& settings)
{
    // The check is needed because values.at throws for an absent option.
    if (parsed.has ("--set"))
    {
        for (const auto& text : parsed.values.at ("--set"))
        {
            ParameterSetting setting;
            // Stops at the first bad setting; those appended before it stay in `settings`.
            if (auto problem = parseSetting (text, state, setting))
                return problem;
            settings.push_back (setting);
        }
    }
    return std::nullopt;
}

void applySetting (juce::AudioProcessorValueTreeState& state, const ParameterSetting& setting)
{
    // An unknown ID is skipped silently; the plain value is normalised before being set.
    if (auto* parameter = state.getParameter (setting.id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.plainValue));
}

int usageError (const std::string& command, const std::string& problem)
{
    std::cerr << "ostrel " << command << ": " << problem << " (see ostrel " << command << " --help)\n";
    return exitUsage;
}
} // namespace ostrel::cli
