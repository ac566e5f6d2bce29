#pragma once

// Shared set-up of the engine tests: the raw parameter values of the default
// panel, and an engine built the way the processor installs one.

#include "engine/ControlImageBuilder.h"
#include "engine/EngineControls.h"
#include "engine/MachineEngine.h"

#include <array>
#include <memory>

namespace enginetest
{
using RawValues = std::array<float, engineParameterCount>;

// The default panel in the processor's rawValues order.
inline RawValues defaultRawValues()
{
    using namespace engineParameter;
    RawValues raw {};
    const float levels[8] = { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };
    for (int i = 0; i < 8; ++i)
    {
        raw[(size_t) (tapTime + i)] = 125.0f * (float) (i + 1);
        raw[(size_t) (tapLevel + i)] = levels[i];
        raw[(size_t) (tapOutput + i)] = (i % 2 == 0) ? 0.0f : 2.0f;
    }
    raw[echoTime] = 300.0f;
    raw[slideAutoLimit] = 20.0f;
    raw[slideAutoRate] = 1900.0f;
    raw[modeDelay] = 1.0f;
    raw[reverbMemory] = 7.0f;
    raw[hfResponse] = 10.0f;
    raw[lfResponse] = 10.0f;
    return raw;
}

// Reverb PROM images of 256 bytes each, so that a control set becomes a valid program.
inline PromImages withReverbImages (PromImages images)
{
    images[promIC3].assign (256, 0);
    images[promIC4].assign (256, 0);
    return images;
}

// A program of idle steps: every frame only counts (FrameStart).
inline PromImages idleProgramImages()
{
    return withReverbImages (ControlImageBuilder().images());
}

// A program that stores each frame's conversion at DRAM address 0, reads it
// straight back into DAC1's FIFO and latches it onto DAC1 channel 0 (tap 1):
// the unit's output is its input one frame late, quantised to 12 bits.
inline PromImages passThroughProgramImages()
{
    ControlImageBuilder b;
    b.inBothHalves (1, [] (ControlImageBuilder::Step& s) { s.adcStrobe(); });
    b.inBothHalves (3, [] (ControlImageBuilder::Step& s) { s.dramWrite(); });
    b.inBothHalves (5, [] (ControlImageBuilder::Step& s) { s.dramRead (1); });
    b.inBothHalves (7, [] (ControlImageBuilder::Step& s) { s.dac1Strobe (0); });
    return withReverbImages (b.images());
}

// The build sequence of the processor: load, prepare, controls, gains at their
// targets, RAM row written at once.
inline std::unique_ptr<MachineEngine> buildEngine (const PromImages& images, double rate,
                                                   const RawValues& raw = defaultRawValues(), int memory = 0)
{
    auto engine = std::make_unique<MachineEngine>();
    engine->loadProms (images);
    engine->prepare (rate);
    setControlsFromParameters (engine->controls, raw.data());
    engine->setMemoryNumber (memory);
    engine->applyControlsNow();
    engine->writeMemoryRow (true);
    return engine;
}
} // namespace enginetest
