#include "EngineBuild.h"

namespace ostrel
{
std::unique_ptr<MachineEngine> buildEngine (const PromImages& images, const EngineSetup& setup)
{
    auto engine = std::make_unique<MachineEngine>();
    engine->loadProms (images);
    engine->useReferenceExecutor (setup.referenceExecutor);
    engine->useReferenceConverters (setup.referenceConverters);
    if (setup.prepared)
        engine->prepare (setup.sampleRate);
    else
        engine->setRateUnprepared (setup.sampleRate);
    setControlsFromParameters (engine->controls, setup.parameters.data());
    engine->setMemoryNumber (setup.memoryNumber);
    engine->applyControlsNow();
    engine->writeMemoryRow (true);
    return engine;
}
} // namespace ostrel
