#pragma once

#include "engine/EngineControls.h"

#include <juce_core/juce_core.h>

// Parameter IDs shared by the processor and the panel. The texts live once, in
// the engine's parameter table (engine/EngineParameterTable.h), which names the
// fixed IDs in this namespace; the tap IDs are read from the table's tap rows.
namespace ostrel::ids
{
// The tap IDs "/Ostrel/Tap<n>/Time", "/Level" and "/Output", n = 1..tapCount.
inline juce::String tapRowId (int firstRow, int tapNumber)
{
    jassert (tapNumber >= 1 && tapNumber <= tapCount);
    return engineParameterTable[(size_t) (firstRow + juce::jlimit (1, tapCount, tapNumber) - 1)].id;
}
inline juce::String tapTime (int n) { return tapRowId (engineParameter::tapTime, n); }
inline juce::String tapLevel (int n) { return tapRowId (engineParameter::tapLevel, n); }
inline juce::String tapOutput (int n) { return tapRowId (engineParameter::tapOutput, n); }
} // namespace ostrel::ids
