#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel
{
// What a panel control says when the mouse rests on it: its name and current
// value on the first line, what it does, and the gestures it takes. The widget
// is named by its component ID ("Knob:/Ostrel/Front/Feedback", "Station:ENABLE",
// "Button:PRESETS"); the value is read from `parameters`. Empty for a component
// without a tip.
juce::String panelTooltip (const juce::String& componentID, juce::AudioProcessorValueTreeState& parameters);
} // namespace ostrel
