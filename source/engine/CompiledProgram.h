#pragma once

#include "ControlProgram.h"
#include "MachineCore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel
{
// Operations of a compiled control program. Each is one effect of a decoded
// event with its select and detail decisions already taken; events that change
// nothing are not compiled at all.
enum class CompiledOpCode : uint8_t
{
    FrameStart,
    AdcConvert,
    BusFromCounter,
    BusFromRam,    // arg: RAM word
    BusFromReverb, // arg: word of the reverb page
    OffsetFromFrame,
    OffsetFromCounter,
    RamWrite, // arg: RAM word
    AddressClear,
    AddressAdd,
    AddressAddIfAuto,  // only with the slide-auto latch set
    AddressLoad,       // a clear followed by an add: accumulator = offset
    AddressLoadIfAuto, // a clear followed by an auto-slide add
    ZeroTest,
    Compare,
    DramWrite,
    DramRead1, // DRAM word into DAC1's FIFO
    DramRead2,
    DisplayWrite, // arg: display register
    Demux1,       // arg: DAC1 output channel
    Demux2,
    LoadCounter,
    LoadCounterIfZero,
    CountDown,
    CountAuto, // auto-slide step: up or down by the compare flag, on a zero
    ModeLatch,

    // Frequent pairs fused into one operation (arg: the first one's, arg2: the second one's).
    BusFromRamOffsetFromCounter,
    BusFromReverbOffsetFromCounter,
    DisplayWriteDramRead1,
    DisplayWriteDramRead2,
    DramRead1Demux1,
    DramRead2Demux2,
    DramRead1LoadCounter,
    DramRead2LoadCounter,
    Demux1LoadCounter,
    Demux2LoadCounter,

    // Fused pairs of fused pairs: a tap read of the demo program's kind.
    RamTapDisplayDramRead1,        // arg: RAM word, arg2: display register
    ReverbTapDramRead2Demux2,      // arg: reverb word, arg2: DAC2 channel
    ReverbTapDramRead2LoadCounter, // arg: reverb word

    HeadEnd, // end of the steps up to the latch: continue with the current half's tail
    TailEnd,
    Count
};

struct CompiledOp
{
    const void* target = nullptr; // where the executor's code for `code` starts
    CompiledOpCode code = CompiledOpCode::TailEnd;
    uint8_t arg = 0;
    uint8_t arg2 = 0;
};

// The decoded program turned into one flat list of operations per half and
// part (the steps up to the latch step, then the rest), plus the reverb PROM
// pair read once into a table of 32 pages of 8 words. Built at install time;
// read-only while the machine runs.
struct CompiledProgram
{
    std::vector<CompiledOp> ops;
    std::array<uint32_t, 2> headStart {};
    std::array<uint32_t, 2> tailStart {};
    std::array<uint16_t, MachineCore::reverbPages * MachineCore::reverbWordsPerPage> reverbWords {};

    // reverbHigh/reverbLow: the 256-byte reverb images, or null when absent (read as zeros).
    void compile (const ControlProgram& program, const uint8_t* reverbHigh, const uint8_t* reverbLow);
};

// One frame of the compiled program: the same effect on the machine as
// executeFrameEvents on the program it was compiled from. No allocation.
void runCompiledFrame (MachineCore& core, const CompiledProgram& program) noexcept;
} // namespace ostrel
