// The level bargraph and the tap strip, probed in snapshots of the widgets.
#include "PanelTestSupport.h"

namespace ostrel
{
using paneltest::PanelHarness;

namespace
{
juce::Image shoot (juce::Component& widget) { return widget.createComponentSnapshot (widget.getLocalBounds()); }

bool near (juce::Colour actual, juce::uint32 expected, int tolerance)
{
    const juce::Colour e (expected);
    return std::abs (actual.getRed() - e.getRed()) <= tolerance
           && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
}

std::string describe (juce::Colour c) { return c.toDisplayString (true).toStdString(); }
} // namespace

TEST (Bargraph, ThresholdsAndOverloadSegment)
{
    PanelHarness panel;
    auto* meter = panel.content().findChildWithID ("Meter:input");
    ASSERT_NE (meter, nullptr);
    ASSERT_EQ (meter->getBounds(), juce::Rectangle<int> (912, 404, 26, 112));

    // Segment pitch 10.6: segment 0 spans y 99.9 to 107.5, segment 9 y 4.5 to 12.1,
    // segment 6 (-9 dB) y 36.3 to 43.9, segment 7 (-6 dB, amber) y 25.7 to 33.3.
    auto segment0 = [&] { return shoot (*meter).getPixelAt (13, 103); };
    auto segment6 = [&] { return shoot (*meter).getPixelAt (13, 40); };
    auto segment7 = [&] { return shoot (*meter).getPixelAt (13, 29); };
    auto segment9 = [&] { return shoot (*meter).getPixelAt (13, 8); };
    const juce::uint32 green = 0xff7fbf6a, amber = 0xffe0c050, red = 0xffe0503c;

    auto setLevel = [&] (float db, bool overload) {
        panel.processor->panelFeed.meterDb.store (db);
        panel.processor->panelFeed.overload.store (overload);
        panel.content().refresh();
    };

    setLevel (-36.1f, false);
    EXPECT_FALSE (near (segment0(), green, 40)) << describe (segment0());

    setLevel (-40.0f, false);
    setLevel (-36.0f, false);
    EXPECT_TRUE (near (segment0(), green, 1)) << describe (segment0());
    EXPECT_FALSE (near (segment6(), green, 40)) << describe (segment6());

    setLevel (-9.0f, false);
    EXPECT_TRUE (near (segment6(), green, 1)) << describe (segment6());
    EXPECT_FALSE (near (segment7(), amber, 40)) << describe (segment7());
    EXPECT_FALSE (near (segment9(), red, 40)) << describe (segment9());

    // Less than half a decibel of change is not taken: -9.4 keeps -9 shown.
    setLevel (-9.4f, false);
    EXPECT_TRUE (near (segment6(), green, 1)) << describe (segment6());

    setLevel (-6.0f, true);
    EXPECT_TRUE (near (segment7(), amber, 1)) << describe (segment7());
    EXPECT_TRUE (near (segment9(), red, 1)) << describe (segment9());

    // The overload segment follows the flag alone.
    setLevel (-6.0f, false);
    EXPECT_FALSE (near (segment9(), red, 40)) << describe (segment9());
}

TEST (TapStrip, DelayTapsWrapAroundAndFollowTheSlide)
{
    PanelHarness panel;
    auto* strip = panel.content().findChildWithID ("TapStrip");
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->getBounds(), juce::Rectangle<int> (30, 544, 410, 88));

    // Axis from x = 54, 348 wide, over 1638.375 ms; delay row y 7 to 41.
    const juce::uint32 ink = 0xff0e171b;
    panel.setValue (ids::tapTime (1), 0.0f);
    panel.setValue (ids::tapLevel (1), 10.0f);

    // Tap 1 at 0 ms covers x 52.5 to 55.5 (the grid line of 0 ms lies under it at x = 54).
    auto image = shoot (*strip);
    EXPECT_TRUE (near (image.getPixelAt (53, 20), 0xff7fbf6a, 1)) << describe (image.getPixelAt (53, 20));
    EXPECT_TRUE (near (image.getPixelAt (380, 20), ink, 0)) << describe (image.getPixelAt (380, 20));

    // A slide of +100 ms puts tap 1 (0 ms) 100 ms before the axis start: it wraps
    // to 1538.375 ms, x = 380.8.
    panel.setValue (ids::slidePosition, 100.0f);
    image = shoot (*strip);
    EXPECT_TRUE (near (image.getPixelAt (53, 20), ink, 0)) << describe (image.getPixelAt (53, 20));
    EXPECT_TRUE (near (image.getPixelAt (380, 20), 0xff7fbf6a, 1)) << describe (image.getPixelAt (380, 20));

    // With delay mode off the taps turn grey.
    panel.setValue (ids::modeDelay, 0.0f);
    image = shoot (*strip);
    EXPECT_TRUE (near (image.getPixelAt (380, 20), 0xff7f8c90, 1)) << describe (image.getPixelAt (380, 20));
}

TEST (TapStrip, SecondRowShowsEchoOrTheReverbPage)
{
    PanelHarness panel;
    auto* strip = panel.content().findChildWithID ("TapStrip");
    ASSERT_NE (strip, nullptr);
    const juce::uint32 ink = 0xff0e171b, orange = 0xffd67c30;

    // Reverb memory 7 without IC81 is page 7; its first tap at 500 ms (20000
    // frames, stored complemented): x = 54 + 348 * 500 / 1638.375 = 160.2. The
    // other bytes (0x66 in IC3, 0x77 in IC4) put every other tap at 982.6 ms.
    auto images = paneltest::requiredImages();
    images[promIC3][7 * 8] = (uint8_t) ((~20000 >> 8) & 0xff);
    images[promIC4][7 * 8] = (uint8_t) (~20000 & 0xff);

    auto rowPixel = [&] (int x) { return shoot (*strip).getPixelAt (x, 60); };

    // No complete PROM set: the row stays empty.
    EXPECT_TRUE (near (rowPixel (160), ink, 0)) << describe (rowPixel (160));

    panel.processor->promSet.images = images;
    ASSERT_EQ (panel.value (ids::reverbMemory), 7.0f);
    EXPECT_TRUE (near (rowPixel (160), 0xff3b464a, 2)) << describe (rowPixel (160)); // grey at 0.4 over ink

    panel.setValue (ids::modeReverb, 1.0f);
    EXPECT_TRUE (near (rowPixel (160), orange, 1)) << describe (rowPixel (160));

    // Another reverb memory reads another page, whose taps all lie at 982.6 ms.
    panel.setValue (ids::reverbMemory, 8.0f);
    EXPECT_TRUE (near (rowPixel (160), ink, 0)) << describe (rowPixel (160));

    // Echo mode shows the echo tap instead: 300 ms at x = 54 + 348 * 300 / 1638.375 = 117.7.
    panel.setValue (ids::modeEcho, 1.0f);
    EXPECT_TRUE (near (rowPixel (117), orange, 1)) << describe (rowPixel (117));
    EXPECT_TRUE (near (rowPixel (160), ink, 0)) << describe (rowPixel (160));
}
} // namespace ostrel
