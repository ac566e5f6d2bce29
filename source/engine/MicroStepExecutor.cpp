#include "MicroStepExecutor.h"

#include "AdcConversion.h"

namespace ostrel
{
namespace
{
// 16-bit two's-complement wrap of any integer value.
inline int16_t toSigned16 (int value) noexcept { return (int16_t) (uint16_t) (value & 0xFFFF); }

// A FIFO's 32-bit read and write counts address its words modulo its depth.
constexpr uint32_t fifoMask = MachineCore::fifoDepth - 1;

// The 16-bit word of the reverb PROM pair: IC3 gives the high byte, IC4 the low
// byte; 32 pages of 8 words. A missing image reads as zero bytes.
uint16_t reverbWord (const MachineCore& core, int address) noexcept
{
    constexpr int pageMask = MachineCore::reverbPages - 1, wordMask = MachineCore::reverbWordsPerPage - 1;
    const size_t i = (size_t) (((core.reverbPage & pageMask) * MachineCore::reverbWordsPerPage) + (address & wordMask));
    const unsigned high = core.reverbHigh != nullptr ? core.reverbHigh[i] : 0u;
    const unsigned low = core.reverbLow != nullptr ? core.reverbLow[i] : 0u;
    return (uint16_t) ((high << 8) | low);
}

uint16_t dramAddress (const MachineCore& core) noexcept
{
    return (uint16_t) (core.addressAccumulator + core.offsetRegister);
}

void convertAnalogue (MachineCore& core) noexcept
{
    core.adcWord = convertToAdcWord (core.analogueHold, core.adcClipped);
}

void transferBus (MachineCore& core, int address, int sel) noexcept
{
    // Data bus drivers in priority order: counter, RAM, reverb PROM.
    if ((sel & busSelect::counter) != 0)
        core.bus = (uint16_t) core.counter;
    else if ((sel & busSelect::ram) != 0)
        core.bus = core.ramWord (address);
    else if ((sel & busSelect::reverb) != 0)
        core.bus = reverbWord (core, address);

    // Offset bus drivers: frame counter before counter.
    if ((sel & busSelect::frameToOffset) != 0)
        core.offsetRegister = core.frameCounter;
    else if ((sel & busSelect::counterToOffset) != 0)
        core.offsetRegister = (uint16_t) core.counter;
}

// Schmitt comparator: a set flag clears once the counter reaches +t, a clear flag
// sets once it falls to -t, with t half the complemented bus word.
void compareCounter (MachineCore& core) noexcept
{
    const int t = ((~core.bus) & 0xFFFF) >> 1;

    if (core.compareFlag != 0)
    {
        if (core.counter >= t)
            core.compareFlag = 0;
    }
    else if (core.counter <= -t)
    {
        core.compareFlag = 1;
    }
}

void accessDram (MachineCore& core, int sel, int detail) noexcept
{
    const uint16_t a = dramAddress (core);

    if (detail != 0)
    {
        core.dram[a] = (uint16_t) core.adcWord;
    }
    else if (sel == 1 || sel == 2)
    {
        const size_t n = (size_t) (sel - 1);
        core.dacFifo[n][core.fifoWrite[n] & fifoMask] = core.dram[a];
        ++core.fifoWrite[n];
    }
}

void latchDemux (MachineCore& core, int sel, int detail) noexcept
{
    if (sel != 1 && sel != 2)
        return;

    const size_t n = (size_t) (sel - 1);
    if (core.fifoRead[n] == core.fifoWrite[n])
        return; // empty FIFO: the output holds its previous word

    core.demuxOutputs[n][(size_t) (detail & (MachineCore::demuxChannels - 1))] =
        (int16_t) core.dacFifo[n][core.fifoRead[n] & fifoMask];
    ++core.fifoRead[n];
}

void operateCounter (MachineCore& core, int sel, int detail) noexcept
{
    if (sel == 1)
    {
        if (detail == 0 || core.zeroFlag != 0)
            core.counter = (int16_t) core.bus;
    }
    else if (sel == 2)
    {
        if (detail == 2)
        {
            core.counter = toSigned16 (core.counter - 1);
        }
        else if (detail == 1 && core.slideAutoLatch && core.zeroFlag != 0)
        {
            core.counter = toSigned16 (core.compareFlag != 0 ? core.counter + 1 : core.counter - 1);
        }
    }
}

void runEvents (MachineCore& core, const std::vector<StepEvent>& list, int from, int to) noexcept
{
    const int size = (int) list.size();
    if (from < 0)
        from = 0;
    if (to > size)
        to = size;

    const StepEvent* events = list.data();
    for (int i = from; i < to; ++i)
        applyStepEvent (core, events[i]);
}
} // namespace

void applyStepEvent (MachineCore& core, const StepEvent& event) noexcept
{
    const int a = event.address;

    switch (event.kind)
    {
        case (uint8_t) StepKind::FrameStart: ++core.frameCounter; break;

        case (uint8_t) StepKind::AdcConvert: convertAnalogue (core); break;

        case (uint8_t) StepKind::BusTransfer: transferBus (core, a, event.select); break;

        case (uint8_t) StepKind::RamWrite: core.setRamWord (a, core.bus); break;

        case (uint8_t) StepKind::AddressClear: core.addressAccumulator = 0; break;

        case (uint8_t) StepKind::AddressAdd:
            // Address bit 2 marks the auto-slide add, enabled only with the slide-auto latch.
            if (core.slideAutoLatch || (a & 4) == 0)
                core.addressAccumulator = (uint16_t) (core.addressAccumulator + core.offsetRegister);
            break;

        case (uint8_t) StepKind::ZeroTest: core.zeroFlag = core.counter == 0 ? 1 : 0; break;

        case (uint8_t) StepKind::Compare: compareCounter (core); break;

        case (uint8_t) StepKind::DramAccess: accessDram (core, event.select, event.detail); break;

        case (uint8_t) StepKind::DisplayWrite:
            core.displayRegisters[(size_t) (a & (MachineCore::displayRegisterCount - 1))] = core.bus;
            break;

        case (uint8_t) StepKind::DemuxLatch: latchDemux (core, event.select, event.detail); break;

        case (uint8_t) StepKind::CounterOp: operateCounter (core, event.select, event.detail); break;

        case (uint8_t) StepKind::ModeLatch: core.currentHalf = core.echoLatch & 1; break;

        default: break; // no other kinds are decoded
    }
}

void executeFrameEvents (MachineCore& core, const ControlProgram& program) noexcept
{
    const size_t first = (size_t) (core.currentHalf & 1);
    const auto& head = program.events[first];
    runEvents (core, head, 0, program.splitIndex[first]);

    // A ModeLatch among the steps up to the latch step may have switched halves.
    const size_t second = (size_t) (core.currentHalf & 1);
    const auto& tail = program.events[second];
    runEvents (core, tail, program.splitIndex[second], (int) tail.size());
}
} // namespace ostrel
