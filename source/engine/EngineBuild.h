#pragma once

#include "EngineControls.h"
#include "MachineEngine.h"
#include "PromImages.h"

#include <array>
#include <memory>

namespace ostrel
{
// Everything an engine is built from besides its PROM images.
struct EngineSetup
{
    // The host rate the converters are made for. When `prepared` is false the
    // engine only remembers it (and its latency): nothing is converted, and no
    // kernels are fetched, until prepare is called.
    double sampleRate = 48000.0;
    bool prepared = true;

    // Raw parameter values in the row order of engineParameterTable, and the
    // delay memory whose RAM row is in use.
    std::array<float, engineParameterCount> parameters = engineParameterDefaults();
    int memoryNumber = 0;

    // The straightforward forms of the executor and the converters (see MachineEngine).
    bool referenceExecutor = false;
    bool referenceConverters = false;
};

// The build sequence of an engine: copy and decode the images, reset the
// machine, prepare for the rate, take the controls, set every smoothed gain to
// its target and write the RAM row at once. Processor, tools, tests and
// fuzzers all build their engines here. Not for the audio thread.
std::unique_ptr<MachineEngine> buildEngine (const PromImages& images, const EngineSetup& setup);

// The same sequence on an engine just constructed in storage of the caller's
// (the fuzzer keeps one in static storage rather than allocate 64K words per input).
void buildEngine (MachineEngine& freshEngine, const PromImages& images, const EngineSetup& setup);
} // namespace ostrel
