// The PRESETS menu in the header strip and the tips of the panel's controls.
#include "PanelTestSupport.h"

#include "editor/Palette.h"
#include "editor/PanelLayout.h"
#include "editor/PanelTypeface.h"
#include "processor/FactoryPresets.h"

namespace ostrel
{
namespace
{
using namespace paneltest;

// Scans only the direct children of content and returns the first TooltipWindow, or nullptr if
// there is none.
juce::TooltipWindow* tooltipWindowOf (juce::Component& content)
{
    for (auto* child : content.getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            return window;
    return nullptr;
}

TEST (PanelPresets, TheButtonSitsInTheHeaderStripAndCoversNothing)
{
    PanelHarness panel;
    auto* button = panel.content().findChildWithID ("Button:PRESETS");
    ASSERT_NE (button, nullptr);
    const auto bounds = button->getBounds();

    // The button must end above the header rule and to the left of the status line.
    EXPECT_LE (bounds.getBottom(), panelLayout::headerRule.getY());
    EXPECT_LE (bounds.getRight(), panelLayout::statusLine.getX()) << "over the status line";
    // The title's right edge is its x plus the width of the spaced title in the 30 pt panel font,
    // rounded up, and the button must keep 8 px clear of it.
    const int titleEnd =
        panelLayout::title.getX() + (int) std::ceil (panelFont (30.0f).getStringWidthFloat ("O S T R E L"));
    EXPECT_GE (bounds.getX(), titleEnd + 8) << "over the title";

    // No other visible child may overlap the button; hidden children are ignored.
    for (auto* child : panel.content().getChildren())
        if (child != button && child->isVisible())
            EXPECT_FALSE (child->getBounds().intersects (bounds)) << child->getComponentID();
}

TEST (PanelPresets, TheMenuListsEveryPresetUnderItsCategoryAndLoadsTheChosenOne)
{
    PanelHarness panel;
    // Memory 0 and an input level of -12 are set first, so the preset load can be checked against
    // them.
    panel.processor->memoryBank.latchedMemory.store (0);
    panel.setValue (ids::inputLevel, -12.0f);

    auto menu = panel.content().buildPresetMenu();
    juce::StringArray headers, items;
    std::function<void()> slapback;
    // Section headers are collected as categories and separators are skipped. Every other item's
    // text is collected, and Slapback's action is kept so it can be called without opening the
    // menu.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        if (item.isSectionHeader)
            headers.add (item.text);
        else if (! item.isSeparator)
        {
            items.add (item.text);
            if (item.text == "Slapback")
                slapback = item.action;
        }
    }

    juce::StringArray names, categories;
    // The expected order is the preset names as factoryPresets lists them, and each category
    // upper-cased once, in order of first appearance.
    for (const auto& preset : factoryPresets())
    {
        names.add (preset.name);
        if (! categories.contains (preset.category.toUpperCase()))
            categories.add (preset.category.toUpperCase());
    }
    EXPECT_EQ (items, names);
    EXPECT_EQ (headers, categories);

    ASSERT_TRUE (slapback != nullptr);
    // Running the action loads Slapback directly: tap 1 at 110 ms and tap 2 at level 0, with the
    // input level untouched.
    slapback();
    EXPECT_FLOAT_EQ (panel.value (ids::tapTime (1)), 110.0f);
    EXPECT_FLOAT_EQ (panel.value (ids::tapLevel (2)), 0.0f);
    EXPECT_FLOAT_EQ (panel.value (ids::inputLevel), -12.0f) << "a preset leaves the input level alone";
}

TEST (PanelTips, EveryControlTellsItsNameValueAndGestures)
{
    PanelHarness panel;
    int withTips = 0;
    for (auto* child : panel.content().getChildren())
    {
        const auto id = child->getComponentID();
        // Children without an ID, the Exact: widgets and the tooltip window itself have no tip to
        // check.
        if (id.isEmpty() || id.startsWith ("Exact:") || dynamic_cast<juce::TooltipWindow*> (child) != nullptr)
            continue;
        SCOPED_TRACE (id.toStdString());

        const auto tip = panel.content().tooltipFor (*child);
        ASSERT_TRUE (tip.isNotEmpty());
        ++withTips;
        // Only meters and the tap strip may leave out a Click or Drag gesture.
        EXPECT_TRUE (tip.contains ("Click") || tip.contains ("Drag") || id.startsWith ("Meter") || id == "TapStrip");

        // A control of a parameter names it and shows its value on the first line.
        if (auto* parameter = panel.processor->parameters.getParameter (id.fromFirstOccurrenceOf (":", false, false)))
            EXPECT_EQ (tip.upToFirstOccurrenceOf ("\n", false, false),
                       parameter->getName (64) + ": " + parameter->getCurrentValueAsText());

        // The mouse may rest on a part of the control (a knob's slider).
        for (auto* part : child->getChildren())
            EXPECT_EQ (panel.content().tooltipFor (*part), tip);
    }
    // 14 + 7 + 12 + 24 + 8 + 2 + 1 + 1 + 2 gives a lower bound of 61 children with tips.
    EXPECT_GE (withTips, 14 + 7 + 12 + 24 + 8 + 2 + 1 + 1 + 2); // knobs, keys, displays, nudges, routes, wheels...

    // The value follows the control.
    panel.setValue (ids::feedback, 3.5f);
    // Setting the parameter is enough for the next tooltipFor call to show 3.5 on the first line.
    EXPECT_TRUE (panel.content().tooltipFor (panel.widget ("Knob", ids::feedback)).startsWith ("Feedback: 3.5\n"));
    EXPECT_TRUE (panel.content().tooltipFor (panel.widget ("Display", ids::tapTime (1))).contains ("Shift"));
}

TEST (PanelTips, ATipShowsOverThePanelInItsColours)
{
    PanelHarness panel;
    auto* window = tooltipWindowOf (panel.content());
    ASSERT_NE (window, nullptr);
    // The window starts hidden and gets its tips from the content's tooltipFor.
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getTipFor (panel.widget ("Knob", ids::feedback)),
               panel.content().tooltipFor (panel.widget ("Knob", ids::feedback)));

    auto& knob = panel.widget ("Knob", ids::feedback);
    const auto tip = panel.content().tooltipFor (knob);
    // Shown at the knob's centre in screen coordinates, the tip window must be a child of the
    // content and lie wholly inside it.
    window->displayTip (knob.getScreenBounds().getCentre(), tip);
    ASSERT_TRUE (window->isVisible());
    EXPECT_EQ (window->getParentComponent(), &panel.content());
    EXPECT_TRUE (panel.content().getLocalBounds().contains (window->getBounds()));

    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    // The pixel in row 2 at the middle, with alpha forced to 1, must be the ink background.
    EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, 2).withAlpha (1.0f), palette::ink);
    // Pixels are counted by exact palette matches: more than 20 orange ones for the heading and
    // more than 20 light ones for the body text.
    int orange = 0, light = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            orange += c == palette::orange ? 1 : 0;
            light += c == palette::light ? 1 : 0;
        }
    EXPECT_GT (orange, 20) << "the heading";
    EXPECT_GT (light, 20) << "the text";
    // The tip is hidden again so the window is not left showing after the test.
    window->hideTip();
}
} // namespace
} // namespace ostrel
