/*
 * Compares two machine cores field by field and returns the name of the first field that differs,
 * or null when none does. Registers, flags, latches, FIFOs, demultiplexer outputs, display
 * registers and the RAM row in use are always compared; the whole RAM and the delay memory only
 * when withMemories is set.
 */
#include "MachineCoreDiff.h"

#include <cstddef>
#include <cstring>

namespace ostrel
{
const char* firstMachineDifference (const MachineCore& a, const MachineCore& b, bool withMemories) noexcept
{
    if (a.currentHalf != b.currentHalf)
        return "currentHalf";
    if (a.frameCounter != b.frameCounter)
        return "frameCounter";
    if (a.addressAccumulator != b.addressAccumulator)
        return "addressAccumulator";
    if (a.counter != b.counter)
        return "counter";
    if (a.bus != b.bus)
        return "bus";
    if (a.offsetRegister != b.offsetRegister)
        return "offsetRegister";
    if (a.zeroFlag != b.zeroFlag)
        return "zeroFlag";
    if (a.compareFlag != b.compareFlag)
        return "compareFlag";
    if (a.adcWord != b.adcWord)
        return "adcWord";
    if (a.adcClipped != b.adcClipped)
        return "adcClipped";
    if (a.ramRow != b.ramRow || a.reverbPage != b.reverbPage)
        return "ramRow or reverbPage";
    if (a.slideAutoLatch != b.slideAutoLatch || a.echoLatch != b.echoLatch)
        return "latches";
    // Compares the held value's bytes, so two NaNs with equal bits match and 0.0 and -0.0 differ,
    // unlike ==.
    if (std::memcmp (&a.analogueHold, &b.analogueHold, sizeof (double)) != 0)
        return "analogueHold";
    if (a.fifoRead != b.fifoRead)
        return "fifoRead";
    if (a.fifoWrite != b.fifoWrite)
        return "fifoWrite";
    if (a.dacFifo != b.dacFifo)
        return "dacFifo";
    if (a.demuxOutputs != b.demuxOutputs)
        return "demuxOutputs";

    for (size_t i = 0; i < a.displayRegisters.size(); ++i)
        if (a.displayRegisters[i] != b.displayRegisters[i])
            return "displayRegisters";

    // Each core's own ramRow picks the row, already known to be equal from the check above.
    for (int i = 0; i < MachineCore::ramWordsPerRow; ++i)
        if (a.ramWord (i) != b.ramWord (i))
            return "ram row";

    if (! withMemories)
        return nullptr;

    // The whole RAM catches differences in rows other than the one in use.
    for (size_t i = 0; i < a.ram.size(); ++i)
        if (a.ram[i] != b.ram[i])
            return "ram";

    if (a.dram != b.dram)
        return "dram";

    return nullptr;
}
} // namespace ostrel
