// `ostrel state show FILE`: print what a saved plug-in state holds.
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "processor/LayoutParameters.h"

#include "processor/MemoryWords.h"
#include "processor/SavedStateFile.h"
#include "processor/SavedStateReader.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
// One name used both for registering the command and as the prefix of each of its usage errors.
const char* const command = "state";
const char* const stateUsage = "state show FILE";

juce::String millisecondsText (double ms, bool signedValue)
{
    const auto text = juce::String (ms, 3);
    return signedValue && ms > 0.0 ? "+" + text : text;
}

// One memory on one line: the eight tap times, slide, auto limit, auto rate, echo.
juce::String memoryLine (int number, const MemoryWords& memory)
{
    // The memory number is zero-padded to two digits, so memory 7 prints as "07".
    juce::String line = "  " + juce::String (number).paddedLeft ('0', 2) + "  taps";
    // Each raw word is decoded by its own index, so the same lambda turns tap, slide and echo
    // words into milliseconds.
    auto value = [&memory] (int k) { return decodeMemoryWord (k, memory[k]); };
    // The tap times are tapCount consecutive words starting at memoryWord::tapTime.
    for (int k = memoryWord::tapTime; k < memoryWord::tapTime + tapCount; ++k)
        line << " " << millisecondsText (value (k), false);
    // Only the slide position is printed signed. The auto rate is cast to int, which drops any
    // fraction toward zero.
    line << "  slide " << millisecondsText (value (memoryWord::slidePosition), true) << "  limit "
         << millisecondsText (value (memoryWord::slideAutoLimit), false) << "  rate "
         << juce::String ((int) value (memoryWord::slideAutoRate)) << "  echo "
         << millisecondsText (value (memoryWord::echoTime), false);
    return line;
}

int showState (const std::string& path)
{
    // The file is read, then its contents are matched against a fresh parameter layout. Unreadable
    // or unrestorable input ends as a usage error; otherwise everything goes to stdout in one
    // write and the result is exitOk.
    const auto file = fileArgument (path);

    // The processor's own reading: what is shown is what a restore would apply.
    juce::MemoryBlock blob;
    juce::String problem;
    if (! readSavedStateFile (file, blob, problem))
        return usageError (command, "'" + path + "' " + problem.toStdString());

    LayoutParameters parameters;
    // The order of ids is the order of saved->values, so index i below refers to the same
    // parameter in both.
    const auto ids = parameterIdsOf (parameters.all());
    const auto saved = readSavedState (blob.getData(), blob.getSize(), ids);
    if (! saved.has_value())
        return usageError (command, "'" + path + "' holds no Ostrel state that could be restored");

    juce::String out;
    out << "parameters:\n";

    for (int i = 0; i < ids.size(); ++i)
    {
        // The parameter comes from the fresh layout, not from the file, so its current value is
        // its default.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.state().getParameter (ids[i]));
        const auto& value = saved->values[(size_t) i];
        out << "  " << parameter->getName (64).paddedRight (' ', 14) << " "
            << parameter->getParameterID().paddedRight (' ', 28) << " ";

        // There are three outcomes: absent from the file, present but not finite, or a usable
        // plain value.
        if (! value.saved)
            out << "(not saved; default " << parameter->getCurrentValueAsText() << ")\n";
        else if (! value.finite)
            out << "(damaged; default " << parameter->getCurrentValueAsText() << ")\n";
        else
            out << parameter->getText (parameter->convertTo0to1 (value.value), 0) << "\n";
    }

    // The memory in use is optional in the saved state and is reported as absent rather than as a
    // guess.
    if (saved->latchedMemory.has_value())
        out << "memory in use: " << juce::String (*saved->latchedMemory).paddedLeft ('0', 2) << "\n";
    else
        out << "memory in use: (not saved)\n";

    if (saved->memories.has_value())
    {
        out << "memories (times in ms):\n";
        for (int m = 0; m < delayMemoryCount; ++m)
            out << memoryLine (m, (*saved->memories)[(size_t) m]) << "\n";
    }
    else
    {
        // When the memory block can't be used, no memory lines are printed at all.
        out << "memories: missing or damaged (not 1920 bytes of base-64)\n";
    }

    // A missing status line prints a placeholder instead of an empty string.
    out << "PROM status when saved: " << saved->promStatus.value_or ("(not saved)") << "\n";
    // Any repaired bytes are reported, so a '?' in the output can be traced to bad input rather
    // than to the state itself.
    if (saved->repairedBytes > 0)
        out << "note: " << (int) saved->repairedBytes << " byte(s) of the state were not UTF-8 and read as '?'\n";

    std::cout << out.toStdString();
    return exitOk;
}

int runState (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    // "state" takes no options; anything that looks like one fails here.
    if (auto problem = parseArguments (args, {}, parsed))
        return usageError (command, *problem);

    if (parsed.positional.empty())
        return usageError (command, "missing the verb (show)");
    if (parsed.positional[0] != "show")
        return usageError (command, "unknown verb '" + parsed.positional[0] + "' (only show)");
    // After the verb, exactly one FILE must follow; zero or two are both errors.
    if (parsed.positional.size() != 2)
        return usageError (command, "show takes one FILE");

    return showState (parsed.positional[1]);
}

const CommandRegistration registration (
    { command, stateUsage, "print a saved state: parameters, memories, status line", runState,
      "Print a saved plug-in state (the standalone app's \"Save current state...\" file, or its settings file "
      "~/.config/Ostrel.settings, which keeps the last state): every parameter with "
      "its text value, the delay memory in use, the 80 delay memories' times in milliseconds and the PROM "
      "status line at the time of saving. Exit 0; 2 when the file is missing, not a regular file, larger than "
      "1 MiB or holds nothing a restore could apply." });
} // namespace
} // namespace ostrel::cli
