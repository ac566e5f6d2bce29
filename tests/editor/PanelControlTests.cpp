// Panel controls and display editing driven by mouse events delivered to the
// widgets inside a live editor.
#include "PanelTestSupport.h"

namespace ostrel
{
using paneltest::PanelHarness;

TEST (PanelControls, ThumbwheelStepsAndStopsAtItsEnds)
{
    PanelHarness panel;
    // widget finds the child by its kind and parameter ID; this wheel is 64 x 46, so its two
    // halves meet at y = 23.
    auto& reverbWheel = panel.widget ("Wheel", ids::reverbMemory); // 64 x 46
    auto& delayWheel = panel.widget ("Wheel", ids::delayMemory);

    panel.setValue (ids::reverbMemory, 7.0f);
    // A click in the upper half steps the value up by one, so 7 becomes 8.
    paneltest::click (reverbWheel, { 20.0f, 10.0f }); // upper half
    EXPECT_EQ (panel.value (ids::reverbMemory), 8.0f);
    paneltest::click (reverbWheel, { 20.0f, 23.0f }); // y = h / 2 belongs to the lower half
    EXPECT_EQ (panel.value (ids::reverbMemory), 7.0f);

    // 31 is the upper end, so a click in the upper half and an upward wheel move both leave the
    // value there.
    panel.setValue (ids::reverbMemory, 31.0f);
    paneltest::click (reverbWheel, { 20.0f, 5.0f });
    EXPECT_EQ (panel.value (ids::reverbMemory), 31.0f);
    paneltest::wheel (reverbWheel, 0.5f);
    EXPECT_EQ (panel.value (ids::reverbMemory), 31.0f);

    // 0 is the lower end, so a lower-half click and a downward wheel move do nothing, while an
    // upward wheel move of only 0.5 still steps a whole 1.
    panel.setValue (ids::delayMemory, 0.0f);
    paneltest::click (delayWheel, { 20.0f, 40.0f });
    EXPECT_EQ (panel.value (ids::delayMemory), 0.0f);
    paneltest::wheel (delayWheel, -0.5f);
    EXPECT_EQ (panel.value (ids::delayMemory), 0.0f);
    paneltest::wheel (delayWheel, 0.5f);
    EXPECT_EQ (panel.value (ids::delayMemory), 1.0f);

    // The release point decides, wherever the press was.
    paneltest::click (delayWheel, { 20.0f, 40.0f }, { 20.0f, 2.0f });
    // The press is at y = 40 in the lower half and the release at y = 2 in the upper half, so the
    // wheel steps up from 1 to 2.
    EXPECT_EQ (panel.value (ids::delayMemory), 2.0f);
}

TEST (PanelControls, RouteSwitchSelectsTheThirdUnderTheRelease)
{
    PanelHarness panel;
    const auto id = ids::tapOutput (3);
    auto& route = panel.widget ("Route", id);
    // At 78 px the thirds are 26 px wide: x 0 to 25 selects 0, x 26 to 51 selects 1 and x 52 to 77
    // selects 2.
    ASSERT_EQ (route.getWidth(), 78);

    struct Case
    {
        float x;
        float expected;
    };
    // The cases test both sides of the 25/26 boundary, the last pixel (77), and points left (-6)
    // and right (200) of the switch, which fall into the outer thirds.
    const Case cases[] = { { 52.0f, 2.0f }, { 25.0f, 0.0f }, { 26.0f, 1.0f },
                           { 77.0f, 2.0f }, { -6.0f, 0.0f }, { 200.0f, 2.0f } };

    for (const auto& c : cases)
    {
        paneltest::click (route, { c.x, 11.0f });
        EXPECT_EQ (panel.value (id), c.expected) << "x = " << c.x;
    }
}

TEST (PanelControls, TimeEditsKeyTogglesFromJumpToSweep)
{
    PanelHarness panel;
    auto& key = panel.widget ("Key", ids::timeEdits);

    // Value 1 shows JUMP as the title and 0 shows SWEEP, and the description names the parameter.
    panel.setValue (ids::timeEdits, 1.0f);
    EXPECT_EQ (key.getTitle(), "JUMP");
    EXPECT_EQ (key.getDescription(), "time edits");

    // A click pressed and released inside flips the value, and the title changes with it at once.
    paneltest::click (key, { 50.0f, 20.0f });
    EXPECT_EQ (panel.value (ids::timeEdits), 0.0f);
    EXPECT_EQ (key.getTitle(), "SWEEP");

    paneltest::click (key, { 50.0f, 20.0f });
    EXPECT_EQ (panel.value (ids::timeEdits), 1.0f);
    EXPECT_EQ (key.getTitle(), "JUMP");
}

TEST (PanelControls, PlainKeyTogglesItsParameter)
{
    PanelHarness panel;
    auto& key = panel.widget ("Key", ids::modeEcho);
    // The key starts off, so one click turns echo on.
    ASSERT_EQ (panel.value (ids::modeEcho), 0.0f);

    paneltest::click (key, { 30.0f, 20.0f });
    EXPECT_EQ (panel.value (ids::modeEcho), 1.0f);
    EXPECT_EQ (key.getTitle(), "ECHO");

    // Released outside the key: no toggle.
    paneltest::click (key, { 30.0f, 20.0f }, { 30.0f, 60.0f });
    EXPECT_EQ (panel.value (ids::modeEcho), 1.0f);
}

TEST (PanelControls, StationReleasedOutsideDoesNothing)
{
    PanelHarness panel;
    auto* station = panel.content().findChildWithID ("Station:ENABLE");
    ASSERT_NE (station, nullptr);

    // The delay memory is set to 5, but it is latched only by a release inside the station.
    panel.setValue (ids::delayMemory, 5.0f);
    // A release at x = 200 or at y = -1 falls outside the station, so the latched memory stays 0.
    paneltest::click (*station, { 60.0f, 20.0f }, { 200.0f, 20.0f });
    EXPECT_EQ (panel.processor->memoryBank.latchedMemory.load(), 0);
    paneltest::click (*station, { 60.0f, 20.0f }, { 60.0f, -1.0f });
    EXPECT_EQ (panel.processor->memoryBank.latchedMemory.load(), 0);

    // The release may land away from the press, here at (130, 40), as long as it stays inside the
    // station.
    paneltest::click (*station, { 60.0f, 20.0f }, { 130.0f, 40.0f });
    EXPECT_EQ (panel.processor->memoryBank.latchedMemory.load(), 5);
}

TEST (PanelDisplays, DragEditsTheValueAndShiftGivesFineSteps)
{
    PanelHarness panel;
    auto& slide = panel.widget ("Display", ids::slidePosition);
    auto& tap = panel.widget ("Display", ids::tapTime (1));
    auto& rate = panel.widget ("Display", ids::slideAutoRate);
    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);

    // 40 px upwards with Shift: 40 * 0.025 = 1.0 ms on the time displays.
    paneltest::drag (slide, { 40.0f, 30.0f }, { 40.0f, -10.0f }, shift);
    // The slide starts at 0, so 40 fine steps give exactly 1.0.
    EXPECT_FLOAT_EQ (panel.value (ids::slidePosition), 1.0f);

    paneltest::drag (tap, { 40.0f, 30.0f }, { 40.0f, -10.0f }, shift);
    // Tap 1 starts at 125 ms, so the same drag gives 126, and the tolerance is half of the 0.025
    // fine step.
    EXPECT_NEAR (panel.value (ids::tapTime (1)), 126.0f, 0.0125f);

    // Without Shift one unit per pixel; downwards lowers the value.
    paneltest::drag (slide, { 40.0f, 10.0f }, { 40.0f, 50.0f });
    // From 1.0, a drag of 40 px down without Shift gives 1 - 40 = -39.
    EXPECT_FLOAT_EQ (panel.value (ids::slidePosition), -39.0f);

    // The rate display ignores Shift: 40 px are 40 steps.
    ASSERT_EQ (panel.value (ids::slideAutoRate), 1900.0f);
    paneltest::drag (rate, { 40.0f, 30.0f }, { 40.0f, -10.0f }, shift);
    // 1900 + 40 = 1940, the same as without Shift.
    EXPECT_EQ (panel.value (ids::slideAutoRate), 1940.0f);

    // Values beyond the range are limited to it.
    paneltest::drag (rate, { 40.0f, 30.0f }, { 40.0f, -300.0f });
    // A drag of 330 px up would reach 2270, but the value stops at 1999.
    EXPECT_EQ (panel.value (ids::slideAutoRate), 1999.0f);
}

TEST (PanelDisplays, DoubleClickReturnsToTheDefault)
{
    PanelHarness panel;
    auto& slide = panel.widget ("Display", ids::slidePosition);
    auto& echo = panel.widget ("Display", ids::echoTime);

    panel.setValue (ids::slidePosition, -250.0f);
    paneltest::doubleClick (slide, { 30.0f, 20.0f });
    // The slide's default is 0.
    EXPECT_FLOAT_EQ (panel.value (ids::slidePosition), 0.0f);

    panel.setValue (ids::echoTime, 900.0f);
    paneltest::doubleClick (echo, { 30.0f, 20.0f });
    // The echo time's default is 300 ms.
    EXPECT_NEAR (panel.value (ids::echoTime), 300.0f, 0.0125f);
}

TEST (PanelDisplays, WheelStepsByTheStepSize)
{
    PanelHarness panel;
    auto& limit = panel.widget ("Display", ids::slideAutoLimit);

    const float start = panel.value (ids::slideAutoLimit);
    // Each wheel event moves one step whatever its delta: 0.3 up gives start + 1, and two moves of
    // 0.3 down then give start - 1.
    paneltest::wheel (limit, 0.3f);
    EXPECT_NEAR (panel.value (ids::slideAutoLimit), start + 1.0f, 0.0125f);
    paneltest::wheel (limit, -0.3f);
    paneltest::wheel (limit, -0.3f);
    EXPECT_NEAR (panel.value (ids::slideAutoLimit), start - 1.0f, 0.0125f);
}

TEST (PanelControls, KnobSliderWritesItsParameter)
{
    PanelHarness panel;
    auto& knob = panel.widget ("Knob", ids::feedback);
    // The knob's first child is the slider that does the turning.
    auto* slider = dynamic_cast<juce::Slider*> (knob.getChildComponent (0));
    ASSERT_NE (slider, nullptr);

    // The slider fills the knob's top square and turns from 7:30 to 4:30.
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (0, 0, 80, 80));
    EXPECT_FLOAT_EQ (slider->getRotaryParameters().startAngleRadians, 3.926991f);
    EXPECT_FLOAT_EQ (slider->getRotaryParameters().endAngleRadians, 8.63938f);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);

    // A synchronous notification lets the parameter be read right after setValue returns.
    slider->setValue (4.5, juce::sendNotificationSync);
    EXPECT_NEAR (panel.value (ids::feedback), 4.5f, 1e-4f);

    // Double-click returns to the parameter's default.
    EXPECT_TRUE (slider->isDoubleClickReturnEnabled());
    // Feedback's default of 0 is the double-click target.
    EXPECT_EQ (slider->getDoubleClickReturnValue(), 0.0);
}
} // namespace ostrel
