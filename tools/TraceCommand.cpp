// `ostrel trace`: build the unit from PROM items and print its machine state
// after each frame, one JSON object per line.
#include "CliOptions.h"
#include "CommandRegistry.h"
#include "PromItems.h"
#include "processor/LayoutParameters.h"

#include "engine/EngineBuild.h"
#include "engine/MachineEngine.h"
#include "proms/FileSystemItems.h"
#include "proms/WellFormedUtf8.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace ostrel::cli
{
namespace
{
const char* const command = "trace";
const char* const traceUsage =
    "trace [--set ID=VALUE]... [--memory N] [--frames N] [--input FILE] [--reference] ITEM...";

// A fixed host rate gives the engine the same setup on every run, whatever machine the trace runs
// on.
constexpr double traceHostRate = 48000.0;
// One cap shared by --frames and by the number of input values read from a file.
constexpr int maxFrames = 100000000;

constexpr size_t longestInputLine = 4096;

// One machine-rate input value per line; blank lines and lines starting with '#'
// are skipped. Only a regular file is read (a device such as /dev/zero would
// never end), and what is held stays bounded: lines of at most 4096 characters
// and no more values than the most frames a trace runs.
std::optional<std::string> readInputFile (const std::string& path, std::vector<double>& values)
{
    // The kind is checked before opening, so folders and devices are rejected with their own
    // messages.
    const auto kind = fileSystemItems::statusOf (path).kind;

    if (kind == fileSystemItems::Kind::folder)
        return "input file '" + path + "' is a folder";

    if (kind == fileSystemItems::Kind::other)
        return "input file '" + path + "' is not a regular file";

    std::ifstream in (path);
    // A missing path and a stream that failed to open give the same message.
    if (kind == fileSystemItems::Kind::missing || ! in)
        return "cannot read input file '" + path + "'";

    std::string line;
    int lineNumber = 0;

    for (;;)
    {
        line.clear();
        bool ended = false;

        // Characters are read one at a time so the length is checked before the line grows. A very
        // long line therefore fails at 4096 characters without being held whole.
        for (char c; in.get (c);)
        {
            if (c == '\n')
            {
                ended = true;
                break;
            }

            // lineNumber hasn't been incremented yet for this line, hence the + 1.
            if (line.size() == longestInputLine)
                return path + ":" + std::to_string (lineNumber + 1) + ": line longer than "
                       + std::to_string (longestInputLine) + " characters";

            line += c;
        }

        // The loop stops only when end of file is reached with nothing read. A last line without
        // '\n' is still used, so "1\n2" yields two values.
        if (! ended && line.empty())
            break;

        ++lineNumber;
        repairUtf8 (line.data(), line.size()); // JUCE's trim must not step past the end
        const auto text = juce::String::fromUTF8 (line.data(), (int) line.size()).trim().toStdString();

        // The '#' test runs after trimming, so indented comments are skipped too.
        if (text.empty() || text[0] == '#')
            continue;

        const auto value = parseNumber (text);
        if (! value.has_value())
            return path + ":" + std::to_string (lineNumber) + ": not a number: '" + text + "'";

        // The check comes before the push, so exactly maxFrames values are accepted.
        if (values.size() == (size_t) maxFrames)
            return path + ": more than " + std::to_string (maxFrames) + " input values";

        values.push_back (*value);
    }

    // bad() separates a real read error from the normal end of file that ended the loop.
    if (in.bad())
        return "cannot read input file '" + path + "'";

    return std::nullopt;
}

// The machine state after one frame, keys in a fixed order (a format other tools read).
void appendFrame (std::string& out, int frame, const MachineEngine& engine, const float output[2])
{
    // The numbers are written with snprintf into one reused buffer, not through streams, so the
    // text is the same whatever locale is set.
    const auto& core = engine.core;
    char number[64];

    auto add = [&out] (const char* text) { out += text; };
    // 64 characters hold any long long printed as decimal.
    auto addInt = [&out, &number] (long long value) {
        std::snprintf (number, sizeof (number), "%lld", value);
        out += number;
    };

    add ("{\"frame\":");
    addInt (frame);
    add (",\"half\":");
    addInt (core.currentHalf);
    add (",\"fc\":");
    addInt (core.frameCounter);
    add (",\"acc\":");
    addInt (core.addressAccumulator);
    add (",\"off\":");
    addInt (core.offsetRegister);
    add (",\"counter\":");
    addInt (core.counter);
    add (",\"bus\":");
    addInt (core.bus);
    add (",\"zero\":");
    // Flags are reduced to 0 or 1 so any nonzero value prints the same.
    addInt (core.zeroFlag != 0 ? 1 : 0);
    add (",\"cmp\":");
    addInt (core.compareFlag != 0 ? 1 : 0);
    add (",\"adc\":");
    addInt (core.adcWord);

    add (",\"demux\":[");
    constexpr int channels = MachineCore::demuxChannels;
    for (int i = 0; i < 2 * channels; ++i)
    {
        if (i > 0)
            add (",");
        // The two demux rows are flattened row-major: with channels = 8, i = 9 is row 1, column 1.
        addInt (core.demuxOutputs[(size_t) (i / channels)][(size_t) (i % channels)]);
    }

    add ("],\"display\":[");
    for (int i = 0; i < MachineCore::displayRegisterCount; ++i)
    {
        if (i > 0)
            add (",");
        addInt (engine.getDisplayRegister (i));
    }

    add ("],\"ram\":[");
    for (int i = 0; i < MachineCore::ramWordsPerRow; ++i)
    {
        if (i > 0)
            add (",");
        addInt (core.ramWord (i));
    }

    add ("],\"status\":");
    addInt (engine.getStatusWord());

    add (",\"out\":[");
    // %.9g gives enough digits to read each float back exactly.
    std::snprintf (number, sizeof (number), "%.9g,%.9g", (double) output[0], (double) output[1]);
    add (number);
    add ("]}\n");
}

int runTrace (const std::vector<std::string>& args)
{
    ParsedArguments parsed;
    // The four listed options take a value; --reference is a flag without one.
    if (auto problem = parseArguments (args, { "--set", "--memory", "--frames", "--input" }, parsed, { "--reference" }))
        return usageError (command, *problem);

    if (parsed.positional.empty())
        return usageError (command, "no PROM items given");

    std::string problem;
    int memory = 0;
    if (parsed.has ("--memory"))
    {
        // The memory number must lie within 0 to delayMemoryCount - 1, and the last --memory given
        // wins.
        const auto value = parseIntegerOption ("--memory", parsed.last ("--memory"), 0, delayMemoryCount - 1, problem);
        if (! value)
            return usageError (command, problem);
        memory = *value;
    }

    std::optional<int> frames;
    if (parsed.has ("--frames"))
    {
        // Zero frames is allowed and prints nothing.
        frames = parseIntegerOption ("--frames", parsed.last ("--frames"), 0, maxFrames, problem);
        if (! frames)
            return usageError (command, problem);
    }

    // Every parameter at its default, then the --set values.
    LayoutParameters parameters;
    std::vector<ParameterSetting> settings;
    // All --set values are parsed before any is applied, so one bad setting leaves no parameter
    // changed.
    if (auto settingProblem = parseSettings (parsed, parameters.state(), settings))
        return usageError (command, *settingProblem);
    for (const auto& setting : settings)
        applySetting (parameters.state(), setting);

    std::vector<double> inputs;
    if (parsed.has ("--input"))
        if (auto inputProblem = readInputFile (parsed.last ("--input"), inputs))
            return usageError (command, *inputProblem);

    // --frames wins, then the number of input values, then one frame. With 500 inputs, --frames 10
    // uses the first 10, and --frames 1000 runs the 500 values followed by 500 zeros.
    const int frameCount = frames.has_value() ? *frames : parsed.has ("--input") ? (int) inputs.size() : 1;

    PromSet set;
    std::string report;
    loadPromItems (parsed.positional, set, report);

    // A missing required PROM is reported on stderr, so stdout holds JSON lines only.
    if (! set.hasRequiredProms())
    {
        std::cerr << set.statusLine << "\n";
        return exitFailure;
    }

    EngineSetup setup;
    setup.sampleRate = traceHostRate;
    setup.parameters = parameters.engineRawValues();
    setup.memoryNumber = memory;
    setup.referenceExecutor = parsed.has ("--reference");
    const auto built = buildEngine (set.images, setup);
    auto& engine = *built;

    std::string out;
    out.reserve (1 << 16);

    for (int frame = 0; frame < frameCount; ++frame)
    {
        float output[2] {};
        // Frames beyond the input values are fed 0.0.
        engine.runFrame (frame < (int) inputs.size() ? inputs[(size_t) frame] : 0.0, output);
        appendFrame (out, frame, engine, output);

        // The output is flushed once it passes 32768 bytes, so memory stays bounded however many
        // frames run.
        if (out.size() > (1 << 15))
        {
            std::fwrite (out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }

    std::fwrite (out.data(), 1, out.size(), stdout);
    // The flush comes before returning, so every line is written before exit.
    std::fflush (stdout);
    return exitOk;
}

const CommandRegistration registration (
    { command,
      traceUsage,
      "run the machine frame by frame and print its state as JSON",
      runTrace,
      "Build the unit from PROM items (in memory only), every parameter at its default unless set, and run "
      "it frame by frame at the machine rate; with neither --input nor --frames one frame of silence. "
      "Prints one JSON object per frame: "
      "frame, half, fc, acc, off, counter, bus, zero, cmp, adc, demux[16], display[16], ram[16], status, out[L,R]. "
      "Exit 0, 1 when a required PROM is missing (status line on stderr), 2 on a usage error.",
      { { "--set ID=VALUE", "set a parameter: a plain value in its range or a choice's text; repeatable "
                            "(ostrel params lists them)" },
        { "--memory N", "use delay memory N (0-79) for the RAM row; default 0" },
        { "--input FILE", "one machine-rate input value per frame, one decimal number a line; blank lines "
                          "and # comments are skipped" },
        { "--frames N", "run N frames (inputs missing from --input are 0)" },
        { "--reference", "run the program with the interpreted executor instead of the compiled one; "
                         "the trace is the same byte for byte (a check on the fast path)" } } });
} // namespace
} // namespace ostrel::cli
