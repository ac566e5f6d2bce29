// `ostrel snapshot OUT.png`: draws the front panel off screen, as the editor
// shows it after one refresh, and writes it as a PNG.
#include "CommandRegistry.h"

#include "editor/OstrelEditor.h"
#include "editor/PanelContent.h"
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
const char* const snapshotUsage =
    "snapshot OUT.png [--width W] [--proms ITEM]... [--set ID=VALUE]... [--state FILE]";

constexpr int minimumWidth = 708;
constexpr int maximumWidth = 2360;
constexpr int defaultWidth = 1003;

struct SnapshotOptions
{
    std::string outFile;
    int width = defaultWidth;
    std::vector<std::string> proms;
    std::vector<std::pair<std::string, std::string>> settings;   // parameter ID, plain value
    std::string stateFile;
};

int fail (int code, const std::string& problem)
{
    std::cerr << "ostrel snapshot: " << problem << "\n";
    return code;
}

std::optional<double> parseNumber (const std::string& text)
{
    const auto trimmed = juce::String (text).trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (trimmed.toRawUTF8(), &end);
    if (end == nullptr || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

// Fills `options` from the arguments; returns an error text, empty when all is well.
std::string parseArguments (const std::vector<std::string>& args, SnapshotOptions& options)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool takesValue = arg == "--width" || arg == "--proms" || arg == "--set" || arg == "--state";

        if (takesValue)
        {
            if (i + 1 >= args.size())
                return "option " + arg + " needs a value";
            const auto& value = args[++i];

            if (arg == "--width")
            {
                const auto width = parseNumber (value);
                if (! width || *width != std::floor (*width) || *width < minimumWidth || *width > maximumWidth)
                    return "--width must be a whole number from " + std::to_string (minimumWidth) + " to "
                           + std::to_string (maximumWidth) + ", not '" + value + "'";
                options.width = (int) *width;
            }
            else if (arg == "--proms")
            {
                options.proms.push_back (value);
            }
            else if (arg == "--set")
            {
                const auto equals = value.find ('=');
                if (equals == std::string::npos || equals == 0)
                    return "--set needs ID=VALUE, not '" + value + "'";
                options.settings.emplace_back (value.substr (0, equals), value.substr (equals + 1));
            }
            else
            {
                options.stateFile = value;
            }
        }
        else if (arg.size() > 1 && arg[0] == '-')
        {
            return "unknown option '" + arg + "'";
        }
        else if (options.outFile.empty())
        {
            options.outFile = arg;
        }
        else
        {
            return "more than one output file ('" + options.outFile + "', '" + arg + "')";
        }
    }

    if (options.outFile.empty())
        return "no output file given (usage: ostrel " + std::string (snapshotUsage) + ")";
    return {};
}

// Checks every --set against the processor's parameters; returns an error text.
std::string checkSettings (OstrelProcessor& processor, const SnapshotOptions& options)
{
    for (const auto& [id, text] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (juce::String::fromUTF8 (id.c_str()));
        if (parameter == nullptr)
            return "unknown parameter ID '" + id + "'";

        const auto value = parseNumber (text);
        const auto& range = parameter->getNormalisableRange();
        if (! value || *value < range.start || *value > range.end)
            return "bad value '" + text + "' for " + id + " (a number from " + juce::String (range.start).toStdString()
                   + " to " + juce::String (range.end).toStdString() + ")";
    }
    return {};
}

juce::File fileFromArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return false;
    stream.setPosition (0);
    stream.truncate();
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

int runSnapshot (const std::vector<std::string>& args)
{
    SnapshotOptions options;
    if (const auto problem = parseArguments (args, options); ! problem.empty())
        return fail (exitUsage, problem);

    ProcessorOptions processorOptions;
    processorOptions.usePromCache = false;
    OstrelProcessor processor (processorOptions);

    if (const auto problem = checkSettings (processor, options); ! problem.empty())
        return fail (exitUsage, problem);

    if (! options.proms.empty())
    {
        juce::Array<juce::File> items;
        for (const auto& path : options.proms)
            items.add (fileFromArgument (path));

        juce::String report;
        processor.loadPromFiles (items, report);
        std::cerr << report;
    }

    if (! options.stateFile.empty())
    {
        juce::MemoryBlock state;
        juce::String problem;
        if (! readSavedStateFile (fileFromArgument (options.stateFile), state, problem))
            return fail (exitUsage, "state file '" + options.stateFile + "' " + problem.toStdString());
        if (! processor.restoreState (state.getData(), state.getSize()))
            return fail (exitUsage, "'" + options.stateFile + "' holds no Ostrel state that could be restored");
    }

    for (const auto& [id, text] : options.settings)
    {
        auto* parameter = processor.parameters.getParameter (juce::String::fromUTF8 (id.c_str()));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *parseNumber (text)));
    }

    std::unique_ptr<OstrelEditor> editor (dynamic_cast<OstrelEditor*> (processor.createEditorIfNeeded()));
    if (editor == nullptr)
        return fail (exitFailure, "the processor made no panel editor");

    const int height = (int) std::lround (options.width / OstrelEditor::aspectRatio);
    editor->setSize (options.width, height);
    editor->getContent().refresh();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    processor.editorBeingDeleted (editor.get());
    editor.reset();

    const auto outFile = fileFromArgument (options.outFile);
    if (! writePng (image, outFile))
        return fail (exitFailure, "cannot write '" + options.outFile + "'");

    std::cout << outFile.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
    return exitOk;
}

const CommandRegistration registration ({
    "snapshot",
    snapshotUsage,
    "draw the front panel off screen after one refresh and write it as a PNG (width 708-2360, default 1003; "
    "--set takes a parameter ID and a plain value; PROMs are read into memory only)",
    runSnapshot });
} // namespace
} // namespace ostrel::cli
