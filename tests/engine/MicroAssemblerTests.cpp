/*
 * Checks the microcode assembler, which turns text sources into five control images and two reverb
 * tap tables. The control images hold two halves of 128 steps each, indexed half*128+step. The
 * tests compare assembled bytes step by step against the idle byte set and check that each error
 * names its file and line. They also decode the images with ControlProgram and load them into
 * MachineEngine. The round-trip test builds a pseudo-random program that keeps the assembler's
 * rules, assembles and decodes it, and maps the decoded events back to control names with
 * controlsFromEvents.
 */
#include "assembler/MicroAssembler.h"
#include "engine/ControlProgram.h"
#include "engine/MachineEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ostrel
{
namespace
{
using namespace microcode;

// Assembles one source as a single-entry (name, text) list; the file name matters because error
// tests compare it against each error's file field.
MicroAssembly assembleText (const std::string& text, const std::string& name = "test.ucode")
{
    return assembleMicroProgram ({ { name, text } });
}

// Joins every error's text() with newlines so failed assertions print all diagnostics; gives an
// empty string when assembly succeeded.
std::string errorTexts (const MicroAssembly& a)
{
    std::string all;
    for (const auto& e : a.errors)
        all += e.text() + "\n";
    return all;
}

// One step's five control bytes, one field per control image in the order a.control[0] to
// a.control[4]; equality needs all five to match.
struct StepBytes
{
    uint8_t p72, p73, p74, p75, p76;
    bool operator== (const StepBytes& o) const
    {
        return p72 == o.p72 && p73 == o.p73 && p74 == o.p74 && p75 == o.p75 && p76 == o.p76;
    }
};

// Reads the same index from each image; half 1 step 8, for example, is index 136. Expects half 0
// or 1 and step 0 to 127.
StepBytes bytesAt (const MicroAssembly& a, int half, int step)
{
    const size_t i = (size_t) (half * 128 + step);
    return { a.control[0][i], a.control[1][i], a.control[2][i], a.control[3][i], a.control[4][i] };
}

// The bytes of a step that names no control; the tests compare every untouched step against it.
constexpr StepBytes idleStep { idle72, idle73, idle74, idle75, idle76 };

// Lets gtest print a StepBytes in failed EXPECT_EQ comparisons as five two-digit hex bytes.
std::ostream& operator<< (std::ostream& os, const StepBytes& b)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%02x %02x %02x %02x %02x", b.p72, b.p73, b.p74, b.p75, b.p76);
    return os << text;
}

// ---------------------------------------------------------------- line names to PROM bits

struct LineCase
{
    // Control text placed after "5:" on a half 0 line.
    const char* controls;
    // Bytes expected at half 0 step 5 after assembling the controls.
    StepBytes expected;
};

// Each named control flips exactly its own line(s) away from the idle byte.
const LineCase lineCases[] = {
    { "ram>bus", { 0x17, idle73, idle74, idle75, idle76 } },
    { "reverb>bus", { 0x1B, idle73, idle74, idle75, idle76 } },
    { "counter>bus", { 0x1D, idle73, idle74, idle75, idle76 } },
    { "frame>offset", { 0x1E, idle73, idle74, idle75, idle76 } },
    { "counter>offset", { idle72, 0x54, idle74, idle75, idle76 } },
    { "ram-write", { 0x0F, idle73, idle74, idle75, idle76 } },
    { "latch", { 0x3F, idle73, idle74, idle75, idle76 } },
    { "load", { idle72, 0xD5, idle74, idle75, idle76 } },
    { "load-if-zero", { idle72, 0xD5, 0xA0, idle75, idle76 } },
    { "count-auto", { idle72, idle73, 0x30, idle75, idle76 } },
    { "count-down", { idle72, idle73, 0x28, idle75, idle76 } },
    { "count-idle", { idle72, idle73, 0x38, idle75, idle76 } },
    { "convert", { idle72, 0xD0, idle74, idle75, idle76 } },
    { "add", { idle72, 0xDC, idle74, idle75, idle76 } },
    { "add-if-auto a=4", { idle72, 0xDC, idle74, 0x49, idle76 } },
    { "clear", { idle72, 0xC4, idle74, idle75, idle76 } },
    { "compare", { idle72, 0xF4, idle74, idle75, idle76 } },
    { "write", { idle72, 0x94, 0x00, idle75, idle76 } },
    { "read1", { idle72, idle73, 0x00, 0x08, idle76 } },
    { "read2", { idle72, idle73, 0x00, 0x01, idle76 } },
    { "display-write", { idle72, idle73, 0x21, idle75, idle76 } },
    { "zero-test", { idle72, idle73, 0x60, idle75, idle76 } },
    { "a=9", { idle72, idle73, idle74, 0x99, idle76 } },
    { "demux1=5", { idle72, idle73, idle74, idle75, 0x2C } },
    { "demux2=3", { idle72, idle73, idle74, idle75, 0x1A } },
    { "demux1=6 demux2=6", { idle72, idle73, idle74, idle75, 0x30 } },
};

// Assembles each case alone at half 0 step 5, checks that step, then requires all 255 other steps
// to stay idle so a control cannot leak into another step or half.
TEST (MicroAssembler, EachNamedControlSetsItsLinesAndNothingElse)
{
    for (const auto& c : lineCases)
    {
        const auto a = assembleText (std::string ("half 0\n5: ") + c.controls + "\n");
        ASSERT_TRUE (a.ok()) << c.controls << "\n" << errorTexts (a);
        ASSERT_TRUE (a.hasControl);
        EXPECT_EQ (bytesAt (a, 0, 5), c.expected) << c.controls;

        // Both halves are scanned, because a half 0 section must leave half 1 entirely idle.
        for (int h = 0; h < 2; ++h)
            for (int s = 0; s < 128; ++s)
                if (! (h == 0 && s == 5))
                    ASSERT_EQ (bytesAt (a, h, s), idleStep) << c.controls << " leaked into half " << h << " step " << s;
    }
}

TEST (MicroAssembler, HalfBothFillsBothHalvesAndDefinesNameNumbers)
{
    // Uses a decimal and a hex define, a 'half both' section, a '#' comment and a comma between
    // controls. The later 'half 1' section adds step 8 to half 1 only.
    const auto a = assembleText ("define STATUS 14\n"
                                 "define TAP 0x3\n"
                                 "half both\n"
                                 "7: ram>bus a=STATUS   # a comment\n"
                                 "half 1\n"
                                 "8: demux2=TAP, read2\n");
    ASSERT_TRUE (a.ok()) << errorTexts (a);
    // a=STATUS resolves to 14, which changes only the fourth image's byte next to the ram>bus
    // byte.
    const StepBytes ramToBus14 { 0x17, idle73, idle74, 0xE9, idle76 };
    EXPECT_EQ (bytesAt (a, 0, 7), ramToBus14);
    EXPECT_EQ (bytesAt (a, 1, 7), ramToBus14);
    // Step 8 was given under 'half 1', so half 0 keeps it idle.
    EXPECT_EQ (bytesAt (a, 0, 8), idleStep);
    const StepBytes read2Ch3 { idle72, idle73, 0x00, 0x01, 0x1A };
    EXPECT_EQ (bytesAt (a, 1, 8), read2Ch3);
}

// ---------------------------------------------------------------- edge-triggered lines

TEST (MicroAssembler, StrobesPulseForOneStepAndDecodeToOneEventEach)
{
    // Edges two steps apart are fine: the line returns to rest in between.
    const auto a = assembleText ("half 0\n"
                                 "10: convert add zero-test demux1=1\n"
                                 "12: convert add zero-test demux1=2 demux2=2\n"
                                 "14: demux2=4\n");
    // The steps between the pulses are idle, so each strobe rests for a step before its next edge.
    ASSERT_TRUE (a.ok()) << errorTexts (a);
    EXPECT_EQ (bytesAt (a, 0, 11), idleStep);
    EXPECT_EQ (bytesAt (a, 0, 13), idleStep);

    // Decoding the images yields per-half event lists; the events at half 0 are grouped by kind
    // below.
    ControlProgram p;
    ASSERT_TRUE (p.decode (a.images()));
    // Select and detail fold into one number for comparison; demux2=4 at step 14 gives select 2,
    // detail 4, so 2*8+4 = 20.
    std::map<int, std::vector<std::pair<int, int>>> byKind; // kind -> (step, select*8 + detail)
    // Leaves out bus transfer, frame start and mode latch events so that only the strobed kinds
    // are compared.
    for (const auto& e : p.events[0])
        if (e.kind != (uint8_t) StepKind::BusTransfer && e.kind != (uint8_t) StepKind::FrameStart
            && e.kind != (uint8_t) StepKind::ModeLatch)
            byKind[e.kind].push_back ({ e.step, e.select * 8 + e.detail });

    using V = std::vector<std::pair<int, int>>;
    // Convert, add and zero-test each decode to exactly one event per written step, with select
    // and detail both 0.
    EXPECT_EQ (byKind[(int) StepKind::AdcConvert], (V { { 10, 0 }, { 12, 0 } }));
    EXPECT_EQ (byKind[(int) StepKind::AddressAdd], (V { { 10, 0 }, { 12, 0 } }));
    EXPECT_EQ (byKind[(int) StepKind::ZeroTest], (V { { 10, 0 }, { 12, 0 } }));
    // demux1=1 at step 10 gives 1*8+1; demux1=2 and demux2=2 at step 12 give two separate events.
    EXPECT_EQ (byKind[(int) StepKind::DemuxLatch],
               (V { { 10, 8 + 1 }, { 12, 8 + 2 }, { 12, 16 + 2 }, { 14, 16 + 4 } }));
    // Four kinds in all: no other strobe event was decoded from these lines.
    EXPECT_EQ (byKind.size(), 4u);
}

struct EdgeErrorCase
{
    const char* source;
    int line;
    const char* fragment;
};

// Each source holds exactly one forbidden pair of edges. The expected line is the step line the
// assembler blames, which for the wrap-around case is the step 0 line.
const EdgeErrorCase edgeErrorCases[] = {
    { "half 0\n3: convert\n4: convert\n", 3, "ADC strobe cannot give an edge at step 4" },
    { "half 1\n20: add\n21: add\n", 3, "address add strobe cannot give an edge at step 21" },
    { "half 0\n20: add\n21: add-if-auto a=4\n", 3, "address add strobe" },
    { "half 0\n5: zero-test\n6: zero-test\n", 3, "zero test strobe" },
    { "half 0\n5: demux1=0\n6: demux1=1\n", 3, "DAC1 demultiplexer strobe" },
    { "half both\n5: demux2=0\n6: demux2=1\n", 3, "DAC2 demultiplexer strobe" },
    // Step 0 follows step 127 of the previous frame.
    { "half 0\n0: convert\n127: convert\n", 2, "step 0 follows step 127" },
    // After the latch a frame may continue in the other half.
    { "half 0\n30: latch demux2=1\nhalf 1\n31: demux2=2\n", 4, "of half 0 (the frame may switch halves at the latch)" },
};

// Each case must give exactly one error, so one bad pair does not cascade. The error must name
// edges.ucode, the case's line and the fragment, and its text() must begin with
// "edges.ucode:<line>: ".
TEST (MicroAssembler, TwoEdgesOfOneLineInConsecutiveStepsAreReportedWithTheirLine)
{
    for (const auto& c : edgeErrorCases)
    {
        const auto a = assembleText (c.source, "edges.ucode");
        ASSERT_EQ (a.errors.size(), 1u) << c.source << "\n" << errorTexts (a);
        EXPECT_EQ (a.errors[0].file, "edges.ucode");
        EXPECT_EQ (a.errors[0].line, c.line) << c.source;
        EXPECT_NE (a.errors[0].message.find (c.fragment), std::string::npos) << a.errors[0].message;
        // rfind with a start position of 0 only matches at the start, so this is a prefix test.
        EXPECT_EQ (a.errors[0].text().rfind ("edges.ucode:" + std::to_string (c.line) + ": ", 0), 0u)
            << a.errors[0].text();
    }

    // Different lines in consecutive steps, and the same line across the latch
    // with a rest in one of the halves, are fine.
    EXPECT_TRUE (assembleText ("half 0\n3: convert\n4: add\n5: convert\n").ok());
    // A two-step gap after the latch is allowed even though demux2 fires at both the latch step
    // and step 32.
    EXPECT_TRUE (assembleText ("half 0\n30: latch demux2=1\n32: demux2=2\n").ok());
    // A frame that runs half 1 up to the latch and half 0 after it sees demux2 at steps 29 and 31,
    // with a rest at step 30 in either half, so no error.
    EXPECT_TRUE (assembleText ("half 0\n30: latch\n31: demux2=2\nhalf 1\n29: demux2=1\n").ok());
}

// ---------------------------------------------------------------- other errors

const EdgeErrorCase errorCases[] = {
    { "half 0\n\n4: ram>bus lode\n", 3, "unknown control 'lode'" },
    { "half 0\n4: ram>bus counter>bus\n", 2, "ram>bus and counter>bus drive the data bus at once" },
    { "half 0\n4: frame>offset counter>offset\n", 2, "drive the offset register at once" },
    { "half 0\n4: load count-down\n", 2, "two counter operations" },
    { "half 0\n4: read1 write\n", 2, "two DRAM accesses" },
    { "half 0\n4: ram>bus ram>bus\n", 2, "given twice" },
    { "half 0\n4: add a=12\n", 2, "only while Slide Auto is on" },
    { "half 0\n4: add-if-auto a=8\n", 2, "needs an address with bit 2 set" },
    { "half 0\n4: demux1=2 demux2=5\n", 2, "share one output channel field" },
    { "half 0\n4: demux1\n", 2, "needs an output channel" },
    { "half 0\n4: demux1=8\n", 2, "output channel 8 is out of range 0-7" },
    { "half 0\n4: a=16\n", 2, "address 16 is out of range 0-15" },
    { "half 0\n4: a=WORD\n", 2, "unknown name 'WORD'" },
    { "half 0\n128: convert\n", 2, "step 128 is out of range 0-127" },
    { "4: convert\n", 1, "outside a 'half' section" },
    { "half 2\n", 1, "expected 'half 0', 'half 1' or 'half both'" },
    { "half both\n4: convert\nhalf 1\n4: read2\n", 4, "step 4 of half 1 is already given at errs.ucode:2" },
    { "half 1\n30: latch\n", 2, "read from the first half only" },
    { "half 0\n30: latch\n40: latch\n", 3, "only the first (step 30) takes effect" },
    { "define X 1\ndefine X 2\n", 2, "already defined" },
    { "define load 1\n", 1, "word of the language" },
    { "step 4: convert\n", 1, "unknown line 'step'" },
    { "half 0\n4 convert\n", 2, "missing ':'" },
    { "reverb 3: 1 2 3 4 5 6 7\n", 1, "needs 8 tap times, found 7" },
    { "reverb 32: 1 2 3 4 5 6 7 8\n", 1, "reverb program 32 is out of range 0-31" },
    { "reverb 3: 1 2 3 4 5 6 7 65536\n", 1, "out of range 0-65535" },
    { "reverb 3: 1 2 3 4 5 6 7 1700ms\n", 1, "beyond 1638.375ms" },
    { "reverb 3: 1 2 3 4 5 6 7 x1ms\n", 1, "not a time in milliseconds" },
};

// Each source must fail, and at least one of its errors (not necessarily the only one) must match
// file, line and fragment, because a source may raise more than one message.
TEST (MicroAssembler, MistakesAreReportedWithFileAndLine)
{
    for (const auto& c : errorCases)
    {
        const auto a = assembleText (c.source, "errs.ucode");
        ASSERT_FALSE (a.ok()) << c.source;
        bool found = false;
        for (const auto& e : a.errors)
        {
            if (e.line == c.line && e.file == "errs.ucode" && e.message.find (c.fragment) != std::string::npos)
                found = true;
        }
        EXPECT_TRUE (found) << "wanted line " << c.line << ": " << c.fragment << "\ngot:\n" << errorTexts (a);
    }
}

TEST (MicroAssembler, EveryErrorIsReportedNotOnlyTheFirst)
{
    const auto a = assembleText ("half 0\n1: bogus\n2: ram>bus counter>bus\n3: convert\n4: convert\n");
    ASSERT_EQ (a.errors.size(), 3u) << errorTexts (a);
    EXPECT_EQ (a.errors[0].line, 2);
    EXPECT_EQ (a.errors[1].line, 3);
    EXPECT_EQ (a.errors[2].line, 5);
}

TEST (MicroAssembler, NamesDefinedInOneSourceAreKnownInTheNextAndErrorsNameTheirFile)
{
    const auto a = assembleMicroProgram (
        { { "names.ucode", "define POS 14\n" }, { "prog.ucode", "half 0\n1: ram>bus a=POS\n2: a=NOPE\n" } });
    ASSERT_EQ (a.errors.size(), 1u) << errorTexts (a);
    EXPECT_EQ (a.errors[0].text(), "prog.ucode:3: unknown name 'NOPE' for address");
}

// ---------------------------------------------------------------- reverb table and IC81

std::string fullReverbTable (int skipPage = -1)
{
    // Emits one line per page 0 to 31 except skipPage (the default -1 skips none). Tap j of page p
    // is 1000p+7j+1, so page 31 tap 7 is 31050. Page p sits on line p+1 when nothing is skipped.
    std::string text;
    for (int p = 0; p < 32; ++p)
    {
        if (p == skipPage)
            continue;
        text += "reverb " + std::to_string (p) + ":";
        for (int j = 0; j < 8; ++j)
            text += " " + std::to_string (1000 * p + 7 * j + 1);
        text += "\n";
    }
    return text;
}

TEST (MicroAssembler, ReverbTableStoresTheComplementOfEachTapTimeHighByteInIC3)
{
    // Page 5 is left out of the generated table and then given once with mixed frame counts and
    // millisecond times, so the table is complete.
    auto text = fullReverbTable (5);
    text += "reverb 5: 0 1 256 65535 1ms 12.5ms 12.5124ms 1638.375ms\n";
    const auto a = assembleText (text);
    ASSERT_TRUE (a.ok()) << errorTexts (a);
    ASSERT_TRUE (a.hasReverb);
    // No 'half' section appears, so only reverb images are produced.
    EXPECT_FALSE (a.hasControl);
    ASSERT_EQ (a.reverbHigh.size(), 256u);
    ASSERT_EQ (a.reverbLow.size(), 256u);

    // Rebuilds the 16-bit stored word from the high and low bytes at index page*8+tap and
    // complements it back to a frame count.
    auto frames = [&] (int page, int tap) {
        const size_t i = (size_t) (page * 8 + tap);
        return (uint16_t) ~(uint16_t) ((a.reverbHigh[i] << 8) | a.reverbLow[i]);
    };
    // Millisecond times scale at 40 frames per ms: 1ms gives 40, 12.5ms gives 500, 1638.375ms
    // gives 65535, and 12.5124ms (500.496 frames) lands on 500.
    const uint16_t expected[8] = { 0, 1, 256, 65535, 40, 500, 500, 65535 };
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (frames (5, j), expected[j]) << "tap " << j;
    EXPECT_EQ (a.reverbHigh[5 * 8 + 2], 0xFE); // ~256 = 0xFEFF
    EXPECT_EQ (a.reverbLow[5 * 8 + 2], 0xFF);
    // Page 31 tap 7 from fullReverbTable is 1000*31+7*7+1 = 31050.
    EXPECT_EQ (frames (31, 7), 31000 + 50);

    // No control section means the IC72 image is empty; IC3 and IC4 carry the reverb high and low
    // tables.
    const auto images = a.images();
    EXPECT_TRUE (images[promIC72].empty());
    EXPECT_EQ (images[promIC3], a.reverbHigh);
    EXPECT_EQ (images[promIC4], a.reverbLow);
}

TEST (MicroAssembler, AReverbTableMustDefineAllThirtyTwoPrograms)
{
    // A table missing one page gives a single error without a line number that lists the missing
    // page.
    const auto a = assembleText (fullReverbTable (7), "table.ucode");
    ASSERT_EQ (a.errors.size(), 1u) << errorTexts (a);
    EXPECT_EQ (a.errors[0].text(), "table.ucode: reverb programs not defined: 7 (all 32, 0-31, are needed)");

    const auto twice = assembleText (fullReverbTable() + "reverb 9: 1 2 3 4 5 6 7 8\n", "table.ucode");
    ASSERT_EQ (twice.errors.size(), 1u) << errorTexts (twice);
    EXPECT_EQ (twice.errors[0].line, 33);
    EXPECT_NE (twice.errors[0].message.find ("already given at table.ucode:10"), std::string::npos);
}

TEST (MicroAssembler, BcdTranslationGivesEveryProgramItsOwnPage)
{
    // The translation image has 32 entries; each program number's BCD digits must select that
    // program's reverb page.
    const auto bcd = bcdTranslationImage();
    ASSERT_EQ (bcd.size(), 32u);

    for (int program = 0; program < 32; ++program)
    {
        const int tens = program / 10, units = program % 10;
        // Packs the low two bits of the tens digit above the four units bits; program 27 gives
        // tens 2, units 7, so b = 32|7 = 39.
        const int b = ((tens & 3) * 16) | (units & 15);
        // For b = 39: entry 19, its low five bits doubled, OR'd with b's low bit 1 and masked to
        // five bits, must give 27.
        const int page = ((((bcd[(size_t) (b >> 1)] & 0x1F) * 2) | (b & 1)) & 0x1F);
        EXPECT_EQ (page, program);
    }

    // The engine's own translation agrees, through the assembled set.
    auto images = assembleText ("half 0\n" + fullReverbTable()).images();
    auto engine = std::make_unique<MachineEngine>();
    engine->loadProms (images);
    for (int program = 0; program < 32; ++program)
    {
        engine->controls.reverbTens = program / 10;
        engine->controls.reverbUnits = program % 10;
        // With the engine's tens and units controls set, the value writeMemoryRow(true) returns
        // must be the same page as the direct lookup above.
        EXPECT_EQ (engine->writeMemoryRow (true), program);
    }
}

// ---------------------------------------------------------------- round trip through the decoder

// Names the controls of one step from the decoder's events: the inverse of the
// assembler, written against the decoded event record only.
std::set<std::string> controlsFromEvents (const ControlProgram& p, int half, int step, int& address)
{
    // Names the controls of one step by scanning every event of the half and keeping only those at
    // that step. The address comes from the bus transfer event and stays -1 if the step has none.
    // Select bits 1, 2, 4, 8 and 16 map to the five drivers. Bit 2 of the address tells
    // add-if-auto from add. 'dram-none' never appears in a wanted set, so decoding it would fail
    // the comparison.
    std::set<std::string> names;
    address = -1;
    for (const auto& e : p.events[(size_t) half])
    {
        if (e.step != step)
            continue;
        switch ((StepKind) e.kind)
        {
            case StepKind::BusTransfer:
                address = e.address;
                if (e.select & 1)
                    names.insert ("ram>bus");
                if (e.select & 2)
                    names.insert ("reverb>bus");
                if (e.select & 4)
                    names.insert ("counter>bus");
                if (e.select & 8)
                    names.insert ("frame>offset");
                if (e.select & 16)
                    names.insert ("counter>offset");
                break;
            case StepKind::AdcConvert: names.insert ("convert"); break;
            case StepKind::RamWrite: names.insert ("ram-write"); break;
            case StepKind::AddressClear: names.insert ("clear"); break;
            case StepKind::AddressAdd: names.insert ((e.address & 4) != 0 ? "add-if-auto" : "add"); break;
            case StepKind::ZeroTest: names.insert ("zero-test"); break;
            case StepKind::Compare: names.insert ("compare"); break;
            case StepKind::DisplayWrite: names.insert ("display-write"); break;
            case StepKind::DramAccess:
                // A DRAM access with detail 1 is a write; otherwise select 1 or 2 names which
                // read.
                names.insert (e.detail == 1   ? "write"
                              : e.select == 1 ? "read1"
                              : e.select == 2 ? "read2"
                                              : "dram-none");
                break;
            case StepKind::DemuxLatch:
                names.insert ("demux" + std::to_string (e.select) + "=" + std::to_string (e.detail));
                break;
            case StepKind::CounterOp:
                // Counter operations split on select 1 (the loads) and otherwise on detail (1
                // auto, 2 down, anything else idle).
                if (e.select == 1)
                    names.insert (e.detail == 1 ? "load-if-zero" : "load");
                else
                    names.insert (e.detail == 1 ? "count-auto" : e.detail == 2 ? "count-down" : "count-idle");
                break;
            case StepKind::ModeLatch: names.insert ("latch"); break;
            default: break;
        }
    }
    return names;
}

TEST (MicroAssembler, DecodingAnAssembledProgramGivesBackTheControlsOfEveryStep)
{
    // A pseudo-random program that obeys the rules: at most one driver per bus,
    // one counter operation, one DRAM access, strobes never in consecutive steps.
    std::mt19937 rng (20240611);
    // Returns a value in 0 to n-1 by taking the generator output modulo n.
    auto pick = [&rng] (int n) { return (int) (rng() % (unsigned) n); };

    // Groups whose members must not appear together: one entry is picked per group per step, and
    // the empty string adds nothing.
    const std::vector<std::vector<std::string>> exclusive = {
        { "", "ram>bus", "reverb>bus", "counter>bus" },
        { "", "frame>offset", "counter>offset" },
        { "", "load", "load-if-zero", "count-auto", "count-down", "count-idle" },
        { "", "write", "read1", "read2" },
    };
    // Level lines may repeat in consecutive steps; each one is added with probability one in
    // three.
    const std::vector<std::string> levels = { "ram-write", "display-write", "clear", "compare" };
    const std::vector<std::string> strobes = { "convert", "zero-test", "add" };

    // Expected control names and address per half and step, compared later against the decoded
    // events.
    std::array<std::array<std::set<std::string>, 128>, 2> wanted;
    std::array<std::array<int, 128>, 2> addresses {};
    std::string source;

    for (int h = 0; h < 2; ++h)
    {
        source += "half " + std::to_string (h) + "\n";
        std::set<std::string> previous;
        for (int s = 0; s < 128; ++s)
        {
            auto& names = wanted[(size_t) h][(size_t) s];
            // Every step line gets an a= value, so every step's bus transfer event is expected to
            // carry this address.
            int address = pick (16);
            for (const auto& group : exclusive)
                if (const auto& n = group[(size_t) pick ((int) group.size())]; ! n.empty())
                    names.insert (n);
            for (const auto& n : levels)
                if (pick (3) == 0)
                    names.insert (n);
            // No strobe at step 65: it may follow step 64 of either half.
            const bool strobeAllowed = s != 65;
            for (const auto& n : strobes)
            {
                // A strobe used in the previous step of the same half is skipped. add and
                // add-if-auto share one line, so either of them blocks add.
                const bool wasUsed = previous.count (n) != 0 || (n == "add" && previous.count ("add-if-auto") != 0);
                // Step 0 is also left without strobes because it follows step 127 of the previous
                // frame.
                if (strobeAllowed && ! wasUsed && s != 0 && pick (2) == 0)
                    names.insert (n == "add" && (address & 4) != 0 ? "add-if-auto" : n);
            }
            // One channel is picked for both DACs in a step because demux1 and demux2 share one
            // output channel field.
            const int channel = pick (8);
            for (int dac = 1; dac <= 2; ++dac)
            {
                const std::string prefix = "demux" + std::to_string (dac) + "=";
                bool wasUsed = false;
                for (const auto& n : previous)
                    wasUsed = wasUsed || n.rfind (prefix, 0) == 0;
                if (strobeAllowed && ! wasUsed && s != 0 && pick (3) == 0)
                    names.insert (prefix + std::to_string (channel));
            }
            // The latch at half 0 step 64 lets a frame switch halves, which is why step 65 carries
            // no strobes.
            if (h == 0 && s == 64)
                names.insert ("latch");

            // The step line is emitted even when no names were picked, so the address is always
            // defined.
            source += std::to_string (s) + ": a=" + std::to_string (address);
            for (const auto& n : names)
                source += " " + n;
            source += "\n";
            addresses[(size_t) h][(size_t) s] = address;
            // Kept for the next step's consecutive-edge checks within this half.
            previous = names;
        }
    }

    const auto a = assembleText (source);
    ASSERT_TRUE (a.ok()) << errorTexts (a);

    ControlProgram p;
    ASSERT_TRUE (p.decode (a.images()));
    // The decoder must find the latch at 64 and no bus conflicts, since each bus group allowed at
    // most one driver.
    EXPECT_EQ (p.latchStep, 64);
    EXPECT_EQ (p.busConflicts, 0);

    for (int h = 0; h < 2; ++h)
    {
        for (int s = 0; s < 128; ++s)
        {
            int address = -1;
            auto got = controlsFromEvents (p, h, s, address);
            auto expected = wanted[(size_t) h][(size_t) s];
            // The latch exists only in half 0's source but is expected in half 1's decoded events
            // too.
            if (h == 1 && s == 64)
                expected.insert ("latch"); // the decoder marks the shared latch step in both halves
            EXPECT_EQ (got, expected) << "half " << h << " step " << s;
            // -1 here would mean the step had no bus transfer event at all.
            EXPECT_EQ (address, addresses[(size_t) h][(size_t) s]) << "half " << h << " step " << s;
        }
    }
}
} // namespace
} // namespace ostrel
