/*
 * Checks how single step events change a MachineCore and how whole frames run. Each StepEvent is
 * applied with applyStepEvent to a freshly made core and exercises one behaviour: ADC rounding and
 * clipping, compare hysteresis, address add, DRAM access, the counter, bus drivers, the DAC FIFOs
 * or the mode latch. Programs built with ControlImageBuilder are decoded by ControlProgram and run
 * frame by frame with executeFrameEvents. These checks cover half switching at the latch step,
 * frame counter wrap, and a delay line that writes ADC samples to DRAM and reads them back N
 * frames later.
 */
#include "engine/ControlImageBuilder.h"
#include "engine/MicroStepExecutor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel
{
namespace
{
// Each case gets a newly constructed core so no state carries over between cases.
std::unique_ptr<MachineCore> freshCore() { return std::make_unique<MachineCore>(); }

// Builds a StepEvent in field order step, kind, address, select, detail, each narrowed to uint8_t.
StepEvent ev (StepKind kind, int address = 0, int select = 0, int detail = 0, int step = 0)
{
    return { (uint8_t) step, (uint8_t) kind, (uint8_t) address, (uint8_t) select, (uint8_t) detail };
}

void apply (MachineCore& core, const StepEvent& e) { applyStepEvent (core, e); }
} // namespace

// The cases pin the word to floor(2048*hold + 0.5) limited to -2048 to 2047, with the flag set
// only when that value falls outside. 1000.4/2048 gives floor(1000.9) = 1000; -2048.5/2048 gives
// floor(-2048.0), which is in range and not flagged.
TEST (MicroStepExecutor, AdcRoundsHalvesUpAndClipsWithFlag)
{
    struct Case
    {
        double hold;
        int word;
        bool clipped;
    };
    const Case cases[] = {
        { 0.0, 0, false },
        { 2047.0 / 2048.0, 2047, false },
        { 2047.5 / 2048.0, 2047, true }, // 2048 * v + 0.5 reaches 2048
        { 5.0, 2047, true },
        { -1.0, -2048, false },
        { -2048.5 / 2048.0, -2048, false }, // floor(-2048.0)
        { -2049.0 / 2048.0, -2048, true },  // floor(-2048.5) = -2049
        { -7.0, -2048, true },
        { -0.5 / 2048.0, 0, false },
        { 0.5 / 2048.0, 1, false },
        { -1.5 / 2048.0, -1, false },
        { 1000.4 / 2048.0, 1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("hold " + std::to_string (c.hold));
        auto core = freshCore();
        core->analogueHold = c.hold;
        apply (*core, ev (StepKind::AdcConvert));
        EXPECT_EQ (core->adcWord, c.word);
        EXPECT_EQ (core->adcClipped, c.clipped);
    }
}

// A clipped conversion followed by one in range: 0.25 gives 512, but the clip flag set by the
// first conversion stays set.
TEST (MicroStepExecutor, AdcClipFlagStaysUntilConsumed)
{
    auto core = freshCore();
    core->analogueHold = 2.0;
    apply (*core, ev (StepKind::AdcConvert));
    core->analogueHold = 0.25;
    apply (*core, ev (StepKind::AdcConvert));
    EXPECT_EQ (core->adcWord, 512);
    EXPECT_TRUE (core->adcClipped);
}

// The cases give a threshold t = (~bus & 0xFFFF)/2, so NOT 100 gives 50. A set flag clears when
// counter >= t, a clear flag sets when counter <= -t, and otherwise the flag holds. Bus and
// counter are left unchanged.
TEST (MicroStepExecutor, CompareFormsHysteresisAroundHalfTheComplementedBus)
{
    struct Case
    {
        uint16_t bus;
        int16_t counter;
        bool flagBefore;
        bool flagAfter;
    };
    const Case cases[] = {
        // bus 0xFFFF: t = 0
        { 0xFFFF, 0, true, false },
        { 0xFFFF, -1, true, true },
        { 0xFFFF, 0, false, true },
        { 0xFFFF, 1, false, false },
        // bus 0x0000: t = 32767
        { 0x0000, 32766, true, true },
        { 0x0000, 32767, true, false },
        { 0x0000, -32766, false, false },
        { 0x0000, -32767, false, true },
        { 0x0000, -32768, false, true },
        // bus = NOT 100: t = 50
        { (uint16_t) ~100, 49, true, true },
        { (uint16_t) ~100, 50, true, false },
        { (uint16_t) ~100, -49, false, false },
        { (uint16_t) ~100, -50, false, true },
        // a set flag is not cleared by a low counter, nor a clear one set by a high counter
        { (uint16_t) ~100, -500, true, true },
        { (uint16_t) ~100, 500, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bus " + std::to_string (c.bus) + " counter " + std::to_string (c.counter) + " flag "
                      + std::to_string (c.flagBefore));
        auto core = freshCore();
        core->bus = c.bus;
        core->counter = c.counter;
        core->compareFlag = c.flagBefore ? 1 : 0;
        apply (*core, ev (StepKind::Compare));
        EXPECT_EQ (core->compareFlag != 0, c.flagAfter);
        EXPECT_EQ (core->bus, c.bus);
        EXPECT_EQ (core->counter, c.counter);
    }
}

// Adds the offset to the accumulator modulo 65536, except when address bit 2 is set and Slide Auto
// is off: address 12 manual is skipped, address 8 manual adds.
TEST (MicroStepExecutor, AddressAddNeedsSlideAutoForAddressBitTwo)
{
    struct Case
    {
        int address;
        bool slideAuto;
        uint16_t accumulatorBefore;
        uint16_t offset;
        uint16_t expected;
    };
    const Case cases[] = {
        { 4, false, 100, 30, 100 },           { 3, false, 100, 30, 130 }, { 4, true, 100, 30, 130 },
        { 12, false, 100, 30, 100 },          { 15, true, 100, 30, 130 }, { 8, false, 100, 30, 130 },
        { 0, false, 0xFFF0, 0x0020, 0x0010 }, // wraps at 16 bits
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("address " + std::to_string (c.address) + (c.slideAuto ? " auto" : " manual"));
        auto core = freshCore();
        core->slideAutoLatch = c.slideAuto;
        core->addressAccumulator = c.accumulatorBefore;
        core->offsetRegister = c.offset;
        apply (*core, ev (StepKind::AddressAdd, c.address));
        EXPECT_EQ (core->addressAccumulator, c.expected);
    }
}

// Clear zeroes only the accumulator; the offset register keeps its value.
TEST (MicroStepExecutor, AddressClearZeroesTheAccumulator)
{
    auto core = freshCore();
    core->addressAccumulator = 0x1234;
    core->offsetRegister = 0x55;
    apply (*core, ev (StepKind::AddressClear));
    EXPECT_EQ (core->addressAccumulator, 0);
    EXPECT_EQ (core->offsetRegister, 0x55);
}

// The DRAM address is accumulator plus offset modulo 65536: 0xFFFF + 2 = 1. Detail 1 writes the
// ADC word there, so -5 is stored as 0xFFFB.
TEST (MicroStepExecutor, DramAddressWrapsForWritesAndReads)
{
    auto core = freshCore();
    core->addressAccumulator = 0xFFFF;
    core->offsetRegister = 2;
    core->adcWord = -5;

    apply (*core, ev (StepKind::DramAccess, 0, 0, 1));
    EXPECT_EQ (core->dram[1], (uint16_t) -5);
    EXPECT_EQ (core->dram[0xFFFF], 0);
    EXPECT_EQ (core->dram[0], 0);

    // A write ignores the DAC select and never feeds a FIFO.
    apply (*core, ev (StepKind::DramAccess, 0, 1, 1));
    // Select 1 on a write still leaves FIFO 0's write count at 0.
    EXPECT_EQ (core->fifoWrite[0], 0u);

    core->dram[1] = 0xBEEF;
    // A read with select 2 pushes the word at address 1 into FIFO index 1, so FIFO index = select
    // - 1.
    apply (*core, ev (StepKind::DramAccess, 0, 2, 0));
    EXPECT_EQ (core->fifoWrite[1], 1u);
    EXPECT_EQ (core->dacFifo[1][0], 0xBEEF);
    EXPECT_EQ (core->fifoWrite[0], 0u);

    // A read with no DAC selected does nothing.
    apply (*core, ev (StepKind::DramAccess, 0, 0, 0));
    EXPECT_EQ (core->fifoWrite[0], 0u);
    EXPECT_EQ (core->fifoWrite[1], 1u);
}

// Select 1 loads the bus as a signed word (0x8000 gives -32768); with detail 1 it loads only when
// the zero flag is set. Select 2 detail 2 counts down with wrap. Detail 1 steps only when both the
// zero flag and Slide Auto are set, up if the compare flag is set and down if not. Detail 3 and
// select 0 leave the counter alone.
TEST (MicroStepExecutor, CounterOperations)
{
    struct Case
    {
        const char* name;
        int select;
        int detail;
        int16_t counter;
        uint16_t bus;
        bool zero;
        bool slideAuto;
        bool compare;
        int16_t expected;
    };
    const Case cases[] = {
        { "load", 1, 0, 7, 0x8000, false, false, false, -32768 },
        { "load when zero, zero clear", 1, 1, 7, 0x1234, false, false, false, 7 },
        { "load when zero, zero set", 1, 1, 7, 0x1234, true, false, false, 0x1234 },
        { "count down", 2, 2, 0, 0, false, false, false, -1 },
        { "count down wraps", 2, 2, -32768, 0, false, false, false, 32767 },
        { "auto step up", 2, 1, 10, 0, true, true, true, 11 },
        { "auto step up wraps", 2, 1, 32767, 0, true, true, true, -32768 },
        { "auto step down", 2, 1, 10, 0, true, true, false, 9 },
        { "auto step without slide auto", 2, 1, 10, 0, true, false, true, 10 },
        { "auto step without zero flag", 2, 1, 10, 0, false, true, true, 10 },
        { "step code 3", 2, 3, 10, 0, true, true, true, 10 },
        { "select 0", 0, 0, 10, 0x4444, true, true, true, 10 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto core = freshCore();
        core->counter = c.counter;
        core->bus = c.bus;
        core->zeroFlag = c.zero ? 1 : 0;
        core->slideAutoLatch = c.slideAuto;
        core->compareFlag = c.compare ? 1 : 0;
        apply (*core, ev (StepKind::CounterOp, 5, c.select, c.detail));
        EXPECT_EQ (core->counter, c.expected);
    }
}

// The zero flag is 1 only when the counter is exactly 0.
TEST (MicroStepExecutor, ZeroTestFollowsTheCounter)
{
    auto core = freshCore();
    core->counter = 0;
    apply (*core, ev (StepKind::ZeroTest));
    EXPECT_EQ (core->zeroFlag, 1);
    core->counter = -1;
    apply (*core, ev (StepKind::ZeroTest));
    EXPECT_EQ (core->zeroFlag, 0);
}

// From the cases: counter>bus wins over RAM and reverb, and RAM wins over reverb; frame>offset
// wins over counter>offset; with no driver the bus keeps its value. Select 18 shows that the
// offset takes the counter rather than the new bus word.
TEST (MicroStepExecutor, BusTransferPriorities)
{
    std::vector<uint8_t> high (256), low (256);
    for (int i = 0; i < 256; ++i)
    {
        high[(size_t) i] = (uint8_t) i;
        low[(size_t) i] = (uint8_t) (255 - i);
    }

    struct Case
    {
        int select;
        int address;
        uint16_t bus;
        uint16_t offset;
    };
    // counter = 0x8001 (-32767), RAM word 11 = 0x0B0B, frame counter = 0x0777,
    // reverb page 5: word (5*8 + (11 & 7)) = 43 -> 43 * 256 + 212.
    const uint16_t reverb = (uint16_t) (43 * 256 + 212);
    const Case cases[] = {
        { 0, 11, 0x5A5A, 0x0033 },  { 7, 11, 0x8001, 0x0033 },  { 6, 11, 0x8001, 0x0033 },  { 5, 11, 0x8001, 0x0033 },
        { 4, 11, 0x8001, 0x0033 },  { 3, 11, 0x0B0B, 0x0033 },  { 1, 11, 0x0B0B, 0x0033 },  { 2, 11, reverb, 0x0033 },
        { 8, 11, 0x5A5A, 0x0777 },  { 16, 11, 0x5A5A, 0x8001 }, { 24, 11, 0x5A5A, 0x0777 }, { 31, 11, 0x8001, 0x0777 },
        { 18, 11, reverb, 0x8001 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("select " + std::to_string (c.select));
        auto core = freshCore();
        // Bit 7 of the row is dropped, so word 11 of row 0x25 is RAM index 0x25*16+11.
        core->ramRow = 0x80 | 0x25; // masked to row 0x25
        core->ram[(size_t) (0x25 * 16 + 11)] = 0x0B0B;
        core->counter = (int16_t) 0x8001;
        core->frameCounter = 0x0777;
        core->bus = 0x5A5A;
        core->offsetRegister = 0x0033;
        core->reverbPage = 5;
        core->reverbHigh = high.data();
        core->reverbLow = low.data();

        apply (*core, ev (StepKind::BusTransfer, c.address, c.select));
        EXPECT_EQ (core->bus, c.bus);
        EXPECT_EQ (core->offsetRegister, c.offset);
    }
}

TEST (MicroStepExecutor, ReverbWordReadsZeroWithoutImages)
{
    auto core = freshCore();
    core->bus = 0x1111;
    // A fresh core has no reverb tables set, and the reverb driver then puts 0 on the bus.
    apply (*core, ev (StepKind::BusTransfer, 3, 2));
    EXPECT_EQ (core->bus, 0);
}

TEST (MicroStepExecutor, RamAndDisplayWritesTakeTheBus)
{
    auto core = freshCore();
    core->ramRow = 0x79;
    core->bus = 0xCAFE;
    // RAM writes store the bus at ramRow*16 + address, and display writes store it in the register
    // named by the address.
    apply (*core, ev (StepKind::RamWrite, 14));
    apply (*core, ev (StepKind::DisplayWrite, 6));

    EXPECT_EQ (core->ram[(size_t) (0x79 * 16 + 14)], 0xCAFE);
    EXPECT_EQ (core->displayRegisters[6], 0xCAFE);
    for (int i = 0; i < 16; ++i)
        if (i != 6)
            EXPECT_EQ (core->displayRegisters[(size_t) i], 0) << i;
    for (size_t i = 0; i < core->ram.size(); ++i)
        if (i != (size_t) (0x79 * 16 + 14))
            ASSERT_EQ (core->ram[i], 0) << i;
}

// Each FIFO has 16 slots indexed by its 32-bit write or read count modulo 16. Starting at
// 0xFFFFFFFE, three writes land in slots 14, 15 and 0 and the count wraps to 1. A latch with equal
// counts leaves the channel's word in place.
TEST (MicroStepExecutor, FifoWrapsAndEmptyReadsHoldTheChannel)
{
    auto core = freshCore();
    // Counts just below the 32-bit wrap.
    core->fifoRead[0] = core->fifoWrite[0] = 0xFFFFFFFEu;
    core->demuxOutputs[0][3] = 999;

    // The FIFO is empty here (read count equals write count), so channel 3 keeps 999 and the read
    // count does not move.
    apply (*core, ev (StepKind::DemuxLatch, 0, 1, 3));
    EXPECT_EQ (core->demuxOutputs[0][3], 999);
    EXPECT_EQ (core->fifoRead[0], 0xFFFFFFFEu);

    for (int i = 0; i < 3; ++i)
    {
        core->dram[0] = (uint16_t) (100 + i);
        apply (*core, ev (StepKind::DramAccess, 0, 1, 0));
    }
    EXPECT_EQ (core->fifoWrite[0], 1u);
    EXPECT_EQ (core->dacFifo[0][14], 100);
    EXPECT_EQ (core->dacFifo[0][15], 101);
    EXPECT_EQ (core->dacFifo[0][0], 102);

    // The channel number is masked to three bits, so 11 latches channel 3.
    const int channels[] = { 3, 11, 6 }; // 11 & 7 = 3
    const int16_t expected[] = { 100, 101, 102 };
    for (int i = 0; i < 3; ++i)
    {
        apply (*core, ev (StepKind::DemuxLatch, 0, 1, channels[i]));
        EXPECT_EQ (core->demuxOutputs[0][(size_t) (channels[i] & 7)], expected[i]);
    }
    EXPECT_EQ (core->fifoRead[0], 1u);

    // Empty again: the channel keeps its word.
    apply (*core, ev (StepKind::DemuxLatch, 0, 1, 6));
    EXPECT_EQ (core->demuxOutputs[0][6], 102);
    EXPECT_EQ (core->fifoRead[0], 1u);
    for (const auto w : core->demuxOutputs[1])
        EXPECT_EQ (w, 0);
}

TEST (MicroStepExecutor, FifoOverrunOverwritesOldestAndWordsAreSigned)
{
    auto core = freshCore();
    // Seventeen writes with no reads: write 17 (count 16) lands in slot 0, replacing the first
    // word, and no overrun stops it.
    for (int i = 0; i < 17; ++i)
    {
        core->dram[0] = (uint16_t) (0xFF00 + i);
        apply (*core, ev (StepKind::DramAccess, 0, 2, 0));
    }
    EXPECT_EQ (core->fifoWrite[1], 17u);
    EXPECT_EQ (core->dacFifo[1][0], 0xFF10); // the 17th word replaced the first

    // The read at count 0 takes slot 0, which now holds the 17th word; 0xFF10 latches as a
    // negative int16.
    apply (*core, ev (StepKind::DemuxLatch, 0, 2, 7));
    EXPECT_EQ (core->demuxOutputs[1][7], (int16_t) 0xFF10);
    EXPECT_LT (core->demuxOutputs[1][7], 0);
}

TEST (MicroStepExecutor, FrameStartCounterWraps)
{
    auto core = freshCore();
    core->frameCounter = 0xFFFF;
    // The frame counter is 16 bits, so 0xFFFF steps to 0.
    apply (*core, ev (StepKind::FrameStart));
    EXPECT_EQ (core->frameCounter, 0);
}

TEST (MicroStepExecutor, ModeLatchFollowsTheEchoLatch)
{
    auto core = freshCore();
    // The current half becomes echoLatch & 1: 3 gives half 1 and 2 gives half 0.
    core->echoLatch = 3; // only bit 0 counts
    apply (*core, ev (StepKind::ModeLatch));
    EXPECT_EQ (core->currentHalf, 1);
    core->echoLatch = 2;
    apply (*core, ev (StepKind::ModeLatch));
    EXPECT_EQ (core->currentHalf, 0);
}

TEST (MicroStepExecutor, UnknownKindsChangeNothing)
{
    auto core = freshCore();
    core->bus = 0x1234;
    core->counter = 5;
    core->frameCounter = 9;
    core->addressAccumulator = 77;
    // Kinds 13, 14, 15, 200 and 255 carry nonzero address, select and detail but change no field.
    // The fresh core's compare flag of 1 is expected to stay untouched.
    for (const int kind : { 13, 14, 15, 200, 255 })
        apply (*core, { 0, (uint8_t) kind, 15, 31, 7 });

    EXPECT_EQ (core->bus, 0x1234);
    EXPECT_EQ (core->counter, 5);
    EXPECT_EQ (core->frameCounter, 9);
    EXPECT_EQ (core->addressAccumulator, 77);
    EXPECT_EQ (core->compareFlag, 1);
    EXPECT_EQ (core->currentHalf, 0);
    for (const auto& bank : core->demuxOutputs)
        for (const auto w : bank)
            EXPECT_EQ (w, 0);
}

// ------------------------------------------------------------ the walk of one frame

namespace
{
// Display registers mark which events ran: half 0 writes registers 0, 1, 2 at
// the steps before, at and after the latch; half 1 writes 3, 4, 5 at the same steps.
constexpr int latchAt = 60;

// Marks the latch at half 0 step 60 only, and puts display writes at steps 59, 60 and 61 of each
// half, to registers 3h, 3h+1 and 3h+2.
ControlProgram markerProgram()
{
    ControlImageBuilder b;
    b.at (0, latchAt).latchMarker();
    for (int h = 0; h < 2; ++h)
    {
        b.at (h, latchAt - 1).displayWrite().address (3 * h + 0);
        b.at (h, latchAt).displayWrite().address (3 * h + 1);
        b.at (h, latchAt + 1).displayWrite().address (3 * h + 2);
    }
    ControlProgram p;
    EXPECT_TRUE (p.decode (b.images()));
    return p;
}

// Treats a register as written when it is nonzero, which works because each test puts a nonzero
// bus value there first.
std::vector<int> writtenRegisters (const MachineCore& core)
{
    std::vector<int> written;
    for (int i = 0; i < 16; ++i)
        if (core.displayRegisters[(size_t) i] != 0)
            written.push_back (i);
    return written;
}
} // namespace

// Steps up to and including the latch run in the starting half, and later steps run in the half
// chosen by the echo latch. Switching 0 to 1 writes 0 and 1 from half 0, then 5 from half 1.
TEST (MicroStepExecutorFrame, ModeLatchSwitchesHalvesAtTheLatchStep)
{
    struct Case
    {
        const char* name;
        int startHalf;
        int echo;
        int endHalf;
        std::vector<int> written;
    };
    const Case cases[] = {
        { "stay in half 0", 0, 0, 0, { 0, 1, 2 } },
        { "stay in half 1", 1, 1, 1, { 3, 4, 5 } },
        { "switch 0 to 1", 0, 1, 1, { 0, 1, 5 } },
        { "switch 1 to 0", 1, 0, 0, { 2, 3, 4 } },
    };

    const auto program = markerProgram();
    // The decoder must find the latch at step 60 even though only half 0 marks it.
    ASSERT_EQ (program.latchStep, latchAt);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto core = freshCore();
        core->currentHalf = c.startHalf;
        core->echoLatch = c.echo;
        core->bus = 0x00AA; // no bus drivers in this program: the bus keeps this

        executeFrameEvents (*core, program);

        EXPECT_EQ (core->currentHalf, c.endHalf);
        EXPECT_EQ (writtenRegisters (*core), c.written);
        // Only the FrameStart of the starting half runs.
        EXPECT_EQ (core->frameCounter, 1);
    }
}

// After a switch to half 1, the next frame runs entirely in half 1, writing registers 3, 4 and 5;
// two frames give a frame count of 2.
TEST (MicroStepExecutorFrame, SwitchedHalfRunsWholeFromTheNextFrame)
{
    const auto program = markerProgram();
    auto core = freshCore();
    core->echoLatch = 1;
    core->bus = 0x00AA;

    executeFrameEvents (*core, program);
    for (auto& r : core->displayRegisters)
        r = 0;

    executeFrameEvents (*core, program);
    EXPECT_EQ (writtenRegisters (*core), (std::vector<int> { 3, 4, 5 }));
    EXPECT_EQ (core->frameCounter, 2);
}

TEST (MicroStepExecutorFrame, FrameCounterWrapsAcrossFrames)
{
    ControlImageBuilder b;
    ControlProgram program;
    // The images of an empty builder still decode, and each frame advances the frame counter by
    // one.
    ASSERT_TRUE (program.decode (b.images()));

    auto core = freshCore();
    core->frameCounter = 0xFFFE;
    executeFrameEvents (*core, program);
    EXPECT_EQ (core->frameCounter, 0xFFFF);
    executeFrameEvents (*core, program);
    // 0xFFFE, then 0xFFFF, then 0, then 1.
    EXPECT_EQ (core->frameCounter, 0);
    executeFrameEvents (*core, program);
    EXPECT_EQ (core->frameCounter, 1);
}

// ------------------------------------------------------------ a delay line end to end

namespace
{
// One frame of a plain delay line in half 0. The DRAM address is always the
// accumulator plus the offset register:
//   step 0  convert the held analogue value
//   step 1  frame counter -> offset, clear the accumulator: address = frame
//   step 2  store the ADC word in DRAM at that address
//   step 3  add the offset (accumulator = frame); RAM delay word -> bus -> counter
//   step 4  counter -> offset: address = frame + delay word
//   step 5  read DRAM into the DAC1 FIFO
//   step 6  latch the FIFO word onto DAC1 channel `channel`
constexpr int delayWordAddress = 9;

// Builds one step per line of the plan above, all in half 0. The delay word at RAM address 9
// reaches the offset through the bus and the counter.
ControlProgram delayLineProgram (int channel)
{
    ControlImageBuilder b;
    b.at (0, 0).adcStrobe();
    b.at (0, 1).frameCounterToOffset().addressClear();
    b.at (0, 2).dramWrite();
    b.at (0, 3).addressAddStrobe().ramToBus().counterLoad().address (delayWordAddress);
    b.at (0, 4).counterToOffset();
    b.at (0, 5).dramRead (1);
    b.at (0, 6).dac1Strobe (channel);

    ControlProgram p;
    EXPECT_TRUE (p.decode (b.images()));
    return p;
}

// Gives exact integer words from -1500 to 1499 (frame 0 gives -1500), so the ADC conversion needs
// no rounding.
double heldValueForFrame (int frame)
{
    // Distinct words of both signs for the first 3000 frames.
    return (double) (((frame * 373) % 3000) - 1500) / 2048.0;
}
} // namespace

// Runs 60 frames beyond each delay, so the written and heard sequences overlap over many frames.
TEST (MicroStepExecutorFrame, DelayLineReturnsEachSampleExactlyNFramesLater)
{
    for (const int delayFrames : { 1, 5, 37 })
    {
        SCOPED_TRACE ("delay " + std::to_string (delayFrames));
        const int channel = 5;
        const auto program = delayLineProgram (channel);
        ASSERT_EQ (program.busConflicts, 0);

        auto core = freshCore();
        core->ramRow = 0x42;
        // An offset of -N frames reads the word written N frames ago.
        core->setRamWord (delayWordAddress, (uint16_t) (0x10000 - delayFrames));

        std::vector<int16_t> written, heard;
        // The first N frames read DRAM that has not been written yet.
        const int frames = delayFrames + 60;
        for (int f = 0; f < frames; ++f)
        {
            core->analogueHold = heldValueForFrame (f);
            executeFrameEvents (*core, program);
            written.push_back (core->adcWord);
            heard.push_back (core->demuxOutputs[0][(size_t) channel]);
        }

        for (int f = 0; f < frames; ++f)
        {
            // Before N frames the read address holds no sample, so the channel must hear the zero
            // the fresh core starts with.
            const int16_t expected = f >= delayFrames ? written[(size_t) (f - delayFrames)] : 0;
            ASSERT_EQ (heard[(size_t) f], expected) << "frame " << f;
        }
        // Confirms frame 0's held value converts to exactly -1500, so the expectations compare
        // real samples.
        ASSERT_EQ (written[0], -1500);

        // Exactly one write and one read per frame: the FIFO never backs up, and
        // no other output channel moved.
        EXPECT_EQ (core->fifoRead[0], (uint32_t) frames);
        EXPECT_EQ (core->fifoWrite[0], (uint32_t) frames);
        for (int ch = 0; ch < 8; ++ch)
            if (ch != channel)
                EXPECT_EQ (core->demuxOutputs[0][(size_t) ch], 0) << ch;
        // Each executed frame advanced the frame counter once.
        EXPECT_EQ (core->frameCounter, frames);
    }
}
} // namespace ostrel
