#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel
{
// The 43 parameters of the unit, in host index order: tap 1-8 time, level and
// output (tap by tap), then echo, slide, mode, memories, front panel and plug-in
// settings.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// IDs of the 42 parameters the engine reads, in the order of its raw value array:
// the rows of engineParameterTable (every parameter except the delay-memory
// selector, which only the recall reads).
juce::StringArray engineParameterIds();

// The shared range of every delay time: 0 .. 65535 frames in steps of one frame,
// skewed so that 250 ms sits in the middle of the travel.
juce::NormalisableRange<float> timeRange();

// Value-to-text rules of the parameters. The maximum-length argument is ignored.
juce::String msText (float value, int maximumLength = 0);         // "12.345 ms", "250.00 ms"
juce::String signedMsText (float value, int maximumLength = 0);   // "+12.500 ms", "-150.000 ms", "0.000 ms"
juce::String oneDecimalText (float value, int maximumLength = 0); // "6.5"
juce::String integerText (float value, int maximumLength = 0);    // "1900"
juce::String dbOffText (float value, int maximumLength = 0);      // "off", "-12.5 dB", "+3.5 dB"
juce::String dbText (float value, int maximumLength = 0);         // "-24.0 dB", "+3.5 dB"
juce::String twoDigitText (int value, int maximumLength = 0);     // "07"
} // namespace ostrel
