// `ostrel render`: run an audio file through the plug-in's processor, block by
// block, the way a host does, and write the result as a WAV file.
#include "CliOptions.h"
#include "CommandRegistry.h"

#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SavedStateFile.h"
#include "processor/SavedStateReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace ostrel::cli
{
namespace
{
const char* const command = "render";
const char* const renderUsage = "render [--set ID=VALUE]... [--memory N] [--state FILE] [--proms ITEM]... "
                                "[--block N] [--tail SECONDS] [--bits 16|24|32] IN OUT.wav";

constexpr double progressAboveSeconds = 5.0;
constexpr double maxTailSeconds = 3600.0;

juce::File fileArgument (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// A one-line bar that redraws itself on a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (bool shown) : visible (shown) {}

    void show (int64_t done, int64_t total)
    {
        if (! visible || total <= 0)
            return;

        const int percent = (int) (100 * done / total);
        if (percent == lastPercent)
            return;

        lastPercent = percent;
        const int filled = percent * 40 / 100;
        std::cerr << "\rrendering [" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ')
                  << "] " << percent << "%" << std::flush;
    }

    void finish()
    {
        if (visible && lastPercent >= 0)
            std::cerr << "\n";
    }

private:
    bool visible;
    int lastPercent = -1;
};

struct RenderSettings
{
    std::vector<ParameterSetting> settings;
    std::optional<int> memory;
    juce::MemoryBlock state;
    bool hasState = false;
    juce::Array<juce::File> proms;
    int blockSize = 512;
    double tailSeconds = 2.0;
    int bits = 32;
    juce::File input, output;
};

// Everything that can be wrong with the command line or the input is found
// here, before anything is written.
std::optional<std::string> readSettings (const ParsedArguments& parsed, juce::AudioProcessorValueTreeState& state,
                                         RenderSettings& settings)
{
    if (parsed.positional.size() != 2)
        return "expected IN and OUT.wav, got " + std::to_string (parsed.positional.size()) + " file arguments";

    std::string problem;

    if (parsed.has ("--memory"))
    {
        settings.memory = parseIntegerOption ("--memory", parsed.last ("--memory"), 0, 79, problem);
        if (! settings.memory) return problem;
    }

    if (parsed.has ("--block"))
    {
        const auto block = parseIntegerOption ("--block", parsed.last ("--block"), 1, 1 << 20, problem);
        if (! block) return problem;
        settings.blockSize = *block;
    }

    if (parsed.has ("--tail"))
    {
        const auto tail = parseNumber (parsed.last ("--tail"));
        if (! tail || *tail < 0.0 || *tail > maxTailSeconds)
            return "--tail takes seconds from 0 to 3600, not '" + parsed.last ("--tail") + "'";
        settings.tailSeconds = *tail;
    }

    if (parsed.has ("--bits"))
    {
        const auto& bits = parsed.last ("--bits");
        if (bits != "16" && bits != "24" && bits != "32")
            return "--bits takes 16, 24 or 32, not '" + bits + "'";
        settings.bits = std::stoi (bits);
    }

    if (parsed.has ("--set"))
    {
        for (const auto& text : parsed.values.at ("--set"))
        {
            ParameterSetting setting;
            if (auto settingProblem = parseSetting (text, state, setting))
                return settingProblem;
            settings.settings.push_back (setting);
        }
    }

    if (parsed.has ("--state"))
    {
        // Read as the processor reads it: a state it would refuse is refused here.
        const auto& path = parsed.last ("--state");
        juce::String problem;
        if (! readSavedStateFile (fileArgument (path), settings.state, problem))
            return "state file '" + path + "' " + problem.toStdString();

        const auto ids = parameterIdsOf (state.processor.getParameters());
        if (! readSavedState (settings.state.getData(), settings.state.getSize(), ids).has_value())
            return "'" + path + "' holds no Ostrel state that could be restored";
        settings.hasState = true;
    }

    if (parsed.has ("--proms"))
        for (const auto& item : parsed.values.at ("--proms"))
            settings.proms.add (fileArgument (item));

    settings.input = fileArgument (parsed.positional[0]);
    settings.output = fileArgument (parsed.positional[1]);

    if (! settings.output.getParentDirectory().isDirectory())
        return "the folder of '" + parsed.positional[1] + "' does not exist";
    if (settings.output.isDirectory())
        return "'" + parsed.positional[1] + "' is a folder";

    return std::nullopt;
}

int runRender (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem = parseArguments (args, { "--set", "--memory", "--state", "--proms", "--block", "--tail", "--bits" },
                                       parsed))
        return usageError (command, *problem);

    // The user's PROM cache is never read or written; the start-up search beside
    // the tool still runs, as it does beside the app.
    ProcessorOptions options;
    options.usePromCache = false;
    OstrelProcessor processor (options);

    RenderSettings settings;
    if (auto problem = readSettings (parsed, processor.parameters, settings))
        return usageError (command, *problem);

    if (! settings.input.existsAsFile())
        return usageError (command, "'" + parsed.positional[0] + "' does not exist");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (settings.input));

    if (reader == nullptr)
        return usageError (command, "cannot read '" + parsed.positional[0] + "' as audio (WAV or AIFF)");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return usageError (command, "'" + parsed.positional[0] + "' has " + std::to_string (reader->numChannels)
                                        + " channels; the unit takes mono or stereo");
    if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
        return usageError (command, "'" + parsed.positional[0] + "' has an unusable sample rate");

    // Set the processor up as a host would: layout, PROMs, state, memory, parameters.
    const bool mono = reader->numChannels == 1;
    if (mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
    }

    if (! settings.proms.isEmpty())
    {
        juce::String report;
        processor.loadPromFiles (settings.proms, report);
        std::cout << report;
    }

    if (settings.hasState)
        processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());

    if (settings.memory.has_value())
    {
        applySetting (processor.parameters, { ostrel::ids::delayMemory, (float) *settings.memory });
        processor.recallDelayMemory();
    }

    for (const auto& setting : settings.settings)
        applySetting (processor.parameters, setting);

    // Like a host opening a session: the settings arrive as a restored state, so
    // the first block applies them at once instead of gliding towards them.
    {
        juce::MemoryBlock session;
        processor.getStateInformation (session);
        processor.setStateInformation (session.getData(), (int) session.getSize());
    }

    std::cout << processor.getPromStatus() << "\n" << std::flush;

    const double rate = reader->sampleRate;
    const int64_t inputLength = reader->lengthInSamples;
    const int64_t totalLength = inputLength + (int64_t) std::llround (settings.tailSeconds * rate);

    // Written next to the target and moved into place only when complete.
    juce::TemporaryFile temporary (settings.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            std::cerr << "ostrel render: cannot write '" << parsed.positional[1] << "'\n";
            return exitFailure;
        }

        juce::WavAudioFormat wav;
        writer.reset (wav.createWriterFor (stream.get(), rate, 2, settings.bits, {}, 0));
        if (writer == nullptr)
        {
            std::cerr << "ostrel render: cannot write a " << settings.bits << "-bit WAV file at " << rate << " Hz\n";
            return exitFailure;
        }
        stream.release();   // the writer owns it now
    }

    processor.prepareToPlay (rate, settings.blockSize);

    ProgressBar progress (isatty (STDERR_FILENO) != 0 && (double) totalLength / rate > progressAboveSeconds);
    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;

    for (int64_t position = 0; position < totalLength; position += settings.blockSize)
    {
        const int n = (int) std::min<int64_t> (settings.blockSize, totalLength - position);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();

        const auto fromFile = (int) std::clamp<int64_t> (inputLength - position, 0, n);
        if (fromFile > 0 && ! reader->read (&buffer, 0, fromFile, position, true, ! mono))
        {
            std::cerr << "ostrel render: reading '" << parsed.positional[0] << "' failed\n";
            return exitFailure;
        }
        if (mono)
            buffer.clear (1, 0, n);   // a mono layout has no second input channel

        processor.processBlock (buffer, midi);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
        {
            std::cerr << "ostrel render: writing '" << parsed.positional[1] << "' failed\n";
            return exitFailure;
        }

        progress.show (position + n, totalLength);
    }

    progress.finish();
    processor.releaseResources();
    writer.reset();   // flushes the header

    if (! temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "ostrel render: cannot move the result to '" << parsed.positional[1] << "'\n";
        return exitFailure;
    }

    return exitOk;
}

const CommandRegistration registration ({
    command,
    renderUsage,
    "run audio file IN (WAV or AIFF; FLAC is not available in this build) through the plug-in, in blocks of "
    "--block samples (default 512) at the file's rate, with --tail seconds of silence appended (default 2), "
    "and write a stereo WAV (--bits 16, 24 or 32 float, default 32) at the same rate. The output is not shifted "
    "for the plug-in's latency. The PROM cache is not used: PROMs come from --proms items or from an Ostrel* "
    "folder or .zip beside the tool. Applied in order: --state FILE (a saved state), --memory N (selects and "
    "recalls delay memory N), then each --set ID=VALUE (plain value; a choice also by its text); all take effect "
    "from the first sample, as when a host opens a session. Prints the "
    "PROM status line. Exit 0, 1 on a write error, 2 on a usage error (nothing written).",
    runRender });
} // namespace
} // namespace ostrel::cli
