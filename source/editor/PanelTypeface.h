#pragma once

#include <juce_graphics/juce_graphics.h>

// The panel's one font: VT323 Regular, embedded in the program. The typeface is
// created from the embedded data on first use and kept for the program's life.
namespace ostrel
{
juce::Typeface::Ptr panelTypeface();

// A font of the panel typeface at the given height in pixels.
juce::Font panelFont (float height);
} // namespace ostrel
