#pragma once

// Panel texts that hold line breaks, laid out one line at a time. JUCE's own
// fitted text ignores its line limit and its horizontal squeeze as soon as the
// text holds a line break: it wraps every line at the box width instead, so a
// line a little too long spills a word onto a line of its own.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel::panel
{
// The lines of `text` (split at its line breaks) stacked at the font's height,
// the block placed in `area` by the vertical part of `justification` and each
// line fitted into its own row: squeezed down to `minimumHorizontalScale` of its
// width, then shortened with an ellipsis; never wrapped. When the lines are too
// many for the area at the font's height, the rows share the area equally.
juce::GlyphArrangement arrangeFittedLines (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                           juce::Justification justification, float minimumHorizontalScale);
} // namespace ostrel::panel
