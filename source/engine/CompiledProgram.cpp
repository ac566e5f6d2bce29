#include "CompiledProgram.h"

#include "AdcConversion.h"

namespace ostrel
{
namespace
{
using Op = CompiledOpCode;

void add (std::vector<CompiledOp>& ops, Op code, int arg = 0, int arg2 = 0)
{
    ops.push_back ({ nullptr, code, (uint8_t) arg, (uint8_t) arg2 });
}

// The operation that does `first` then `second`, or Count when there is none.
Op fusedPair (Op first, Op second)
{
    struct Fusion
    {
        Op first, second, fused;
    };
    static constexpr Fusion fusions[] = {
        { Op::BusFromRam, Op::OffsetFromCounter, Op::BusFromRamOffsetFromCounter },
        { Op::BusFromReverb, Op::OffsetFromCounter, Op::BusFromReverbOffsetFromCounter },
        { Op::DisplayWrite, Op::DramRead1, Op::DisplayWriteDramRead1 },
        { Op::DisplayWrite, Op::DramRead2, Op::DisplayWriteDramRead2 },
        { Op::DramRead1, Op::Demux1, Op::DramRead1Demux1 },
        { Op::DramRead2, Op::Demux2, Op::DramRead2Demux2 },
        { Op::DramRead1, Op::LoadCounter, Op::DramRead1LoadCounter },
        { Op::DramRead2, Op::LoadCounter, Op::DramRead2LoadCounter },
        { Op::Demux1, Op::LoadCounter, Op::Demux1LoadCounter },
        { Op::Demux2, Op::LoadCounter, Op::Demux2LoadCounter },
        { Op::BusFromRam, Op::DisplayWrite, Op::BusFromRamDisplayWrite },
        { Op::BusFromRam, Op::LoadCounter, Op::BusFromRamLoadCounter },
        { Op::AddressClear, Op::AddressAdd, Op::AddressLoad },
        { Op::AddressClear, Op::AddressAddIfAuto, Op::AddressLoadIfAuto },
        { Op::BusFromRamOffsetFromCounter, Op::DisplayWriteDramRead1, Op::RamTapDisplayDramRead1 },
        { Op::BusFromReverbOffsetFromCounter, Op::DramRead2Demux2, Op::ReverbTapDramRead2Demux2 },
        { Op::BusFromReverbOffsetFromCounter, Op::DramRead2LoadCounter, Op::ReverbTapDramRead2LoadCounter },
    };
    for (const auto& f : fusions)
        if (f.first == first && f.second == second)
            return f.fused;
    return Op::Count;
}

// The operations of one decoded event, in the order the event applies them.
void compileEvent (std::vector<CompiledOp>& ops, const StepEvent& e)
{
    const int a = e.address & 15, sel = e.select, d = e.detail;

    switch ((StepKind) e.kind)
    {
        case StepKind::FrameStart: add (ops, Op::FrameStart); break;
        case StepKind::AdcConvert: add (ops, Op::AdcConvert); break;
        case StepKind::RamWrite: add (ops, Op::RamWrite, a); break;
        case StepKind::AddressClear: add (ops, Op::AddressClear); break;
        case StepKind::AddressAdd: add (ops, (a & 4) == 0 ? Op::AddressAdd : Op::AddressAddIfAuto); break;
        case StepKind::ZeroTest: add (ops, Op::ZeroTest); break;
        case StepKind::Compare: add (ops, Op::Compare); break;
        case StepKind::DisplayWrite: add (ops, Op::DisplayWrite, a); break;
        case StepKind::ModeLatch: add (ops, Op::ModeLatch); break;

        case StepKind::BusTransfer:
            // Data bus first (counter, RAM, reverb PROM by priority), then the offset bus.
            if ((sel & 4) != 0)
                add (ops, Op::BusFromCounter);
            else if ((sel & 1) != 0)
                add (ops, Op::BusFromRam, a);
            else if ((sel & 2) != 0)
                add (ops, Op::BusFromReverb, a & 7);

            if ((sel & 8) != 0)
                add (ops, Op::OffsetFromFrame);
            else if ((sel & 16) != 0)
                add (ops, Op::OffsetFromCounter);
            break;

        case StepKind::DramAccess:
            if (d != 0)
                add (ops, Op::DramWrite);
            else if (sel == 1)
                add (ops, Op::DramRead1);
            else if (sel == 2)
                add (ops, Op::DramRead2);
            break;

        case StepKind::DemuxLatch:
            if (sel == 1)
                add (ops, Op::Demux1, d & 7);
            else if (sel == 2)
                add (ops, Op::Demux2, d & 7);
            break;

        case StepKind::CounterOp:
            if (sel == 1)
                add (ops, d == 0 ? Op::LoadCounter : Op::LoadCounterIfZero);
            else if (sel == 2 && d == 2)
                add (ops, Op::CountDown);
            else if (sel == 2 && d == 1)
                add (ops, Op::CountAuto);
            break; // step code 3 and other selects change nothing

        default: break; // no other kinds are decoded
    }
}

// One pass over ops[first, end): adjacent operations that have a fused form
// are paired, left to right, in place. The fused operation keeps the first
// one's argument and the second one's (each has at most one).
void fusePairs (std::vector<CompiledOp>& ops, size_t first)
{
    size_t out = first;
    for (size_t i = first; i < ops.size(); ++i, ++out)
    {
        const Op fused = i + 1 < ops.size() ? fusedPair (ops[i].code, ops[i + 1].code) : Op::Count;
        if (fused != Op::Count)
        {
            const auto& second = ops[i + 1];
            ops[out] = { nullptr, fused, ops[i].arg, (uint8_t) (second.arg | second.arg2) };
            ++i;
        }
        else
        {
            ops[out] = ops[i];
        }
    }
    ops.resize (out);
}

// Compiles events [from, to) of one list and closes the part with `end`.
// Frequent pairs are fused twice: pairs, then pairs of those.
void compilePart (std::vector<CompiledOp>& ops, const std::vector<StepEvent>& events, int from, int to, Op end)
{
    const int size = (int) events.size();
    from = from < 0 ? 0 : from;
    to = to > size ? size : to;

    const size_t first = ops.size();
    for (int i = from; i < to; ++i)
        compileEvent (ops, events[(size_t) i]);

    fusePairs (ops, first);
    fusePairs (ops, first);
    add (ops, end);
}

// What an operation (one that is not fused) reads and writes, for the rest
// form: registers, the words of the RAM row and the display registers, one bit
// each. A write that may not happen (a condition) counts as a read as well.
namespace place
{
constexpr uint64_t frameCounter = 1u << 0, bus = 1u << 1, counter = 1u << 2, offset = 1u << 3, accumulator = 1u << 4,
                   zeroFlag = 1u << 5, compareFlag = 1u << 6, half = 1u << 7;
constexpr uint64_t ramWord (int a) { return uint64_t { 1 } << (8 + (a & 15)); }
constexpr uint64_t display (int a) { return uint64_t { 1 } << (24 + (a & 15)); }
constexpr uint64_t everything = ~uint64_t { 0 };
} // namespace place

struct Effect
{
    uint64_t reads = 0, writes = 0;
};

Effect effectOf (const CompiledOp& op)
{
    using namespace place;
    switch (op.code)
    {
        case Op::FrameStart: return { frameCounter, frameCounter };
        case Op::BusFromCounter: return { counter, bus };
        case Op::BusFromRam: return { ramWord (op.arg), bus };
        case Op::BusFromReverb: return { 0, bus };
        case Op::OffsetFromFrame: return { frameCounter, offset };
        case Op::OffsetFromCounter: return { counter, offset };
        case Op::RamWrite: return { bus, ramWord (op.arg) };
        case Op::AddressClear: return { 0, accumulator };
        case Op::AddressAdd:
        case Op::AddressAddIfAuto: return { accumulator | offset, accumulator };
        case Op::AddressLoadIfAuto: return { offset, accumulator };
        case Op::ZeroTest: return { counter, zeroFlag };
        case Op::Compare: return { bus | counter | compareFlag, compareFlag };
        case Op::DisplayWrite: return { bus, display (op.arg) };
        case Op::LoadCounter: return { bus, counter };
        case Op::LoadCounterIfZero: return { zeroFlag | bus | counter, counter };
        case Op::CountDown: return { counter, counter };
        case Op::CountAuto: return { counter | zeroFlag | compareFlag, counter };
        case Op::ModeLatch: return { 0, half };
        default: return { everything, everything }; // kept as it is
    }
}

// The rest form of events [from, to): the operations without the data moves,
// the FIFO traffic counted into `traffic` (two entries, DAC1 and DAC2) and
// added at the end, the dead register writes dropped, then fused as usual.
void compileRestPart (std::vector<CompiledOp>& ops, const std::vector<StepEvent>& events, int from, int to, Op end,
                      FifoTraffic* traffic, uint8_t trafficIndex)
{
    const int size = (int) events.size();
    from = from < 0 ? 0 : from;
    to = to > size ? size : to;

    std::vector<CompiledOp> part;
    for (int i = from; i < to; ++i)
        compileEvent (part, events[(size_t) i]);

    // The FIFO counts: strobes minus writes so far, and its highest value.
    std::array<int64_t, 2> ahead {};
    std::vector<CompiledOp> kept;
    for (const auto& op : part)
    {
        const int fifo = (op.code == Op::DramRead1 || op.code == Op::Demux1)   ? 0
                         : (op.code == Op::DramRead2 || op.code == Op::Demux2) ? 1
                                                                               : -1;
        if (fifo >= 0)
        {
            auto& t = traffic[fifo];
            const bool write = op.code == Op::DramRead1 || op.code == Op::DramRead2;
            ahead[(size_t) fifo] += write ? -1 : 1;
            (write ? t.writes : t.strobes) += 1;
            if (ahead[(size_t) fifo] > (int64_t) t.mostAhead)
                t.mostAhead = (uint32_t) ahead[(size_t) fifo];
            continue;
        }
        if (op.code == Op::AdcConvert || op.code == Op::DramWrite)
            continue; // the converter word stays 0, and DRAM holds 0 where it would write 0
        kept.push_back (op);
    }

    // Backwards: a write that nothing reads before the next write of the same
    // place, and before the part ends, changes nothing.
    uint64_t live = place::everything;
    std::vector<bool> dead (kept.size(), false);
    for (size_t i = kept.size(); i-- > 0;)
    {
        const auto effect = effectOf (kept[i]);
        if ((effect.writes & live) == 0)
        {
            dead[i] = true;
            continue;
        }
        live = (live & ~effect.writes) | effect.reads;
    }

    const size_t first = ops.size();
    for (size_t i = 0; i < kept.size(); ++i)
        if (! dead[i])
            ops.push_back (kept[i]);
    fusePairs (ops, first);
    fusePairs (ops, first);

    if (traffic[0].writes + traffic[0].strobes > 0)
        add (ops, Op::FifoTraffic1, trafficIndex);
    if (traffic[1].writes + traffic[1].strobes > 0)
        add (ops, Op::FifoTraffic2, trafficIndex + 1);
    add (ops, end);
}

const void* const* operationTargets() noexcept;
} // namespace

void CompiledProgram::compile (const ControlProgram& program, const uint8_t* reverbHigh, const uint8_t* reverbLow)
{
    // At most two operations per event and six part ends in each list: one allocation each.
    const size_t most = 2 * (program.events[0].size() + program.events[1].size()) + 8;
    frame.ops.clear();
    frame.ops.reserve (most);
    rest.ops.clear();
    rest.ops.reserve (most);
    restTraffic = {};
    writesPerFrameBound = {};

    for (size_t h = 0; h < 2; ++h)
    {
        const auto& events = program.events[h];
        const int split = program.splitIndex[h], size = (int) events.size();

        frame.headStart[h] = (uint32_t) frame.ops.size();
        compilePart (frame.ops, events, 0, split, Op::HeadEnd);
        frame.tailStart[h] = (uint32_t) frame.ops.size();
        compilePart (frame.ops, events, split, size, Op::TailEnd);

        const auto head = (uint8_t) (h * 4), tail = (uint8_t) (h * 4 + 2);
        rest.headStart[h] = (uint32_t) rest.ops.size();
        compileRestPart (rest.ops, events, 0, split, Op::HeadEnd, &restTraffic[head], head);
        rest.tailStart[h] = (uint32_t) rest.ops.size();
        compileRestPart (rest.ops, events, split, size, Op::TailEnd, &restTraffic[tail], tail);
    }
    for (size_t i = 0; i < restTraffic.size(); ++i)
        writesPerFrameBound[i & 1] += restTraffic[i].writes;

    const void* const* targets = operationTargets();
    for (auto* list : { &frame, &rest })
        for (auto& op : list->ops)
            op.target = targets[(size_t) op.code];

    for (size_t i = 0; i < reverbWords.size(); ++i)
    {
        const unsigned high = reverbHigh != nullptr ? reverbHigh[i] : 0u;
        const unsigned low = reverbLow != nullptr ? reverbLow[i] : 0u;
        reverbWords[i] = (uint16_t) ((high << 8) | low);
    }
}

namespace
{
// Two ways to go from one operation to the next, chosen at compile time. With
// GCC and Clang, direct threading (computed goto): every operation holds the
// address of its code, and each one ends by jumping straight to the next one's,
// which spares the bounds check and the shared indirect jump of a switch. Other
// compilers (or OSTREL_PORTABLE_DISPATCH) get a switch over the operation code
// with the same code in each case. The registers live in locals for the frame
// and are stored back at its end. Called without a machine, it only hands out
// the code addresses (null without threading); it must stay one function (no
// inlining, no clones) so those addresses stay its own.
#if defined(__GNUC__) && ! defined(OSTREL_PORTABLE_DISPATCH)
    #define OSTREL_THREADED_DISPATCH 1
#else
    #define OSTREL_THREADED_DISPATCH 0
#endif

#if defined(__clang__)
__attribute__ ((noinline))
#elif defined(__GNUC__)
__attribute__ ((noinline, noclone))
#endif
const void* const*
    executeOperations (MachineCore* machine, const CompiledProgram* program, const CompiledOpList* list) noexcept
{
#if OSTREL_THREADED_DISPATCH
    static const void* const targets[] = { &&FrameStart,
                                           &&AdcConvert,
                                           &&BusFromCounter,
                                           &&BusFromRam,
                                           &&BusFromReverb,
                                           &&OffsetFromFrame,
                                           &&OffsetFromCounter,
                                           &&RamWrite,
                                           &&AddressClear,
                                           &&AddressAdd,
                                           &&AddressAddIfAuto,
                                           &&AddressLoad,
                                           &&AddressLoadIfAuto,
                                           &&ZeroTest,
                                           &&Compare,
                                           &&DramWrite,
                                           &&DramRead1,
                                           &&DramRead2,
                                           &&DisplayWrite,
                                           &&Demux1,
                                           &&Demux2,
                                           &&LoadCounter,
                                           &&LoadCounterIfZero,
                                           &&CountDown,
                                           &&CountAuto,
                                           &&ModeLatch,
                                           &&BusFromRamOffsetFromCounter,
                                           &&BusFromReverbOffsetFromCounter,
                                           &&DisplayWriteDramRead1,
                                           &&DisplayWriteDramRead2,
                                           &&DramRead1Demux1,
                                           &&DramRead2Demux2,
                                           &&DramRead1LoadCounter,
                                           &&DramRead2LoadCounter,
                                           &&Demux1LoadCounter,
                                           &&Demux2LoadCounter,
                                           &&BusFromRamDisplayWrite,
                                           &&BusFromRamLoadCounter,
                                           &&RamTapDisplayDramRead1,
                                           &&ReverbTapDramRead2Demux2,
                                           &&ReverbTapDramRead2LoadCounter,
                                           &&FifoTraffic1,
                                           &&FifoTraffic2,
                                           &&HeadEnd,
                                           &&TailEnd };
    static_assert (sizeof (targets) / sizeof (targets[0]) == (size_t) CompiledOpCode::Count,
                   "one target per operation");
#else
    static const void* const targets[(size_t) CompiledOpCode::Count] = {};
#endif

    if (machine == nullptr || program == nullptr || list == nullptr)
        return targets;
    if (list->ops.empty())
        return targets; // never compiled: no program to run

    MachineCore& core = *machine;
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
    auto* const row = &core.ram[(size_t) ((core.ramRow & MachineCore::ramRowMask) * MachineCore::ramWordsPerRow)];
    const uint16_t* const page = &program->reverbWords[(size_t) ((core.reverbPage & (MachineCore::reverbPages - 1))
                                                                 * MachineCore::reverbWordsPerPage)];
    uint16_t* const dram = core.dram.data();
    auto& fifo1 = core.dacFifo[0];
    auto& fifo2 = core.dacFifo[1];

    const CompiledOp* const base = list->ops.data();
    const CompiledOp* op = base + list->headStart[(size_t) (half & 1)];

// One operation per line, label first, so that the table reads as one.
// clang-format off
// The effect of each operation, shared by the single and the fused forms.
#define OSTREL_BUS_FROM_RAM(a)       bus = row[a]
#define OSTREL_BUS_FROM_REVERB(a)    bus = page[a]
#define OSTREL_OFFSET_FROM_COUNTER() offset = counter
#define OSTREL_DISPLAY_WRITE(a)      core.displayRegisters[a] = bus
#define OSTREL_DRAM_READ(fifo, write) fifo[write++ & 15u] = dram[(uint16_t) (accumulator + offset)]
#define OSTREL_DEMUX(fifo, read, write, bank, channel) \
    if (read != write) core.demuxOutputs[bank][channel] = (int16_t) fifo[read++ & 15u]
#define OSTREL_LOAD_COUNTER()        counter = bus
// A part's FIFO traffic at once: its strobes, less those that found the FIFO empty.
#define OSTREL_FIFO_TRAFFIC(read, write) \
    { \
        const FifoTraffic& t = program->restTraffic[op->arg]; \
        const uint32_t held = write - read; \
        read += t.strobes - (t.mostAhead > held ? t.mostAhead - held : 0u); \
        write += t.writes; \
    }
#if OSTREL_THREADED_DISPATCH
    #define OSTREL_OP(name)          name
    #define OSTREL_DISPATCH()        goto *op->target
#else
    #define OSTREL_OP(name)          case Op::name
    #define OSTREL_DISPATCH()        goto dispatch
#endif
#define OSTREL_NEXT()                do { ++op; OSTREL_DISPATCH(); } while (false)

#if OSTREL_THREADED_DISPATCH
    OSTREL_DISPATCH();
#else
dispatch:
    switch (op->code)
    {
#endif

OSTREL_OP (FrameStart):        ++frameCounter; OSTREL_NEXT();
OSTREL_OP (AdcConvert):        core.adcWord = convertToAdcWord (core.analogueHold, core.adcClipped); OSTREL_NEXT();
OSTREL_OP (BusFromCounter):    bus = counter; OSTREL_NEXT();
OSTREL_OP (BusFromRam):        OSTREL_BUS_FROM_RAM (op->arg); OSTREL_NEXT();
OSTREL_OP (BusFromReverb):     OSTREL_BUS_FROM_REVERB (op->arg); OSTREL_NEXT();
OSTREL_OP (OffsetFromFrame):   offset = frameCounter; OSTREL_NEXT();
OSTREL_OP (OffsetFromCounter): OSTREL_OFFSET_FROM_COUNTER(); OSTREL_NEXT();
OSTREL_OP (RamWrite):          row[op->arg] = bus; OSTREL_NEXT();
OSTREL_OP (AddressClear):      accumulator = 0; OSTREL_NEXT();
OSTREL_OP (AddressAdd):        accumulator = (uint16_t) (accumulator + offset); OSTREL_NEXT();
OSTREL_OP (AddressAddIfAuto):  if (slideAuto) accumulator = (uint16_t) (accumulator + offset); OSTREL_NEXT();
OSTREL_OP (AddressLoad):       accumulator = offset; OSTREL_NEXT();
OSTREL_OP (AddressLoadIfAuto): accumulator = slideAuto ? offset : (uint16_t) 0; OSTREL_NEXT();
OSTREL_OP (ZeroTest):          zeroFlag = counter == 0 ? 1 : 0; OSTREL_NEXT();
OSTREL_OP (Compare):
    {
        // A set flag stays set below +t, a clear flag sets at or below -t.
        const int t = ((~bus) & 0xFFFF) >> 1;
        const int value = (int16_t) counter;
        compareFlag = compareFlag != 0 ? (value < t ? 1 : 0) : (value <= -t ? 1 : 0);
        OSTREL_NEXT();
    }
OSTREL_OP (DramWrite):         dram[(uint16_t) (accumulator + offset)] = (uint16_t) core.adcWord; OSTREL_NEXT();
OSTREL_OP (DramRead1):         OSTREL_DRAM_READ (fifo1, write1); OSTREL_NEXT();
OSTREL_OP (DramRead2):         OSTREL_DRAM_READ (fifo2, write2); OSTREL_NEXT();
OSTREL_OP (DisplayWrite):      OSTREL_DISPLAY_WRITE (op->arg); OSTREL_NEXT();
OSTREL_OP (Demux1):            OSTREL_DEMUX (fifo1, read1, write1, 0, op->arg); OSTREL_NEXT();
OSTREL_OP (Demux2):            OSTREL_DEMUX (fifo2, read2, write2, 1, op->arg); OSTREL_NEXT();
OSTREL_OP (LoadCounter):       OSTREL_LOAD_COUNTER(); OSTREL_NEXT();
OSTREL_OP (LoadCounterIfZero): if (zeroFlag != 0) counter = bus; OSTREL_NEXT();
OSTREL_OP (CountDown):         --counter; OSTREL_NEXT();
OSTREL_OP (CountAuto):
    if (slideAuto && zeroFlag != 0)
        counter = (uint16_t) (compareFlag != 0 ? counter + 1 : counter - 1);
    OSTREL_NEXT();
OSTREL_OP (ModeLatch):         half = echo; OSTREL_NEXT();

OSTREL_OP (BusFromRamOffsetFromCounter):    OSTREL_BUS_FROM_RAM (op->arg); OSTREL_OFFSET_FROM_COUNTER(); OSTREL_NEXT();
OSTREL_OP (BusFromReverbOffsetFromCounter): OSTREL_BUS_FROM_REVERB (op->arg); OSTREL_OFFSET_FROM_COUNTER(); OSTREL_NEXT();
OSTREL_OP (DisplayWriteDramRead1):          OSTREL_DISPLAY_WRITE (op->arg); OSTREL_DRAM_READ (fifo1, write1); OSTREL_NEXT();
OSTREL_OP (DisplayWriteDramRead2):          OSTREL_DISPLAY_WRITE (op->arg); OSTREL_DRAM_READ (fifo2, write2); OSTREL_NEXT();
OSTREL_OP (DramRead1Demux1):                OSTREL_DRAM_READ (fifo1, write1); OSTREL_DEMUX (fifo1, read1, write1, 0, op->arg2); OSTREL_NEXT();
OSTREL_OP (DramRead2Demux2):                OSTREL_DRAM_READ (fifo2, write2); OSTREL_DEMUX (fifo2, read2, write2, 1, op->arg2); OSTREL_NEXT();
OSTREL_OP (DramRead1LoadCounter):           OSTREL_DRAM_READ (fifo1, write1); OSTREL_LOAD_COUNTER(); OSTREL_NEXT();
OSTREL_OP (DramRead2LoadCounter):           OSTREL_DRAM_READ (fifo2, write2); OSTREL_LOAD_COUNTER(); OSTREL_NEXT();
OSTREL_OP (Demux1LoadCounter):              OSTREL_DEMUX (fifo1, read1, write1, 0, op->arg); OSTREL_LOAD_COUNTER(); OSTREL_NEXT();
OSTREL_OP (Demux2LoadCounter):              OSTREL_DEMUX (fifo2, read2, write2, 1, op->arg); OSTREL_LOAD_COUNTER(); OSTREL_NEXT();
OSTREL_OP (BusFromRamDisplayWrite):         OSTREL_BUS_FROM_RAM (op->arg); OSTREL_DISPLAY_WRITE (op->arg2); OSTREL_NEXT();
OSTREL_OP (BusFromRamLoadCounter):          OSTREL_BUS_FROM_RAM (op->arg); OSTREL_LOAD_COUNTER(); OSTREL_NEXT();

OSTREL_OP (RamTapDisplayDramRead1):
    OSTREL_BUS_FROM_RAM (op->arg); OSTREL_OFFSET_FROM_COUNTER(); OSTREL_DISPLAY_WRITE (op->arg2); OSTREL_DRAM_READ (fifo1, write1);
    OSTREL_NEXT();
OSTREL_OP (ReverbTapDramRead2Demux2):
    OSTREL_BUS_FROM_REVERB (op->arg); OSTREL_OFFSET_FROM_COUNTER(); OSTREL_DRAM_READ (fifo2, write2);
    OSTREL_DEMUX (fifo2, read2, write2, 1, op->arg2);
    OSTREL_NEXT();
OSTREL_OP (ReverbTapDramRead2LoadCounter):
    OSTREL_BUS_FROM_REVERB (op->arg); OSTREL_OFFSET_FROM_COUNTER(); OSTREL_DRAM_READ (fifo2, write2); OSTREL_LOAD_COUNTER();
    OSTREL_NEXT();

OSTREL_OP (FifoTraffic1): OSTREL_FIFO_TRAFFIC (read1, write1); OSTREL_NEXT();
OSTREL_OP (FifoTraffic2): OSTREL_FIFO_TRAFFIC (read2, write2); OSTREL_NEXT();

OSTREL_OP (HeadEnd):
    // A mode latch among the steps up to the latch step may have switched halves.
    op = base + list->tailStart[(size_t) (half & 1)];
    OSTREL_DISPATCH();
OSTREL_OP (TailEnd):
#if ! OSTREL_THREADED_DISPATCH
    default:
        break;
    }
#endif

// clang-format on

#undef OSTREL_BUS_FROM_RAM
#undef OSTREL_BUS_FROM_REVERB
#undef OSTREL_OFFSET_FROM_COUNTER
#undef OSTREL_DISPLAY_WRITE
#undef OSTREL_DRAM_READ
#undef OSTREL_DEMUX
#undef OSTREL_LOAD_COUNTER
#undef OSTREL_FIFO_TRAFFIC
#undef OSTREL_NEXT
#undef OSTREL_OP
#undef OSTREL_DISPATCH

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
return targets;
}

const void* const* operationTargets() noexcept { return executeOperations (nullptr, nullptr, nullptr); }
} // namespace

void runCompiledFrame (MachineCore& core, const CompiledProgram& program) noexcept
{
    executeOperations (&core, &program, &program.frame);
}

void runCompiledFrameAtRest (MachineCore& core, const CompiledProgram& program) noexcept
{
    // The counted traffic holds while no FIFO count can wrap within the frame:
    // the words each FIFO holds can grow by no more than its writes.
    bool roomToCount = true;
    for (size_t n = 0; n < 2; ++n)
        roomToCount =
            roomToCount && core.fifoWrite[n] - core.fifoRead[n] <= UINT32_MAX - program.writesPerFrameBound[n];
    executeOperations (&core, &program, roomToCount ? &program.rest : &program.frame);
}
} // namespace ostrel
