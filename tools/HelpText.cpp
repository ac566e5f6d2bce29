/*
 * Lays out the tool's help from the commands held in commands(), both as plain text for a terminal
 * and as a roff manual page. wrapText fills words into lines, and labelledText builds on it to set
 * a label and its text in two columns. printToolHelp lists every command, sorted by name, with its
 * summary. printCommandHelp shows one command's synopsis, description and options. printManualPage
 * writes the same facts through roff escaping, and findCommand looks up a command by its exact
 * name in registration order.
 */
#include "HelpText.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <sstream>

namespace ostrel::cli
{
namespace
{
// The text column of the command list and of the option lists.
constexpr size_t commandColumn = 12;
// The option column is the longest spelling plus 4, capped here. A spelling longer than 22
// characters makes its label plus gap reach past 26, so its text starts on the next line instead
// of pushing every other text to the right.
constexpr size_t widestOptionColumn = 26;

// Splits on any whitespace, so runs of spaces or tabs collapse to one break, and an empty line
// gives no words.
std::vector<std::string> words (const std::string& line)
{
    std::istringstream in (line);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back (word);
    return list;
}

// "label  text", the text in a column starting at `column` (on a line of its own
// when the label reaches into the column).
std::string labelledText (const std::string& label, const std::string& text, size_t column)
{
    // The label plus a two-space gap must fit before the column. With column 12, the label "
    // status" (8 characters) gets 4 spaces of padding, while a label of 11 or more characters ends
    // its line and the text starts on the next line, indented 12.
    std::string out = label;
    if (label.size() + 2 > column)
        out += "\n" + std::string (column, ' ');
    else
        out += std::string (column - label.size(), ' ');
    // Both indents are `column` because the padding above has already filled the first line up to
    // it.
    return out + wrapText (text, column, column) + "\n";
}
} // namespace

// `used` counts the columns taken on the current line, indent included, so the first line allows
// for whatever the caller has already printed before the text.
std::string wrapText (const std::string& text, size_t firstIndent, size_t indent, size_t width)
{
    std::string out;
    size_t used = firstIndent;
    bool lineEmpty = true;
    std::istringstream paragraphs (text);
    bool firstParagraph = true;

    // Each newline-separated paragraph starts on a fresh line at `indent`. An empty line in the
    // text becomes a line holding only the indent.
    for (std::string paragraph; std::getline (paragraphs, paragraph);)
    {
        if (! firstParagraph)
        {
            out += "\n" + std::string (indent, ' ');
            used = indent;
            lineEmpty = true;
        }
        firstParagraph = false;

        for (const auto& word : words (paragraph))
        {
            // A line breaks only after it holds a word, so a word wider than the whole line is put
            // alone on its line instead of forcing endless breaks. Example: with width 80 and 75
            // columns used, a 5-letter word needs 75+1+5 = 81 columns, so it moves to the next
            // line.
            if (! lineEmpty && used + 1 + word.size() > width)
            {
                out += "\n" + std::string (indent, ' ');
                used = indent;
                lineEmpty = true;
            }
            if (! lineEmpty)
            {
                out += ' ';
                ++used;
            }
            out += word;
            used += word.size();
            lineEmpty = false;
        }
    }
    return out;
}

// The pointer points into the registry vector. It stays valid only while nothing more is pushed,
// because push_back may reallocate.
const Command* findCommand (const std::string& name)
{
    for (const auto& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

namespace
{
// JUCE_STRINGIFY turns the OSTREL_VERSION_TEXT macro into a string literal, so the literals join
// at compile time.
constexpr const char* toolSummary = "ostrel " JUCE_STRINGIFY (
    OSTREL_VERSION_TEXT) " is the command-line tool of the Ostrel delay and reverberation unit.";
constexpr const char* promItemsNote =
    "PROM items are files, folders or .zip archives of PROM images; the tool reads them into memory only and "
    "never touches the PROM cache or the app's settings.";

std::vector<Command> commandsByName()
{
    // Sorts a copy and leaves the registry in its registration order.
    auto list = commands();
    std::sort (list.begin(), list.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });
    return list;
}

// Text as roff reads it: backslashes escaped, hyphens as minus signs (so
// options can be searched and copied), and no line taken for a request.
std::string roff (const std::string& text)
{
    std::string out;
    for (const auto c : text)
    {
        // roff prints "\e" as a backslash and "\-" as a true minus sign.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the very first character is checked. "\&" is a zero-width escape that stops roff from
    // reading the line as a request.
    if (! out.empty() && (out.front() == '.' || out.front() == '\''))
        out = "\\&" + out;
    return out;
}

// Each line of a help text as its own paragraph.
void roffParagraphs (const std::string& text, std::ostream& out)
{
    // ".PP" goes between lines but not before the first, because the caller has just opened a
    // paragraph.
    std::istringstream lines (text);
    bool first = true;
    for (std::string line; std::getline (lines, line);)
    {
        if (! first)
            out << ".PP\n";
        out << roff (line) << "\n";
        first = false;
    }
}
} // namespace

void printManualPage (std::ostream& out)
{
    out << ".TH OSTREL 1 \"\" \"Ostrel " JUCE_STRINGIFY (OSTREL_VERSION_TEXT) "\" \"User Commands\"\n"
        << ".SH NAME\nostrel \\- the command\\-line tool of the Ostrel delay and reverberation unit\n"
        << ".SH SYNOPSIS\n"
        << ".B ostrel\n.I COMMAND\n[\\fIOPTIONS\\fR] [\\fIARGS\\fR]\n.br\n"
        << ".B ostrel help\n.I COMMAND\n.br\n"
        << ".B ostrel\n.I COMMAND\n.B \\-\\-help\n.br\n"
        << ".B ostrel\n\\-\\-help | \\-\\-version | \\-\\-man\\-page\n"
        << ".SH DESCRIPTION\n"
        << roff (toolSummary) << "\n.PP\n"
        << roff (promItemsNote) << "\n"
        << ".SH COMMANDS\n";

    for (const auto& command : commandsByName())
    {
        out << ".SS \"" << command.name << "\"\n"
            << ".B ostrel\n"
            << roff (command.usage) << "\n.PP\n";
        // Falls back to the one-line summary when the command has no description, as
        // printCommandHelp does.
        roffParagraphs (command.description.empty() ? command.summary : command.description, out);

        for (const auto& option : command.options)
            out << ".TP\n.B " << roff (option.spelling) << "\n" << roff (option.text) << "\n";
        // Every command gets the help option, matching the entry that printCommandHelp adds to
        // each option list.
        out << ".TP\n.B \\-h, \\-\\-help\nshow this help and exit\n";
    }

    out << ".SH EXIT STATUS\n"
        << "0 on success, 2 on a usage error, 1 on the failures each command names above.\n"
        << ".SH SEE ALSO\n"
        << "\\fBostrel help\\fR \\fICOMMAND\\fR gives the same text as this page for one command.\n";
}

void printToolHelp (std::ostream& out)
{
    out << "usage: ostrel COMMAND [OPTIONS] [ARGS]\n"
           "       ostrel help COMMAND | ostrel COMMAND --help\n"
           "       ostrel --help | --version | --man-page\n\n"
        << wrapText (toolSummary, 0, 0) << "\n\ncommands:\n";

    // With commandColumn 12, a name of up to 8 characters keeps its summary on the same line ("
    // disasm" is 8 columns and gets 4 spaces). A longer name moves its summary to the next line.
    for (const auto& command : commandsByName())
        out << labelledText ("  " + command.name, command.summary, commandColumn);

    out << "\n"
        << wrapText (std::string (promItemsNote) + " 'ostrel help COMMAND' tells more about one command.", 0, 0)
        << "\n";
}

void printCommandHelp (const Command& command, std::ostream& out)
{
    // The synopsis breaks only between its bracketed groups, never inside "[--proms ITEM]".
    constexpr char keptSpace = '\x01';
    // Spaces inside brackets become '\x01'. That character is not whitespace to the stream
    // extraction in words(), so each bracketed group wraps as one word. The spaces are restored
    // after wrapping.
    auto synopsis = command.usage;
    int depth = 0;
    for (auto& c : synopsis)
    {
        // Tracks bracket nesting. In "presets [NAME] [--lv2 BUNDLE]" only the space inside "[--lv2
        // BUNDLE]" is kept, while the spaces between the groups remain break points.
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ' ' && depth > 0)
            c = keptSpace;
    }

    const std::string lead = "usage: ostrel ";
    // The first line starts after the 14 columns of "usage: ostrel ". Continuation lines are
    // indented to fall just after the command name: 14 + 7 + 1 = 22 columns for "presets".
    auto wrapped = wrapText (synopsis, lead.size(), lead.size() + command.name.size() + 1);
    std::replace (wrapped.begin(), wrapped.end(), keptSpace, ' ');
    out << lead << wrapped << "\n\n";

    if (! command.description.empty())
        out << wrapText (command.description, 0, 0) << "\n\n";
    else
        out << wrapText (command.summary, 0, 0) << "\n\n";

    // Works on a copy, so adding the help entry leaves the registered command unchanged.
    auto options = command.options;
    options.push_back ({ "-h, --help", "show this help and exit" });

    // Each label is two leading spaces plus the spelling, and it needs a two-space gap before the
    // text; hence spelling length plus 4.
    size_t column = 0;
    for (const auto& option : options)
        column = std::max (column, option.spelling.size() + 4);
    column = std::min (column, widestOptionColumn);

    out << "options:\n";
    for (const auto& option : options)
        out << labelledText ("  " + option.spelling, option.text, column);
}
} // namespace ostrel::cli
