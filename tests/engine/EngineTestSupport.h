#pragma once

// Shared set-up of the engine tests: the raw parameter values of the default
// panel, and an engine built the way the processor installs one.

#include "engine/ControlImageBuilder.h"
#include "engine/EngineBuild.h"
#include "engine/EngineControls.h"
#include "engine/MachineEngine.h"

#include <array>
#include <memory>

namespace ostrel
{
namespace enginetest
{
using RawValues = std::array<float, engineParameterCount>;

// The default panel, read from the engine's parameter table.
inline RawValues defaultRawValues() { return engineParameterDefaults(); }

// Reverb PROM images of 256 bytes each, so that a control set becomes a valid program.
inline PromImages withReverbImages (PromImages images)
{
    images[promIC3].assign (256, 0);
    images[promIC4].assign (256, 0);
    return images;
}

// A program of idle steps: every frame only counts (FrameStart).
inline PromImages idleProgramImages() { return withReverbImages (ControlImageBuilder().images()); }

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

// The engine's build sequence with a panel and memory given.
inline std::unique_ptr<MachineEngine> buildEngine (const PromImages& images, double rate,
                                                   const RawValues& raw = defaultRawValues(), int memory = 0)
{
    EngineSetup setup;
    setup.sampleRate = rate;
    setup.parameters = raw;
    setup.memoryNumber = memory;
    return ostrel::buildEngine (images, setup);
}
} // namespace enginetest
} // namespace ostrel
