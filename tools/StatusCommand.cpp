// `ostrel status ITEM...`: load PROM items as the app would and show the result.
#include "CommandRegistry.h"
#include "PromItems.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
const char* const statusUsage = "status ITEM...";

int usageError (const std::string& problem)
{
    std::cerr << "ostrel status: " << problem << "\n"
              << "usage: ostrel " << statusUsage << "\n";
    return exitUsage;
}

int runStatus (const std::vector<std::string>& args)
{
    std::vector<std::string> items;
    bool optionsEnded = false;

    for (const auto& arg : args)
    {
        if (! optionsEnded && arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (! optionsEnded && arg.size() > 1 && arg[0] == '-')
            return usageError ("unknown option '" + arg + "'");

        items.push_back (arg);
    }

    if (items.empty())
        return usageError ("no PROM items given");

    PromSet set;
    std::string report;
    loadPromItems (items, set, report);

    std::cout << report << set.statusLine << "\n";
    return set.hasRequiredProms() ? exitOk : exitFailure;
}

const CommandRegistration registration ({
    "status",
    statusUsage,
    "load PROM files, folders or .zip archives (in memory only) and print the load report and the PROM status line; "
    "exit 0 when the seven required PROMs are loaded, 1 otherwise",
    runStatus });
} // namespace
} // namespace ostrel::cli
