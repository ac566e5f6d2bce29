#pragma once

#include <functional>
#include <string>
#include <vector>

// Each subcommand of the `ostrel` tool lives in its own file and registers itself
// with a static CommandRegistration, so main.cpp never has to list them.
namespace ostrel::cli
{
// One option in a command's help: its spelling with any value ("--set ID=VALUE")
// and what it does (wrapped to the terminal width when printed).
struct CommandOption
{
    std::string spelling;
    std::string text;
};

struct Command
{
    std::string name;    // e.g. "status"
    std::string usage;   // the synopsis after "ostrel ": "status ITEM..."
    std::string summary; // one short line for the command list of `ostrel --help`
    std::function<int (const std::vector<std::string>& args)> run; // args exclude the name
    std::string description;            // what `ostrel NAME --help` explains below the synopsis
    std::vector<CommandOption> options; // one line each in `ostrel NAME --help`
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
