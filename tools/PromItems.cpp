/*
 * Turns a command's arguments into PROM items and loads them: promItemArguments checks the
 * arguments and returns the positional items, and loadPromItems turns them into files, runs them
 * through a PromLoader whose properties-file getter yields null, and copies the loader's report
 * into a std::string.
 */
#include "PromItems.h"

#include "CliOptions.h"

#include "proms/PromLoader.h"

namespace ostrel::cli
{
bool loadPromItems (const std::vector<std::string>& paths, PromSet& set, std::string& report)
{
    juce::Array<juce::File> items;
    for (const auto& path : paths)
        items.add (fileArgument (path));

    // No cache and no engine: the command line only looks at the images.
    PromLoader loader (set, [] { return static_cast<juce::PropertiesFile*> (nullptr); }, {});
    juce::String loadReport;
    const auto accepted = loader.loadPromFiles (items, loadReport);
    report = loadReport.toStdString();
    return accepted;
}

std::vector<std::string> promItemArguments (const std::string& command, const std::vector<std::string>& args)
{
    ParsedArguments parsed;

    if (const auto problem = parseArguments (args, {}, parsed))
    {
        usageError (command, *problem);
        return {};
    }

    // This still returns the empty list, so the caller gets the same empty result as for a parse
    // error.
    if (parsed.positional.empty())
        usageError (command, "no PROM items given");

    return parsed.positional;
}
} // namespace ostrel::cli
