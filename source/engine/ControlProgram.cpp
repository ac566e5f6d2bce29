/*
 * Decodes five control PROM images into two ordered event lists, one per half of the program, and
 * checks them against the shape one program is expected to have. decode takes the mode latch step
 * from the first half, then walks each half's steps. For each step it reads the five bytes into
 * StepLines, compares the edge-triggered strobes with StrobeMemory's levels from the step before,
 * and appends one event per effect in a fixed order. It also counts event kinds, notes steps with
 * bus conflicts, and records where each list passes the latch step. checkExpectedSequence reads
 * only what decode filled, so it belongs after a successful decode.
 */
#include "ControlProgram.h"

namespace ostrel
{
namespace
{
// Bit n of byte as 0 or 1, counted from the least significant bit, so bit (0x08, 3) is 1.
inline int bit (uint8_t byte, int n) noexcept { return (byte >> n) & 1; }

// The five control bytes that drive one micro-step.
struct StepLines
{
    uint8_t p72, p73, p74, p75, p76;

    // The step's operand address is the high nibble of p75, 0 to 15; p75 = 0xA9 gives 10.
    int address() const noexcept { return p75 >> 4; }

    // Bus enables, each active low: RAM, reverb PROM and counter onto the data
    // bus (bits 0-2), frame counter and counter onto the offset bus (bits 3-4).
    int busSelect() const noexcept
    {
        // Each enable that reads 0 sets its busSelect flag, so a result of 0 means no driver on
        // either bus.
        return (bit (p72, 3) == 0 ? busSelect::ram : 0) | (bit (p72, 2) == 0 ? busSelect::reverb : 0)
               | (bit (p72, 1) == 0 ? busSelect::counter : 0) | (bit (p72, 0) == 0 ? busSelect::frameToOffset : 0)
               | (bit (p73, 7) == 0 ? busSelect::counterToOffset : 0);
    }

    // Which DAC's FIFO a DRAM read feeds: 1, 2, or 0 for none.
    int dacSelect() const noexcept
    {
        // DAC1 wins when both select bits are low.
        if (bit (p75, 0) == 0)
            return 1;
        return bit (p75, 3) == 0 ? 2 : 0;
    }

    // p74 bit 3 is the high bit and bit 4 the low one, so bit 3 set with bit 4 clear gives 2.
    int counterStepCode() const noexcept { return 2 * bit (p74, 3) + bit (p74, 4); }

    int adcStrobe() const noexcept { return bit (p73, 2); }
    int addressAddStrobe() const noexcept { return bit (p73, 3); }
    int zeroTestStrobe() const noexcept { return bit (p74, 6); }
    int dac1Strobe() const noexcept { return bit (p76, 1); }
    int dac2Strobe() const noexcept { return bit (p76, 2); }
};

// More than one driver on the data bus, or both drivers on the offset bus.
bool isBusConflict (int sel) noexcept
{
    // RAM and counter enabled together give 2 data drivers, a conflict; counter onto both the data
    // and the offset bus is not one.
    const int dataDrivers = ((sel & busSelect::ram) != 0 ? 1 : 0) + ((sel & busSelect::reverb) != 0 ? 1 : 0)
                            + ((sel & busSelect::counter) != 0 ? 1 : 0);
    constexpr int bothOffsetDrivers = busSelect::frameToOffset | busSelect::counterToOffset;
    return dataDrivers >= 2 || (sel & bothOffsetDrivers) == bothOffsetDrivers;
}

// Levels of the edge-triggered strobes in the previous step. Each half starts
// from the idle levels, so an edge at step 0 is seen from those.
struct StrobeMemory
{
    // ADC and DAC strobes act on a fall from 1 to 0, so they idle at 1; address-add and zero-test
    // act on a rise and idle at 0.
    int adc = 1;
    int addressAdd = 0;
    int zeroTest = 0;
    int dac1 = 1;
    int dac2 = 1;
};
} // namespace

bool ControlProgram::decode (const PromImages& images)
{
    // A wrongly sized image rejects the program before any member is written, so the lists of an
    // earlier decode stay as they were.
    for (int i = promIC72; i <= promIC76; ++i)
        if (images[(size_t) i].size() != controlPromSize)
            return false;

    const auto& ic72 = images[promIC72];
    const auto& ic73 = images[promIC73];
    const auto& ic74 = images[promIC74];
    const auto& ic75 = images[promIC75];
    const auto& ic76 = images[promIC76];

    // The mode latch marker is read from the first half only; both halves share it.
    latchStep = stepsPerHalf - 1;
    // The latch step is the first step of the first half with p72 bit 5 set, or the last step when
    // none is.
    for (int s = 0; s < stepsPerHalf; ++s)
    {
        if (bit (ic72[(size_t) s], 5) == 1)
        {
            latchStep = s;
            break;
        }
    }

    // busConflicts sums over both halves; conflictSteps keeps them per half.
    busConflicts = 0;

    for (int h = 0; h < 2; ++h)
    {
        auto& list = events[(size_t) h];
        auto& conflicts = conflictSteps[(size_t) h];
        auto& counts = kindCounts[(size_t) h];

        list.clear();
        conflicts.clear();
        counts.fill (0);

        // Events go in step order and, within a step, in the order of the checks below.
        auto append = [&list, &counts] (int step, StepKind kind, int address, int select, int detail) {
            list.push_back ({ (uint8_t) step, (uint8_t) kind, (uint8_t) address, (uint8_t) select, (uint8_t) detail });
            ++counts[(size_t) kind];
        };

        // Each list opens with a FrameStart at step 0, ahead of that step's own events.
        append (0, StepKind::FrameStart, 0, 0, 0);

        // A fresh memory per half, so no edge carries across the boundary between halves.
        StrobeMemory previous;

        for (int s = 0; s < stepsPerHalf; ++s)
        {
            // Step s of half h sits at h * stepsPerHalf + s in every image.
            const size_t at = (size_t) (h * stepsPerHalf + s);
            const StepLines lines { ic72[at], ic73[at], ic74[at], ic75[at], ic76[at] };
            const int a = lines.address();

            if (lines.adcStrobe() == 0 && previous.adc == 1)
                append (s, StepKind::AdcConvert, 0, 0, 0);

            const int sel = lines.busSelect();
            if (isBusConflict (sel))
            {
                ++busConflicts;
                conflicts.push_back (s);
            }

            // A BusTransfer is appended for every step, even with no driver enabled (select 0).
            append (s, StepKind::BusTransfer, a, sel, 0);

            if (bit (lines.p73, 4) == 0)
                append (s, StepKind::AddressClear, 0, 0, 0);

            if (lines.addressAddStrobe() == 1 && previous.addressAdd == 0)
                append (s, StepKind::AddressAdd, a, 0, 0);

            if (lines.zeroTestStrobe() == 1 && previous.zeroTest == 0)
                append (s, StepKind::ZeroTest, 0, 0, 0);

            if (bit (lines.p73, 5) == 1)
                append (s, StepKind::Compare, 0, 0, 0);

            if (bit (lines.p72, 4) == 0)
                append (s, StepKind::RamWrite, a, 0, 0);

            if (bit (lines.p74, 0) == 1)
                append (s, StepKind::DisplayWrite, a, 0, 0);

            // detail is 1 when p73 bit 6 is low; select names the FIFO a read feeds.
            if (bit (lines.p74, 5) == 0)
                append (s, StepKind::DramAccess, a, lines.dacSelect(), bit (lines.p73, 6) == 0 ? 1 : 0);

            // Both demultiplexers take the same channel, p76 bits 3 to 5.
            const int channel = (lines.p76 >> 3) & 7;
            if (lines.dac1Strobe() == 0 && previous.dac1 == 1)
                append (s, StepKind::DemuxLatch, 0, 1, channel);
            if (lines.dac2Strobe() == 0 && previous.dac2 == 1)
                append (s, StepKind::DemuxLatch, 0, 2, channel);

            // With p73 bit 0 set the step code is ignored; otherwise code 0 adds no counter event.
            if (bit (lines.p73, 0) == 1)
                append (s, StepKind::CounterOp, a, 1, bit (lines.p74, 7));
            else if (const int code = lines.counterStepCode(); code != 0)
                append (s, StepKind::CounterOp, a, 2, code);

            // ModeLatch is the last event of its step, in both halves, at the step found in the
            // first half.
            if (s == latchStep)
                append (s, StepKind::ModeLatch, 0, 0, 0);

            // Levels are stored only after all of this step's checks, so every edge compares with
            // the step before.
            previous.adc = lines.adcStrobe();
            previous.addressAdd = lines.addressAddStrobe();
            previous.zeroTest = lines.zeroTestStrobe();
            previous.dac1 = lines.dac1Strobe();
            previous.dac2 = lines.dac2Strobe();
        }

        // split is the index of the first event past the latch step, or the list size when there
        // is none; with the latch at step 5, every event of steps 0 to 5, ModeLatch included,
        // falls before it.
        int split = (int) list.size();
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].step > latchStep)
            {
                split = (int) i;
                break;
            }
        }
        splitIndex[(size_t) h] = split;
    }

    return true;
}

// A half passes with exactly 8 DRAM reads into each FIFO, one DRAM write and 16 demultiplexer
// latches; select and detail are counted apart, so one DramAccess can count as both a read and the
// write.
bool checkExpectedSequence (const ControlProgram& program)
{
    for (size_t h = 0; h < 2; ++h)
    {
        const auto& list = program.events[h];

        int dac1Reads = 0, dac2Reads = 0, writes = 0;
        for (const auto& e : list)
        {
            if (e.kind != (uint8_t) StepKind::DramAccess)
                continue;
            dac1Reads += e.select == 1 ? 1 : 0;
            dac2Reads += e.select == 2 ? 1 : 0;
            writes += e.detail == 1 ? 1 : 0;
        }

        if (dac1Reads != 8 || dac2Reads != 8 || writes != 1)
            return false;
        if (program.kindCounts[h][(size_t) StepKind::DemuxLatch] != 16)
            return false;

        // A step with fighting bus drivers must not store or act on what the bus carries.
        for (const int step : program.conflictSteps[h])
        {
            for (const auto& e : list)
            {
                if (e.step != step)
                    continue;
                // Only a counter event with select 1 counts as storing the bus; step-code counter
                // events do not.
                const bool storesBus = e.kind == (uint8_t) StepKind::RamWrite || e.kind == (uint8_t) StepKind::Compare
                                       || (e.kind == (uint8_t) StepKind::CounterOp && e.select == 1);
                if (storesBus)
                    return false;
            }
        }
    }
    return true;
}
} // namespace ostrel
