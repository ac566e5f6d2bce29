#pragma once

#include <juce_graphics/juce_graphics.h>

// The ten opaque colours of the front panel, shared by the look and feel and every
// panel widget. Shades are derived from them with JUCE's colour operations.
namespace ostrel::palette
{
inline const juce::Colour red { 0xffe0503cu };
inline const juce::Colour amber { 0xffe0c050u };
inline const juce::Colour green { 0xff7fbf6au };
inline const juce::Colour ink { 0xff0e171bu };
inline const juce::Colour grey { 0xff7f8c90u };
inline const juce::Colour light { 0xffcfd6d8u };
inline const juce::Colour brass { 0xffb89a5au };
inline const juce::Colour orange { 0xffd67c30u };
inline const juce::Colour copper { 0xffc8763cu };
inline const juce::Colour slate { 0xff1e3038u };
} // namespace ostrel::palette
