/*
 * Splits a text at its line breaks and gives each line its own row of equal height. The block of
 * rows is placed by the vertical flags, and each row is fitted on one line with its own horizontal
 * squeeze, so no line ever wraps.
 */
#include "editor/FittedLines.h"

namespace ostrel::panel
{
juce::GlyphArrangement arrangeFittedLines (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                           juce::Justification justification, float minimumHorizontalScale)
{
    juce::StringArray lines;
    lines.addLines (text);

    juce::GlyphArrangement arrangement;
    if (lines.isEmpty() || area.isEmpty())
        return arrangement;

    const auto box = area.toFloat();
    // Rows take the font's height unless that would overflow the box. For example, a 20-pixel font
    // with 3 lines in a 50-pixel box gets rows of about 16.7 pixels.
    const float rowHeight = juce::jmin (font.getHeight(), box.getHeight() / (float) lines.size());
    const float blockHeight = rowHeight * (float) lines.size();

    float top = box.getY();
    // Bottom wins over top. When neither flag is set, the block is centred vertically.
    if (justification.testFlags (juce::Justification::bottom))
        top = box.getBottom() - blockHeight;
    else if (! justification.testFlags (juce::Justification::top))
        top = box.getY() + (box.getHeight() - blockHeight) * 0.5f;

    // Each row keeps only the caller's horizontal alignment and is centred vertically within its
    // own row height.
    const juce::Justification lineJustification (justification.getOnlyHorizontalFlags()
                                                 | juce::Justification::verticallyCentred);

    for (int i = 0; i < lines.size(); ++i)
        arrangement.addFittedText (font, lines[i], box.getX(), top + rowHeight * (float) i, box.getWidth(), rowHeight,
                                   lineJustification, 1, minimumHorizontalScale);

    return arrangement;
}
} // namespace ostrel::panel
