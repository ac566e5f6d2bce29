#pragma once

#include <functional>
#include <string>
#include <vector>

// Each subcommand of the `ostrel` tool lives in its own file and registers itself
// with a static CommandRegistration, so main.cpp never has to list them.
namespace ostrel::cli
{
struct Command
{
    std::string name;     // e.g. "status"
    std::string usage;    // one line: "status ITEM..."
    std::string summary;  // one line of help
    std::function<int (const std::vector<std::string>& args)> run;  // args exclude the name
};

std::vector<Command>& commands();

struct CommandRegistration
{
    explicit CommandRegistration (Command command) { commands().push_back (std::move (command)); }
};

// Exit codes shared by every subcommand.
constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
} // namespace ostrel::cli
