// Fuzzes the control-PROM decoder and the machine that runs its program.
//
// Input: the front of the data fills the five control images and the two reverb
// images, 256 bytes each in socket order (a short input is padded with 0xFF);
// the back of the data gives the panel controls, the memory number, the host
// rate, whether an IC81 image follows the reverb images, and the input samples.
// The engine is built the way the processor builds one, runs a few hundred
// frames and then a short host block, at times after a change of host rate. Every index the machine uses must stay in bounds (ASan
// checks that); the checks below hold what the machine promises besides: FIFO
// and counter wrap-around is legal, a page, half or converter word out of range
// is not, and nothing the unit outputs may become infinite or NaN.

#include "engine/ControlProgram.h"
#include "engine/EngineControls.h"
#include "engine/MachineEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
#define FUZZ_CHECK(condition)                                                        \
    do                                                                               \
    {                                                                                \
        if (! (condition))                                                           \
        {                                                                            \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                            \
        }                                                                            \
    } while (false)

// The range of each raw parameter value, in the processor's rawValues order.
struct RawRange
{
    float lo, hi;
};

RawRange rawRange (int index)
{
    using namespace engineParameter;
    constexpr float maxMs = 1638.375f;

    if (index < tapLevel)      return { 0.0f, maxMs };     // tap times
    if (index < tapOutput)     return { 0.0f, 10.0f };     // tap levels
    if (index < echoTime)      return { 0.0f, 2.0f };      // tap outputs
    switch (index)
    {
        case echoTime:
        case slideAutoLimit:   return { 0.0f, maxMs };
        case slidePosition:    return { -819.2f, 819.175f };
        case slideAutoRate:    return { 0.0f, 1999.0f };
        case reverbMemory:     return { 0.0f, 31.0f };
        case inputLevel:       return { -60.0f, 12.0f };
        case feedback:
        case hfResponse:
        case lfResponse:       return { 0.0f, 10.0f };
        case bypassLevel:      return { -60.0f, 6.0f };
        case outputTrim:       return { -24.0f, 12.0f };
        default:               return { 0.0f, 1.0f };      // switches and two-entry choices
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

void checkMachine (const MachineEngine& engine, const float output[2])
{
    const auto& core = engine.core;
    FUZZ_CHECK (engine.getReverbPage() >= 0 && engine.getReverbPage() <= 31);
    FUZZ_CHECK (core.currentHalf == 0 || core.currentHalf == 1);
    FUZZ_CHECK (core.echoLatch == 0 || core.echoLatch == 1);
    FUZZ_CHECK (core.adcWord >= -2048 && core.adcWord <= 2047);
    FUZZ_CHECK (core.zeroFlag <= 1 && core.compareFlag <= 1);
    FUZZ_CHECK (std::isfinite (output[0]) && std::isfinite (output[1]));
    FUZZ_CHECK (std::isfinite (engine.getMeterDb()));
    FUZZ_CHECK (engine.getStatusWord() >= -32768 && engine.getStatusWord() <= 32767);
}

void checkProgram (const ControlProgram& program)
{
    FUZZ_CHECK (program.latchStep >= 0 && program.latchStep <= 127);
    int conflicts = 0;

    for (size_t h = 0; h < 2; ++h)
    {
        const auto& events = program.events[h];
        FUZZ_CHECK (events.size() >= 129);
        FUZZ_CHECK (events.front().kind == (uint8_t) StepKind::FrameStart);
        FUZZ_CHECK (program.splitIndex[h] >= 0 && program.splitIndex[h] <= (int) events.size());

        int counted = 0;
        for (int k = 0; k < 16; ++k)
            counted += program.kindCounts[h][(size_t) k];
        FUZZ_CHECK (counted == (int) events.size());

        int previousStep = 0;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            FUZZ_CHECK (e.step < 128 && e.kind < stepKindCount && e.address < 16);
            FUZZ_CHECK (e.step >= previousStep);
            previousStep = e.step;
            FUZZ_CHECK ((e.step > program.latchStep) == ((int) i >= program.splitIndex[h]));

            if (e.kind == (uint8_t) StepKind::DemuxLatch)
                FUZZ_CHECK ((e.select == 1 || e.select == 2) && e.detail < 8);
            if (e.kind == (uint8_t) StepKind::DramAccess)
                FUZZ_CHECK (e.select <= 2 && e.detail <= 1);
        }

        conflicts += (int) program.conflictSteps[h].size();
    }

    FUZZ_CHECK (conflicts == program.busConflicts);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data (bytes, size);

    PromImages images;
    for (int socket = promIC72; socket <= promIC4; ++socket)
    {
        auto image = data.ConsumeBytes<uint8_t> (256);
        image.resize (256, 0xFF);
        images[(size_t) socket] = std::move (image);
    }

    // Options come from the end of the data, so mutating them leaves the images alone.
    const auto options = data.ConsumeIntegral<uint8_t>();
    const int memory = data.ConsumeIntegralInRange<int> (0, 79);
    const int frames = data.ConsumeIntegralInRange<int> (100, 400);
    const auto raw = consumeRawValues (data);
    const float drive = 0.25f + 3.75f * data.ConsumeProbability<float>();   // up to 12 dB over full scale
    // Mostly 48 kHz; the other rates change the converters' ring sizes and ratios.
    static constexpr double hostRates[] = { 48000.0, 48000.0, 48000.0, 44100.0, 96000.0, 192000.0, 22050.0, 8000.0 };
    const double firstRate = hostRates[data.ConsumeIntegralInRange<size_t> (0, 7)];
    const double secondRate = hostRates[data.ConsumeIntegralInRange<size_t> (0, 7)];

    if ((options & 1) != 0)
    {
        auto bcd = data.ConsumeBytes<uint8_t> (32);
        bcd.resize (32, 0);
        images[promIC81] = std::move (bcd);
    }

    ControlProgram program;
    FUZZ_CHECK (program.decode (images));
    checkProgram (program);
    (void) checkExpectedSequence (program);

    auto engine = std::make_unique<MachineEngine>();
    engine->loadProms (images);
    FUZZ_CHECK (engine->isProgramValid());
    engine->prepare (firstRate);
    setControlsFromParameters (engine->controls, raw.data());
    engine->setMemoryNumber (memory);
    engine->applyControlsNow();
    engine->writeMemoryRow (true);

    const auto remaining = data.ConsumeRemainingBytes<int8_t>();
    auto input = [&remaining, drive] (int i)
    {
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

    constexpr int blockSize = 96;
    float mono[blockSize], left[blockSize], right[blockSize];
    for (int i = 0; i < blockSize; ++i)
        mono[i] = (float) input (frames + i);
    engine->processChunk (mono, blockSize, left, right);
    for (int i = 0; i < blockSize; ++i)
        FUZZ_CHECK (std::isfinite (left[i]) && std::isfinite (right[i]));
    checkMachine (*engine, output);

    return 0;
}
