#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ostrel
{
// JUCE's dark V4 scheme with the panel's colours for menus, tooltips, alerts and
// text buttons, the panel font in popup menus, and the panel's rotary knobs.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override = default;

    juce::Font getPopupMenuFont() override;

    // Tips in the panel font on the displays' ink: the first line (the control's
    // name and value) in orange, the rest in the captions' light grey.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
} // namespace ostrel
