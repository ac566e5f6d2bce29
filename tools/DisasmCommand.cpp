// `ostrel disasm ITEM...`: decodes the five control PROMs of the given items and
// prints the step program as text, one event per line, for reading and diffing.
// The format is described in docs/micro-architecture.md ("Reading a program").
#include "CommandRegistry.h"
#include "PromItems.h"

#include "engine/ControlProgram.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace ostrel::cli
{
namespace
{
// The command's synopsis, which the registration below passes as the usage line shown in help.
const char* const disasmUsage = "disasm ITEM...";

// Indexed by the numeric StepKind value, so the order here must match the enum's. printProgram
// also uses these names to label the per-kind counts.
const char* const kindNames[stepKindCount] = { "FrameStart", "AdcConvert", "BusTransfer", "RamWrite",   "AddressClear",
                                               "AddressAdd", "ZeroTest",   "Compare",     "DramAccess", "DisplayWrite",
                                               "DemuxLatch", "CounterOp",  "ModeLatch" };

// A kind at or beyond stepKindCount prints as "kind" plus its number, e.g. 13 gives "kind13", so
// an unexpected byte still shows in the listing.
std::string kindName (int kind) { return kind < stepKindCount ? kindNames[kind] : "kind" + std::to_string (kind); }

// The five bus enables of a BusTransfer as five binary digits, bit 4 first.
std::string selectBits (int sel)
{
    // Example: sel 18 (binary 10010) gives "0b10010". Bits above bit 4 are not shown.
    std::string text = "0b";
    for (int bit = 4; bit >= 0; --bit)
        text += ((sel >> bit) & 1) != 0 ? '1' : '0';
    return text;
}

// The enabled drivers of both buses, e.g. "ram+reverb" or "counter, frame>offset".
std::string busGloss (int sel)
{
    // The data-bus drivers, joined with "+" in the fixed order ram, reverb, counter.
    std::string data;
    const auto addData = [&data] (const char* name) { data += (data.empty() ? "" : "+") + std::string (name); };
    if ((sel & busSelect::ram) != 0)
        addData ("ram");
    if ((sel & busSelect::reverb) != 0)
        addData ("reverb");
    if ((sel & busSelect::counter) != 0)
        addData ("counter");

    // The offset-bus drivers, collected separately so they can be marked with ">offset".
    std::string offset;
    const auto addOffset = [&offset] (const char* name) { offset += (offset.empty() ? "" : "+") + std::string (name); };
    if ((sel & busSelect::frameToOffset) != 0)
        addOffset ("frame");
    if ((sel & busSelect::counterToOffset) != 0)
        addOffset ("counter");

    // When neither bus is driven the result is "bus holds". With only offset drivers, the data
    // part and its comma are dropped, so frame alone gives "frame>offset".
    if (data.empty() && offset.empty())
        return "bus holds";
    if (offset.empty())
        return data;
    return (data.empty() ? std::string() : data + ", ") + offset + ">offset";
}

std::string counterGloss (int sel, int detail)
{
    // Only selects 1 and 2 have a reading; any other select gives an empty gloss. With select 2, a
    // detail other than 1 or 2 reads as "(none)", e.g. detail 0 gives "step code 0 (none)".
    if (sel == 1)
        return detail != 0 ? "load if zero" : "load";
    if (sel == 2)
    {
        const char* what = detail == 1 ? " (slide up/down)" : detail == 2 ? " (down)" : " (none)";
        return "step code " + std::to_string (detail) + what;
    }
    return {};
}

// A short reading of the select and detail bytes; empty when there is nothing to add.
std::string eventGloss (const StepEvent& e)
{
    // The raw byte is cast to StepKind. Kinds without a case, including out-of-range ones, fall
    // through to the empty default.
    switch ((StepKind) e.kind)
    {
        case StepKind::BusTransfer: return busGloss (e.select);
        case StepKind::RamWrite: return "ram word " + std::to_string (e.address);
        // Only address bit 2 (value 4) is read here; the other address bits add nothing to the
        // gloss.
        case StepKind::AddressAdd: return (e.address & 4) != 0 ? "auto-slide add" : "";
        case StepKind::DisplayWrite: return "display " + std::to_string (e.address);
        case StepKind::DramAccess:
            // A nonzero detail means a write, whatever the select. For a read, select 0 means no
            // DAC and any other value names the DAC, e.g. select 2 gives "DAC2 read".
            if (e.detail != 0)
                return "write";
            return e.select == 0 ? "read, no DAC" : "DAC" + std::to_string (e.select) + " read";
        case StepKind::DemuxLatch: return "DAC" + std::to_string (e.select) + " ch " + std::to_string (e.detail);
        case StepKind::CounterOp: return counterGloss (e.select, e.detail);
        default: return {};
    }
}

// A linear scan of that half's list of conflict steps.
bool isConflictStep (const ControlProgram& program, size_t half, int step)
{
    for (const int s : program.conflictSteps[half])
        if (s == step)
            return true;
    return false;
}

// Fixed-width fields keep the events in columns for diffing, e.g. "h0  17 BusTransfer  a=3
// sel=0b10010 d=0", followed by two spaces and the gloss when there is one.
std::string eventLine (const ControlProgram& program, size_t half, const StepEvent& e)
{
    const bool bus = e.kind == (uint8_t) StepKind::BusTransfer;
    const std::string sel = bus ? selectBits (e.select) : std::to_string (e.select);

    char fields[96];
    std::snprintf (fields, sizeof (fields), "h%d %3d %-12s a=%-2d sel=%-7s d=%d", (int) half, (int) e.step,
                   kindName (e.kind).c_str(), (int) e.address, sel.c_str(), (int) e.detail);

    std::string line = fields;
    std::string gloss = eventGloss (e);
    // Conflicts are matched by step number, but only the bus transfer at that step is marked, not
    // the other events sharing it.
    if (bus && isConflictStep (program, half, e.step))
        gloss += gloss.empty() ? "CONFLICT" : " CONFLICT";
    if (! gloss.empty())
        line += "  " + gloss;
    return line;
}

// Prints the header figures first (latch step, conflict total, conflict steps and per-kind counts
// for each half, and the expected-sequence verdict), then each half's events in stored order.
void printProgram (const ControlProgram& program, std::ostream& out)
{
    out << "latch step: " << program.latchStep << "\n";
    out << "bus conflicts: " << program.busConflicts << "\n";

    for (size_t h = 0; h < 2; ++h)
    {
        out << "half " << h << " conflict steps:";
        if (program.conflictSteps[h].empty())
            out << " none";
        for (const int s : program.conflictSteps[h])
            out << " " << s;
        out << "\n";
    }

    for (size_t h = 0; h < 2; ++h)
    {
        out << "half " << h << " counts:";
        for (int k = 0; k < stepKindCount; ++k)
            out << " " << kindNames[k] << "=" << program.kindCounts[h][(size_t) k];
        out << "\n";
    }

    out << "expected sequence: " << (checkExpectedSequence (program) ? "yes" : "no") << "\n";

    for (size_t h = 0; h < 2; ++h)
    {
        out << "half " << h << " events: " << program.events[h].size() << ", split index " << program.splitIndex[h]
            << "\n";
        for (const auto& e : program.events[h])
            out << eventLine (program, h, e) << "\n";
    }
}

// An empty item list returns the usage exit code before anything is loaded.
int runDisasm (const std::vector<std::string>& args)
{
    const auto items = promItemArguments ("disasm", args);
    if (items.empty())
        return exitUsage;

    PromSet set;
    std::string report;
    loadPromItems (items, set, report);

    ControlProgram program;
    // If decoding fails, the set's status line goes to stderr and the command exits with 1; the
    // help text ties this to a missing control PROM.
    if (! program.decode (set.images))
    {
        std::cerr << set.statusLine << "\n";
        return exitFailure;
    }

    // The listing is built in full before anything reaches stdout.
    std::ostringstream text;
    printProgram (program, text);
    std::cout << text.str();
    return exitOk;
}

// Built during static initialisation, so `disasm` is in commands() before main runs.
const CommandRegistration
    registration ({ "disasm", disasmUsage, "decode the control PROMs and print the step program", runDisasm,
                    "Load PROM items (in memory only), decode the five control PROMs and print the step program: "
                    "latch step, bus conflicts, event counts per kind, the expected-sequence verdict and every event. "
                    "Exit 0, 1 when a control PROM is missing, 2 on a usage error." });
} // namespace
} // namespace ostrel::cli
