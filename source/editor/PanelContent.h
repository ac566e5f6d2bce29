#pragma once

// The front panel component. Included by the editor's own source files and by the
// panel's tests; the widget classes it holds stay internal to the editor.

#include "editor/OstrelEditor.h"
#include "editor/PanelControls.h"
#include "editor/PanelDisplays.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel
{
class OstrelEditor::Content : public juce::Component
{
public:
    explicit Content (OstrelProcessor& processor);
    ~Content() override;

    void paint (juce::Graphics& g) override;

    // One tick of the 30 Hz refresh: reads the processor's published state and
    // repaints the widgets whose shown values changed.
    void refresh();

    // Where a display's exact value is written: below the display, or at the
    // right end of its caption's row.
    enum class ExactValue
    {
        below,
        inCaptionRow
    };

    // Adds a seven-segment display with its caption, exact value and nudge buttons.
    void addDisplay (const juce::String& paramID, int displayIndex, DisplayKind kind, juce::Rectangle<int> bounds,
                     const juce::String& caption, ExactValue exactValue);

    // Opens the PROM file chooser (the LOAD PROMS... click).
    void choose();

    // The factory preset menu (the PRESETS click): one item a preset, under its
    // category. Choosing an item loads the preset into the panel.
    juce::PopupMenu buildPresetMenu();

    // The tip the panel shows when the mouse rests on `component` or a control
    // that contains it (empty when there is none).
    juce::String tooltipFor (juce::Component& component);

    // The word a display shows now (tests and tools).
    uint16_t getShownWord (int displayIndex) const;

    // Widgets carry component IDs made of a kind and the parameter ID, e.g.
    // "Display:/Ostrel/Slide/Position", so findChildWithID reaches each one.
    static juce::String widgetID (const juce::String& kind, const juce::String& paramID);

private:
    // A fixed text, laid out once when the panel is built: the panel paints
    // again whenever a display or the meter above it changes.
    struct PanelText
    {
        juce::GlyphArrangement glyphs;
        juce::Colour colour;
    };

    struct PanelSection
    {
        juce::Rectangle<int> bounds;
        juce::String title;
    };

    // The constructor's steps: member defaults, then one builder per part of the
    // panel, in the order the panel is built and its texts are painted.
    void setUpFixedWidgets();
    void addSectionFrames();
    void addDelayTapsSection();
    void addTimeSlideSection();
    void addModeAndMemoriesSection();
    void addInputFeedbackOutputSection();
    void addLoadButton();
    void addPresetButtonAndTips();

    // Each creates, registers and places one widget for a parameter.
    void addKnob (const juce::String& paramID, const juce::String& caption, juce::Rectangle<int> bounds);
    void addKey (const juce::String& paramID, const juce::String& caption, const juce::String& altCaption,
                 bool inverted, const juce::String& secondLine, juce::Rectangle<int> bounds);
    void addWheel (const juce::String& paramID, juce::Rectangle<int> bounds);

    template <typename Widget>
    Widget& registerWidget (juce::OwnedArray<Widget>& list, Widget* widget, juce::Rectangle<int> bounds);

    void addText (juce::Rectangle<int> bounds, const juce::String& text, float fontHeight, juce::Colour colour);
    void paintSection (juce::Graphics& g, const PanelSection& section) const;

    OstrelProcessor& processor;
    juce::OwnedArray<panel::Knob> knobs;
    juce::OwnedArray<panel::ToggleKey> keys;
    juce::OwnedArray<panel::SegDisplay> displays;
    juce::OwnedArray<panel::Nudge> nudges;
    juce::OwnedArray<panel::RouteSwitch> routeSwitches;
    juce::OwnedArray<panel::Thumbwheel> wheels;
    juce::OwnedArray<panel::ExactText> exactTexts;
    panel::Station memoryStation;
    panel::Bargraph inputMeter;
    std::unique_ptr<panel::TapStrip> tapStrip;
    panel::PanelButton loadButton;
    panel::PanelButton presetButton;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::String statusText;
    std::unique_ptr<juce::FileChooser> chooser;
    int shownMemory = -1;
    std::vector<PanelText> texts;
    std::vector<PanelSection> sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};
} // namespace ostrel
