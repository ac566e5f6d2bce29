// `ostrel render`: run an audio file through the plug-in's processor, block by
// block, the way a host does, and write the result as WAV, AIFF, FLAC or Ogg
// Vorbis, lined up with the input (or, with --raw, as the plug-in put it out).
#include "AudioFiles.h"
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "HostSession.h"
#include "RemoveOnInterrupt.h"

#include "processor/FactoryPresets.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/SavedStateFile.h"
#include "processor/SavedStateReader.h"

#include <cmath>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::cli
{
namespace
{
const char* const command = "render";
const char* const renderUsage = "render [--preset NAME] [--set ID=VALUE]... [--memory N] [--state FILE] "
                                "[--proms ITEM]... "
                                "[--block N] [--tail SECONDS] [--bits 16|24|32] [--raw] [--reference] IN OUT";

constexpr double progressAboveSeconds = 5.0;
constexpr double maxTailSeconds = 3600.0;

// IN or OUT given as "-": standard input or output, as sox and ffmpeg take it.
const std::string standardStream = "-";

// The folder for the tool's own temporary files: TMPDIR as the shell has it, else /tmp.
juce::File temporaryFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    if (juce::File::isAbsolutePath (fromEnvironment) && juce::File (fromEnvironment).isDirectory())
        return juce::File (fromEnvironment);
    return juce::File ("/tmp");
}

// A pipe (standard input in `cat in.wav | ostrel render /dev/stdin ...`, a
// process substitution, a named FIFO): read once, start to end.
bool isPipe (const std::string& path)
{
    struct stat status = {};
    return ::stat (path.c_str(), &status) == 0 && (S_ISFIFO (status.st_mode) || S_ISSOCK (status.st_mode));
}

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

// The temporary file beside `output`: JUCE's "<name>_temp<hex>.<ext>" while
// that name fits the folder's longest file name, else a short one of its own.
// An output name near the limit is valid, and the user never chose the
// temporary one, so it must never be what fails.
juce::File temporaryFileFor (const juce::File& output)
{
    const auto folder = output.getParentDirectory();
    const auto longest = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    const auto nameBytes = (long) output.getFileName().getNumBytesAsUTF8();
    const auto suffix = "_temp" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

    if (nameBytes + suffix.length() + 4 <= (longest > 0 ? longest : 255)) // room for JUCE's " (2)"
        return output.getSiblingFile (output.getFileNameWithoutExtension() + suffix)
            .withFileExtension (output.getFileExtension())
            .getNonexistentSibling (false);

    return folder.getChildFile ("ostrel-render" + suffix + ".tmp").getNonexistentSibling (false);
}

struct RenderSettings
{
    std::vector<ParameterSetting> settings;
    std::optional<int> memory;
    int preset = -1;
    juce::MemoryBlock state;
    bool hasState = false;
    juce::Array<juce::File> proms;
    int blockSize = 512;
    double tailSeconds = 2.0;
    std::optional<int> bits;
    bool raw = false;
    OutputFormat format;
    juce::File input, output;
    bool inputIsStream = false; // "-" or a pipe: spooled to a temporary file first
    bool outputIsStandardOutput = false;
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
        settings.memory = parseIntegerOption ("--memory", parsed.last ("--memory"), 0, delayMemoryCount - 1, problem);
        if (! settings.memory)
            return problem;
    }

    if (parsed.has ("--preset"))
    {
        settings.preset = findFactoryPreset (juce::String::fromUTF8 (parsed.last ("--preset").c_str()));
        if (settings.preset < 0)
            return "no factory preset is named '" + parsed.last ("--preset") + "'; ostrel presets lists them";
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
    settings.inputIsStream = parsed.positional[0] == standardStream || isPipe (parsed.positional[0]);
    settings.outputIsStandardOutput = parsed.positional[1] == standardStream;

    if (parsed.positional[0] == standardStream && isatty (STDIN_FILENO) != 0)
        return "IN is '-' but standard input is a terminal: pipe the audio in";

    if (settings.outputIsStandardOutput)
    {
        // No name to take the format from: standard output carries WAV.
        if (isatty (STDOUT_FILENO) != 0)
            return "OUT is '-' but standard output is a terminal: pipe it on or redirect it to a file";
        if (auto formatProblem =
                chooseOutputFormat (juce::File ("/standard-output.wav"), settings.bits, settings.format))
            return formatProblem;
    }
    else
    {
        if (! settings.output.getParentDirectory().isDirectory())
            return "the folder of '" + parsed.positional[1] + "' does not exist";
        if (settings.output.isDirectory())
            return "'" + parsed.positional[1] + "' is a folder";
        if (auto formatProblem = chooseOutputFormat (settings.output, settings.bits, settings.format))
            return formatProblem;
    }

    settings.raw = parsed.has ("--raw");

    return std::nullopt;
}

int runRender (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    if (auto problem = parseArguments (
            args, { "--set", "--preset", "--memory", "--state", "--proms", "--block", "--tail", "--bits" }, parsed,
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

    // With the audio going to standard output, everything said goes to standard error.
    auto& messages = settings.outputIsStandardOutput ? std::cerr : std::cout;

    std::string openProblem;
    std::unique_ptr<AudioInput> reader;

    if (settings.inputIsStream)
    {
        // The decoders seek (to read a header's length, a FLAC's or an Ogg's end),
        // which a pipe cannot: the stream is kept in a temporary file, removed
        // again as soon as it is open.
        const juce::TemporaryFile spool (temporaryFolder().getChildFile ("ostrel-render-input"));
        {
            const RemoveOnInterrupt removeSpoolOnInterrupt (spool.getFile());
            const bool fromStandardInput = parsed.positional[0] == standardStream;
            const int fd =
                fromStandardInput ? STDIN_FILENO : ::open (parsed.positional[0].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return usageError (command, "cannot open '" + parsed.positional[0] + "'");
            const bool spooled = spoolStream (fd, spool.getFile(), openProblem);
            if (! fromStandardInput)
                ::close (fd);
            if (! spooled)
            {
                std::cerr << "ostrel render: " << openProblem << "\n";
                return exitFailure;
            }
        }
        reader = AudioInput::open (spool.getFile(), openProblem);
        if (reader == nullptr)
        {
            // Named as the user named it, not as the temporary file: libsndfile's reason follows the colon.
            const auto reason = openProblem.substr (std::min (openProblem.size(), openProblem.find ("): ") + 1));
            openProblem = "cannot read "
                          + (parsed.positional[0] == standardStream ? std::string ("standard input")
                                                                    : "'" + parsed.positional[0] + "'")
                          + " as audio (WAV, AIFF, FLAC or Ogg Vorbis)" + reason;
        }
    }
    else
    {
        if (! settings.input.existsAsFile())
            return usageError (command, "'" + parsed.positional[0] + "' does not exist");

        reader = AudioInput::open (settings.input, openProblem);
    }

    if (reader == nullptr)
        return usageError (command, openProblem);
    if (reader->channels() < 1 || reader->channels() > 2)
        return usageError (command, "'" + parsed.positional[0] + "' has " + std::to_string (reader->channels())
                                        + " channels; the unit takes mono or stereo");
    if (reader->sampleRate() < 8000.0 || reader->sampleRate() > 768000.0)
        return usageError (command, "'" + parsed.positional[0] + "' has an unusable sample rate");
    if (reader->dataWarning())
        std::cerr << "ostrel render: " << *reader->dataWarning() << "\n";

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
        messages << report;
    }

    if (settings.hasState)
        processor.setStateInformation (settings.state.getData(), (int) settings.state.getSize());

    if (settings.preset >= 0)
        processor.loadFactoryPreset (settings.preset);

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

    messages << processor.getPromStatus() << "\n" << std::flush;

    const double rate = reader->sampleRate();
    const int64_t tailLength = (int64_t) std::llround (settings.tailSeconds * rate);
    // An input of unknown length runs until the decoder finds its end, which
    // then sets the length; meanwhile it counts as longer than any real one.
    const bool lengthKnown = reader->lengthInFrames().has_value();
    constexpr int64_t untilTheEnd = std::numeric_limits<int64_t>::max() / 4;
    int64_t inputLength = reader->lengthInFrames().value_or (untilTheEnd);

    // Written next to the target and moved into place only when complete; an
    // interrupt or a file-size limit removes it rather than leaving a
    // half-written file behind. For standard output, written whole first so the
    // header holds the lengths.
    const auto target =
        settings.outputIsStandardOutput ? temporaryFolder().getChildFile ("ostrel-render-output.wav") : settings.output;
    juce::TemporaryFile temporary (target, temporaryFileFor (target));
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

    ProgressBar progress (lengthKnown && isatty (STDERR_FILENO) != 0
                          && (double) totalLength() / rate > progressAboveSeconds);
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
                if (lengthKnown)
                    std::cerr << "ostrel render: '" << parsed.positional[0] << "' ended after " << position + got
                              << " of " << inputLength << " frames; rendering those\n";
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

    if (settings.outputIsStandardOutput)
    {
        if (! writer->close() || ! copyToStandardOutput (temporary.getFile()))
        {
            std::cerr << "ostrel render: writing to standard output failed\n";
            return exitFailure;
        }
        return exitOk;
    }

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
      "IN may be '-' (standard input) or a pipe, OUT '-' (standard output, as WAV; the status line then goes to "
      "standard error): cat in.wav | ostrel render - - | aplay.\n"
      "By default OUT lines up with IN, as a host's export does: the plug-in's latency is removed from the "
      "front and OUT is exactly as long as IN plus the tail. --raw writes the plug-in's output as it comes, "
      "starting with the latency's worth of silence.\n"
      "The PROM cache is not used: PROMs come from --proms items or from an Ostrel* folder or .zip beside "
      "the tool. Applied in order: --state, --preset, --memory, then each --set; all take effect from the first sample, "
      "as when a host opens a session. Prints the PROM status line. A WAV whose header promises more than the "
      "file holds is rendered as far as it goes, with a warning; one whose data chunk says 0 bytes while audio "
      "follows renders nothing, with a warning. "
      "Exit 0, 1 on a write error, 2 on a usage error (nothing written).",
      { { "--preset NAME", "start from a factory preset (its name or short name; ostrel presets lists them)" },
        { "--set ID=VALUE", "set a parameter: a plain value in its range or a choice's text (--set "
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
