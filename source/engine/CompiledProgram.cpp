#include "CompiledProgram.h"

#include "AdcConversion.h"

namespace
{
using Op = CompiledOpCode;

void add (std::vector<CompiledOp>& ops, Op code, int arg = 0)
{
    ops.push_back ({ code, (uint8_t) arg });
}

// The operations of one decoded event, in the order the event applies them.
void compileEvent (std::vector<CompiledOp>& ops, const StepEvent& e)
{
    const int a = e.address & 15, sel = e.select, d = e.detail;

    switch ((StepKind) e.kind)
    {
        case StepKind::FrameStart:   add (ops, Op::FrameStart); break;
        case StepKind::AdcConvert:   add (ops, Op::AdcConvert); break;
        case StepKind::RamWrite:     add (ops, Op::RamWrite, a); break;
        case StepKind::AddressClear: add (ops, Op::AddressClear); break;
        case StepKind::AddressAdd:   add (ops, (a & 4) == 0 ? Op::AddressAdd : Op::AddressAddIfAuto); break;
        case StepKind::ZeroTest:     add (ops, Op::ZeroTest); break;
        case StepKind::Compare:      add (ops, Op::Compare); break;
        case StepKind::DisplayWrite: add (ops, Op::DisplayWrite, a); break;
        case StepKind::ModeLatch:    add (ops, Op::ModeLatch); break;

        case StepKind::BusTransfer:
            // Data bus first (counter, RAM, reverb PROM by priority), then the offset bus.
            if ((sel & 4) != 0)      add (ops, Op::BusFromCounter);
            else if ((sel & 1) != 0) add (ops, Op::BusFromRam, a);
            else if ((sel & 2) != 0) add (ops, Op::BusFromReverb, a & 7);

            if ((sel & 8) != 0)       add (ops, Op::OffsetFromFrame);
            else if ((sel & 16) != 0) add (ops, Op::OffsetFromCounter);
            break;

        case StepKind::DramAccess:
            if (d != 0)        add (ops, Op::DramWrite);
            else if (sel == 1) add (ops, Op::DramRead1);
            else if (sel == 2) add (ops, Op::DramRead2);
            break;

        case StepKind::DemuxLatch:
            if (sel == 1)      add (ops, Op::Demux1, d & 7);
            else if (sel == 2) add (ops, Op::Demux2, d & 7);
            break;

        case StepKind::CounterOp:
            if (sel == 1)                   add (ops, d == 0 ? Op::LoadCounter : Op::LoadCounterIfZero);
            else if (sel == 2 && d == 2)    add (ops, Op::CountDown);
            else if (sel == 2 && d == 1)    add (ops, Op::CountAuto);
            break;   // step code 3 and other selects change nothing

        default:
            break;   // no other kinds are decoded
    }
}

// Compiles events [from, to) of one list and closes the part with `end`. An
// address clear directly followed by an add becomes one load of the offset.
void compilePart (std::vector<CompiledOp>& ops, const std::vector<StepEvent>& events, int from, int to, Op end)
{
    const int size = (int) events.size();
    from = from < 0 ? 0 : from;
    to = to > size ? size : to;

    const size_t first = ops.size();
    for (int i = from; i < to; ++i)
        compileEvent (ops, events[(size_t) i]);

    std::vector<CompiledOp> fused;
    for (size_t i = first; i < ops.size(); ++i)
    {
        const bool clearThenAdd = ops[i].code == Op::AddressClear && i + 1 < ops.size()
                               && (ops[i + 1].code == Op::AddressAdd || ops[i + 1].code == Op::AddressAddIfAuto);
        if (clearThenAdd)
        {
            add (fused, ops[i + 1].code == Op::AddressAdd ? Op::AddressLoad : Op::AddressLoadIfAuto);
            ++i;
        }
        else
        {
            fused.push_back (ops[i]);
        }
    }

    ops.resize (first);
    ops.insert (ops.end(), fused.begin(), fused.end());
    add (ops, end);
}
} // namespace

void CompiledProgram::compile (const ControlProgram& program, const uint8_t* reverbHigh, const uint8_t* reverbLow)
{
    ops.clear();
    for (size_t h = 0; h < 2; ++h)
    {
        const auto& events = program.events[h];
        headStart[h] = (uint32_t) ops.size();
        compilePart (ops, events, 0, program.splitIndex[h], Op::HeadEnd);
        tailStart[h] = (uint32_t) ops.size();
        compilePart (ops, events, program.splitIndex[h], (int) events.size(), Op::TailEnd);
    }

    for (size_t i = 0; i < reverbWords.size(); ++i)
    {
        const unsigned high = reverbHigh != nullptr ? reverbHigh[i] : 0u;
        const unsigned low = reverbLow != nullptr ? reverbLow[i] : 0u;
        reverbWords[i] = (uint16_t) ((high << 8) | low);
    }
}

// Threaded dispatch (computed goto, GCC and Clang): each operation jumps straight
// to the next one's code. The registers live in locals for the frame and are
// stored back at its end.
void runCompiledFrame (MachineCore& core, const CompiledProgram& program) noexcept
{
    static const void* const labels[] = {
        &&FrameStart, &&AdcConvert, &&BusFromCounter, &&BusFromRam, &&BusFromReverb,
        &&OffsetFromFrame, &&OffsetFromCounter, &&RamWrite, &&AddressClear, &&AddressAdd,
        &&AddressAddIfAuto, &&AddressLoad, &&AddressLoadIfAuto, &&ZeroTest, &&Compare,
        &&DramWrite, &&DramRead1, &&DramRead2, &&DisplayWrite, &&Demux1, &&Demux2,
        &&LoadCounter, &&LoadCounterIfZero, &&CountDown, &&CountAuto, &&ModeLatch,
        &&HeadEnd, &&TailEnd
    };
    static_assert (sizeof (labels) / sizeof (labels[0]) == (size_t) CompiledOpCode::Count,
                   "one label per operation");

    uint16_t frameCounter = core.frameCounter;
    uint16_t accumulator = core.addressAccumulator;
    uint16_t counter = (uint16_t) core.counter;
    uint16_t bus = core.bus;
    uint16_t offset = core.offsetRegister;
    uint8_t zeroFlag = core.zeroFlag;
    uint8_t compareFlag = core.compareFlag;
    int half = core.currentHalf;
    uint32_t write1 = core.fifoWrite[0], write2 = core.fifoWrite[1];
    uint32_t read1 = core.fifoRead[0], read2 = core.fifoRead[1];

    const bool slideAuto = core.slideAutoLatch;
    const int echo = core.echoLatch & 1;
    auto* const row = &core.ram[(size_t) ((core.ramRow & 0x7F) * MachineCore::ramWordsPerRow)];
    const uint16_t* const page = &program.reverbWords[(size_t) ((core.reverbPage & 0x1F) * 8)];
    uint16_t* const dram = core.dram.data();
    uint16_t* const fifo1 = core.dacFifo[0].data();
    uint16_t* const fifo2 = core.dacFifo[1].data();

    if (program.ops.empty())
        return;   // never compiled: no program to run

    const CompiledOp* const base = program.ops.data();
    const CompiledOp* op = base + program.headStart[(size_t) (half & 1)];

#define OSTREL_NEXT()  do { ++op; goto *labels[(size_t) op->code]; } while (false)

    goto *labels[(size_t) op->code];

FrameStart:        ++frameCounter; OSTREL_NEXT();
AdcConvert:        core.adcWord = convertToAdcWord (core.analogueHold, core.adcClipped); OSTREL_NEXT();
BusFromCounter:    bus = counter; OSTREL_NEXT();
BusFromRam:        bus = row[op->arg].load (std::memory_order_relaxed); OSTREL_NEXT();
BusFromReverb:     bus = page[op->arg]; OSTREL_NEXT();
OffsetFromFrame:   offset = frameCounter; OSTREL_NEXT();
OffsetFromCounter: offset = counter; OSTREL_NEXT();
RamWrite:          row[op->arg].store (bus, std::memory_order_relaxed); OSTREL_NEXT();
AddressClear:      accumulator = 0; OSTREL_NEXT();
AddressAdd:        accumulator = (uint16_t) (accumulator + offset); OSTREL_NEXT();
AddressAddIfAuto:  if (slideAuto) accumulator = (uint16_t) (accumulator + offset); OSTREL_NEXT();
AddressLoad:       accumulator = offset; OSTREL_NEXT();
AddressLoadIfAuto: accumulator = slideAuto ? offset : (uint16_t) 0; OSTREL_NEXT();
ZeroTest:          zeroFlag = counter == 0 ? 1 : 0; OSTREL_NEXT();
Compare:
    {
        // A set flag stays set below +t, a clear flag sets at or below -t.
        const int t = ((~bus) & 0xFFFF) >> 1;
        const int value = (int16_t) counter;
        compareFlag = compareFlag != 0 ? (value < t ? 1 : 0) : (value <= -t ? 1 : 0);
        OSTREL_NEXT();
    }
DramWrite:         dram[(uint16_t) (accumulator + offset)] = (uint16_t) core.adcWord; OSTREL_NEXT();
DramRead1:         fifo1[write1++ & 15u] = dram[(uint16_t) (accumulator + offset)]; OSTREL_NEXT();
DramRead2:         fifo2[write2++ & 15u] = dram[(uint16_t) (accumulator + offset)]; OSTREL_NEXT();
DisplayWrite:      core.displayRegisters[op->arg].store (bus, std::memory_order_relaxed); OSTREL_NEXT();
Demux1:
    if (read1 != write1)
        core.demuxOutputs[0][op->arg] = (int16_t) fifo1[read1++ & 15u];
    OSTREL_NEXT();
Demux2:
    if (read2 != write2)
        core.demuxOutputs[1][op->arg] = (int16_t) fifo2[read2++ & 15u];
    OSTREL_NEXT();
LoadCounter:       counter = bus; OSTREL_NEXT();
LoadCounterIfZero: if (zeroFlag != 0) counter = bus; OSTREL_NEXT();
CountDown:         --counter; OSTREL_NEXT();
CountAuto:
    if (slideAuto && zeroFlag != 0)
        counter = (uint16_t) (compareFlag != 0 ? counter + 1 : counter - 1);
    OSTREL_NEXT();
ModeLatch:         half = echo; OSTREL_NEXT();
HeadEnd:
    // A mode latch among the steps up to the latch step may have switched halves.
    op = base + program.tailStart[(size_t) (half & 1)];
    goto *labels[(size_t) op->code];
TailEnd:

#undef OSTREL_NEXT

    core.frameCounter = frameCounter;
    core.addressAccumulator = accumulator;
    core.counter = (int16_t) counter;
    core.bus = bus;
    core.offsetRegister = offset;
    core.zeroFlag = zeroFlag;
    core.compareFlag = compareFlag;
    core.currentHalf = half;
    core.fifoWrite[0] = write1;
    core.fifoWrite[1] = write2;
    core.fifoRead[0] = read1;
    core.fifoRead[1] = read2;
}
