#pragma once

// The panel's read-outs. Internal to the editor: only the editor's own source
// files include this header.

#include "editor/DisplayDigits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace ostrel
{
class OstrelProcessor;
}

namespace ostrel::panel
{
// A four-digit seven-segment display of one of the unit's display words; dragging,
// the wheel, the nudge buttons and a double click edit its parameter.
class SegDisplay : public juce::Component
{
public:
    SegDisplay (OstrelProcessor& processor, const juce::String& paramID, int displayIndex, DisplayKind kind);
    ~SegDisplay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    // Steps the value by the step size in the given direction (+1 or -1).
    void nudge (int direction);

    // One refresh tick with the processor's block counter: true while live words
    // are to be shown, false once the counter has stood still for too long.
    bool tickLiveSource (int blockCount) noexcept;

    // Shows a new word; repaints only when it differs from the one shown.
    void showWord (uint16_t newWord);

    int getDisplayIndex() const noexcept { return displayIndex; }
    float getValue() const noexcept { return value; }
    uint16_t getWord() const noexcept { return word; }

private:
    void setSnapped (float newValue, bool asCompleteGesture);

    OstrelProcessor& processor;
    juce::RangedAudioParameter* parameter = nullptr;
    int displayIndex = 0;
    DisplayKind kind = DisplayKind::time;
    static constexpr float stepSize = 1.0f; // one unit of the parameter per nudge or wheel notch
    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;
    float dragStartValue = 0.0f;
    int dragStartY = 0;
    uint16_t word = 0;
    int lastBlockCount = 0;
    int stableTicks = 0;
};

// The exact value of a display's parameter as text.
class ExactText : public juce::Component
{
public:
    ExactText (juce::RangedAudioParameter& parameter, juce::Justification justification);

    void paint (juce::Graphics& g) override;

    // Shows the parameter's current text; repaints only when it changed.
    void refreshText();

private:
    juce::RangedAudioParameter& parameter;
    juce::String text;
    juce::Justification justification;
};

// The ten-segment input level meter with its overload segment on top.
class Bargraph : public juce::Component
{
public:
    Bargraph() = default;

    void paint (juce::Graphics& g) override;

    // Takes a new level and overload state; repaints on a change beyond 0.5 dB
    // or of the overload flag.
    void update (float newLevelDb, bool newOverload);

    float getLevelDb() const noexcept { return levelDb; }
    bool isOverloadShown() const noexcept { return overloadShown; }

private:
    float levelDb = -120.0f;
    bool overloadShown = false;
};

// A time line of the delay taps, and of the echo or the reverb taps below them.
class TapStrip : public juce::Component
{
public:
    explicit TapStrip (OstrelProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    float parameterValue (const juce::String& paramID) const;

    OstrelProcessor& processor;
};
} // namespace ostrel::panel
