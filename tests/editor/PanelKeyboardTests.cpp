// The panel is played with the mouse: after a click on any control, Return and
// Tab must not edit anything. Clicks and keys go through a window's peer, so
// JUCE decides which component the click focuses and where the keys go, as in
// the standalone app (where a click on a nudge used to keep the focus unseen:
// Return repeated the nudge, Tab then Return nudged the next tap).
#include "HeadlessWindow.h"
#include "PanelTestSupport.h"

#include <vector>

namespace ostrel
{
using paneltest::PanelHarness;

namespace
{
std::vector<juce::String> timeParameterIDs()
{
    std::vector<juce::String> result;
    for (int n = 1; n <= 8; ++n)
        result.push_back (ids::tapTime (n));
    for (const auto& id : { ids::slidePosition, ids::slideAutoLimit, ids::slideAutoRate, ids::echoTime })
        result.push_back (id);
    return result;
}

// Every value a stray key could change: the twelve times and the echo switch.
std::vector<float> panelValues (PanelHarness& panel)
{
    std::vector<float> values;
    for (const auto& id : timeParameterIDs())
        values.push_back (panel.value (id));
    values.push_back (panel.value (ids::modeEcho));
    return values;
}
} // namespace

TEST (PanelKeyboard, ReturnAndTabAfterAClickEditNothing)
{
    PanelHarness panel;
    paneltest::HeadlessWindow window (*panel.editor);
    panel.setValue (ids::tapTime (2), 251.0f);

    // LOAD PROMS... would open a file chooser: its clicks are counted instead.
    auto* load = dynamic_cast<juce::Button*> (panel.content().findChildWithID ("Button:LOAD PROMS"));
    ASSERT_NE (load, nullptr);
    int loadClicks = 0;
    load->onClick = [&loadClicks] { ++loadClicks; };

    const juce::String clicked[] = {
        "Nudge up:" + ids::tapTime (2),
        "Nudge down:" + juce::String (ids::echoTime),
        "Button:LOAD PROMS",
        "Key:" + juce::String (ids::modeEcho),
        "Knob:" + ids::tapLevel (1),
    };

    for (const auto& id : clicked)
    {
        auto* target = panel.content().findChildWithID (id);
        ASSERT_NE (target, nullptr) << id;

        const auto before = panelValues (panel);
        const int loadClicksBefore = loadClicks;
        window.click (*target);
        const auto afterClick = panelValues (panel);
        const int loadClicksAfterClick = loadClicks;

        // The click itself did its job.
        if (id.startsWith ("Nudge") || id.startsWith ("Key"))
            EXPECT_NE (afterClick, before) << id << ": the click changed nothing";
        if (id.startsWith ("Button"))
            EXPECT_EQ (loadClicksAfterClick, loadClicksBefore + 1);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_FALSE (focused != nullptr && panel.editor->isParentOf (focused))
            << id << ": the click left the keyboard focus on " << focused->getComponentID();

        window.press (juce::KeyPress (juce::KeyPress::returnKey));
        window.press (juce::KeyPress (juce::KeyPress::tabKey));
        window.press (juce::KeyPress (juce::KeyPress::returnKey));
        window.press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        window.press (juce::KeyPress (juce::KeyPress::returnKey));
        window.press (juce::KeyPress (' '));

        EXPECT_EQ (panelValues (panel), afterClick) << "Return or Tab after a click on " << id << " edited the panel";
        EXPECT_EQ (loadClicks, loadClicksAfterClick)
            << "Return or Tab after a click on " << id << " pressed LOAD PROMS...";
    }

    EXPECT_FLOAT_EQ (panel.value (ids::tapTime (2)), 252.0f); // the one click's nudge of 1 ms, no more
}

TEST (PanelKeyboard, NoPanelControlCanTakeTheKeyboardFocus)
{
    PanelHarness panel;
    paneltest::HeadlessWindow window (*panel.editor);

    // The traverser JUCE uses for Tab, and to pass a click's focus on from a
    // control that does not want it: it must find nothing in the editor.
    juce::StringArray focusable;
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (panel.editor.get()))
        focusable.add (c->getComponentID().isNotEmpty() ? c->getComponentID() : c->getName());
    EXPECT_TRUE (focusable.isEmpty()) << focusable.size() << " focusable: " << focusable.joinIntoString (", ");
}
} // namespace ostrel
