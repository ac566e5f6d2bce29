/*
 * Turns micro-program text sources into PROM images: control PROMs holding five bytes per step for
 * two halves, reverb PROMs holding tap times, and a BCD translation table. assembleMicroProgram
 * feeds every source to one Assembler through addSource, which strips '#' comments and dispatches
 * each line to a parser. The parsers record steps in steps[half][step] and tap times in pages, and
 * they collect errors instead of stopping. finish must come after all sources: it runs the
 * whole-program checks (latch marker, edge lines, missing reverb programs), builds the images even
 * when errors exist, and returns errors sorted by source order.
 */
#include "MicroAssembler.h"

#include "engine/MachineUnits.h"

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

namespace ostrel
{
namespace
{
using namespace microcode;

// The named controls a step can switch on. Each maps to one control line, or to
// a fixed combination (a DRAM read is the access line plus a DAC select).
// clang-format off
enum class Control : int
{
    // demux1 and demux2 have no entry in controlNames: they are written only as demux1=N or
    // demux2=N, so findControl never returns them.
    ramToBus, reverbToBus, counterToBus, frameToOffset, counterToOffset,
    ramWrite, displayWrite,
    load, loadIfZero, countAuto, countDown, countIdle,
    compare, zeroTest, clear, add, addIfAuto,
    convert, dramWrite, read1, read2,
    demux1, demux2,
    latch,
};

// Relies on latch being the last enumerator; a control added after it would fall outside the
// bitset.
constexpr int controlCount = (int) Control::latch + 1;

// The controls a step switches on, indexed by Control.
struct ControlSet
{
    // Indexed by the Control value cast to size_t; a default ControlSet has every control off.
    std::bitset<controlCount> bits;

    bool operator[] (Control c) const { return bits[(size_t) c]; }
    std::bitset<controlCount>::reference operator[] (Control c) { return bits[(size_t) c]; }
};

// One source word and the control it switches on, searched linearly by findControl.
struct ControlName
{
    const char* name;
    Control control;
};

// These words are also reserved against 'define'. Every enumerator except demux1 and demux2
// appears here, which is why nameOf handles those two separately.
constexpr ControlName controlNames[] = {
    { "ram>bus", Control::ramToBus },           { "reverb>bus", Control::reverbToBus },         { "counter>bus", Control::counterToBus },
    { "frame>offset", Control::frameToOffset }, { "counter>offset", Control::counterToOffset },
    { "ram-write", Control::ramWrite },         { "display-write", Control::displayWrite },
    { "load", Control::load },                  { "load-if-zero", Control::loadIfZero },
    { "count-auto", Control::countAuto },       { "count-down", Control::countDown },           { "count-idle", Control::countIdle },
    { "compare", Control::compare },            { "zero-test", Control::zeroTest },
    { "clear", Control::clear },                { "add", Control::add },                        { "add-if-auto", Control::addIfAuto },
    { "convert", Control::convert },            { "write", Control::dramWrite },
    { "read1", Control::read1 },                { "read2", Control::read2 },
    { "latch", Control::latch },
};
// clang-format on

const char* nameOf (Control c)
{
    // The demux controls are absent from controlNames, so their names are supplied here.
    if (c == Control::demux1)
        return "demux1";
    if (c == Control::demux2)
        return "demux2";
    for (const auto& n : controlNames)
        if (n.control == c)
            return n.name;
    // Reached only for an enumerator added to Control but not to controlNames.
    return "?";
}

// Controls of which a step may use at most one, with the reason shown to the user.
struct ExclusiveGroup
{
    std::vector<Control> members;
    // Appended after the first two members found, e.g. "load and count-down are two counter
    // operations; a step has one".
    const char* what;
};

const ExclusiveGroup exclusiveGroups[] = {
    { { Control::ramToBus, Control::reverbToBus, Control::counterToBus }, "drive the data bus at once" },
    { { Control::frameToOffset, Control::counterToOffset }, "drive the offset register at once" },
    { { Control::load, Control::loadIfZero, Control::countAuto, Control::countDown, Control::countIdle },
      "are two counter operations; a step has one" },
    { { Control::dramWrite, Control::read1, Control::read2 }, "are two DRAM accesses; a step has one" },
    { { Control::add, Control::addIfAuto }, "are the same address add strobe" },
};

// Edge-triggered lines: the decoder sees an event only where the line leaves its
// rest level, so a named use is a one-step pulse and two uses need a rest between.
struct EdgeLine
{
    // Any of these controls drives the same physical line, so add and add-if-auto count as one
    // line for the edge check.
    std::vector<Control> uses;
    const char* what;
};

const EdgeLine edgeLines[] = {
    { { Control::convert }, "ADC strobe" },
    { { Control::add, Control::addIfAuto }, "address add strobe" },
    { { Control::zeroTest }, "zero test strobe" },
    { { Control::demux1 }, "DAC1 demultiplexer strobe" },
    { { Control::demux2 }, "DAC2 demultiplexer strobe" },
};

// One parsed step line. The same value is copied into both halves for 'half both', and file and
// line are kept so that the whole-program checks can report against it.
struct StepLines
{
    // Marks a slot already given, for the duplicate check; checkEdges skips undefined slots, and
    // buildControlImages emits idle bytes for them.
    bool defined = false;
    std::string file;
    int line = 0;
    ControlSet on;
    // 0-15; it lands in the high nibble of the IC75 byte and defaults to 0 when no a= is written.
    int address = 0;
    // Used only to report a second a= on the same step.
    bool addressGiven = false;
    // The output channel shared by both demultiplexers, 0-7.
    int channel = 0;
};

struct ReverbPage
{
    bool defined = false;
    std::string file;
    int line = 0;
    // Tap times in frames, complemented only when the image is built.
    std::array<uint16_t, tapsPerPage> frames {};
};

// Set by the last 'half' line; addSource resets it to none, so each source must open a half
// section before its first step.
enum class HalfTarget
{
    none,
    first,
    second,
    both
};

std::string trim (const std::string& s)
{
    // Narrows from both ends; an all-space string yields an empty result.
    size_t b = 0, e = s.size();
    while (b < e && std::isspace ((unsigned char) s[b]))
        ++b;
    while (e > b && std::isspace ((unsigned char) s[e - 1]))
        --e;
    return s.substr (b, e - b);
}

// Whitespace and commas both separate, and empty words are dropped, so "load, ,clear" gives two
// words.
std::vector<std::string> splitWords (const std::string& s)
{
    std::vector<std::string> words;
    std::string current;
    for (const char c : s)
    {
        if (std::isspace ((unsigned char) c) || c == ',')
        {
            if (! current.empty())
                words.push_back (current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    if (! current.empty())
        words.push_back (current);
    return words;
}

// Identifier rules: a word that starts with a digit is never looked up as a defined name.
bool isName (const std::string& s)
{
    if (s.empty() || ! (std::isalpha ((unsigned char) s[0]) || s[0] == '_'))
        return false;
    for (const char c : s)
        if (! (std::isalnum ((unsigned char) c) || c == '_'))
            return false;
    return true;
}

class Assembler
{
public:
    void addSource (const MicroSource& source)
    {
        // file and lineNumber are what error() reports, so they must be current while this source
        // is parsed; line numbers restart at 1 for each source.
        file = source.name;
        // The order of names here sets the order of the reported errors in finish.
        sourceNames.push_back (file);
        target = HalfTarget::none;

        std::istringstream in (source.text);
        std::string raw;
        lineNumber = 0;
        while (std::getline (in, raw))
        {
            ++lineNumber;
            // A '#' cuts the rest of the line, wherever it stands.
            if (const auto hash = raw.find ('#'); hash != std::string::npos)
                raw.erase (hash);
            const auto text = trim (raw);
            if (! text.empty())
                parseLine (text);
        }
    }

    // Each check adds to errors, and the images are built regardless, so callers must look at
    // errors before trusting the images.
    MicroAssembly finish()
    {
        MicroAssembly result;
        // Must run before checkEdges, which depends on the latchStep it sets.
        checkLatchMarkers();
        checkEdges();
        checkReverbPages();

        result.hasControl = hasControl;
        result.hasReverb = hasReverb;
        result.bcd = bcdTranslationImage();

        if (hasControl)
            buildControlImages (result);
        if (hasReverb)
            buildReverbImages (result);

        // Report in source order, whichever check found the mistake.
        std::stable_sort (errors.begin(), errors.end(),
                          [this] (const MicroAssemblyError& x, const MicroAssemblyError& y) {
                              const int fx = sourceIndex (x.file), fy = sourceIndex (y.file);
                              return fx != fy ? fx < fy : x.line < y.line;
                          });
        result.errors = std::move (errors);
        return result;
    }

private:
    // ------------------------------------------------------------------ errors
    int sourceIndex (const std::string& name) const
    {
        // Gives the index of the first source with that name, or the count of names when it is
        // absent.
        return (int) (std::find (sourceNames.begin(), sourceNames.end(), name) - sourceNames.begin());
    }

    // Reports at the line being parsed, so it is only meaningful inside addSource; the
    // whole-program checks use errorAt with stored positions.
    void error (const std::string& message) { errors.push_back ({ file, lineNumber, message }); }

    // A step given for both halves is checked in each; its mistake is reported once.
    void errorAt (const std::string& f, int line, const std::string& message)
    {
        // Linear scan over all errors, which is enough because only the whole-program checks come
        // through here.
        for (const auto& e : errors)
            if (e.file == f && e.line == line && e.message == message)
                return;
        errors.push_back ({ f, line, message });
    }

    // ------------------------------------------------------------------ numbers
    std::optional<long> parseInteger (const std::string& s) const
    {
        // Names are tried first, so a defined name stands wherever a number may. No sign is
        // accepted, so "-1" is rejected.
        if (s.empty())
            return std::nullopt;
        if (isName (s))
        {
            const auto it = names.find (s);
            if (it == names.end())
                return std::nullopt;
            return it->second;
        }
        // Needs at least one digit after the prefix: "0x" alone falls through to decimal and is
        // rejected at the 'x'.
        const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        long value = 0;
        for (size_t i = hex ? 2 : 0; i < s.size(); ++i)
        {
            const char c = (char) std::tolower ((unsigned char) s[i]);
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = 10 + c - 'a';
            else
                return std::nullopt;
            value = value * (hex ? 16 : 10) + digit;
            // Checked after every digit, so value never overflows a long; "0x1000000" fails on its
            // last digit.
            if (value > 0xFFFFFF)
                return std::nullopt;
        }
        return value;
    }

    // A number in a range; reports "what" when it is not one.
    std::optional<int> number (const std::string& s, long low, long high, const std::string& what)
    {
        // A failed word that looks like a name is reported as an unknown name, anything else as
        // not a number, e.g. "address 16 is out of range 0-15".
        const auto value = parseInteger (s);
        if (! value)
        {
            if (isName (s))
                error ("unknown name '" + s + "' for " + what);
            else
                error ("'" + s + "' is not a number (" + what + ")");
            return std::nullopt;
        }
        if (*value < low || *value > high)
        {
            error (what + " " + s + " is out of range " + std::to_string (low) + "-" + std::to_string (high));
            return std::nullopt;
        }
        return (int) *value;
    }

    // A delay time: whole frames, or milliseconds with an "ms" suffix (40 frames per ms).
    // Not encodeTimeWord: a time past the last frame is a mistake in the source
    // here, where the panel's codec would clamp it.
    std::optional<uint16_t> frames (const std::string& s)
    {
        // The size must exceed 2, so a bare "ms" goes to number() and fails as an unknown name.
        // Defined names work only without the suffix.
        if (s.size() > 2 && s.compare (s.size() - 2, 2, "ms") == 0)
        {
            const std::string digits = s.substr (0, s.size() - 2);
            char* end = nullptr;
            const double ms = std::strtod (digits.c_str(), &end);
            // Rejects an empty number, trailing characters, negatives, and NaN, because the
            // comparison is false for NaN.
            if (end == digits.c_str() || *end != '\0' || ! (ms >= 0.0))
            {
                error ("'" + s + "' is not a time in milliseconds");
                return std::nullopt;
            }
            // Rounds half up: "10ms" gives 400 frames, and "0.0125ms" gives 0.5, which becomes 1
            // frame.
            const double f = std::floor (ms * framesPerMs + 0.5);
            if (f > 65535.0)
            {
                error ("time " + s + " is beyond 1638.375ms (65535 frames)");
                return std::nullopt;
            }
            return (uint16_t) f;
        }
        const auto value = number (s, 0, 65535, "tap time in frames");
        if (! value)
            return std::nullopt;
        return (uint16_t) *value;
    }

    // ------------------------------------------------------------------ lines
    void parseLine (const std::string& text)
    {
        const auto words = splitWords (text);
        if (words.empty())
            return; // only separators (commas): as blank as an empty line
        const auto& head = words.front();

        // The whole text goes to parseStep, which splits at the colon itself, so "5:load" with no
        // space still counts as a step.
        if (std::isdigit ((unsigned char) head[0]))
            return parseStep (text);
        if (head == "half")
            return parseHalf (words);
        if (head == "define")
            return parseDefine (words);
        if (head == "reverb")
            return parseReverb (text);

        error ("unknown line '" + head + "': expected a step (N: ...), half, reverb or define");
    }

    void parseHalf (const std::vector<std::string>& words)
    {
        if (words.size() != 2 || (words[1] != "0" && words[1] != "1" && words[1] != "both"))
        {
            error ("expected 'half 0', 'half 1' or 'half both'");
            return;
        }
        // hasControl is set here, so a source that has a half section but no steps still yields
        // all-idle control images.
        target = words[1] == "0" ? HalfTarget::first : words[1] == "1" ? HalfTarget::second : HalfTarget::both;
        hasControl = true;
    }

    void parseDefine (const std::vector<std::string>& words)
    {
        if (words.size() != 3 || ! isName (words[1]))
        {
            error ("expected 'define NAME VALUE'");
            return;
        }
        // "a" is reserved because a=N is how an address is written.
        if (findControl (words[1]) || words[1] == "half" || words[1] == "reverb" || words[1] == "define"
            || words[1] == "a" || words[1] == "demux1" || words[1] == "demux2")
        {
            error ("'" + words[1] + "' is a word of the language and cannot be defined");
            return;
        }
        // names is never cleared, so a definition holds for every later line and every later
        // source, and a name cannot be given twice anywhere.
        if (names.count (words[1]) != 0)
        {
            error ("'" + words[1] + "' is already defined");
            return;
        }
        // The value may itself be an earlier defined name, since parseInteger looks names up.
        const auto value = parseInteger (words[2]);
        if (! value)
        {
            error ("'" + words[2] + "' is not a number");
            return;
        }
        names[words[1]] = *value;
    }

    // "N: TOKEN..." with N the step 0-127.
    void parseStep (const std::string& text)
    {
        const auto colon = text.find (':');
        if (colon == std::string::npos)
        {
            error ("a step line is 'N: controls...' (missing ':')");
            return;
        }
        // The step number may be a defined name, and it is checked against 0 to stepsPerHalf - 1.
        const auto step = number (trim (text.substr (0, colon)), 0, stepsPerHalf - 1, "step");
        if (! step)
            return;
        if (target == HalfTarget::none)
        {
            error ("step " + std::to_string (*step) + " is outside a 'half' section");
            return;
        }

        StepLines stepLines;
        stepLines.defined = true;
        stepLines.file = file;
        stepLines.line = lineNumber;
        // A step with any error in its controls is not stored, so it neither takes its slot nor
        // enters the later checks.
        if (! parseControls (splitWords (text.substr (colon + 1)), stepLines))
            return;

        // checkLatchMarkers scans only the first half, so a marker in half 1 would be ignored
        // without this check.
        if (stepLines.on[Control::latch] && target == HalfTarget::second)
        {
            error ("the latch marker is read from the first half only (put it in 'half 0' or 'half both')");
            return;
        }

        // For 'half both', a clash in one half is reported, but the step is still stored in the
        // other half.
        for (int h = 0; h < 2; ++h)
        {
            const bool wanted =
                target == HalfTarget::both || (h == 0 ? target == HalfTarget::first : target == HalfTarget::second);
            if (! wanted)
                continue;
            auto& slot = steps[(size_t) h][(size_t) *step];
            if (slot.defined)
            {
                error ("step " + std::to_string (*step) + " of half " + std::to_string (h) + " is already given at "
                       + slot.file + ":" + std::to_string (slot.line));
                continue;
            }
            slot = stepLines;
        }
    }

    static std::optional<Control> findControl (const std::string& word)
    {
        for (const auto& n : controlNames)
            if (word == n.name)
                return n.control;
        return std::nullopt;
    }

    bool parseControls (const std::vector<std::string>& words, StepLines& stepLines)
    {
        // Any error added while this step is parsed, including range errors from number(), makes
        // the step fail.
        const size_t errorsBefore = errors.size();
        int channels[2] = { 0, 0 };

        auto turnOn = [&] (Control c) {
            // A repeated control is reported but stays on, so the later checks still see it.
            if (stepLines.on[c])
                error (std::string (nameOf (c)) + " is given twice");
            stepLines.on[c] = true;
        };

        for (const auto& word : words)
        {
            if (const auto eq = word.find ('='); eq != std::string::npos)
            {
                const auto key = word.substr (0, eq);
                const auto value = word.substr (eq + 1);
                if (key == "a")
                {
                    if (stepLines.addressGiven)
                        error ("the address is given twice");
                    if (const auto a = number (value, 0, 15, "address"))
                        stepLines.address = *a;
                    // Set even when the value was rejected, so a second a= on the line is still
                    // reported as a repeat.
                    stepLines.addressGiven = true;
                }
                else if (key == "demux1" || key == "demux2")
                {
                    const int dac = key == "demux1" ? 0 : 1;
                    // The demux control turns on even if its channel is bad; the error from
                    // number() still makes the step fail.
                    turnOn (dac == 0 ? Control::demux1 : Control::demux2);
                    if (const auto ch = number (value, 0, 7, "output channel"))
                        channels[dac] = *ch;
                }
                else
                {
                    error ("unknown setting '" + key + "=' (a=, demux1= and demux2= take values)");
                }
                continue;
            }

            if (word == "demux1" || word == "demux2")
            {
                error (word + " needs an output channel: " + word + "=0 ... " + word + "=7");
                continue;
            }
            if (word == "a")
            {
                error ("the address is written a=N");
                continue;
            }

            if (const auto c = findControl (word))
                turnOn (*c);
            else
                error ("unknown control '" + word + "'");
        }

        // Only the first two members present are named, even when three are given.
        for (const auto& group : exclusiveGroups)
        {
            std::vector<Control> present;
            for (const auto c : group.members)
                if (stepLines.on[c])
                    present.push_back (c);
            if (present.size() > 1)
                error (std::string (nameOf (present[0])) + " and " + nameOf (present[1]) + " " + group.what);
        }

        // Bit 2 of the address gates the add with the Slide Auto switch; the
        // source says which of the two it means, so the address must agree.
        if (stepLines.on[Control::add] && (stepLines.address & 4) != 0)
            error (
                "add with a=" + std::to_string (stepLines.address)
                + " would add only while Slide Auto is on (address bit 2 set): write add-if-auto, or use an address with bit 2 clear");
        if (stepLines.on[Control::addIfAuto] && (stepLines.address & 4) == 0)
            error ("add-if-auto needs an address with bit 2 set (a=4..7 or a=12..15), here a="
                   + std::to_string (stepLines.address));

        // Both demultiplexers read the one channel field of the step.
        if (stepLines.on[Control::demux1] && stepLines.on[Control::demux2] && channels[0] != channels[1])
            error ("demux1=" + std::to_string (channels[0]) + " and demux2=" + std::to_string (channels[1])
                   + " share one output channel field; use one channel or two steps");
        // With demux2 alone this takes channels[1]; with neither demux it takes channels[1], which
        // is 0.
        stepLines.channel = stepLines.on[Control::demux1] ? channels[0] : channels[1];

        return errors.size() == errorsBefore;
    }

    // "reverb N: T0 T1 ... T7"
    void parseReverb (const std::string& text)
    {
        // Set before the line is validated, so even a malformed reverb line makes finish demand
        // every program.
        hasReverb = true;
        if (firstReverbFile.empty())
            firstReverbFile = file;

        const auto colon = text.find (':');
        if (colon == std::string::npos)
        {
            error ("a reverb line is 'reverb N: eight tap times'");
            return;
        }
        // The part before the colon must be exactly "reverb N".
        const auto head = splitWords (text.substr (0, colon));
        if (head.size() != 2)
        {
            error ("a reverb line is 'reverb N: eight tap times'");
            return;
        }
        const auto page = number (head[1], 0, reverbPages - 1, "reverb program");
        if (! page)
            return;

        const auto times = splitWords (text.substr (colon + 1));
        if (times.size() != (size_t) tapsPerPage)
        {
            error ("reverb program " + std::to_string (*page) + " needs 8 tap times, found "
                   + std::to_string (times.size()));
            return;
        }

        ReverbPage entry;
        entry.defined = true;
        entry.file = file;
        entry.line = lineNumber;
        for (int j = 0; j < tapsPerPage; ++j)
        {
            // A bad time abandons the page and leaves it undefined, so checkReverbPages also lists
            // it as missing.
            const auto f = frames (times[(size_t) j]);
            if (! f)
                return;
            entry.frames[(size_t) j] = *f;
        }

        auto& slot = pages[(size_t) *page];
        if (slot.defined)
        {
            error ("reverb program " + std::to_string (*page) + " is already given at " + slot.file + ":"
                   + std::to_string (slot.line));
            return;
        }
        slot = entry;
    }

    // ------------------------------------------------------------------ whole-program checks
    // The decoder takes the first marker of the first half; a later one would be dead.
    void checkLatchMarkers()
    {
        // With no marker the latch defaults to the last step, so checkEdges treats step 0 as the
        // step that may follow either half.
        latchStep = stepsPerHalf - 1;
        bool found = false;
        for (int s = 0; s < stepsPerHalf; ++s)
        {
            const auto& stepLines = steps[0][(size_t) s];
            if (! stepLines.on[Control::latch])
                continue;
            if (! found)
            {
                latchStep = s;
                found = true;
            }
            else
            {
                errorAt (stepLines.file, stepLines.line,
                         "a second latch marker; only the first (step " + std::to_string (latchStep)
                             + ") takes effect");
            }
        }
    }

    static bool uses (const StepLines& stepLines, const EdgeLine& line)
    {
        for (const auto c : line.uses)
            if (stepLines.on[c])
                return true;
        return false;
    }

    // Steps run cyclically: step 127 is followed by step 0 of the next frame. At
    // the latch the frame may continue in the other half, so the step after the
    // latch step can follow the latch step of either half.
    void checkEdges()
    {
        // Example: a latch at step 63 gives afterLatch 64, and step 64 of each half is checked
        // against step 63 of both halves.
        const int afterLatch = (latchStep + 1) % stepsPerHalf;

        for (int h = 0; h < 2; ++h)
        {
            for (int s = 0; s < stepsPerHalf; ++s)
            {
                const auto& stepLines = steps[(size_t) h][(size_t) s];
                if (! stepLines.defined)
                    continue;

                // An undefined previous step has no controls set, so it never conflicts.
                std::vector<std::pair<int, int>> previous; // (half, step)
                if (s == afterLatch)
                {
                    previous.push_back ({ h, latchStep });
                    previous.push_back ({ 1 - h, latchStep });
                }
                else
                {
                    previous.push_back ({ h, (s + stepsPerHalf - 1) % stepsPerHalf });
                }

                for (const auto& line : edgeLines)
                {
                    if (! uses (stepLines, line))
                        continue;
                    for (const auto& [ph, ps] : previous)
                    {
                        if (! uses (steps[(size_t) ph][(size_t) ps], line))
                            continue;
                        std::string where = "step " + std::to_string (ps);
                        if (ph != h)
                            where += " of half " + std::to_string (ph) + " (the frame may switch halves at the latch)";
                        else if (s == 0)
                            where += " (step 0 follows step 127 of the previous frame)";
                        errorAt (stepLines.file, stepLines.line,
                                 std::string ("the ") + line.what + " cannot give an edge at step " + std::to_string (s)
                                     + ": it is still active from " + where
                                     + " and must return to rest between two edges");
                        // One error per edge line per step, even if both halves' latch steps
                        // conflict.
                        break;
                    }
                }
            }
        }
    }

    void checkReverbPages()
    {
        if (! hasReverb)
            return;
        std::string missing;
        for (int p = 0; p < reverbPages; ++p)
            if (! pages[(size_t) p].defined)
                missing += (missing.empty() ? "" : ", ") + std::to_string (p);
        if (! missing.empty())
            errorAt (firstReverbFile, 0, "reverb programs not defined: " + missing + " (all 32, 0-31, are needed)");
    }

    // ------------------------------------------------------------------ images
    void buildControlImages (MicroAssembly& result) const
    {
        // Each image holds both halves: half 0 in the first stepsPerHalf bytes, then half 1, at
        // index h * stepsPerHalf + s.
        for (auto& image : result.control)
            image.assign (2 * stepsPerHalf, 0);

        for (int h = 0; h < 2; ++h)
        {
            for (int s = 0; s < stepsPerHalf; ++s)
            {
                const auto& stepLines = steps[(size_t) h][(size_t) s];
                // Starts from each PROM's idle byte; a control clears its bit where its line is
                // active low and sets it where it is active high.
                uint8_t p72 = idle72, p73 = idle73, p74 = idle74, p75 = idle75, p76 = idle76;
                const auto& on = stepLines.on;

                if (on[Control::ramToBus])
                    p72 &= (uint8_t) ~0x08;
                if (on[Control::reverbToBus])
                    p72 &= (uint8_t) ~0x04;
                if (on[Control::counterToBus])
                    p72 &= (uint8_t) ~0x02;
                if (on[Control::frameToOffset])
                    p72 &= (uint8_t) ~0x01;
                if (on[Control::ramWrite])
                    p72 &= (uint8_t) ~0x10;
                if (on[Control::latch])
                    p72 |= 0x20;

                if (on[Control::load])
                    p73 |= 0x01;
                if (on[Control::loadIfZero])
                {
                    // The plain load bit, qualified by bit 7 of the IC74 byte.
                    p73 |= 0x01;
                    p74 |= 0x80;
                }
                if (on[Control::countAuto])
                    p74 |= 0x10; // step code 2*bit3 + bit4 = 1
                if (on[Control::countDown])
                    p74 |= 0x08; // code 2
                if (on[Control::countIdle])
                    p74 |= 0x18; // code 3

                if (on[Control::convert])
                    p73 &= (uint8_t) ~0x04;
                if (on[Control::add] || on[Control::addIfAuto])
                    p73 |= 0x08;
                if (on[Control::clear])
                    p73 &= (uint8_t) ~0x10;
                if (on[Control::compare])
                    p73 |= 0x20;
                if (on[Control::counterToOffset])
                    p73 &= (uint8_t) ~0x80;

                if (on[Control::displayWrite])
                    p74 |= 0x01;
                if (on[Control::zeroTest])
                    p74 |= 0x40;

                if (on[Control::dramWrite])
                {
                    // Every DRAM access clears the shared bit 0x20 of the IC74 byte; the second
                    // clear selects write, read1 or read2.
                    p74 &= (uint8_t) ~0x20;
                    p73 &= (uint8_t) ~0x40;
                }
                if (on[Control::read1])
                {
                    p74 &= (uint8_t) ~0x20;
                    p75 &= (uint8_t) ~0x01;
                }
                if (on[Control::read2])
                {
                    p74 &= (uint8_t) ~0x20;
                    p75 &= (uint8_t) ~0x08;
                }

                // Keeps the low nibble with its read selects; a=5 puts 0x50 in the high nibble.
                p75 = (uint8_t) ((p75 & 0x0F) | ((stepLines.address & 15) << 4));

                if (on[Control::demux1])
                    p76 &= (uint8_t) ~0x02;
                if (on[Control::demux2])
                    p76 &= (uint8_t) ~0x04;
                // The channel fills bits 3-5: channel 6 becomes 0x30.
                p76 = (uint8_t) ((p76 & ~0x38) | ((stepLines.channel & 7) << 3));

                const size_t at = (size_t) (h * stepsPerHalf + s);
                result.control[0][at] = p72;
                result.control[1][at] = p73;
                result.control[2][at] = p74;
                result.control[3][at] = p75;
                result.control[4][at] = p76;
            }
        }
    }

    // The reverb PROMs hold the complement of each tap time in frames, the same
    // encoding as the tap-time words of the RAM row, so one read path serves both.
    void buildReverbImages (MicroAssembly& result) const
    {
        // Bytes past the last page stay 0xFF. An undefined page has zero frames, which complement
        // to 0xFFFF.
        result.reverbHigh.assign (reverbPromSize, 0xFF);
        result.reverbLow.assign (reverbPromSize, 0xFF);
        for (int p = 0; p < reverbPages; ++p)
        {
            for (int j = 0; j < tapsPerPage; ++j)
            {
                const uint16_t word = (uint16_t) ~pages[(size_t) p].frames[(size_t) j];
                const size_t at = (size_t) (p * tapsPerPage + j);
                // Example: 400 frames = 0x0190, complemented 0xFE6F, so reverbHigh gets 0xFE and
                // reverbLow 0x6F.
                result.reverbHigh[at] = (uint8_t) (word >> 8);
                result.reverbLow[at] = (uint8_t) (word & 0xFF);
            }
        }
    }

    // Names in the order they were added, used only to sort errors.
    std::vector<std::string> sourceNames;
    std::string file;
    int lineNumber = 0;
    HalfTarget target = HalfTarget::none;
    bool hasControl = false;
    bool hasReverb = false;
    std::string firstReverbFile;
    // Recomputed by checkLatchMarkers on every finish.
    int latchStep = stepsPerHalf - 1;

    // Shared by all sources.
    std::map<std::string, long> names;
    std::array<std::array<StepLines, stepsPerHalf>, 2> steps;
    std::array<ReverbPage, reverbPages> pages;
    std::vector<MicroAssemblyError> errors;
};
} // namespace

std::string MicroAssemblyError::text() const
{
    if (line > 0)
        return file + ":" + std::to_string (line) + ": " + message;
    return file + ": " + message;
}

// Control images go to five consecutive slots starting at promIC72. The BCD image is always set;
// the others only when their sections appeared.
PromImages MicroAssembly::images() const
{
    PromImages set;
    if (hasControl)
        for (int i = 0; i < 5; ++i)
            set[(size_t) (promIC72 + i)] = control[(size_t) i];
    if (hasReverb)
    {
        set[promIC3] = reverbHigh;
        set[promIC4] = reverbLow;
    }
    set[promIC81] = bcd;
    return set;
}

PromImage bcdTranslationImage()
{
    // Byte index (T * 16 + U) >> 1 = T * 8 + (U >> 1); its low five bits are the
    // binary program number with the units' low bit dropped, which the engine
    // puts back from the BCD code itself. Entries past 31 (BCD 32-39 and the
    // non-decimal units 10-15) are never selected and continue the same count.
    PromImage image (bcdPromSize, 0);
    // Example: tens 2, pair 3 (units 6 and 7) is index 19 and holds (20 + 6) >> 1 = 13, which
    // stands for 26 or 27 once the engine restores the low bit. Bytes past index 31 stay 0.
    for (int tens = 0; tens < 4; ++tens)
        for (int pair = 0; pair < 8; ++pair)
            image[(size_t) (tens * 8 + pair)] = (uint8_t) (((tens * 10 + pair * 2) >> 1) & 0x1F);
    return image;
}

MicroAssembly assembleMicroProgram (const std::vector<MicroSource>& sources)
{
    // A fresh Assembler per call, so names, steps and errors never carry over between calls.
    Assembler assembler;
    for (const auto& source : sources)
        assembler.addSource (source);
    return assembler.finish();
}
} // namespace ostrel
