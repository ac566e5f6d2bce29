// Panel texts with line breaks: one row per line, each line fitted on its own.
#include "editor/FittedLines.h"
#include "editor/PanelTypeface.h"

#include <gtest/gtest.h>

#include <map>

namespace ostrel
{
namespace
{
// The text of each row of an arrangement, top to bottom (rows told apart by
// their baselines).
juce::StringArray rowsOf (juce::GlyphArrangement arrangement)
{
    std::map<int, juce::String> rows;
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
    {
        const auto& glyph = arrangement.getGlyph (i);
        rows[juce::roundToInt (glyph.getBaselineY())] += juce::String::charToString (glyph.getCharacter());
    }

    juce::StringArray result;
    for (const auto& [baseline, text] : rows)
        result.add (text.trim());
    return result;
}
} // namespace

TEST (FittedLines, PanelHelpTextsKeepOneRowPerLine)
{
    // The panel's texts with line breaks, in their boxes at their heights. The
    // bypass text's second line is a little wider than its box: squeezed, not
    // wrapped ("only" used to stand alone on a third row).
    struct Case
    {
        const char* text;
        juce::Rectangle<int> area;
        float height;
    };
    const Case cases[] = {
        { "direct level;\nfootswitch = direct only", { 1038, 462, 120, 54 }, 14.0f },
        { "limit = peak-to-peak sweep\nrate 1999 = one sample per frame", { 204, 480, 236, 54 }, 15.0f },
        { "programs\n00-31", { 720, 470, 76, 46 }, 14.0f },
        { "panel writes into the latched\nmemory; ENABLE recalls one", { 474, 600, 210, 34 }, 14.0f },
    };

    for (const auto& c : cases)
    {
        auto arrangement = ostrel::panel::arrangeFittedLines (c.text, ostrel::panelFont (c.height), c.area,
                                                              juce::Justification::centredLeft, 0.8f);
        juce::StringArray lines;
        lines.addLines (c.text);
        EXPECT_EQ (rowsOf (arrangement).joinIntoString (" | "), lines.joinIntoString (" | "));

        const auto box = arrangement.getBoundingBox (0, -1, false);
        EXPECT_GE (box.getX(), (float) c.area.getX() - 0.5f) << c.text;
        EXPECT_LE (box.getRight(), (float) c.area.getRight() + 0.5f) << c.text;
        EXPECT_GE (box.getY(), (float) c.area.getY() - 0.5f) << c.text;
        EXPECT_LE (box.getBottom(), (float) c.area.getBottom() + 0.5f) << c.text;
    }
}

TEST (FittedLines, ALineTooLongEvenSqueezedIsCutNotWrapped)
{
    auto arrangement =
        ostrel::panel::arrangeFittedLines ("a line far too long for its little box\nshort", ostrel::panelFont (14.0f),
                                           { 0, 0, 60, 40 }, juce::Justification::centredLeft, 0.8f);
    const auto rows = rowsOf (arrangement);
    ASSERT_EQ (rows.size(), 2) << rows.joinIntoString (" | ");
    EXPECT_TRUE (rows[0].startsWith ("a line")) << rows[0];
    EXPECT_EQ (rows[1], "short");
    EXPECT_LE (arrangement.getBoundingBox (0, -1, false).getRight(), 60.5f);
}

TEST (FittedLines, RowsShareABoxTooLowForTheFontHeight)
{
    auto arrangement = ostrel::panel::arrangeFittedLines ("one\ntwo\nthree", ostrel::panelFont (20.0f),
                                                          { 10, 10, 100, 30 }, juce::Justification::centredLeft, 0.8f);
    EXPECT_EQ (rowsOf (arrangement).joinIntoString (" | "), "one | two | three");
}
} // namespace ostrel
