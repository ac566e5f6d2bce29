// The panel's and the tools' way to load a factory preset.
#include "FactoryPresets.h"
#include "OstrelProcessor.h"

namespace ostrel
{
bool OstrelProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return false;

    const auto state = factoryPresetState (presets[(size_t) index], getParameters());
    return ! state.isEmpty() && restoreState (state.getData(), state.getSize());
}
} // namespace ostrel
