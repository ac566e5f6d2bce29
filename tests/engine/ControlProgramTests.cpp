/*
 * Checks how five 256-byte control PROM images decode into two half-frame event lists, and how the
 * expected-sequence check judges a decoded program. The helpers fill images with one byte value,
 * decode them while expecting success, and pull events out by step or by kind. Each test builds
 * images, either as one filled byte or through ControlImageBuilder, whose steps start idle. It
 * decodes them and pins the latch step, bus-conflict counts, split index, the fixed event order
 * within a step and each event's fields. The last section starts from one passing builder and
 * breaks a single rule in one half at a time.
 */
#include "engine/ControlImageBuilder.h"
#include "engine/ControlProgram.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel
{
namespace
{
// Fills only the five control sockets IC72 to IC76 with 256 bytes each, two halves of 128 steps.
// The reverb sockets stay empty, and decode is expected to succeed without them.
PromImages filledControlImages (uint8_t value)
{
    PromImages images;
    for (int i = promIC72; i <= promIC76; ++i)
        images[(size_t) i].assign (256, value);
    return images;
}

// EXPECT_TRUE records a failed decode but carries on, so the test still gets back whatever the
// program holds.
ControlProgram decoded (const PromImages& images)
{
    ControlProgram program;
    EXPECT_TRUE (program.decode (images));
    return program;
}

// StepEvent::kind holds the kind as uint8_t, so enum values are cast before they are compared with
// it.
uint8_t k (StepKind kind) { return (uint8_t) kind; }

// Keeps list order, which the tests take as the decoder's order within a step.
std::vector<StepEvent> eventsAt (const ControlProgram& p, int half, int step)
{
    std::vector<StepEvent> out;
    for (const auto& e : p.events[(size_t) half])
        if (e.step == step)
            out.push_back (e);
    return out;
}

std::vector<StepEvent> eventsOfKind (const ControlProgram& p, int half, StepKind kind)
{
    std::vector<StepEvent> out;
    for (const auto& e : p.events[(size_t) half])
        if (e.kind == k (kind))
            out.push_back (e);
    return out;
}

// Each half's kind counts must agree with its event list.
void expectCountsMatchEvents (const ControlProgram& p)
{
    // Indexing the 16-entry array by e.kind assumes every kind is below 16, the size kindCounts
    // uses per half.
    for (int h = 0; h < 2; ++h)
    {
        std::array<int, 16> counted {};
        for (const auto& e : p.events[(size_t) h])
            ++counted[e.kind];
        EXPECT_EQ (counted, p.kindCounts[(size_t) h]) << "half " << h;
    }
}

// Every field is checked with its own EXPECT, so one call can report several mismatches at once.
void expectEvent (const StepEvent& e, int step, StepKind kind, int address, int select, int detail)
{
    EXPECT_EQ (e.step, step);
    EXPECT_EQ (e.kind, k (kind));
    EXPECT_EQ (e.address, address);
    EXPECT_EQ (e.select, select);
    EXPECT_EQ (e.detail, detail);
}
} // namespace

// With all bits 0, every active-low line is on at every step, and no active-high line is. The
// latch marker (IC72 bit 5, set when active) never appears, so the latch defaults to 127. All five
// bus drivers fight at every step, giving 128 conflicts per half, 256 in all.
TEST (ControlProgramDecode, AllZeroImagesConflictEveryStepAndStrobeOnlyAtStepZero)
{
    const auto p = decoded (filledControlImages (0x00));

    EXPECT_EQ (p.latchStep, 127);
    EXPECT_EQ (p.busConflicts, 256);
    expectCountsMatchEvents (p);

    std::vector<int> allSteps;
    for (int s = 0; s < 128; ++s)
        allSteps.push_back (s);

    for (int h = 0; h < 2; ++h)
    {
        SCOPED_TRACE ("half " + std::to_string (h));
        const auto& counts = p.kindCounts[(size_t) h];
        EXPECT_EQ (p.conflictSteps[(size_t) h], allSteps);

        EXPECT_EQ (counts[k (StepKind::FrameStart)], 1);
        EXPECT_EQ (counts[k (StepKind::AdcConvert)], 1);
        EXPECT_EQ (counts[k (StepKind::BusTransfer)], 128);
        // Falling-edge strobes (ADC, both demultiplexers) sit low from step 0. Each half starts
        // from the idle high level, so each gives one edge at step 0. Rising-edge strobes (address
        // add, zero test) never rise, so they give 0.
        EXPECT_EQ (counts[k (StepKind::RamWrite)], 128);
        EXPECT_EQ (counts[k (StepKind::AddressClear)], 128);
        EXPECT_EQ (counts[k (StepKind::AddressAdd)], 0);
        EXPECT_EQ (counts[k (StepKind::ZeroTest)], 0);
        EXPECT_EQ (counts[k (StepKind::Compare)], 0);
        EXPECT_EQ (counts[k (StepKind::DramAccess)], 128);
        EXPECT_EQ (counts[k (StepKind::DisplayWrite)], 0);
        EXPECT_EQ (counts[k (StepKind::DemuxLatch)], 2);
        EXPECT_EQ (counts[k (StepKind::CounterOp)], 0);
        EXPECT_EQ (counts[k (StepKind::ModeLatch)], 1);

        // Step 0 in decoder order.
        const auto step0 = eventsAt (p, h, 0);
        ASSERT_EQ (step0.size(), 8u);
        expectEvent (step0[0], 0, StepKind::FrameStart, 0, 0, 0);
        expectEvent (step0[1], 0, StepKind::AdcConvert, 0, 0, 0);
        // Select 31 is every bus-driver bit together: 1 RAM, 2 reverb, 4 counter, 8 frame counter
        // to offset, 16 counter to offset.
        expectEvent (step0[2], 0, StepKind::BusTransfer, 0, 31, 0);
        expectEvent (step0[3], 0, StepKind::AddressClear, 0, 0, 0);
        expectEvent (step0[4], 0, StepKind::RamWrite, 0, 0, 0);
        // IC75 bit 0 low picks DAC 1 (select 1), and the write line IC73 bit 6 is low, giving
        // detail 1.
        expectEvent (step0[5], 0, StepKind::DramAccess, 0, 1, 1);
        expectEvent (step0[6], 0, StepKind::DemuxLatch, 0, 1, 0);
        expectEvent (step0[7], 0, StepKind::DemuxLatch, 0, 2, 0);

        for (const auto& e : eventsOfKind (p, h, StepKind::DramAccess))
        {
            EXPECT_EQ (e.select, 1);
            EXPECT_EQ (e.detail, 1);
        }

        const auto latch = eventsOfKind (p, h, StepKind::ModeLatch);
        ASSERT_EQ (latch.size(), 1u);
        EXPECT_EQ (latch[0].step, 127);
        // With the latch at the final step, the ModeLatch is the last event of each list, so
        // nothing comes after the split.
        EXPECT_EQ (p.events[(size_t) h].back().kind, k (StepKind::ModeLatch));

        EXPECT_EQ (p.splitIndex[(size_t) h], (int) p.events[(size_t) h].size());
    }
}

// With all bits 1, the marker is set at every step and the first one, step 0, becomes the latch.
// No active-low line is ever on, so there are no conflicts, RAM writes, address clears or DRAM
// accesses.
TEST (ControlProgramDecode, AllOnesImagesLatchAtStepZeroWithoutConflicts)
{
    const auto p = decoded (filledControlImages (0xFF));

    EXPECT_EQ (p.latchStep, 0);
    EXPECT_EQ (p.busConflicts, 0);
    expectCountsMatchEvents (p);

    for (int h = 0; h < 2; ++h)
    {
        SCOPED_TRACE ("half " + std::to_string (h));
        const auto& counts = p.kindCounts[(size_t) h];
        EXPECT_TRUE (p.conflictSteps[(size_t) h].empty());

        EXPECT_EQ (counts[k (StepKind::FrameStart)], 1);
        EXPECT_EQ (counts[k (StepKind::AdcConvert)], 0);
        EXPECT_EQ (counts[k (StepKind::BusTransfer)], 128);
        EXPECT_EQ (counts[k (StepKind::RamWrite)], 0);
        EXPECT_EQ (counts[k (StepKind::AddressClear)], 0);
        // Rising-edge strobes are high from step 0 and give one edge there. Falling-edge ones
        // never fall. Compare, display write and counter load are active-high and fire at all 128
        // steps.
        EXPECT_EQ (counts[k (StepKind::AddressAdd)], 1);
        EXPECT_EQ (counts[k (StepKind::ZeroTest)], 1);
        EXPECT_EQ (counts[k (StepKind::Compare)], 128);
        EXPECT_EQ (counts[k (StepKind::DramAccess)], 0);
        EXPECT_EQ (counts[k (StepKind::DisplayWrite)], 128);
        EXPECT_EQ (counts[k (StepKind::DemuxLatch)], 0);
        EXPECT_EQ (counts[k (StepKind::CounterOp)], 128);
        EXPECT_EQ (counts[k (StepKind::ModeLatch)], 1);

        const auto step0 = eventsAt (p, h, 0);
        ASSERT_EQ (step0.size(), 8u);
        expectEvent (step0[0], 0, StepKind::FrameStart, 0, 0, 0);
        // A BusTransfer is emitted even with select 0, no driver at all, and carries the all-ones
        // address nibble 15.
        expectEvent (step0[1], 0, StepKind::BusTransfer, 15, 0, 0);
        expectEvent (step0[2], 0, StepKind::AddressAdd, 15, 0, 0);
        expectEvent (step0[3], 0, StepKind::ZeroTest, 0, 0, 0);
        expectEvent (step0[4], 0, StepKind::Compare, 0, 0, 0);
        expectEvent (step0[5], 0, StepKind::DisplayWrite, 15, 0, 0);
        // Counter load (IC73 bit 0) is set, and IC74 bit 7 makes it load only when zero: select 1,
        // detail 1.
        expectEvent (step0[6], 0, StepKind::CounterOp, 15, 1, 1);
        expectEvent (step0[7], 0, StepKind::ModeLatch, 0, 0, 0);

        for (const auto& e : eventsOfKind (p, h, StepKind::CounterOp))
        {
            EXPECT_EQ (e.select, 1);
            EXPECT_EQ (e.detail, 1);
        }

        // The split is the first event of step 1.
        EXPECT_EQ (p.splitIndex[(size_t) h], 8);
        EXPECT_EQ (p.events[(size_t) h][8].step, 1);
    }
}

// Any control socket whose size is not exactly 256 bytes must make decode return false. Every
// field is seeded with marker values beforehand, and each one is checked for being left as it was.
// Each of the five sockets is tried with sizes 0, 255, 257 and 512.
TEST (ControlProgramDecode, RejectsControlImagesOfAnyOtherSizeAndLeavesProgramUntouched)
{
    const int sizes[] = { 0, 255, 257, 512 };

    for (int socket = promIC72; socket <= promIC76; ++socket)
    {
        for (const int size : sizes)
        {
            SCOPED_TRACE ("socket " + std::to_string (socket) + " size " + std::to_string (size));
            auto images = filledControlImages (0x00);
            images[(size_t) socket].assign ((size_t) size, 0x00);

            ControlProgram p;
            p.latchStep = 42;
            p.busConflicts = 7;
            p.events[0].push_back ({ 1, 2, 3, 4, 5 });
            p.splitIndex = { 9, 10 };

            EXPECT_FALSE (p.decode (images));
            EXPECT_EQ (p.latchStep, 42);
            EXPECT_EQ (p.busConflicts, 7);
            ASSERT_EQ (p.events[0].size(), 1u);
            EXPECT_EQ (p.events[0][0].detail, 5);
            EXPECT_TRUE (p.events[1].empty());
            EXPECT_EQ (p.splitIndex[0], 9);
            EXPECT_EQ (p.splitIndex[1], 10);
        }
    }
}

// Decoding the all-zero program first, then an idle one, shows that decode replaces all earlier
// state. Conflicts, conflict steps and RAM writes from the first program must be gone.
TEST (ControlProgramDecode, RedecodingReplacesThePreviousProgram)
{
    ControlProgram p;
    ASSERT_TRUE (p.decode (filledControlImages (0x00)));
    ASSERT_TRUE (p.decode (ControlImageBuilder().images()));

    EXPECT_EQ (p.busConflicts, 0);
    EXPECT_EQ (p.latchStep, 127);
    for (int h = 0; h < 2; ++h)
    {
        EXPECT_TRUE (p.conflictSteps[(size_t) h].empty());
        // Idle program: FrameStart, one BusTransfer per step and the ModeLatch.
        EXPECT_EQ (p.events[(size_t) h].size(), 130u);
        EXPECT_EQ (p.kindCounts[(size_t) h][k (StepKind::RamWrite)], 0);
    }
}

// Only half-0 markers count, and the earliest wins whatever order they were set in: markers at 90
// then 12 give 12. With no half-0 marker the latch is step 127.
TEST (ControlProgramDecode, LatchStepComesFromTheFirstMarkerOfTheFirstHalf)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> markers; // {half, step}
        int expectedLatch;
    };
    const Case cases[] = {
        { "no marker", {}, 127 },
        { "second half only", { { 1, 5 } }, 127 },
        { "first half", { { 0, 40 } }, 40 },
        { "earliest of several", { { 0, 90 }, { 0, 12 }, { 1, 3 } }, 12 },
        { "step 0", { { 0, 0 } }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlImageBuilder b;
        for (const auto& [half, step] : c.markers)
            b.at (half, step).latchMarker();

        const auto p = decoded (b.images());
        EXPECT_EQ (p.latchStep, c.expectedLatch);

        // Both halves carry their ModeLatch at the shared step, as the last event of that step.
        for (int h = 0; h < 2; ++h)
        {
            const auto latch = eventsOfKind (p, h, StepKind::ModeLatch);
            ASSERT_EQ (latch.size(), 1u);
            EXPECT_EQ (latch[0].step, c.expectedLatch);
            const int split = p.splitIndex[(size_t) h];
            // The event just before the split is the ModeLatch, the last event at or before the
            // latch step.
            EXPECT_EQ (p.events[(size_t) h][(size_t) split - 1].kind, k (StepKind::ModeLatch));
        }
    }
}

// The split falls at the list end when the latch is step 127, set or by default. Otherwise it is
// the first event of the step after the latch.
TEST (ControlProgramDecode, SplitIndexIsTheFirstEventAfterTheLatchStep)
{
    struct Case
    {
        int marker; // -1: none
        bool splitAtEnd;
    };
    const Case cases[] = { { -1, true }, { 127, true }, { 126, false }, { 64, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("marker " + std::to_string (c.marker));
        ControlImageBuilder b;
        if (c.marker >= 0)
            b.at (0, c.marker).latchMarker();
        // Some extra events around the latch so the split is not a fixed stride.
        b.inBothHalves (126, [] (auto& s) { s.displayWrite().compare(); });
        b.inBothHalves (127, [] (auto& s) { s.ramWrite(); });

        const auto p = decoded (b.images());
        for (int h = 0; h < 2; ++h)
        {
            const auto& list = p.events[(size_t) h];
            const int split = p.splitIndex[(size_t) h];
            if (c.splitAtEnd)
            {
                EXPECT_EQ (split, (int) list.size());
            }
            else
            {
                ASSERT_LT (split, (int) list.size());
                EXPECT_EQ (list[(size_t) split].step, p.latchStep + 1);
            }
            // Every event before the split belongs to a step no later than the latch step.
            for (int i = 0; i < split; ++i)
                EXPECT_LE (list[(size_t) i].step, p.latchStep);
        }
    }
}

// Strobes make events on edges from idle, not on levels. A strobe held over steps 10 to 12 fires
// once at 10. Pulses at 20 and 22, with idle step 21 between, fire twice.
TEST (ControlProgramDecode, StrobesFireOnEdgesOnlyAndRestartFromIdleEachHalf)
{
    ControlImageBuilder b;
    // Held for three steps: one event at the first.
    for (int s = 10; s < 13; ++s)
        b.at (0, s).adcStrobe().addressAddStrobe().zeroTestStrobe().dac1Strobe (2).dac2Strobe (2);
    // Two one-step pulses with a gap: two events.
    b.at (0, 20).adcStrobe().addressAddStrobe().zeroTestStrobe().dac1Strobe (3).dac2Strobe (3);
    b.at (0, 22).adcStrobe().addressAddStrobe().zeroTestStrobe().dac1Strobe (5).dac2Strobe (5);
    // Active across the end of half 0 and the start of half 1: half 1 sees an
    // edge at step 0 because each half starts from the idle levels.
    b.at (0, 127).adcStrobe().addressAddStrobe().zeroTestStrobe().dac1Strobe (0).dac2Strobe (0);
    // Half 1 restarts from idle, so a strobe still active from half 0 step 127 gives a new edge at
    // half 1 step 0. Step 1 is idle, so nothing follows it.
    b.at (1, 0).adcStrobe().addressAddStrobe().zeroTestStrobe().dac1Strobe (7).dac2Strobe (7);

    const auto p = decoded (b.images());

    // A select of -1 takes every event of the kind. For DemuxLatch, select 1 or 2 names the DAC.
    auto stepsOf = [&p] (int h, StepKind kind, int select = -1) {
        std::vector<int> steps;
        for (const auto& e : eventsOfKind (p, h, kind))
            if (select < 0 || e.select == select)
                steps.push_back (e.step);
        return steps;
    };

    const std::vector<int> half0 { 10, 20, 22, 127 };
    EXPECT_EQ (stepsOf (0, StepKind::AdcConvert), half0);
    EXPECT_EQ (stepsOf (0, StepKind::AddressAdd), half0);
    EXPECT_EQ (stepsOf (0, StepKind::ZeroTest), half0);
    EXPECT_EQ (stepsOf (0, StepKind::DemuxLatch, 1), half0);
    EXPECT_EQ (stepsOf (0, StepKind::DemuxLatch, 2), half0);

    const std::vector<int> half1 { 0 };
    EXPECT_EQ (stepsOf (1, StepKind::AdcConvert), half1);
    EXPECT_EQ (stepsOf (1, StepKind::AddressAdd), half1);
    EXPECT_EQ (stepsOf (1, StepKind::ZeroTest), half1);
    EXPECT_EQ (stepsOf (1, StepKind::DemuxLatch, 1), half1);
    EXPECT_EQ (stepsOf (1, StepKind::DemuxLatch, 2), half1);

    // The demultiplexer channel comes from IC76 bits 3-5.
    std::vector<int> channels;
    for (const auto& e : eventsOfKind (p, 0, StepKind::DemuxLatch))
        channels.push_back (e.detail);
    // The DAC1 and DAC2 strobes of one step share the channel field, so the channels come in equal
    // pairs: 2, 2, 3, 3, and so on.
    EXPECT_EQ (channels, (std::vector<int> { 2, 2, 3, 3, 5, 5, 0, 0 }));
    EXPECT_EQ (eventsOfKind (p, 1, StepKind::DemuxLatch)[0].detail, 7);
}

// Two data drivers, or both offset drivers, make a conflict. One driver on each bus does not
// (counter plus counter-to-offset is select 20, no conflict). A conflict adds no event of its own.
// It raises busConflicts and records the step only in its own half's conflict list.
TEST (ControlProgramDecode, BusSelectBitsAndConflictRules)
{
    using Fn = std::function<void (ControlImageBuilder::Step&)>;
    struct Case
    {
        const char* name;
        Fn lines;
        int sel;
        bool conflict;
    };
    const Case cases[] = {
        { "none", [] (auto&) {}, 0, false },
        { "RAM", [] (auto& s) { s.ramToBus(); }, 1, false },
        { "reverb", [] (auto& s) { s.reverbToBus(); }, 2, false },
        { "counter", [] (auto& s) { s.counterToBus(); }, 4, false },
        { "frame counter to offset", [] (auto& s) { s.frameCounterToOffset(); }, 8, false },
        { "counter to offset", [] (auto& s) { s.counterToOffset(); }, 16, false },
        { "RAM and reverb", [] (auto& s) { s.ramToBus().reverbToBus(); }, 3, true },
        { "RAM and counter", [] (auto& s) { s.ramToBus().counterToBus(); }, 5, true },
        { "reverb and counter", [] (auto& s) { s.reverbToBus().counterToBus(); }, 6, true },
        { "all data drivers", [] (auto& s) { s.ramToBus().reverbToBus().counterToBus(); }, 7, true },
        { "both offset drivers", [] (auto& s) { s.frameCounterToOffset().counterToOffset(); }, 24, true },
        { "one of each bus", [] (auto& s) { s.counterToBus().counterToOffset(); }, 20, false },
        { "RAM and frame counter", [] (auto& s) { s.ramToBus().frameCounterToOffset(); }, 9, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlImageBuilder b;
        // Step holds a reference to the builder's images, so lines set through this copy land in
        // b.
        auto step = b.at (1, 33);
        c.lines (step);
        step.address (11);

        const auto p = decoded (b.images());
        const auto at = eventsAt (p, 1, 33);
        ASSERT_EQ (at.size(), 1u); // a conflict makes no event of its own
        expectEvent (at[0], 33, StepKind::BusTransfer, 11, c.sel, 0);

        EXPECT_EQ (p.busConflicts, c.conflict ? 1 : 0);
        EXPECT_TRUE (p.conflictSteps[0].empty());
        EXPECT_EQ (p.conflictSteps[1], c.conflict ? std::vector<int> { 33 } : std::vector<int> {});
    }
}

// IC75 bit 0 low picks DAC 1, whatever bit 3 is. Bit 0 high with bit 3 low picks DAC 2. Both high
// gives select 0, no DAC. Detail is 1 only when the write line IC73 bit 6 is low.
TEST (ControlProgramDecode, DramAccessSelectsDacAndWrite)
{
    struct Case
    {
        uint8_t p75Low; // bits 0-3 of IC75
        bool writeLine;
        int select;
        int detail;
    };
    const Case cases[] = {
        { 0x0, false, 1, 0 }, { 0x8, false, 1, 0 }, // bit 3 matters only when bit 0 is set
        { 0x1, false, 2, 0 }, { 0x9, false, 0, 0 }, { 0x9, true, 0, 1 }, { 0x0, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("IC75 low bits " + std::to_string (c.p75Low) + (c.writeLine ? " write" : " read"));
        ControlImageBuilder b;
        b.at (0, 50).address (6);
        auto& images = b.raw();
        // The access line is cleared by hand, and only IC75's low nibble is replaced, so the
        // address 6 in the high nibble survives.
        images[promIC74][50] &= (uint8_t) ~0x20; // DRAM access line low
        images[promIC75][50] = (uint8_t) ((images[promIC75][50] & 0xF0) | c.p75Low);
        if (c.writeLine)
            images[promIC73][50] &= (uint8_t) ~0x40;

        const auto p = decoded (b.images());
        const auto access = eventsOfKind (p, 0, StepKind::DramAccess);
        ASSERT_EQ (access.size(), 1u);
        expectEvent (access[0], 50, StepKind::DramAccess, 6, c.select, c.detail);
    }
}

// A counter load (IC73 bit 0) gives select 1, with detail taken from the only-when-zero bit IC74
// bit 7. Without a load, a nonzero step code gives select 2 with the code as detail. Code 0 gives
// no event. A load hides any step code set with it.
TEST (ControlProgramDecode, CounterLoadTakesPrecedenceOverStepCode)
{
    using Fn = std::function<void (ControlImageBuilder::Step&)>;
    struct Case
    {
        const char* name;
        Fn lines;
        bool expectEventHere;
        int select;
        int detail;
    };
    const Case cases[] = {
        { "no counter lines", [] (auto&) {}, false, 0, 0 },
        { "load", [] (auto& s) { s.counterLoad(); }, true, 1, 0 },
        { "load when zero", [] (auto& s) { s.counterLoad (true); }, true, 1, 1 },
        { "step code 1", [] (auto& s) { s.counterStep (1); }, true, 2, 1 },
        { "step code 2", [] (auto& s) { s.counterStep (2); }, true, 2, 2 },
        { "step code 3", [] (auto& s) { s.counterStep (3); }, true, 2, 3 },
        { "load beats step", [] (auto& s) { s.counterStep (2).counterLoad (true); }, true, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControlImageBuilder b;
        auto step = b.at (0, 7);
        c.lines (step);
        step.address (13);

        const auto ops = eventsOfKind (decoded (b.images()), 0, StepKind::CounterOp);
        if (! c.expectEventHere)
        {
            EXPECT_TRUE (ops.empty());
            continue;
        }
        ASSERT_EQ (ops.size(), 1u);
        expectEvent (ops[0], 7, StepKind::CounterOp, 13, c.select, c.detail);
    }
}

// The builder calls are made in a different order from the expected events, so the order comes
// from the decoder. The ModeLatch at step 3 comes last. AdcConvert, AddressClear, ZeroTest and
// Compare carry address 0 even though the step's field is 9.
TEST (ControlProgramDecode, EventsOfOneStepFollowTheFixedOrder)
{
    ControlImageBuilder b;
    b.at (0, 3).latchMarker();
    b.at (0, 3)
        .adcStrobe()
        .ramToBus()
        .addressClear()
        .addressAddStrobe()
        .zeroTestStrobe()
        .compare()
        .ramWrite()
        .displayWrite()
        .dramRead (2)
        .dac1Strobe (5)
        .dac2Strobe (5)
        .counterStep (2)
        .address (9);

    const auto at = eventsAt (decoded (b.images()), 0, 3);
    ASSERT_EQ (at.size(), 13u);
    expectEvent (at[0], 3, StepKind::AdcConvert, 0, 0, 0);
    expectEvent (at[1], 3, StepKind::BusTransfer, 9, 1, 0);
    expectEvent (at[2], 3, StepKind::AddressClear, 0, 0, 0);
    expectEvent (at[3], 3, StepKind::AddressAdd, 9, 0, 0);
    expectEvent (at[4], 3, StepKind::ZeroTest, 0, 0, 0);
    expectEvent (at[5], 3, StepKind::Compare, 0, 0, 0);
    expectEvent (at[6], 3, StepKind::RamWrite, 9, 0, 0);
    expectEvent (at[7], 3, StepKind::DisplayWrite, 9, 0, 0);
    expectEvent (at[8], 3, StepKind::DramAccess, 9, 2, 0);
    expectEvent (at[9], 3, StepKind::DemuxLatch, 0, 1, 5);
    expectEvent (at[10], 3, StepKind::DemuxLatch, 0, 2, 5);
    expectEvent (at[11], 3, StepKind::CounterOp, 9, 2, 2);
    expectEvent (at[12], 3, StepKind::ModeLatch, 0, 0, 0);
}

// ------------------------------------------------------------ expected sequence

namespace
{
// A program that passes the pattern test: per half 8 DRAM reads into each DAC
// FIFO, one DRAM write, 8 demultiplexer strobes per DAC, and one harmless bus
// conflict (both data drivers, nothing stored from the bus).
ControlImageBuilder expectedSequenceBuilder()
{
    // A passing base: a DRAM write at step 5, DAC 1 reads at steps 10 to 17, and DAC 2 reads at
    // steps 20 to 27. The demultiplexer strobes fall on every other step, 30 to 44 and 50 to 64,
    // so the idle step between them makes each pulse a separate edge. Step 80 drives RAM and
    // reverb at once, but only counts and writes a display.
    ControlImageBuilder b;
    for (int h = 0; h < 2; ++h)
    {
        b.at (h, 5).dramWrite();
        for (int i = 0; i < 8; ++i)
        {
            b.at (h, 10 + i).dramRead (1);
            b.at (h, 20 + i).dramRead (2);
            b.at (h, 30 + 2 * i).dac1Strobe (i);
            b.at (h, 50 + 2 * i).dac2Strobe (i);
        }
        b.at (h, 80).ramToBus().reverbToBus().counterStep (1).displayWrite();
    }
    return b;
}
} // namespace

TEST (ControlProgramExpectedSequence, AcceptsAProgramWithTheExpectedCounts)
{
    const auto p = decoded (expectedSequenceBuilder().images());
    // There is one conflict per half, at step 80, and the check still accepts it because nothing
    // stores from the bus on that step.
    ASSERT_EQ (p.busConflicts, 2);
    EXPECT_TRUE (checkExpectedSequence (p));
}

// Each case breaks one rule in half h only, while the other half stays valid, so the check must
// judge both halves.
TEST (ControlProgramExpectedSequence, RejectsEachViolatedRuleInEitherHalf)
{
    using Fn = std::function<void (ControlImageBuilder&, int half)>;
    struct Case
    {
        const char* name;
        Fn change;
    };
    const Case cases[] = {
        { "seven DAC1 reads", [] (auto& b, int h) { b.raw()[promIC74][(size_t) (h * 128 + 10)] |= 0x20; } },
        { "nine DAC1 reads", [] (auto& b, int h) { b.at (h, 90).dramRead (1); } },
        { "seven DAC2 reads", [] (auto& b, int h) { b.raw()[promIC74][(size_t) (h * 128 + 20)] |= 0x20; } },
        { "nine DAC2 reads", [] (auto& b, int h) { b.at (h, 90).dramRead (2); } },
        { "no DRAM write", [] (auto& b, int h) { b.raw()[promIC73][(size_t) (h * 128 + 5)] |= 0x40; } },
        { "two DRAM writes", [] (auto& b, int h) { b.at (h, 90).dramWrite(); } },
        { "fifteen demultiplexer strobes",
          [] (auto& b, int h) { b.raw()[promIC76][(size_t) (h * 128 + 30)] |= 0x02; } },
        { "seventeen demultiplexer strobes", [] (auto& b, int h) { b.at (h, 90).dac2Strobe (0); } },
        { "RAM write on a conflict step", [] (auto& b, int h) { b.at (h, 80).ramWrite(); } },
        { "compare on a conflict step", [] (auto& b, int h) { b.at (h, 80).compare(); } },
        { "counter load on a conflict step", [] (auto& b, int h) { b.at (h, 80).counterLoad(); } },
        { "RAM write on an offset conflict step",
          [] (auto& b, int h) { b.at (h, 100).frameCounterToOffset().counterToOffset().ramWrite(); } },
    };

    for (const auto& c : cases)
    {
        for (int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE (std::string (c.name) + " in half " + std::to_string (h));
            auto b = expectedSequenceBuilder();
            c.change (b, h);
            EXPECT_FALSE (checkExpectedSequence (decoded (b.images())));
        }
    }
}

TEST (ControlProgramExpectedSequence, StoresOffConflictStepsAndCountingOnThemAreAllowed)
{
    // The same stores are fine on a step without a conflict, and a conflict step
    // may still count or test.
    auto b = expectedSequenceBuilder();
    // Step 81 has RAM as its only driver, so a RAM write, compare and counter load there do not
    // break the conflict rule.
    b.at (0, 81).ramToBus().ramWrite().compare().counterLoad();
    // Step 80 of half 1 is still a conflict step. A zero test and a step code, which overrides the
    // step code 1 already there, are allowed on it.
    b.at (1, 80).zeroTestStrobe().counterStep (2);
    EXPECT_TRUE (checkExpectedSequence (decoded (b.images())));
}
} // namespace ostrel
