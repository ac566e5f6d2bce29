#include "MachineEngine.h"

#include "ReverbPage.h"

#include "MachineUnits.h"
#include "MemoryWordCodec.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int overloadHoldFrames = 6000;   // 150 ms after the last clip
    constexpr int meterPeriodFrames = 400;     // 10 ms
    constexpr int statusWordAddress = 14;
}

MachineEngine::MachineEngine()
{
    for (auto& word : core.ram)
        word.store (0, std::memory_order_relaxed);
    for (auto& word : core.displayRegisters)
        word.store (0, std::memory_order_relaxed);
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
    for (auto& bank : core.demuxOutputs)
        bank.fill (0);

    for (int row = 0; row < MachineCore::ramRows; ++row)
    {
        core.ram[(size_t) (row * MachineCore::ramWordsPerRow + 14)].store (0, std::memory_order_relaxed);
        core.ram[(size_t) (row * MachineCore::ramWordsPerRow + 15)].store (0, std::memory_order_relaxed);
    }
}

void MachineEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    analogue.prepare (sampleRate, controls);

    buildInputKernel (inputKernel, sampleRate);
    buildOutputKernel (outputKernel, sampleRate);
    latencySamples = converterLatencySamples (sampleRate);

    inputConverter.prepare (sampleRate, MACHINE_RATE, 0.0, inputKernel, 1, inputRingSize (sampleRate));
    outputConverter.prepare (MACHINE_RATE, sampleRate, latencySamples / sampleRate, outputKernel, 2,
                             outputRingSize (sampleRate));

    dryDelay.assign ((size_t) latencySamples + 1, 0.0f);
    dryIndex = 0;
}

void MachineEngine::setMemoryNumber (int memoryNumber) noexcept
{
    core.ramRow = ramRowForMemory (memoryNumber);
}

void MachineEngine::applyControlsNow() noexcept
{
    analogue.applyControlsNow (controls);
}

void MachineEngine::writeRowWord (int address, uint16_t target, bool glide) noexcept
{
    if (glide)
    {
        // One frame per frame toward the target, the short way round the 16-bit circle.
        const uint16_t old = core.ramWord (address);
        if (old != target)
            target = (int16_t) (uint16_t) (target - old) > 0 ? (uint16_t) (old + 1) : (uint16_t) (old - 1);
    }
    core.setRamWord (address, target);
}

int MachineEngine::writeMemoryRow (bool immediate) noexcept
{
    const bool glide = controls.timeEditGlide && ! immediate;

    for (int tap = 0; tap < 8; ++tap)
        writeRowWord (tap, encodeTimeWord (controls.tapTimeMs[(size_t) tap]), glide);
    writeRowWord (8, encodeSlideWord (controls.slidePositionMs), glide);
    writeRowWord (9, encodeTimeWord (controls.slideAutoLimitMs), false);
    writeRowWord (10, encodeRateWord (controls.slideAutoRate), false);
    writeRowWord (11, encodeTimeWord (controls.echoTimeMs), glide);

    core.slideAutoLatch = controls.slideAuto;
    core.echoLatch = controls.modeEcho ? 1 : 0;
    core.reverbPage = reverbProgramPage (controls.reverbTens, controls.reverbUnits, proms[promIC81]);
    return core.reverbPage;
}

void MachineEngine::runFrame (double input, float output[2]) noexcept
{
    analogue.smoothMachineGains (controls);
    analogue.updateFilters (controls);
    writeMemoryRow (false);

    const double analogueInput = analogue.inputStage (input, controls.companderEngaged);
    peak = std::max (peak, (float) std::abs (analogueInput));

    runCompiledFrame (core, compiledProgram);

    // The next frame's conversions read this value: the unit hears its input one frame late.
    core.analogueHold = analogueInput;

    if (core.adcClipped)
    {
        overloadHold = overloadHoldFrames;
        core.adcClipped = false;
    }

    analogue.outputStage (core.demuxOutputs, controls, output);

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

void MachineEngine::processChunk (const float* monoInput, int numSamples, float* outL, float* outR) noexcept
{
    if (dryDelay.empty())
    {
        // Not prepared yet: nothing to convert with.
        for (int i = 0; i < numSamples; ++i)
            outL[i] = outR[i] = 0.0f;
        return;
    }

    const double trim = analogue::trimGain (controls.outputTrimDb);
    const double inputTarget = analogue::levelGain (controls.inputLevelDb);
    const double bypassTarget = analogue::levelGain (controls.bypassLevelDb);
    const int drySize = (int) dryDelay.size();

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = monoInput[i];
        analogue.smoothHostGains (inputTarget, bypassTarget);

        // The dry ring holds latency + 1 samples, so the next slot is exactly latency old.
        dryDelay[(size_t) dryIndex] = x;
        dryIndex = (dryIndex + 1) % drySize;
        const float dry = dryDelay[(size_t) dryIndex];

        inputConverter.write ((float) (x * analogue.inputGain));

        if (programValid)
        {
            while (inputConverter.canProduce())
            {
                const float y = inputConverter.produce();
                float frame[2];
                runFrame (y, frame);
                outputConverter.write (frame[0], frame[1]);
            }
        }

        float wetL = 0.0f, wetR = 0.0f;
        if (outputConverter.canProduce())
            outputConverter.produce (wetL, wetR);

        const double dryPart = dry * analogue.bypassGain;
        outL[i] = (float) ((wetL + dryPart) * trim);
        outR[i] = (float) ((wetR + dryPart) * trim);
    }
}

uint16_t MachineEngine::getDisplayRegister (int index) const noexcept
{
    return core.displayRegisters[(size_t) (index & 15)].load (std::memory_order_relaxed);
}
