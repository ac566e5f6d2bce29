// Whole-panel snapshots at two window widths, probed where the panel's colours
// are fixed: the brushed slate, a section frame, LEDs and display segments.
#include "PanelTestSupport.h"

namespace ostrel
{
using paneltest::PanelHarness;

namespace
{
struct Snapshot
{
    juce::Image image;
    float scale;

    // The pixel under a point of the panel's logical 1180 x 660 space.
    juce::Colour at (float x, float y) const
    {
        return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
    }
};

Snapshot takeSnapshot (PanelHarness& panel, int width)
{
    auto& editor = *panel.editor;
    editor.setSize (width, (int) std::lround (width / OstrelEditor::aspectRatio));
    panel.content().refresh();
    return { editor.createComponentSnapshot (editor.getLocalBounds()), (float) width / 1180.0f };
}

void expectColour (juce::Colour actual, juce::uint32 expected, int tolerance, const std::string& what)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance) << what;
}

// The brushed line drawn on an even panel row: the seeded sequence of light or
// dark lines of faint alpha over the slate.
juce::Colour brushedRow (int row)
{
    juce::Random random (1234);
    bool lighter = false;
    float f = 0.0f;
    for (int y = 0; y <= row; y += 2)
    {
        lighter = random.nextBool();
        f = random.nextFloat();
    }
    const auto line = lighter ? juce::Colours::white : juce::Colours::black;
    return juce::Colour (0xff1e3038u).interpolatedWith (line, 0.018f * f + 0.012f);
}

class PanelSnapshot : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P (PanelSnapshot, ColoursAtFixedPlaces)
{
    PanelHarness panel;
    const int width = GetParam();
    const auto shot = takeSnapshot (panel, width);
    const std::string at = " at width " + std::to_string (width);
    const int exact = width == 2360 ? 1 : 3; // at 0.85 a pixel mixes two panel rows

    ASSERT_EQ (shot.image.getWidth(), width);

    // Slate with the brushed texture in the left margin.
    for (int row : { 100, 300, 502 })
    {
        expectColour (shot.at (8.0f, (float) row), brushedRow (row).getARGB(), exact,
                      "texture row " + std::to_string (row) + at);
        if (width == 2360)
            expectColour (shot.at (8.0f, (float) row + 1.0f), 0xff1e3038, 0, "plain slate row" + at);
    }

    // The copper frame of "DELAY TAPS", left edge at x = 16.
    const auto frame = shot.at (16.2f, 200.0f);
    expectColour (frame, 0xff9c6238, 12, "section frame" + at);

    // The ENABLE station is lit after the first tick; the REVERB key is dark.
    expectColour (shot.at (562.0f, 571.0f), 0xffe67363, 2, "lit LED" + at);
    expectColour (shot.at (598.0f, 418.0f), 0xff2d3538, 2, "dark LED" + at);

    // Tap 1 at 125 ms shows " 124": the first place is dark, segment g of the 4 is lit.
    expectColour (shot.at (45.0f, 143.0f), 0xff0a0e09, 3, "unlit segment" + at);
    expectColour (shot.at (111.0f, 143.0f), 0xff8fc77d, 3, "lit segment" + at);
}

INSTANTIATE_TEST_SUITE_P (Widths, PanelSnapshot, ::testing::Values (1003, 2360));
} // namespace ostrel
