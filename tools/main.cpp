#include "CommandRegistry.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

namespace ostrel::cli
{
std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}
} // namespace ostrel::cli

namespace
{
void printHelp (std::ostream& out)
{
    out << "ostrel " << JUCE_STRINGIFY (OSTREL_VERSION_TEXT) << " - command-line tool of the Ostrel delay and reverberation unit\n\n"
        << "usage: ostrel COMMAND [OPTIONS] [ARGS]\n"
        << "       ostrel --help | --version\n\n"
        << "commands:\n";

    auto list = ostrel::cli::commands();
    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });

    for (const auto& command : list)
        out << "  " << command.usage << "\n      " << command.summary << "\n";

    out << "\nPROM items are files, folders or .zip archives of PROM images; the tool reads\n"
           "them into memory only and never touches the PROM cache or the app's settings.\n";
}
} // namespace

int main (int argc, char* argv[])
{
    // JUCE's message manager and its singletons are needed by the processor and
    // the editor snapshot; one initialiser covers the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::vector<std::string> args (argv + 1, argv + argc);

    if (args.empty())
    {
        printHelp (std::cerr);
        return ostrel::cli::exitUsage;
    }

    const auto& first = args.front();

    if (first == "--help" || first == "-h" || first == "help")
    {
        printHelp (std::cout);
        return ostrel::cli::exitOk;
    }

    if (first == "--version" || first == "-V")
    {
        std::cout << "ostrel " << JUCE_STRINGIFY (OSTREL_VERSION_TEXT) << "\n";
        return ostrel::cli::exitOk;
    }

    for (const auto& command : ostrel::cli::commands())
    {
        if (command.name == first)
        {
            std::vector<std::string> rest (args.begin() + 1, args.end());

            if (std::find (rest.begin(), rest.end(), "--help") != rest.end())
            {
                std::cout << "usage: ostrel " << command.usage << "\n" << command.summary << "\n";
                return ostrel::cli::exitOk;
            }

            return command.run (rest);
        }
    }

    std::cerr << "ostrel: unknown command '" << first << "' (see ostrel --help)\n";
    return ostrel::cli::exitUsage;
}
