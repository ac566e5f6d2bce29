// The panel's look and feel: its colours, popup font and rotary knob drawing.
#include "editor/LookAndFeel.h"
#include "editor/PanelTypeface.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
// Reads one pixel of a rendered image, so the checks below read as plain coordinates.
juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Compares only red, green and blue, each within the tolerance, and ignores alpha; what labels any
// failure.
void expectNear (juce::Colour actual, juce::uint32 expected, int tolerance, const char* what)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance) << what;
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance) << what;
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance) << what;
}
} // namespace

TEST (LookAndFeel, PanelColoursReplaceTheDarkScheme)
{
    ostrel::LookAndFeel lookAndFeel;
    // Each pair is a JUCE colour ID and the exact ARGB the look and feel must return for it, alpha
    // included.
    const std::pair<int, juce::uint32> expected[] = {
        { juce::PopupMenu::backgroundColourId, 0xff0e171b },
        { juce::PopupMenu::textColourId, 0xffcfd6d8 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x59c8763c },
        { juce::PopupMenu::highlightedTextColourId, 0xffdf9a5f },
        { juce::TooltipWindow::backgroundColourId, 0xff0e171b },
        { juce::TooltipWindow::textColourId, 0xffcfd6d8 },
        { juce::AlertWindow::backgroundColourId, 0xff1e3038 },
        { juce::AlertWindow::textColourId, 0xffcfd6d8 },
        { juce::TextButton::buttonColourId, 0xff0e171b },
        { juce::TextButton::textColourOffId, 0xffd67c30 },
    };

    for (const auto& [id, argb] : expected)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << "colour id " << std::hex << id;
}

TEST (LookAndFeel, PopupMenuUsesThePanelFontAtTwentyPoints)
{
    ostrel::LookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getPopupMenuFont();
    EXPECT_NEAR (font.getHeightInPoints(), 20.0f, 1e-3f);
    EXPECT_EQ (font.getTypefaceName(), ostrel::panelTypeface()->getName());
    EXPECT_EQ (ostrel::panelTypeface()->getName(), "VT323");
    // Two calls must return the same typeface object, compared by raw pointer.
    EXPECT_EQ (ostrel::panelTypeface().get(), ostrel::panelTypeface().get()); // created once
}

TEST (LookAndFeel, RotaryKnobGeometry)
{
    // A 100 x 100 knob: r = 48 about (50, 50), cap radius 29.76, pointer from 11.9 to 28.27.
    ostrel::LookAndFeel lookAndFeel;
    juce::Slider slider;
    // JUCE measures rotary angles clockwise from 12 o'clock, so 5π/4 is 7:30 and 11π/4 is 4:30, a
    // sweep of 3π/2.
    const float start = 3.926991f, end = 8.63938f;

    // Each call renders the knob into a fresh, cleared 100 x 100 ARGB image with the same slider
    // and angles.
    auto draw = [&] (float position) {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, position, start, end, slider);
        return image;
    };

    // At position 0.5 the angle is 5π/4 + 0.5 * 3π/2 = 2π, straight up, so the pointer spans y 50
    // - 28.27 = 21.7 to 38.1 and covers y = 30.
    const auto middle = draw (0.5f);
    expectNear (pixel (middle, 50, 30), 0xffd67c30, 2, "pointer at 12 o'clock");
    expectNear (pixel (middle, 50, 70), 0xff121e23, 40, "cap below the centre, darker side");
    EXPECT_LT (pixel (middle, 50, 70).getBrightness(), 0.25f);
    // y = 4 lies 46 px from the centre, inside the 48 px rim but outside the value arc at 35.52.
    expectNear (pixel (middle, 50, 4), 0xff0e171b, 1, "face between the rim and the scale");
    EXPECT_EQ (pixel (middle, 50, 1).getAlpha(), 0); // outside the 2 px margin nothing is drawn
    expectNear (pixel (middle, 49, 14), 0xffc8763c, 1, "value arc ending at 12 o'clock (radius 35.52)");

    const auto zero = draw (0.0f);
    // At position 0 the angle is 5π/4, so 12 o'clock shows only cap and face, with no orange
    // pointer.
    EXPECT_LT (pixel (zero, 50, 30).getRed(), 120) << "no pointer at 12 o'clock";
    expectNear (pixel (zero, 49, 14), 0xff0e171b, 1, "no arc at position 0");
    // 7:30 o'clock: the pointer runs down-left from the centre.
    expectNear (pixel (zero, 35, 64), 0xffd67c30, 2, "pointer at 7:30");
}
} // namespace ostrel
