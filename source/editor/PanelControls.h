#pragma once

// The panel's operating controls. Internal to the editor: only the editor's own
// source files include this header.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ostrel::panel
{
// A rotary slider with its value box and caption underneath.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, juce::String caption);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Slider slider;
    juce::String caption;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
};

// A two-digit thumbwheel switch: the upper half steps up, the lower half down.
class Thumbwheel : public juce::Component
{
public:
    explicit Thumbwheel (juce::RangedAudioParameter& parameter);
    ~Thumbwheel() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    void step (int direction);

    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int value = 0;
};

// The three-position output selector of a tap: L, L+R, R.
class RouteSwitch : public juce::Component
{
public:
    explicit RouteSwitch (juce::RangedAudioParameter& parameter);
    ~RouteSwitch() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    int position = 0;
};

// A push key with an LED and one or two lines of text. Its texts are also its
// accessible title and description.
class Station : public juce::Component
{
public:
    Station();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void setTexts (const juce::String& mainText, const juce::String& secondLine);
    const juce::String& getText() const noexcept { return text; }
    const juce::String& getSubText() const noexcept { return subText; }

    bool lit = false;
    bool hasLed = true;
    juce::Colour ledColour;
    std::function<void()> onClick;

private:
    juce::String text;
    juce::String subText;
    bool pressed = false;
};

// A Station bound to an on/off parameter; `inverted` lights the LED while the
// parameter is off.
class ToggleKey : public Station
{
public:
    ToggleKey (juce::RangedAudioParameter& parameter, juce::String caption, juce::String altCaption, bool inverted,
               juce::String secondLine);
    ~ToggleKey() override;

private:
    void parameterChanged (float value);
    void toggle();

    juce::RangedAudioParameter& parameter;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool state = false;
    bool inverted = false;
    juce::String caption;
    juce::String altCaption;
};

// The panel is played with the mouse only, as its knobs are: a control that
// kept the keyboard focus after a click would go on taking Return (a click) and
// Tab (the next control) invisibly, and in a host would swallow those keys.
void keepOffKeyboardFocus (juce::Component& control);

// An arrow button that steps a display up or down.
class Nudge : public juce::Button
{
public:
    Nudge (const juce::String& name, int direction);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    const int direction;
};

// A text button of the panel (LOAD PROMS...), drawn by the look and feel.
class PanelButton : public juce::TextButton
{
public:
    PanelButton();
};
} // namespace ostrel::panel
