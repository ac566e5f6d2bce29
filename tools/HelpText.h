#pragma once

#include "CommandRegistry.h"

#include <ostream>
#include <string>

// The tool's help pages, laid out for an 80-column terminal: `ostrel --help`
// lists the commands with one line each; `ostrel COMMAND --help` (or `ostrel
// help COMMAND`) gives the synopsis, the description and one option a line.
namespace ostrel::cli
{
constexpr size_t helpWidth = 80;

// Fills text into lines of at most `width` columns: the first line starts after
// `firstIndent` columns already used, the rest are indented by `indent` spaces.
// A newline in the text starts a new line; a word longer than a line stands alone.
std::string wrapText (const std::string& text, size_t firstIndent, size_t indent, size_t width = helpWidth);

void printToolHelp (std::ostream& out);
void printCommandHelp (const Command& command, std::ostream& out);

// The same help as a manual page (man(7) macros): `ostrel --man-page`, which the
// install writes to share/man/man1/ostrel.1.
void printManualPage (std::ostream& out);

// The command registered under `name`, or nullptr.
const Command* findCommand (const std::string& name);
} // namespace ostrel::cli
