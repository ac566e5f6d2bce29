// The editor window: initial size, limits, proportions and the panel's scale.
#include "PanelTestSupport.h"

namespace ostrel
{
using paneltest::PanelHarness;

namespace
{
// The content's transform is a uniform scale, so its first matrix entry is the panel's scale
// factor.
float panelScale (OstrelEditor& editor) { return editor.getContent().getTransform().mat00; }
} // namespace

TEST (EditorWindow, OpensAt1003By561WithThePanelScaledBy085)
{
    PanelHarness panel;
    auto& editor = *panel.editor;

    EXPECT_EQ (editor.getWidth(), 1003);
    EXPECT_EQ (editor.getHeight(), 561);
    EXPECT_EQ (panel.content().getBounds(), juce::Rectangle<int> (0, 0, 1180, 660));
    // 1003 / 1180 is the 0.85 checked below; the 1180 by 660 panel is only scaled, never laid out
    // again.
    EXPECT_EQ (editor.getContent().getTransform(), juce::AffineTransform::scale (1003.0f / 1180.0f));
    EXPECT_FLOAT_EQ (panelScale (editor), 0.85f);
    EXPECT_TRUE (editor.isResizable());
}

TEST (EditorWindow, ConstrainerKeepsLimitsAndAspect)
{
    PanelHarness panel;
    auto& editor = *panel.editor;
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // 1180 / 660. The minimum 708 by 396 is 0.6 times the panel, and the maximum 2360 by 1320 is
    // twice it.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.7878787878787878);
    EXPECT_EQ (constrainer->getMinimumWidth(), 708);
    EXPECT_EQ (constrainer->getMinimumHeight(), 396);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2360);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1320);

    struct Case
    {
        int requestedWidth, requestedHeight, width, height;
    };
    // Requests beyond either limit are clamped to that limit. Otherwise the width is kept and the
    // height follows from the aspect, as with 1500 wide giving 1500 / 1.7878 ≈ 839 in place of the
    // 561 requested.
    const Case cases[] = {
        { 5000, 3000, 2360, 1320 },
        { 300, 200, 708, 396 },
        { 1500, 561, 1500, 839 },
        { 2360, 561, 2360, 1320 },
    };

    for (const auto& c : cases)
    {
        editor.setBoundsConstrained ({ 0, 0, c.requestedWidth, c.requestedHeight });
        EXPECT_EQ (editor.getWidth(), c.width) << c.requestedWidth << " x " << c.requestedHeight;
        // Allows one pixel of difference for rounding the height derived from the aspect ratio.
        EXPECT_NEAR (editor.getHeight(), c.height, 1) << c.requestedWidth << " x " << c.requestedHeight;
        EXPECT_FLOAT_EQ (panelScale (editor), (float) editor.getWidth() / 1180.0f);
    }
}

// A reopened editor must start again at 1003 wide and survive panel refreshes each time.
TEST (EditorWindow, SurvivesRepeatedOpenAndCloseWithTicks)
{
    PanelHarness panel;
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        panel.closeEditor();
        panel.openEditor();
        ASSERT_NE (panel.editor, nullptr);
        for (int tick = 0; tick < 3; ++tick)
            panel.content().refresh();
        EXPECT_EQ (panel.editor->getWidth(), 1003);
    }
}
} // namespace ostrel
