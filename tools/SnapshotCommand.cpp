// `ostrel snapshot OUT.png`: draws the front panel off screen, as the editor
// shows it on a running unit, and writes it as a PNG.
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "HostSession.h"

#include "editor/OstrelEditor.h"
#include "editor/PanelContent.h"
#include "processor/FactoryPresets.h"
#include "processor/OstrelProcessor.h"
#include "processor/SavedStateFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

namespace ostrel::cli
{
namespace
{
const char* const command = "snapshot";
const char* const snapshotUsage =
    "snapshot [--width W] [--proms ITEM]... [--preset NAME] [--set ID=VALUE]... [--state FILE] OUT.png";

// These limits go to parseIntegerOption, so --width 700 or 3000 is a usage error; the height is
// derived from the width at draw time.
constexpr int minimumWidth = 708;
constexpr int maximumWidth = 2360;
constexpr int defaultWidth = 1003;

// Prints the prefixed problem to standard error and returns the code it is given, for failures
// after parsing that must exit 1 or 2 without going through usageError.
int fail (int code, const std::string& problem)
{
    std::cerr << "ostrel snapshot: " << problem << "\n";
    return code;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;
    // FileOutputStream opens an existing file at its end; rewinding and truncating make sure the
    // PNG written over an older, longer file holds only the new image.
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

// Checks the arguments and builds a processor that does not use the PROM cache. It then applies
// PROMs, state, preset and settings in that order, runs the processor on silence, draws its editor
// into an image, drops the editor and writes the PNG. Only the final result line goes to standard
// output.
int runSnapshot (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem = parseArguments (args, { "--width", "--proms", "--preset", "--set", "--state" }, parsed))
        return usageError (command, *problem);

    // Exactly one positional argument is accepted: none or two both stop the command here, before
    // any processor is built.
    if (parsed.positional.empty())
        return usageError (command, "no output file given");
    if (parsed.positional.size() > 1)
        return usageError (command, "more than one output file ('" + parsed.positional[0] + "', '"
                                        + parsed.positional[1] + "')");
    const auto& outPath = parsed.positional[0];

    std::string problem;
    int width = defaultWidth;
    if (parsed.has ("--width"))
    {
        const auto value = parseIntegerOption ("--width", parsed.last ("--width"), minimumWidth, maximumWidth, problem);
        if (! value)
            return usageError (command, problem);
        width = *value;
    }

    // The user's PROM cache is never read or written; the start-up search beside
    // the tool still runs, as it does beside the app.
    ProcessorOptions processorOptions;
    processorOptions.usePromCache = false;
    OstrelProcessor processor (processorOptions);

    // The --set values are checked against the parameters now, so a bad one stops the command
    // before PROMs or state are loaded. They are applied only at the end, after the preset.
    std::vector<ParameterSetting> settings;
    if (auto settingProblem = parseSettings (parsed, processor.parameters, settings))
        return usageError (command, *settingProblem);

    if (parsed.has ("--proms"))
    {
        juce::Array<juce::File> items;
        for (const auto& path : parsed.values.at ("--proms"))
            items.add (fileArgument (path));

        juce::String report;
        processor.loadPromFiles (items, report);
        // The loader's report goes to standard error, leaving standard output for the single
        // result line.
        std::cerr << report;
    }

    if (parsed.has ("--state"))
    {
        const auto stateFile = parsed.last ("--state");
        juce::MemoryBlock state;
        juce::String problem;
        if (! readSavedStateFile (fileArgument (stateFile), state, problem))
            return fail (exitUsage, "state file '" + stateFile + "' " + problem.toStdString());
        // A state file that can be read but that restoreState refuses exits with the usage code,
        // like a file that cannot be read.
        if (! processor.restoreState (state.getData(), state.getSize()))
            return fail (exitUsage, "'" + stateFile + "' holds no Ostrel state that could be restored");
    }

    if (parsed.has ("--preset"))
    {
        const auto& name = parsed.last ("--preset");
        // The name is looked up only after PROMs and state are loaded, so an unknown name ends the
        // command at that point.
        const int preset = findFactoryPreset (juce::String::fromUTF8 (name.c_str()));
        if (preset < 0)
            return usageError (command, "no factory preset is named '" + name + "'; ostrel presets lists them");
        processor.loadFactoryPreset (preset);
    }

    for (const auto& setting : settings)
        applySetting (processor.parameters, setting);

    // A processor whose audio never ran has published all-zero display words
    // (every time display would read 1637); run it as a host with its transport
    // stopped does, so the panel shows what the running unit shows.
    openLikeSession (processor);
    runOnSilence (processor);

    // createEditorIfNeeded returns a base-class pointer; the cast is null for any other editor
    // type, and the unique_ptr takes ownership.
    std::unique_ptr<OstrelEditor> editor (dynamic_cast<OstrelEditor*> (processor.createEditorIfNeeded()));
    if (editor == nullptr)
        return fail (exitFailure, "the processor made no panel editor");

    // The result is rounded to the nearest pixel, so the height keeps the panel's proportions at
    // any accepted width.
    const int height = (int) std::lround (width / OstrelEditor::aspectRatio);
    editor->setSize (width, height);
    editor->getContent().refresh();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    // The processor is told before the editor is destroyed, so it keeps no pointer to a deleted
    // editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();

    const auto outFile = fileArgument (outPath);
    if (! writePng (image, outFile))
        return fail (exitFailure, "cannot write '" + outPath + "'");

    // Reports the absolute path and the snapshot's actual pixel size.
    std::cout << outFile.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return exitOk;
}

const CommandRegistration registration (
    { command,
      snapshotUsage,
      "draw the front panel off screen into a PNG",
      runSnapshot,
      "Draw the front panel off screen as it shows on a running unit (the processor first runs a quarter "
      "second of silence, so the displays show the unit's own display words) and write it as a PNG. "
      "The PROM cache is not used: PROMs come from --proms items or, as in the app, from an Ostrel* folder "
      "or .zip beside the tool (after a build, the demo set). Applied in order: --proms, --state, --preset, then "
      "each --set. Exit 0, 1 when a file cannot be read or written, 2 on a usage error.",
      { { "--width W", "width in pixels, 708 to 2360 (default 1003); the height keeps the panel's proportions" },
        { "--proms ITEM", "load PROM images from a file, folder or .zip (in memory only); repeatable" },
        { "--set ID=VALUE", "set a parameter: a plain value in its range or a choice's text (--set "
                            "/Ostrel/Mode/Echo=On); repeatable; ostrel params lists them" },
        { "--preset NAME", "start from a factory preset (ostrel presets lists them)" },
        { "--state FILE", "restore a saved plug-in state" } } });
} // namespace
} // namespace ostrel::cli
