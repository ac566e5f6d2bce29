// Fuzzes the control-PROM decoder and the machine that runs its program.
//
// Input: the front of the data fills the five control images and the two reverb
// images, 256 bytes each in socket order (a short input is padded with 0xFF);
// the back of the data gives the panel controls, the memory number, the host
// rates, the executor's starting state, whether an IC81 image follows the
// reverb images; what is left in the middle are the input samples.
//
// Three runs per input:
// - the decoded program against a plain model of the decoding rules written
//   here, sharing no code with the decoder;
// - the reference walk (executeFrameEvents) and the compiled program on two
//   bare MachineCores against a plain model of the event rules, compared field
//   by field after every frame and DRAM at the end; the registers start from
//   the data, so a few frames reach what hundreds from reset would;
// - the whole engine, built the way the processor builds one, for a few dozen
//   frames and a short host block (at times after a change of host rate).
// Every index must stay in bounds (ASan checks that). FIFO and counter
// wrap-around is legal; a page, half or converter word out of range is not, and
// nothing the unit outputs may become infinite or NaN.
//
// Speed: the machines live in static storage and are rebuilt in place for each
// input (a fresh 64K-word DRAM from the allocator costs more than the frames),
// and the engine's hot code is built without comparison tracing (see
// cmake/Fuzzing.cmake).

#include "engine/AdcConversion.h"
#include "engine/CompiledProgram.h"
#include "engine/ControlProgram.h"
#include "engine/EngineBuild.h"
#include "engine/EngineControls.h"
#include "engine/MachineCoreDiff.h"
#include "engine/MachineEngine.h"
#include "engine/MachineUnits.h"
#include "engine/MemoryWordCodec.h"
#include "engine/MicroStepExecutor.h"
#include "engine/ReverbPage.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "support/FuzzCheck.h"

namespace ostrel
{
namespace
{
// The unit's sizes, as the engine names them. The models below take only these
// facts from the engine; their rules are written out here.
constexpr int steps = stepsPerHalf;
constexpr int wordsPerRow = MachineCore::ramWordsPerRow;
constexpr int rowMask = MachineCore::ramRowMask;
constexpr int dramWords = MachineCore::dramWords;
constexpr int fifoDepth = MachineCore::fifoDepth;
constexpr int channels = MachineCore::demuxChannels;
constexpr int displays = MachineCore::displayRegisterCount;
constexpr int pages = MachineCore::reverbPages;
constexpr int pageWords = MachineCore::reverbWordsPerPage;

// The range of each raw parameter value, in the processor's rawValues order.
struct RawRange
{
    float lo, hi;
};

RawRange rawRange (int index)
{
    using namespace engineParameter;
    constexpr float maxMs = (float) maxTimeMs;

    if (index < tapLevel)
        return { 0.0f, maxMs }; // tap times
    if (index < tapOutput)
        return { 0.0f, 10.0f }; // tap levels
    if (index < echoTime)
        return { 0.0f, 2.0f }; // tap outputs
    switch (index)
    {
        case echoTime:
        case slideAutoLimit: return { 0.0f, maxMs };
        case slidePosition: return { (float) minSlideMs, (float) maxSlideMs };
        case slideAutoRate: return { 0.0f, (float) maxAutoSlideRate };
        case reverbMemory: return { 0.0f, (float) (reverbProgramCount - 1) };
        case inputLevel: return { -60.0f, 12.0f };
        case feedback:
        case hfResponse:
        case lfResponse: return { 0.0f, 10.0f };
        case bypassLevel: return { -60.0f, 6.0f };
        case outputTrim: return { -24.0f, 12.0f };
        default: return { 0.0f, 1.0f }; // switches and two-entry choices
    }
}

std::array<float, engineParameterCount> consumeRawValues (FuzzedDataProvider& data)
{
    std::array<float, engineParameterCount> raw {};
    for (int i = 0; i < engineParameterCount; ++i)
    {
        const auto range = rawRange (i);
        raw[(size_t) i] = range.lo + (range.hi - range.lo) * data.ConsumeProbability<float>();
    }
    return raw;
}

// A plain model of the decoder: the same rules, read line by line, sharing no
// code with ControlProgram::decode. Fills a ControlProgram for comparison.
ControlProgram modelDecode (const PromImages& images)
{
    ControlProgram model;
    auto line = [&images] (int prom, int half, int step, int bit) {
        return (images[(size_t) (promIC72 + prom - 72)][(size_t) (half * steps + step)] >> bit) & 1;
    };

    model.latchStep = steps - 1;
    for (int s = steps - 1; s >= 0; --s)
        if (line (72, 0, s, 5) == 1)
            model.latchStep = s;

    model.busConflicts = 0;
    for (int h = 0; h < 2; ++h)
    {
        auto& events = model.events[(size_t) h];
        auto& counts = model.kindCounts[(size_t) h];
        auto add = [&] (int step, StepKind kind, int address, int select, int detail) {
            events.push_back (
                { (uint8_t) step, (uint8_t) kind, (uint8_t) address, (uint8_t) select, (uint8_t) detail });
            counts[(size_t) kind] += 1;
        };

        add (0, StepKind::FrameStart, 0, 0, 0);
        int lastAdc = 1, lastAdd = 0, lastZero = 0, lastDac1 = 1, lastDac2 = 1;

        for (int s = 0; s < steps; ++s)
        {
            const int a = images[promIC75][(size_t) (h * steps + s)] >> 4;
            const int adc = line (73, h, s, 2), addStrobe = line (73, h, s, 3), zero = line (74, h, s, 6);
            const int dac1 = line (76, h, s, 1), dac2 = line (76, h, s, 2);
            const int channel = (images[promIC76][(size_t) (h * steps + s)] >> 3) & 7;

            if (adc == 0 && lastAdc == 1)
                add (s, StepKind::AdcConvert, 0, 0, 0);

            const int ram = 1 - line (72, h, s, 3), reverb = 1 - line (72, h, s, 2), counter = 1 - line (72, h, s, 1);
            const int frameToOffset = 1 - line (72, h, s, 0), counterToOffset = 1 - line (73, h, s, 7);
            const int sel = ram * busSelect::ram + reverb * busSelect::reverb + counter * busSelect::counter
                            + frameToOffset * busSelect::frameToOffset + counterToOffset * busSelect::counterToOffset;
            if (ram + reverb + counter >= 2 || (frameToOffset == 1 && counterToOffset == 1))
            {
                model.busConflicts += 1;
                model.conflictSteps[(size_t) h].push_back (s);
            }

            add (s, StepKind::BusTransfer, a, sel, 0);
            if (line (73, h, s, 4) == 0)
                add (s, StepKind::AddressClear, 0, 0, 0);
            if (addStrobe == 1 && lastAdd == 0)
                add (s, StepKind::AddressAdd, a, 0, 0);
            if (zero == 1 && lastZero == 0)
                add (s, StepKind::ZeroTest, 0, 0, 0);
            if (line (73, h, s, 5) == 1)
                add (s, StepKind::Compare, 0, 0, 0);
            if (line (72, h, s, 4) == 0)
                add (s, StepKind::RamWrite, a, 0, 0);
            if (line (74, h, s, 0) == 1)
                add (s, StepKind::DisplayWrite, a, 0, 0);
            if (line (74, h, s, 5) == 0)
            {
                const int b0 = line (75, h, s, 0), b3 = line (75, h, s, 3);
                const int n = b0 == 0 ? 1 : (b3 == 0 ? 2 : 0);
                add (s, StepKind::DramAccess, a, n, line (73, h, s, 6) == 0 ? 1 : 0);
            }
            if (dac1 == 0 && lastDac1 == 1)
                add (s, StepKind::DemuxLatch, 0, 1, channel);
            if (dac2 == 0 && lastDac2 == 1)
                add (s, StepKind::DemuxLatch, 0, 2, channel);

            const int code = 2 * line (74, h, s, 3) + line (74, h, s, 4);
            if (line (73, h, s, 0) == 1)
                add (s, StepKind::CounterOp, a, 1, line (74, h, s, 7));
            else if (code != 0)
                add (s, StepKind::CounterOp, a, 2, code);

            if (s == model.latchStep)
                add (s, StepKind::ModeLatch, 0, 0, 0);

            lastAdc = adc;
            lastAdd = addStrobe;
            lastZero = zero;
            lastDac1 = dac1;
            lastDac2 = dac2;
        }

        model.splitIndex[(size_t) h] = (int) events.size();
        for (size_t i = events.size(); i-- > 0;)
            if (events[i].step > model.latchStep)
                model.splitIndex[(size_t) h] = (int) i;
    }
    return model;
}

bool sameEvents (const std::vector<StepEvent>& a, const std::vector<StepEvent>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (StepEvent)) == 0;
}

void checkAgainstModel (const ControlProgram& program, const PromImages& images)
{
    const auto model = modelDecode (images);
    FUZZ_CHECK (program.latchStep == model.latchStep);
    FUZZ_CHECK (program.busConflicts == model.busConflicts);
    for (size_t h = 0; h < 2; ++h)
    {
        FUZZ_CHECK (sameEvents (program.events[h], model.events[h]));
        FUZZ_CHECK (program.conflictSteps[h] == model.conflictSteps[h]);
        FUZZ_CHECK (program.splitIndex[h] == model.splitIndex[h]);
        FUZZ_CHECK (program.kindCounts[h] == model.kindCounts[h]);
    }
}

// A plain model of the executor: the registers as ints kept in range by explicit
// masks, each event's effect written out from the rules, and the two-part walk.
struct ModelMachine
{
    int ramRow = 0, reverbPage = 0, echoLatch = 0, currentHalf = 0;
    bool slideAuto = false;
    int frameCounter = 0, accumulator = 0, counter = 0, bus = 0, offset = 0;
    int zeroFlag = 0, compareFlag = 1, adcWord = 0;
    bool adcClipped = false;
    double hold = 0.0;
    std::vector<int> ram = std::vector<int> (MachineCore::ramRows * wordsPerRow, 0);
    std::vector<uint16_t> dram = std::vector<uint16_t> (dramWords, 0);
    uint16_t fifo[2][fifoDepth] {};
    uint32_t reads[2] {}, writes[2] {};
    int16_t outputs[2][channels] {};
    int display[displays] {};
    const PromImages* images = nullptr;

    // Back to the state of a fresh model, keeping the storage.
    void reset()
    {
        ramRow = reverbPage = echoLatch = currentHalf = 0;
        slideAuto = false;
        frameCounter = accumulator = counter = bus = offset = 0;
        zeroFlag = 0;
        compareFlag = 1;
        adcWord = 0;
        adcClipped = false;
        hold = 0.0;
        std::fill (ram.begin(), ram.end(), 0);
        std::fill (dram.begin(), dram.end(), (uint16_t) 0);
        std::memset (fifo, 0, sizeof (fifo));
        std::memset (reads, 0, sizeof (reads));
        std::memset (writes, 0, sizeof (writes));
        std::memset (outputs, 0, sizeof (outputs));
        std::memset (display, 0, sizeof (display));
        images = nullptr;
    }

    static int signed16 (int v)
    {
        v &= 0xFFFF;
        return v >= 0x8000 ? v - 0x10000 : v;
    }
    int& ramWord (int a) { return ram[(size_t) ((ramRow & rowMask) * wordsPerRow + a)]; }
    int reverbWord (int a) const
    {
        const size_t i = (size_t) (reverbPage * pageWords + (a % pageWords));
        return (*images)[promIC3][i] * 256 + (*images)[promIC4][i];
    }

    void apply (const StepEvent& e)
    {
        const int a = e.address, sel = e.select, d = e.detail;
        switch ((StepKind) e.kind)
        {
            case StepKind::FrameStart: frameCounter = (frameCounter + 1) & 0xFFFF; break;
            case StepKind::AdcConvert:
            {
                const double v = std::floor (2048.0 * hold + 0.5);
                if (v > adcWordMax)
                {
                    adcWord = adcWordMax;
                    adcClipped = true;
                }
                else if (v < adcWordMin)
                {
                    adcWord = adcWordMin;
                    adcClipped = true;
                }
                else
                    adcWord = (int) v;
                break;
            }
            case StepKind::BusTransfer:
                if (sel & busSelect::counter)
                    bus = counter & 0xFFFF;
                else if (sel & busSelect::ram)
                    bus = ramWord (a);
                else if (sel & busSelect::reverb)
                    bus = reverbWord (a);
                if (sel & busSelect::frameToOffset)
                    offset = frameCounter;
                else if (sel & busSelect::counterToOffset)
                    offset = counter & 0xFFFF;
                break;
            case StepKind::RamWrite: ramWord (a) = bus; break;
            case StepKind::AddressClear: accumulator = 0; break;
            case StepKind::AddressAdd:
                if (slideAuto || (a & 4) == 0)
                    accumulator = (accumulator + offset) & 0xFFFF;
                break;
            case StepKind::ZeroTest: zeroFlag = counter == 0 ? 1 : 0; break;
            case StepKind::Compare:
            {
                const int t = ((~bus) & 0xFFFF) >> 1;
                if (compareFlag == 1 && counter >= t)
                    compareFlag = 0;
                else if (compareFlag == 0 && counter <= -t)
                    compareFlag = 1;
                break;
            }
            case StepKind::DramAccess:
            {
                const size_t address = (size_t) ((accumulator + offset) & 0xFFFF);
                if (d != 0)
                    dram[address] = (uint16_t) (adcWord & 0xFFFF);
                else if (sel == 1 || sel == 2)
                    fifo[sel - 1][writes[sel - 1]++ % fifoDepth] = dram[address];
                break;
            }
            case StepKind::DisplayWrite: display[a] = bus; break;
            case StepKind::DemuxLatch:
                if (reads[sel - 1] != writes[sel - 1])
                    outputs[sel - 1][d % channels] = (int16_t) signed16 (fifo[sel - 1][reads[sel - 1]++ % fifoDepth]);
                break;
            case StepKind::CounterOp:
                if (sel == 1 && (d == 0 || zeroFlag == 1))
                    counter = signed16 (bus);
                else if (sel == 2 && d == 2)
                    counter = signed16 (counter - 1);
                else if (sel == 2 && d == 1 && slideAuto && zeroFlag == 1)
                    counter = signed16 (compareFlag == 1 ? counter + 1 : counter - 1);
                break;
            case StepKind::ModeLatch: currentHalf = echoLatch & 1; break;
            default: break;
        }
    }

    void frame (const ControlProgram& program)
    {
        const size_t h = (size_t) currentHalf;
        for (size_t i = 0; i < (size_t) program.splitIndex[h]; ++i)
            apply (program.events[h][i]);
        const size_t next = (size_t) currentHalf; // a ModeLatch may have switched it
        for (size_t i = (size_t) program.splitIndex[next]; i < program.events[next].size(); ++i)
            apply (program.events[next][i]);
    }
};

void checkCoreAgainstModel (const MachineCore& core, const ModelMachine& model)
{
    FUZZ_CHECK (core.frameCounter == model.frameCounter);
    FUZZ_CHECK (core.addressAccumulator == model.accumulator);
    FUZZ_CHECK (core.counter == model.counter);
    FUZZ_CHECK (core.bus == model.bus);
    FUZZ_CHECK (core.offsetRegister == model.offset);
    FUZZ_CHECK (core.zeroFlag == model.zeroFlag && core.compareFlag == model.compareFlag);
    FUZZ_CHECK (core.adcWord == model.adcWord && core.adcClipped == model.adcClipped);
    FUZZ_CHECK (core.currentHalf == model.currentHalf);
    for (size_t n = 0; n < 2; ++n)
    {
        FUZZ_CHECK (core.fifoRead[n] == model.reads[n] && core.fifoWrite[n] == model.writes[n]);
        FUZZ_CHECK (std::memcmp (core.dacFifo[n].data(), model.fifo[n], sizeof (model.fifo[n])) == 0);
        FUZZ_CHECK (std::memcmp (core.demuxOutputs[n].data(), model.outputs[n], sizeof (model.outputs[n])) == 0);
    }
    for (size_t i = 0; i < (size_t) displays; ++i)
        FUZZ_CHECK (core.displayRegisters[i] == model.display[i]);
    for (int a = 0; a < wordsPerRow; ++a)
        FUZZ_CHECK (core.ramWord (a) == model.ram[(size_t) ((model.ramRow & rowMask) * wordsPerRow + a)]);
}

// The starting state of the side-by-side executor run.
struct ExecutorSetup
{
    int ramRow = 0, reverbPage = 0;
    bool slideAuto = false, flipEcho = false;
    int echoLatch = 0, currentHalf = 0;
    std::array<uint16_t, wordsPerRow> rowWords {};
    uint16_t frameCounter = 0, accumulator = 0, counter = 0, bus = 0, offset = 0;
    int zeroFlag = 0, compareFlag = 1;
    std::array<uint32_t, 2> fifoCount {}; // read = write = this: empty, close to the 32-bit wrap
};

ExecutorSetup consumeExecutorSetup (FuzzedDataProvider& data)
{
    ExecutorSetup setup;
    setup.ramRow = data.ConsumeIntegral<uint8_t>();
    setup.reverbPage = data.ConsumeIntegralInRange<int> (0, pages - 1);
    const auto flags = data.ConsumeIntegral<uint8_t>();
    setup.slideAuto = (flags & 1) != 0;
    setup.echoLatch = (flags >> 1) & 1;
    setup.currentHalf = (flags >> 2) & 1;
    setup.flipEcho = (flags & 8) != 0;
    for (auto& word : setup.rowWords)
        word = data.ConsumeIntegral<uint16_t>();
    setup.frameCounter = data.ConsumeIntegral<uint16_t>();
    setup.accumulator = data.ConsumeIntegral<uint16_t>();
    setup.counter = data.ConsumeIntegral<uint16_t>();
    setup.bus = data.ConsumeIntegral<uint16_t>();
    setup.offset = data.ConsumeIntegral<uint16_t>();
    setup.zeroFlag = (flags >> 4) & 1;
    setup.compareFlag = (flags >> 5) & 1;
    for (auto& count : setup.fifoCount)
        count = 0xFFFFFFF0u + data.ConsumeIntegralInRange<uint32_t> (0, 31);
    return setup;
}

void startCore (MachineCore& core, const PromImages& images, const ExecutorSetup& setup)
{
    core.ramRow = setup.ramRow;
    core.reverbPage = setup.reverbPage;
    core.slideAutoLatch = setup.slideAuto;
    core.echoLatch = setup.echoLatch;
    core.currentHalf = setup.currentHalf;
    core.reverbHigh = images[promIC3].data();
    core.reverbLow = images[promIC4].data();
    core.frameCounter = setup.frameCounter;
    core.addressAccumulator = setup.accumulator;
    core.counter = (int16_t) setup.counter;
    core.bus = setup.bus;
    core.offsetRegister = setup.offset;
    core.zeroFlag = (uint8_t) setup.zeroFlag;
    core.compareFlag = (uint8_t) setup.compareFlag;
    for (size_t n = 0; n < 2; ++n)
        core.fifoRead[n] = core.fifoWrite[n] = setup.fifoCount[n];
    for (int a = 0; a < wordsPerRow; ++a)
        core.setRamWord (a, setup.rowWords[(size_t) a]);
}

// Runs the program with executeFrameEvents, compiled, and on the model side by
// side; the converter input goes past full scale both ways, and the echo latch
// flips half way through when the data asks. When every input sample is 0 the
// machine stays at rest (DRAM, FIFOs and outputs start at 0 and only zeros are
// converted), and the compiled program's rest form runs beside them too.
void runExecutorsAgainstModel (const ControlProgram& program, const CompiledProgram& compiled, const PromImages& images,
                               const ExecutorSetup& setup, const std::vector<int8_t>& samples, int frames)
{
    // Rebuilt in place for every input: no fresh allocation of the large cores.
    static std::optional<MachineCore> referenceStorage, fastStorage, restStorage;
    static ModelMachine model;

    auto& core = referenceStorage.emplace();
    auto& fast = fastStorage.emplace();
    const bool atRest = std::all_of (samples.begin(), samples.end(), [] (int8_t s) { return s == 0; });
    MachineCore* rest = atRest ? &restStorage.emplace() : nullptr;
    if (rest != nullptr)
        startCore (*rest, images, setup);
    model.reset();
    model.images = &images;

    startCore (core, images, setup);
    startCore (fast, images, setup);
    model.ramRow = setup.ramRow;
    model.reverbPage = setup.reverbPage;
    model.slideAuto = setup.slideAuto;
    model.echoLatch = setup.echoLatch;
    model.currentHalf = setup.currentHalf;
    model.frameCounter = setup.frameCounter;
    model.accumulator = setup.accumulator;
    model.counter = ModelMachine::signed16 (setup.counter);
    model.bus = setup.bus;
    model.offset = setup.offset;
    model.zeroFlag = setup.zeroFlag;
    model.compareFlag = setup.compareFlag;
    for (size_t n = 0; n < 2; ++n)
        model.reads[n] = model.writes[n] = setup.fifoCount[n];
    for (int a = 0; a < wordsPerRow; ++a)
        model.ramWord (a) = setup.rowWords[(size_t) a];

    for (int f = 0; f < frames; ++f)
    {
        const double hold = samples.empty() ? 0.0 : samples[(size_t) f % samples.size()] / 100.0;
        core.analogueHold = fast.analogueHold = model.hold = hold;
        if (f == frames / 2 && setup.flipEcho)
        {
            core.echoLatch = fast.echoLatch = 1 - model.echoLatch;
            model.echoLatch = 1 - model.echoLatch;
        }
        if (rest != nullptr)
        {
            rest->analogueHold = hold;
            rest->echoLatch = core.echoLatch;
        }

        executeFrameEvents (core, program);
        runCompiledFrame (fast, compiled);
        model.frame (program);
        checkCoreAgainstModel (core, model);
        FUZZ_CHECK (firstMachineDifference (core, fast, false) == nullptr);
        if (rest != nullptr)
        {
            runCompiledFrameAtRest (*rest, compiled);
            FUZZ_CHECK (firstMachineDifference (core, *rest, false) == nullptr);
        }

        core.adcClipped = fast.adcClipped = model.adcClipped = false;
    }

    FUZZ_CHECK (std::memcmp (core.dram.data(), model.dram.data(), dramWords * sizeof (uint16_t)) == 0);
    FUZZ_CHECK (firstMachineDifference (core, fast, true) == nullptr);
    if (rest != nullptr)
        FUZZ_CHECK (firstMachineDifference (core, *rest, true) == nullptr);
}

void checkMachine (const MachineEngine& engine, const float output[2])
{
    const auto& core = engine.core;
    FUZZ_CHECK (engine.getReverbPage() >= 0 && engine.getReverbPage() < pages);
    FUZZ_CHECK (core.currentHalf == 0 || core.currentHalf == 1);
    FUZZ_CHECK (core.echoLatch == 0 || core.echoLatch == 1);
    FUZZ_CHECK (core.adcWord >= adcWordMin && core.adcWord <= adcWordMax);
    FUZZ_CHECK (core.zeroFlag <= 1 && core.compareFlag <= 1);
    FUZZ_CHECK (std::isfinite (output[0]) && std::isfinite (output[1]));
    FUZZ_CHECK (std::isfinite (engine.getMeterDb()));
}

void checkProgram (const ControlProgram& program)
{
    FUZZ_CHECK (program.latchStep >= 0 && program.latchStep < steps);
    int conflicts = 0;

    for (size_t h = 0; h < 2; ++h)
    {
        const auto& events = program.events[h];
        FUZZ_CHECK (events.size() >= 129);
        FUZZ_CHECK (events.front().kind == (uint8_t) StepKind::FrameStart);
        FUZZ_CHECK (program.splitIndex[h] >= 0 && program.splitIndex[h] <= (int) events.size());

        int counted = 0;
        for (const int count : program.kindCounts[h])
            counted += count;
        FUZZ_CHECK (counted == (int) events.size());

        int previousStep = 0;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            FUZZ_CHECK (e.step < steps && e.kind < stepKindCount && e.address < 16);
            FUZZ_CHECK (e.step >= previousStep);
            previousStep = e.step;
            FUZZ_CHECK ((e.step > program.latchStep) == ((int) i >= program.splitIndex[h]));

            if (e.kind == (uint8_t) StepKind::DemuxLatch)
                FUZZ_CHECK ((e.select == 1 || e.select == 2) && e.detail < channels);
            if (e.kind == (uint8_t) StepKind::DramAccess)
                FUZZ_CHECK (e.select <= 2 && e.detail <= 1);
        }

        conflicts += (int) program.conflictSteps[h].size();
    }

    FUZZ_CHECK (conflicts == program.busConflicts);
}
} // namespace
} // namespace ostrel

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    using namespace ostrel;

    FuzzedDataProvider data (bytes, size);

    PromImages images;
    for (int socket = promIC72; socket <= promIC4; ++socket)
    {
        auto image = data.ConsumeBytes<uint8_t> (controlPromSize);
        image.resize (controlPromSize, 0xFF);
        images[(size_t) socket] = std::move (image);
    }

    // Options come from the end of the data, so mutating them leaves the images alone.
    const auto options = data.ConsumeIntegral<uint8_t>();
    const int memory = data.ConsumeIntegralInRange<int> (0, delayMemoryCount - 1);
    const int frames = data.ConsumeIntegralInRange<int> (1, 24);
    const auto raw = consumeRawValues (data);
    const float drive = 0.25f + 3.75f * data.ConsumeProbability<float>(); // up to 12 dB over full scale
    // Mostly 48 kHz; the other rates change the converters' ring sizes and ratios.
    static constexpr double hostRates[] = { 48000.0, 48000.0, 48000.0, 44100.0, 96000.0, 192000.0, 22050.0, 8000.0 };
    const double firstRate = hostRates[data.ConsumeIntegralInRange<size_t> (0, 7)];
    const double secondRate = hostRates[data.ConsumeIntegralInRange<size_t> (0, 7)];
    const auto executorSetup = consumeExecutorSetup (data);

    if ((options & 1) != 0)
    {
        auto bcd = data.ConsumeBytes<uint8_t> (bcdPromSize);
        bcd.resize (bcdPromSize, 0);
        images[promIC81] = std::move (bcd);
    }

    ControlProgram program;
    FUZZ_CHECK (program.decode (images));
    checkProgram (program);
    checkAgainstModel (program, images);
    (void) checkExpectedSequence (program);

    EngineSetup setup;
    setup.sampleRate = firstRate;
    setup.parameters = raw;
    setup.memoryNumber = memory;
    static std::optional<MachineEngine> engineStorage;
    auto* engine = &engineStorage.emplace();
    buildEngine (*engine, images, setup);
    FUZZ_CHECK (engine->isProgramValid());

    const auto remaining = data.ConsumeRemainingBytes<int8_t>();

    // The executor alone against its model, before the whole engine runs.
    runExecutorsAgainstModel (program, engine->getCompiledProgram(), images, executorSetup, remaining, frames);

    auto input = [&remaining, drive] (int i) {
        return remaining.empty() ? 0.0 : drive * remaining[(size_t) i % remaining.size()] / 128.0;
    };

    float output[2] {};
    for (int i = 0; i < frames; ++i)
    {
        // Switch the echo latch half way through, when asked, so the mode latch
        // moves the walk between the halves.
        if (i == frames / 2 && (options & 2) != 0)
            engine->controls.modeEcho = ! engine->controls.modeEcho;

        engine->runFrame (input (i), output);
        checkMachine (*engine, output);
    }

    // A short host block through the converters and the dry path; when asked, the
    // host first changes its rate (registers and RAM survive, converters restart).
    if ((options & 4) != 0)
        engine->prepare (secondRate);

    constexpr int blockSize = 24;
    float mono[blockSize], left[blockSize], right[blockSize];
    for (int i = 0; i < blockSize; ++i)
        mono[i] = (float) input (frames + i);
    engine->processChunk (mono, blockSize, left, right);
    for (int i = 0; i < blockSize; ++i)
        FUZZ_CHECK (std::isfinite (left[i]) && std::isfinite (right[i]));
    checkMachine (*engine, output);

    return 0;
}
