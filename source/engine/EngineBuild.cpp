/*
 * Runs the engine build sequence in a fixed order: load the PROM images, choose the executor and
 * converter forms, prepare or only record the rate, then take the controls and settle them.
 */
#include "EngineBuild.h"

namespace ostrel
{
void buildEngine (MachineEngine& engine, const PromImages& images, const EngineSetup& setup)
{
    engine.loadProms (images);
    engine.useReferenceExecutor (setup.referenceExecutor);
    engine.useReferenceConverters (setup.referenceConverters);
    if (setup.prepared)
        engine.prepare (setup.sampleRate);
    else
        engine.setRateUnprepared (setup.sampleRate);
    setControlsFromParameters (engine.controls, setup.parameters.data());
    engine.setMemoryNumber (setup.memoryNumber);
    // Comes after the controls and memory number are set, so every smoothed gain jumps to its
    // final target.
    engine.applyControlsNow();
    engine.writeMemoryRow (true);
}

std::unique_ptr<MachineEngine> buildEngine (const PromImages& images, const EngineSetup& setup)
{
    auto engine = std::make_unique<MachineEngine>();
    buildEngine (*engine, images, setup);
    return engine;
}
} // namespace ostrel
