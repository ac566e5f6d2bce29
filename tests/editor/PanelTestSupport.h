/*
 * Builds an OstrelProcessor with the PROM cache and startup search switched off, opens its editor,
 * and gives tests the editor's content, widgets looked up by kind and parameter ID, and parameters
 * read and written in plain units. PanelHarness opens the editor in its constructor and closes it
 * in its destructor, telling the processor before the editor object goes. The mouse helpers call a
 * component's handlers directly with events made by mouseEventAt, so no window, peer or message
 * loop takes part. requiredImages gives a PROM set whose bytes are fixed per image.
 */
#pragma once

// A processor with its editor for panel tests, and helpers that deliver mouse
// events to panel widgets the way the component peer would.

#include "editor/OstrelEditor.h"
#include "editor/PanelContent.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <memory>

namespace ostrel
{
namespace paneltest
{
inline ProcessorOptions quietOptions()
{
    ProcessorOptions options;
    options.usePromCache = false;
    options.runStartupSearch = false;
    return options;
}

struct PanelHarness
{
    PanelHarness()
        : processor (std::make_unique<OstrelProcessor> (quietOptions()))
    {
        openEditor();
    }

    ~PanelHarness() { closeEditor(); }

    void openEditor()
    {
        // createEditorIfNeeded returns a plain editor pointer; the dynamic_cast gives null if it
        // is not an OstrelEditor, and EXPECT_NE reports that without stopping the constructor.
        editor.reset (dynamic_cast<OstrelEditor*> (processor->createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
    }

    void closeEditor()
    {
        // Once the editor is gone a second call does nothing, so the destructor can follow an
        // explicit closeEditor.
        if (editor != nullptr)
        {
            // The processor is told first, while the pointer it holds still refers to a live
            // editor; only then is the editor destroyed.
            processor->editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    OstrelEditor::Content& content() { return editor->getContent(); }

    juce::Component& widget (const juce::String& kind, const juce::String& paramID)
    {
        // findChildWithID looks only at the content's direct children, matched on the ID widgetID
        // builds from the kind and the parameter ID; a miss throws, naming kind:paramID.
        auto* found = content().findChildWithID (OstrelEditor::Content::widgetID (kind, paramID));
        if (found == nullptr)
            throw std::runtime_error (("no widget " + kind + ":" + paramID).toStdString());
        return *found;
    }

    juce::RangedAudioParameter& parameter (const juce::String& paramID)
    {
        return *processor->parameters.getParameter (paramID);
    }

    float value (const juce::String& paramID)
    {
        auto& p = parameter (paramID);
        // getValue is normalised to 0..1; convertFrom0to1 maps it into the parameter's own range,
        // so on a 0..10 range a stored 0.5 reads as 5.
        return p.convertFrom0to1 (p.getValue());
    }

    void setValue (const juce::String& paramID, float plainValue)
    {
        auto& p = parameter (paramID);
        // Goes through setValueNotifyingHost, so listeners hear the change as they would from a
        // host or a gesture.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    std::unique_ptr<OstrelProcessor> processor;
    std::unique_ptr<OstrelEditor> editor;
};

inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position,
                                      juce::Point<float> downPosition, juce::ModifierKeys mods = {}, int clicks = 1,
                                      bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    // The target is both the event component and the originator, so positions are in its own
    // coordinates, and downPosition lets handlers measure drag distance; event time and press time
    // share one time stamp.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, clicks,
                             dragged);
}

// A press and release of the left button at one point (a click), or at two points.
inline void click (juce::Component& target, juce::Point<float> down, juce::Point<float> up)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEventAt (target, down, down, left));
    // The release carries no button flag, as a real mouse-up does.
    target.mouseUp (mouseEventAt (target, up, down, juce::ModifierKeys()));
}

inline void click (juce::Component& target, juce::Point<float> at) { click (target, at, at); }

// Press at `from`, drag to `to` with the given modifiers, release there.
inline void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to,
                  juce::ModifierKeys extra = {})
{
    // The left button is added to the caller's modifiers for the press and drag; the release keeps
    // only the caller's modifiers.
    const auto held = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEventAt (target, from, from, held));
    // One drag event jumps straight from `from` to `to`, marked as dragged.
    target.mouseDrag (mouseEventAt (target, to, from, held, 1, true));
    target.mouseUp (mouseEventAt (target, to, from, extra, 1, true));
}

inline void doubleClick (juce::Component& target, juce::Point<float> at)
{
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    // A complete first click with a click count of 1, then a second press with a count of 2, then
    // mouseDoubleClick before the release.
    click (target, at);
    target.mouseDown (mouseEventAt (target, at, at, left, 2));
    target.mouseDoubleClick (mouseEventAt (target, at, at, left, 2));
    target.mouseUp (mouseEventAt (target, at, at, juce::ModifierKeys(), 2));
}

inline void wheel (juce::Component& target, float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    // The details start zeroed and only deltaY is set; the event sits at (5, 5) in the target.
    target.mouseWheelMove (mouseEventAt (target, { 5.0f, 5.0f }, { 5.0f, 5.0f }), details);
}

// A complete set of the seven required images, with fixed contents.
inline PromImages requiredImages()
{
    PromImages images;
    // The loop takes the image indices promIC72 to promIC4 as one ascending run; image i is 256
    // bytes of 0x11 * (i + 1), cut to 8 bits.
    for (int i = promIC72; i <= promIC4; ++i)
        images[(size_t) i].assign (256, (uint8_t) (0x11 * (i + 1)));
    return images;
}
} // namespace paneltest
} // namespace ostrel
