#pragma once

#include "proms/PromSet.h"

#include <string>
#include <vector>

namespace ostrel::cli
{
// Loads the PROM files, folders and .zip archives named on the command line
// (relative to the working folder) into `set`, visiting them exactly as the
// app's LOAD PROMS does, with its report lines and status line. Nothing is read
// from or written to the PROM cache and no engine is built.
// Returns whether any image was accepted.
bool loadPromItems (const std::vector<std::string>& paths, PromSet& set, std::string& report);

// The PROM items of a command that takes nothing else ("--" ends options; any
// other argument starting with "-" is an unknown option). Empty when the
// arguments are wrong, after printing the one-line usage error for `command`.
std::vector<std::string> promItemArguments (const std::string& command, const std::vector<std::string>& args);
} // namespace ostrel::cli
