// `ostrel render`: run an audio file through the plug-in's processor, block by
// block, the way a host does, and write the result as WAV, AIFF, FLAC or Ogg
// Vorbis, lined up with the input (or, with --raw, as the plug-in put it out).
#include "AudioFiles.h"
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "HostSession.h"
#include "RemoveOnInterrupt.h"

#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SavedStateFile.h"
#include "processor/SavedStateReader.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace ostrel::cli
{
namespace
{
const char* const command = "render";
const char* const renderUsage = "render [--set ID=VALUE]... [--memory N] [--state FILE] [--proms ITEM]... "
                                "[--block N] [--tail SECONDS] [--bits 16|24|32] [--raw] [--reference] IN OUT";

constexpr double progressAboveSeconds = 5.0;
constexpr double maxTailSeconds = 3600.0;

// A one-line bar that redraws itself on a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (bool shown)
        : visible (shown)
    {
    }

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
    std::optional<int> bits;
    bool raw = false;
    OutputFormat format;
    juce::File input, output;
};

// Everything that can be wrong with the command line or the input is found
// here, before anything is written.
std::optional<std::string> readSettings (const ParsedArguments& parsed, juce::AudioProcessorValueTreeState& state,
                                         RenderSettings& settings)
{
    if (parsed.positional.size() != 2)
        return "expected IN and OUT, got " + std::to_string (parsed.positional.size()) + " file arguments";

    std::string problem;

    if (parsed.has ("--memory"))
    {
        settings.memory = parseIntegerOption ("--memory", parsed.last ("--memory"), 0, 79, problem);
        if (! settings.memory)
            return problem;
    }

    if (parsed.has ("--block"))
    {
        const auto block = parseIntegerOption ("--block", parsed.last ("--block"), 1, 1 << 20, problem);
        if (! block)
            return problem;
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

    if (auto settingProblem = parseSettings (parsed, state, settings.settings))
        return settingProblem;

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
    if (auto formatProblem = chooseOutputFormat (settings.output, settings.bits, settings.format))
        return formatProblem;

    settings.raw = parsed.has ("--raw");

    return std::nullopt;
}

int runRender (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem =
            parseArguments (args, { "--set", "--memory", "--state", "--proms", "--block", "--tail", "--bits" }, parsed,
                            { "--raw", "--reference" }))
        return usageError (command, *problem);

    // The user's PROM cache is never read or written; the start-up search beside
    // the tool still runs, as it does beside the app.
    ProcessorOptions options;
    options.usePromCache = false;
    options.referenceExecutor = parsed.has ("--reference");
    OstrelProcessor processor (options);

    RenderSettings settings;
    if (auto problem = readSettings (parsed, processor.parameters, settings))
        return usageError (command, *problem);

    if (! settings.input.existsAsFile())
        return usageError (command, "'" + parsed.positional[0] + "' does not exist");

    std::string openProblem;
    auto reader = AudioInput::open (settings.input, openProblem);

    if (reader == nullptr)
        return usageError (command, openProblem);
    if (reader->channels() < 1 || reader->channels() > 2)
        return usageError (command, "'" + parsed.positional[0] + "' has " + std::to_string (reader->channels())
                                        + " channels; the unit takes mono or stereo");
    if (reader->sampleRate() < 8000.0 || reader->sampleRate() > 768000.0)
        return usageError (command, "'" + parsed.positional[0] + "' has an unusable sample rate");
    if (reader->shortfall())
        std::cerr << "ostrel render: " << *reader->shortfall() << "\n";

    // Set the processor up as a host would: layout, PROMs, state, memory, parameters.
    const bool mono = reader->channels() == 1;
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
    openLikeSession (processor);

    std::cout << processor.getPromStatus() << "\n" << std::flush;

    const double rate = reader->sampleRate();
    const int64_t tailLength = (int64_t) std::llround (settings.tailSeconds * rate);
    int64_t inputLength = reader->lengthInFrames();

    // Written next to the target and moved into place only when complete; an
    // interrupt removes it rather than leaving a half-written file behind.
    juce::TemporaryFile temporary (settings.output);
    RemoveOnInterrupt removeOnInterrupt (temporary.getFile());
    std::string createProblem;
    auto writer = AudioOutput::create (temporary.getFile(), settings.format, rate, 2, createProblem);
    if (writer == nullptr)
    {
        std::cerr << "ostrel render: " << createProblem << "\n";
        return exitFailure;
    }

    processor.prepareToPlay (rate, settings.blockSize);

    // The plug-in answers `latency` samples late; a lined-up render runs that much
    // longer and drops the first `latency` samples, as a host's export does.
    const int64_t latency = settings.raw ? 0 : std::max (0, processor.getLatencySamples());
    const auto totalLength = [&] { return inputLength + tailLength + latency; };

    ProgressBar progress (isatty (STDERR_FILENO) != 0 && (double) totalLength() / rate > progressAboveSeconds);
    juce::AudioBuffer<float> buffer (2, settings.blockSize);
    juce::MidiBuffer midi;

    for (int64_t position = 0; position < totalLength(); position += settings.blockSize)
    {
        const int n = (int) std::min<int64_t> (settings.blockSize, totalLength() - position);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();

        const auto fromFile = (int) std::clamp<int64_t> (inputLength - position, 0, n);
        if (fromFile > 0)
        {
            const int got = reader->read (buffer, fromFile);
            if (got < fromFile)
            {
                // The header promised more than the decoder found: the input ends here.
                std::cerr << "ostrel render: '" << parsed.positional[0] << "' ended after " << position + got << " of "
                          << inputLength << " frames; rendering those\n";
                inputLength = position + got;
            }
        }
        if (mono)
            buffer.clear (1, 0, n); // a mono layout has no second input channel

        processor.processBlock (buffer, midi);

        const auto skip = (int) std::clamp<int64_t> (latency - position, 0, n);
        if (skip < n && ! writer->write (buffer, skip, n - skip))
        {
            std::cerr << "ostrel render: writing '" << parsed.positional[1] << "' failed\n";
            return exitFailure;
        }

        progress.show (position + n, totalLength());
    }

    progress.finish();
    processor.releaseResources();

    if (! writer->close() || ! temporary.overwriteTargetFileWithTemporary())
    {
        std::cerr << "ostrel render: cannot move the result to '" << parsed.positional[1] << "'\n";
        return exitFailure;
    }

    return exitOk;
}

const CommandRegistration registration (
    { command,
      renderUsage,
      "run an audio file through the plug-in and write the result",
      runRender,
      "Run audio file IN (WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo) through the plug-in at the file's "
      "rate, in blocks as a host does, with a tail of silence appended, and write OUT in stereo at the same "
      "rate. OUT's extension picks its format: .wav, .aif or .aiff (16, 24 or 32-bit float, default 32), "
      ".flac (16 or 24 bits, default 24), .ogg or .oga (Ogg Vorbis).\n"
      "By default OUT lines up with IN, as a host's export does: the plug-in's latency is removed from the "
      "front and OUT is exactly as long as IN plus the tail. --raw writes the plug-in's output as it comes, "
      "starting with the latency's worth of silence.\n"
      "The PROM cache is not used: PROMs come from --proms items or from an Ostrel* folder or .zip beside "
      "the tool. Applied in order: --state, --memory, then each --set; all take effect from the first sample, "
      "as when a host opens a session. Prints the PROM status line. A WAV whose header promises more than the "
      "file holds is rendered as far as it goes, with a warning. "
      "Exit 0, 1 on a write error, 2 on a usage error (nothing written).",
      { { "--set ID=VALUE", "set a parameter: a plain value in its range or a choice's text (--set "
                            "/Ostrel/Mode/Echo=On); repeatable; ostrel params lists them" },
        { "--memory N", "select delay memory N (0-79) and recall its times" },
        { "--state FILE", "restore a saved plug-in state first" },
        { "--proms ITEM", "load PROM images from a file, folder or .zip; repeatable" },
        { "--block N", "samples per processed block (default 512)" },
        { "--tail SECONDS", "silence appended after IN, 0 to 3600 (default 2)" },
        { "--bits 16|24|32", "sample format of WAV, AIFF (32 = float) or FLAC output" },
        { "--raw", "keep the plug-in's latency at the front; OUT is as long as IN plus the tail" },
        { "--reference", "run the unit's program with the interpreted executor instead of the compiled one; "
                         "the output is the same sample for sample (a check on the fast path)" } } });
} // namespace
} // namespace ostrel::cli
