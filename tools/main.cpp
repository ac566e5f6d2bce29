/*
 * Entry point of the command-line tool. It sets up JUCE once, then looks at the first argument:
 * help, the manual page and the version are handled here, and any other word is looked up with
 * findCommand. A matching command gets the remaining arguments and its return value becomes the
 * exit status. The command table comes from commands(), a list created on its first call, so it
 * exists whenever any code first reaches it.
 */
#include "CommandRegistry.h"
#include "HelpText.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>

namespace ostrel::cli
{
// A function-local static is built on the first call, so the list exists whenever it is first
// used, whatever order the files' static objects are set up in.
std::vector<Command>& commands()
{
    static std::vector<Command> list;
    return list;
}
} // namespace ostrel::cli

namespace
{
bool asksForHelp (const std::string& arg) { return arg == "--help" || arg == "-h"; }

int unknownCommand (const std::string& name)
{
    std::cerr << "ostrel: unknown command '" << name << "' (see ostrel --help)\n";
    return ostrel::cli::exitUsage;
}
} // namespace

int main (int argc, char* argv[])
{
    using namespace ostrel::cli;

    // JUCE's message manager and its singletons are needed by the processor and
    // the editor snapshot; one initialiser covers the whole run.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // argv[0], the program's own name, is dropped.
    std::vector<std::string> args (argv + 1, argv + argc);

    // With no arguments, help goes to stderr and the exit is a usage error.
    if (args.empty())
    {
        printToolHelp (std::cerr);
        return exitUsage;
    }

    const auto& first = args.front();

    // "help" on its own behaves like --help. "help NAME" shows one command's help, and any further
    // words are ignored.
    if (asksForHelp (first) || (first == "help" && args.size() == 1))
    {
        printToolHelp (std::cout);
        return exitOk;
    }

    if (first == "help")
    {
        const auto* command = findCommand (args[1]);
        if (command == nullptr)
            return unknownCommand (args[1]);
        printCommandHelp (*command, std::cout);
        return exitOk;
    }

    if (first == "--man-page")
    {
        printManualPage (std::cout);
        return exitOk;
    }

    if (first == "--version" || first == "-V")
    {
        std::cout << "ostrel " << JUCE_STRINGIFY (OSTREL_VERSION_TEXT) << "\n";
        return exitOk;
    }

    const auto* command = findCommand (first);
    if (command == nullptr)
        return unknownCommand (first);

    // The command receives its arguments without its own name.
    std::vector<std::string> rest (args.begin() + 1, args.end());

    // Help wins wherever it stands among the options (but not after "--").
    const auto optionsEnd = std::find (rest.begin(), rest.end(), "--");
    // Everything after "--" reaches the command untouched, even "--help".
    if (std::find_if (rest.begin(), optionsEnd, asksForHelp) != optionsEnd)
    {
        printCommandHelp (*command, std::cout);
        return exitOk;
    }

    return command->run (rest);
}
