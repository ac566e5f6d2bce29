// `ostrel state show FILE`: print what a saved plug-in state holds.
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "LayoutParameters.h"

#include "processor/MemoryWords.h"
#include "processor/SavedBase64.h"
#include "processor/SavedStateFormat.h"

#include <iostream>

namespace ostrel::cli
{
namespace
{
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
    juce::String line = "  " + juce::String (number).paddedLeft ('0', 2) + "  taps";
    for (int k = 0; k < 8; ++k)
        line << " " << millisecondsText (decodeMemoryWord (k, memory[k]), false);
    line << "  slide " << millisecondsText (decodeMemoryWord (8, memory[8]), true)
         << "  limit " << millisecondsText (decodeMemoryWord (9, memory[9]), false)
         << "  rate " << juce::String ((int) decodeMemoryWord (10, memory[10]))
         << "  echo " << millisecondsText (decodeMemoryWord (11, memory[11]), false);
    return line;
}

// The state blob inside a standalone settings file (a PROPERTIES document whose
// "filterState" value is the blob in JUCE's base-64 form); empty when there is none.
juce::MemoryBlock savedStateInSettingsFile (const juce::File& file)
{
    juce::MemoryBlock blob;
    const auto settings = juce::parseXML (file);

    if (settings != nullptr && settings->hasTagName ("PROPERTIES"))
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
                decodeSavedBase64 (value->getStringAttribute ("val"), blob);   // empties it when damaged

    return blob;
}

int showState (const std::string& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
        return usageError (command, "cannot read '" + path + "'");

    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());

    // The standalone app's settings file keeps its last state under "filterState".
    if (xml == nullptr)
        if (auto blob = savedStateInSettingsFile (file); blob.getSize() > 0)
            xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    if (xml == nullptr || ! xml->hasTagName (ostrel::savedState::rootTag))
        return usageError (command, "'" + path + "' is not a saved Ostrel state");

    // Saved values by ID, shown through the real parameters' texts.
    std::map<juce::String, double> saved;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        saved[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    LayoutParameters parameters;
    juce::String out;
    out << "parameters:\n";

    for (auto* p : parameters.all())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto found = saved.find (parameter->getParameterID());
        out << "  " << parameter->getName (64).paddedRight (' ', 14) << " "
            << parameter->getParameterID().paddedRight (' ', 28) << " ";

        if (found == saved.end())
            out << "(not saved; default " << parameter->getCurrentValueAsText() << ")\n";
        else
            out << parameter->getText (parameter->convertTo0to1 ((float) found->second), 0) << "\n";
    }

    if (xml->hasAttribute ("latchedMemory"))
        out << "memory in use: " << juce::String (xml->getIntAttribute ("latchedMemory")).paddedLeft ('0', 2) << "\n";
    else
        out << "memory in use: (not saved)\n";

    juce::MemoryBlock block;
    DelayMemories memories {};
    if (decodeSavedBase64 (xml->getStringAttribute ("memories"), block) && memoriesFromBlock (block, memories))
    {
        out << "memories (times in ms):\n";
        for (int m = 0; m < delayMemoryCount; ++m)
            out << memoryLine (m, memories[(size_t) m]) << "\n";
    }
    else
    {
        out << "memories: missing or damaged (" << (int) block.getSize() << " bytes, expected 1920)\n";
    }

    out << "PROM status when saved: "
        << (xml->hasAttribute ("promStatus") ? xml->getStringAttribute ("promStatus") : juce::String ("(not saved)"))
        << "\n";

    std::cout << out.toStdString();
    return exitOk;
}

int runState (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem = parseArguments (args, {}, parsed))
        return usageError (command, *problem);

    if (parsed.positional.empty())
        return usageError (command, "missing the verb (show)");
    if (parsed.positional[0] != "show")
        return usageError (command, "unknown verb '" + parsed.positional[0] + "' (only show)");
    if (parsed.positional.size() != 2)
        return usageError (command, "show takes one FILE");

    return showState (parsed.positional[1]);
}

const CommandRegistration registration ({
    command,
    stateUsage,
    "print a saved state: parameters, memories, status line",
    runState,
    "Print a saved plug-in state (the standalone app's \"Save current state...\" file, or its settings file "
    "~/.config/Ostrel.settings, which keeps the last state): every parameter with "
    "its text value, the delay memory in use, the 80 delay memories' times in milliseconds and the PROM "
    "status line at the time of saving. Exit 0, 2 when the file is missing or not a saved state." });
} // namespace
} // namespace ostrel::cli
