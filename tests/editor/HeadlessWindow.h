#pragma once

// A desktop window without a windowing system, for tests of what a real window
// decides: which component a click gives the keyboard focus and where a key
// press goes. The window's peer is a stand-in that draws nothing and always
// holds the focus; mouse and key events go in through the peer's own entry
// points (handleMouseEvent, handleKeyPress), so JUCE's mouse dispatch, focus
// rules and key routing run unchanged.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's message loop step (juce_events), declared here because the tests run
// no loop of their own: delivers the posted messages, e.g. a button's click
// after Return.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace ostrel
{
namespace paneltest
{
class HeadlessPeer : public juce::ComponentPeer
{
public:
    HeadlessPeer (juce::Component& c, int styleFlags)
        : juce::ComponentPeer (c, styleFlags),
          bounds (c.getBounds())
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }

private:
    juce::Rectangle<int> bounds;
};

// A top-level window holding one component at its own size.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content)
    {
        setBounds (content.getLocalBounds());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);
    }

    ~HeadlessWindow() override
    {
        removeFromDesktop();
        removeAllChildren();
    }

    // A left click at the centre of a component in the window, then the pointer
    // moves away to the window's bottom-left corner, as a user's does.
    void click (juce::Component& target)
    {
        const auto at = getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        send (at, {});
        send (at, left);
        send (at, {});
        send ({ 2.0f, (float) getHeight() - 2.0f }, {});
    }

    // A key pressed and released, then every message it posted delivered.
    bool press (const juce::KeyPress& key)
    {
        auto* peer = getPeer();
        const bool used = peer->handleKeyPress (key);
        while (juce::dispatchNextMessageOnSystemQueue (true))
            ;
        return used;
    }

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new HeadlessPeer (*this, styleFlags); }

    void send (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        eventTime += 100;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, eventTime);
    }

    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace paneltest
} // namespace ostrel
