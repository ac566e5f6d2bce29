#include "MachineEngine.h"

#include "ReverbPage.h"

#include "AdcConversion.h"
#include "MachineUnits.h"
#include "MemoryWordCodec.h"
#include "MicroStepExecutor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel
{
namespace
{
constexpr int overloadHoldFrames = 6000; // 150 ms after the last clip
constexpr int meterPeriodFrames = 400;   // 10 ms
constexpr int statusWordAddress = 14;

// An OR over blocks the compiler vectorises, leaving at the first block with a nonzero word.
inline bool allWordsZero (const uint16_t* words, size_t count) noexcept
{
    constexpr size_t block = 512;
    for (size_t start = 0; start < count; start += block)
    {
        unsigned any = 0;
        const size_t end = std::min (count, start + block);
        for (size_t i = start; i < end; ++i)
            any |= words[i];
        if (any != 0)
            return false;
    }
    return true;
}
} // namespace

std::atomic<int> MachineEngine::constructions { 0 };

MachineEngine::MachineEngine()
{
    ++constructions;
    resetMachine();
}

void MachineEngine::loadProms (const PromImages& images)
{
    proms = images;
    programValid = requiredImagesPresent (proms) && program.decode (proms);

    const bool reverbPresent = proms[promIC3].size() == reverbPromSize && proms[promIC4].size() == reverbPromSize;
    core.reverbHigh = reverbPresent ? proms[promIC3].data() : nullptr;
    core.reverbLow = reverbPresent ? proms[promIC4].data() : nullptr;
    compiledProgram.compile (program, core.reverbHigh, core.reverbLow);

    resetMachine();
}

void MachineEngine::resetMachine() noexcept
{
    core.frameCounter = 0;
    core.addressAccumulator = 0;
    core.counter = 0;
    core.bus = 0;
    core.offsetRegister = 0;
    core.zeroFlag = 0;
    core.compareFlag = 1;
    core.currentHalf = core.echoLatch;
    core.dram.fill (0);
    core.adcWord = 0;
    core.analogueHold = 0.0;
    core.fifoRead = {};
    core.fifoWrite = {};
    restContinues = false;
    for (auto& bank : core.demuxOutputs)
        bank.fill (0);

    for (int row = 0; row < MachineCore::ramRows; ++row)
    {
        core.ram[(size_t) (row * MachineCore::ramWordsPerRow + 14)] = 0;
        core.ram[(size_t) (row * MachineCore::ramWordsPerRow + 15)] = 0;
    }
}

void MachineEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    analogue.prepare (sampleRate, controls);

    kernels = sharedConverterKernels (sampleRate);
    latencySamples = converterLatencySamples (sampleRate);

    const int inputRing = inputRingSize (sampleRate);
    const int outputRing = outputRingSize (sampleRate);
    referenceInUse = referenceRequested || ! kernels->inputPhases.grid.isValid();
    if (referenceInUse)
    {
        referenceInput.prepare (sampleRate, MACHINE_RATE, 0.0, kernels->inputKernel, 1, inputRing);
        referenceOutput.prepare (MACHINE_RATE, sampleRate, latencySamples / sampleRate, kernels->outputKernel, 2,
                                 outputRing);
    }
    else
    {
        inputConverter.prepare (sampleRate, MACHINE_RATE, 0, kernels->inputKernel, kernels->inputPhases, 1, inputRing);
        outputConverter.prepare (MACHINE_RATE, sampleRate, latencySamples, kernels->outputKernel, kernels->outputPhases,
                                 2, outputRing);
    }

    dryDelay.assign ((size_t) latencySamples + 1, 0.0f);
    dryIndex = 0;
}

void MachineEngine::setRateUnprepared (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    latencySamples = converterLatencySamples (sampleRate);
}

void MachineEngine::setMemoryNumber (int memoryNumber) noexcept { core.ramRow = ramRowForMemory (memoryNumber); }

void MachineEngine::applyControlsNow() noexcept { analogue.applyControlsNow (controls); }

void MachineEngine::refreshRowTargets() noexcept
{
    const auto& c = controls;
    auto& t = rowTargets;
    const bool pageMoved = ! t.encoded || c.reverbTens != t.reverbTens || c.reverbUnits != t.reverbUnits;
    if (pageMoved)
    {
        t.reverbTens = c.reverbTens;
        t.reverbUnits = c.reverbUnits;
        t.reverbPage = reverbProgramPage (c.reverbTens, c.reverbUnits, proms[promIC81]);
    }

    // The controls rarely move: encode (with its rounding) only when one did.
    const bool timesMoved = ! t.encoded || c.tapTimeMs != t.tapTimeMs || c.slidePositionMs != t.slidePositionMs
                            || c.slideAutoLimitMs != t.slideAutoLimitMs || c.slideAutoRate != t.slideAutoRate
                            || c.echoTimeMs != t.echoTimeMs;
    if (! timesMoved)
        return;

    for (size_t tap = 0; tap < (size_t) tapCount; ++tap)
        t.words[memoryWord::tapTime + tap] = encodeTimeWord (c.tapTimeMs[tap]);
    t.words[memoryWord::slidePosition] = encodeSlideWord (c.slidePositionMs);
    t.words[memoryWord::slideAutoLimit] = encodeTimeWord (c.slideAutoLimitMs);
    t.words[memoryWord::slideAutoRate] = encodeRateWord (c.slideAutoRate);
    t.words[memoryWord::echoTime] = encodeTimeWord (c.echoTimeMs);
    t.tapTimeMs = c.tapTimeMs;
    t.slidePositionMs = c.slidePositionMs;
    t.slideAutoLimitMs = c.slideAutoLimitMs;
    t.slideAutoRate = c.slideAutoRate;
    t.echoTimeMs = c.echoTimeMs;
    t.encoded = true;
}

int MachineEngine::writeMemoryRow (bool immediate) noexcept
{
    refreshRowTargets();
    return writeRowWords (immediate);
}

int MachineEngine::writeRowWords (bool immediate) noexcept
{
    // Tap times, slide position and echo time glide; the auto-slide limit and rate jump.
    static constexpr std::array<bool, memoryWordCount> wordGlides { true, true, true, true,  true,  true,
                                                                    true, true, true, false, false, true };
    const bool glide = controls.timeEditGlide && ! immediate;

    // A word already at its target stays as it is; the others move (one frame per
    // frame toward it, the short way round the 16-bit circle, or at once). The
    // unit's program may have written any of them, so each is read back every frame.
    auto* row = core.ram.data() + (size_t) ((core.ramRow & MachineCore::ramRowMask) * MachineCore::ramWordsPerRow);

    // Usually every word is at its target: one comparison of the twelve.
    const bool atTargets = std::memcmp (row, rowTargets.words.data(), sizeof (rowTargets.words)) == 0;

    for (size_t address = 0; ! atTargets && address < rowTargets.words.size(); ++address)
    {
        const uint16_t target = rowTargets.words[address];
        const uint16_t old = row[address];
        if (old == target)
            continue;
        uint16_t next = target;
        if (glide && wordGlides[address])
            next = (int16_t) (uint16_t) (target - old) > 0 ? (uint16_t) (old + 1) : (uint16_t) (old - 1);
        row[address] = next;
    }

    core.slideAutoLatch = controls.slideAuto;
    core.echoLatch = controls.modeEcho ? 1 : 0;
    core.reverbPage = rowTargets.reverbPage;
    return core.reverbPage;
}

void MachineEngine::takeControls() noexcept
{
    analogue.setMachineTargets (controls);
    analogue.updateFilters (controls);
    refreshRowTargets();
    controlsTaken = chunkRunning;
}

void MachineEngine::runFrame (double input, float output[2]) noexcept
{
    // Inside a chunk the controls cannot move, so the first frame takes them for
    // all; what the later frames would redo (targets, filter checks, encoding)
    // would change nothing.
    if (! controlsTaken)
        takeControls();
    analogue.stepMachineGains();
    writeRowWords (false);

    // Decided before the program runs, from what its DRAM writes will store.
    const bool atRest = mayBeAtRest();

    const double analogueInput = analogue.inputStage (input, controls.companderEngaged);
    peak = std::max (peak, (float) std::abs (analogueInput));

    if (referenceExecutor)
        executeFrameEvents (core, program);
    else if (atRest)
        runCompiledFrameAtRest (core, compiledProgram);
    else
        runCompiledFrame (core, compiledProgram);

    // The next frame's conversions read this value: the unit hears its input one frame late.
    core.analogueHold = analogueInput;

    if (core.adcClipped)
    {
        overloadHold = overloadHoldFrames;
        core.adcClipped = false;
    }

    if (atRest)
    {
        analogue.outputStageAtRest (controls, output);
        ++framesAtRest;
    }
    else
    {
        analogue.outputStage (core.demuxOutputs, controls, output);
    }

    if (++meterFrameCount > meterPeriodFrames - 1)
    {
        meterDb = peak > 1e-6f ? (float) (20.0 * std::log10 ((double) peak)) : -120.0f;
        meterFrameCount = 0;
        peak *= 0.5f;
    }

    if (overloadHold > 0)
        --overloadHold;
    overload = overloadHold > 0;

    statusWord = (int16_t) core.ramWord (statusWordAddress);
}

bool MachineEngine::dataPathAtRest() noexcept
{
    // A nonzero word can reach DRAM in this frame only through the converter:
    // the word it holds, or the one it makes from the held value (the same
    // value for every conversion of the frame).
    bool clipped = false;
    const bool converterSilent = core.adcWord == 0 && convertToAdcWord (core.analogueHold, clipped) == 0 && ! clipped;
    if (! converterSilent)
    {
        dramClear = false;
        restContinues = false;
        return false;
    }

    // With DRAM, FIFOs and demultiplexer outputs all 0 as well, the program
    // can move only zeros between them. A frame at rest leaves the FIFOs and
    // outputs as it found them, so after one they need no second look.
    static_assert (sizeof (core.demuxOutputs) == 32 && sizeof (core.dacFifo) == 64, "words side by side");
    if (! restContinues
        && (! allWordsZero (reinterpret_cast<const uint16_t*> (core.demuxOutputs.data()), 16)
            || ! allWordsZero (core.dacFifo[0].data(), 32)))
        return false;

    if (! dramClear)
    {
        if (dramScanWait > 0)
        {
            --dramScanWait;
            return false;
        }
        dramClear = allWordsZero (core.dram.data(), core.dram.size());
        dramScanWait = dramClear ? 0 : dramScanInterval;
    }
    restContinues = dramClear;
    return dramClear;
}

void MachineEngine::processChunk (const float* monoInput, int numSamples, float* outL, float* outR) noexcept
{
    if (dryDelay.empty())
    {
        // Not prepared yet: nothing to convert with.
        for (int i = 0; i < numSamples; ++i)
            outL[i] = outR[i] = 0.0f;
        return;
    }

    if (referenceInUse)
        convertChunk (referenceInput, referenceOutput, monoInput, numSamples, outL, outR);
    else
        convertChunk (inputConverter, outputConverter, monoInput, numSamples, outL, outR);
}

template <typename Converter>
void MachineEngine::convertChunk (Converter& down, Converter& up, const float* monoInput, int numSamples, float* outL,
                                  float* outR) noexcept
{
    const double trim = analogue::trimGain (controls.outputTrimDb);
    analogue.setHostTargets (analogue::levelGain (controls.inputLevelDb), analogue::levelGain (controls.bypassLevelDb));
    // The dry ring in locals: the frames called below cannot touch it, but the
    // compiler cannot tell.
    float* const dryRing = dryDelay.data();
    const int drySize = (int) dryDelay.size();
    int dryAt = dryIndex;
    chunkRunning = true;
    controlsTaken = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = monoInput[i];
        analogue.stepHostGains();

        // The dry ring holds latency + 1 samples, so the next slot is exactly latency old.
        dryRing[dryAt] = x;
        if (++dryAt == drySize)
            dryAt = 0;
        const float dry = dryRing[dryAt];

        down.write ((float) (x * analogue.inputGain));

        if (programValid)
        {
            while (down.canProduce())
            {
                const float y = down.produce();
                float frame[2];
                runFrame (y, frame);
                up.write (frame[0], frame[1]);
            }
        }

        float wetL = 0.0f, wetR = 0.0f;
        if (up.canProduce())
            up.produce (wetL, wetR);

        // The direct signal and the trim join after the mix's rails; the output
        // amplifier has the same rails, so a hot direct signal or a positive trim
        // cannot take the sum past them either (identity below +4 dBFS).
        const double dryPart = dry * analogue.bypassGain;
        outL[i] = (float) analogue::rail ((wetL + dryPart) * trim);
        outR[i] = (float) analogue::rail ((wetR + dryPart) * trim);
    }

    dryIndex = dryAt;
    chunkRunning = false;
    controlsTaken = false;
}

uint16_t MachineEngine::getDisplayRegister (int index) const noexcept
{
    return core.displayRegisters[(size_t) (index & (MachineCore::displayRegisterCount - 1))];
}
} // namespace ostrel
