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
    BusFromRamDisplayWrite,
    BusFromRamLoadCounter,

    // Fused pairs of fused pairs: a tap read of the demo program's kind.
    RamTapDisplayDramRead1,        // arg: RAM word, arg2: display register
    ReverbTapDramRead2Demux2,      // arg: reverb word, arg2: DAC2 channel
    ReverbTapDramRead2LoadCounter, // arg: reverb word

    // Only in the form for frames at rest: the FIFO counts of one part at once
    // (arg: index into CompiledProgram::restTraffic).
    FifoTraffic1,
    FifoTraffic2,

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

// One flat list of operations per half and part (the steps up to the latch
// step, then the rest), each part closed by HeadEnd or TailEnd.
struct CompiledOpList
{
    std::vector<CompiledOp> ops;
    std::array<uint32_t, 2> headStart {};
    std::array<uint32_t, 2> tailStart {};
};

// What one part of the program does to one DAC FIFO's counts, summed: its
// DRAM reads (each a write into the FIFO), its demultiplexer strobes (each a
// read, unless the FIFO is empty), and the most strobes that run ahead of the
// writes at any point of the part (strobes minus writes, counted from its
// start; at least 0). A part that starts with `held` words in the FIFO then
// finds it empty max(0, mostAhead - held) times.
struct FifoTraffic
{
    uint32_t writes = 0;
    uint32_t strobes = 0;
    uint32_t mostAhead = 0;
};

// The decoded program turned into operation lists, plus the reverb PROM pair
// read once into a table of 32 pages of 8 words. Built at install time;
// read-only while the machine runs.
//
// `frame` is the program. `rest` is the same program for a frame at rest: DRAM,
// the FIFOs' words, the demultiplexer outputs and the converter word all 0, and
// the frame's conversions 0 and unclipped. Then every data move carries a 0 onto
// a 0, so the rest form leaves out the conversions, the DRAM writes, reads and
// strobes, counts each part's FIFO traffic at its end instead, and drops the
// register writes that a later one overwrites before anything reads them (the
// DRAM addresses no longer read the offset and the accumulator). It ends each
// frame in the same state as `frame`.
struct CompiledProgram
{
    CompiledOpList frame;
    CompiledOpList rest;
    std::array<FifoTraffic, 8> restTraffic {};      // [part * 2 + FIFO], part = half * 2 + (tail ? 1 : 0)
    std::array<uint32_t, 2> writesPerFrameBound {}; // each FIFO's writes in all four parts together
    std::array<uint16_t, MachineCore::reverbPages * MachineCore::reverbWordsPerPage> reverbWords {};

    // reverbHigh/reverbLow: the 256-byte reverb images, or null when absent (read as zeros).
    void compile (const ControlProgram& program, const uint8_t* reverbHigh, const uint8_t* reverbLow);
};

// One frame of the compiled program: the same effect on the machine as
// executeFrameEvents on the program it was compiled from. No allocation.
void runCompiledFrame (MachineCore& core, const CompiledProgram& program) noexcept;

// The same for a frame at rest (see CompiledProgram), with the rest form. When a
// FIFO count could reach its 32-bit wrap within the frame (where "empty" would
// no longer follow the counted words) it runs the full form instead. The caller
// vouches that the frame is at rest.
void runCompiledFrameAtRest (MachineCore& core, const CompiledProgram& program) noexcept;
} // namespace ostrel
