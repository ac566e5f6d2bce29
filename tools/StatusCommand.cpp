// `ostrel status ITEM...`: load PROM items as the app would and show the result.
#include "CommandRegistry.h"
#include "PromItems.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
const char* const statusUsage = "status ITEM...";

int runStatus (const std::vector<std::string>& args)
{
    // An empty item list ends with exitUsage before anything is loaded.
    const auto items = promItemArguments ("status", args);
    if (items.empty())
        return exitUsage;

    PromSet set;
    std::string report;
    loadPromItems (items, set, report);

    // The load report is printed first and the status line last, both on stdout.
    std::cout << report << set.statusLine << "\n";
    // The exit code depends only on whether the required PROMs loaded, not on any warnings in the
    // report.
    return set.hasRequiredProms() ? exitOk : exitFailure;
}

const CommandRegistration
    registration ({ "status", statusUsage, "load PROM items, print the load report and the status line", runStatus,
                    "Load PROM files, folders or .zip archives (in memory only) and print the load report and the PROM "
                    "status line. Exit 0 when the seven required PROMs are loaded, 1 otherwise, 2 on a usage error." });
} // namespace
} // namespace ostrel::cli
