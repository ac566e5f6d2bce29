#pragma once

#include "engine/EngineControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace ostrel
{
// The unit's parameters from the real layout (createLayout), without a unit or
// a PROM set behind them: their defaults, ranges, value texts and the raw
// values the engine reads. For tools that build an engine by hand or only read
// a saved state, and for tests of the parts that work on the parameters alone.
class LayoutParameters
{
public:
    LayoutParameters();
    ~LayoutParameters();

    juce::AudioProcessorValueTreeState& state();
    const juce::Array<juce::AudioProcessorParameter*>& all() const;

    // The 42 raw values in the engine's order.
    std::array<float, engineParameterCount> engineRawValues();

private:
    struct Host;
    std::unique_ptr<Host> host;
};
} // namespace ostrel
