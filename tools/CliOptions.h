#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Small shared pieces of the subcommands: option parsing (options may stand
// before or after the positional arguments; "--" ends them), strict numbers,
// and the --set ID=VALUE parameter settings.
namespace ostrel::cli
{
struct ParsedArguments
{
    std::map<std::string, std::vector<std::string>> values; // option -> every value given, in order
    std::vector<std::string> positional;

    bool has (const std::string& option) const { return values.count (option) > 0; }
    const std::string& last (const std::string& option) const { return values.at (option).back(); }
};

// Splits args into options and positional arguments. Options in valueOptions
// take a value ("--set X" or "--set=X"); options in flagOptions take none ("--raw").
// Returns the problem, or nothing.
std::optional<std::string> parseArguments (const std::vector<std::string>& args,
                                           const std::set<std::string>& valueOptions, ParsedArguments& parsed,
                                           const std::set<std::string>& flagOptions = {});

// A path given on the command line, relative to the working folder.
juce::File fileArgument (const std::string& path);

// Whole-string decimal numbers (no trailing text).
std::optional<double> parseNumber (const std::string& text);
std::optional<long long> parseInteger (const std::string& text);

// The integer in text if it lies in lo..hi, else the problem in `problem`.
std::optional<int> parseIntegerOption (const std::string& option, const std::string& text, int lo, int hi,
                                       std::string& problem);

// A float as the layout writes it (7 significant digits: 1638.375, -819.2, 0.025).
std::string shortNumber (float value);

// One --set: the parameter and its plain value.
struct ParameterSetting
{
    juce::String id;
    float plainValue = 0.0f;
};

// Reads "ID=VALUE" against the parameters of `state`: the ID must be one of the
// layout's IDs; VALUE is a plain value within the parameter's range (a choice's
// index) or, for a choice parameter, one of its choice texts.
std::optional<std::string> parseSetting (const std::string& text, juce::AudioProcessorValueTreeState& state,
                                         ParameterSetting& setting);

// Every --set of the command line, in order, appended to settings; the first
// problem, or nothing.
std::optional<std::string> parseSettings (const ParsedArguments& parsed, juce::AudioProcessorValueTreeState& state,
                                          std::vector<ParameterSetting>& settings);

// Sets the parameter as a host would (normalised, notifying).
void applySetting (juce::AudioProcessorValueTreeState& state, const ParameterSetting& setting);

// Prints "ostrel COMMAND: problem (see ostrel COMMAND --help)" on stderr; returns exitUsage.
int usageError (const std::string& command, const std::string& problem);
} // namespace ostrel::cli
