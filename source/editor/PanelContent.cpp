/*
 * Builds and drives the plug-in's front panel. The constructor creates the knobs, keys,
 * thumbwheels, route switches and seven-segment displays from the processor's parameters. It
 * places them at fixed layout rectangles and keeps them in owned arrays. Fixed captions are laid
 * out once into glyph arrangements and painted over a brushed-metal background and the section
 * frames. Each refresh() tick reads the processor's published feed (display words, meter level,
 * latched memory, PROM status), hands it to the widgets and repaints only what changed. The LOAD
 * PROMS... and PRESETS buttons open asynchronous dialogs whose callbacks are guarded by
 * SafePointer. Tooltips are found by walking from the hovered component up through its parents.
 */
#include "editor/PanelContent.h"

#include "editor/FittedLines.h"
#include "editor/Palette.h"
#include "editor/PanelLayout.h"
#include "editor/PanelTooltips.h"
#include "editor/PanelTypeface.h"
#include "editor/SyntheticWords.h"
#include "engine/MemoryWordCodec.h"
#include "processor/FactoryPresets.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"

namespace ostrel
{
using namespace panel;
namespace layout = panelLayout;

namespace
{
// Title of the chooser opened by choose(). Its wording matches the chooser's flags there, which
// accept files, folders and several items at once.
const char* const chooserTitle =
    "Select the PROM images (IC3 IC4 IC72-IC76, optional IC77 IC81 IC101): files, a folder or a .zip";

// Shows the tips of the panel's controls: the tip of the control under the mouse
// or of the nearest control containing it (a knob's slider asks its knob).
class PanelTooltipWindow : public juce::TooltipWindow
{
public:
    // The 700 given to juce::TooltipWindow is the delay in milliseconds before a tip appears. The
    // window is parented to the panel, so it follows the mouse over the panel's children.
    PanelTooltipWindow (OstrelEditor::Content& contentToServe)
        : juce::TooltipWindow (&contentToServe, 700),
          content (contentToServe)
    {
    }

    juce::String getTipFor (juce::Component& component) override
    {
        // While any mouse button is held there is no tip, so dragging a knob or holding a nudge
        // button does not pop a tip over the control.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
            return {};
        return content.tooltipFor (component);
    }

private:
    // The panel creates this window in addPresetButtonAndTips and owns it through a unique_ptr, so
    // the panel outlives this reference.
    OstrelEditor::Content& content;
};

// Every parameter-bound widget built here gets its parameter through this lookup in the
// processor's value tree state. An ID the state does not know trips the assertion in debug builds.
juce::RangedAudioParameter& parameterFor (OstrelProcessor& processor, const juce::String& paramID)
{
    auto* parameter = processor.parameters.getParameter (paramID);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

juce::String OstrelEditor::Content::widgetID (const juce::String& kind, const juce::String& paramID)
{
    // The same kind and ID always give the same string, so tooltipFor can hand it to panelTooltip
    // and tests can reach the widget with findChildWithID.
    return kind + ":" + paramID;
}

// Hands ownership of the new widget to the array, shows it as a child and places it. It returns a
// reference so callers can keep configuring it, as addKnob and addKey do when they set the
// component ID.
template <typename Widget>
Widget& OstrelEditor::Content::registerWidget (juce::OwnedArray<Widget>& list, Widget* widget,
                                               juce::Rectangle<int> bounds)
{
    list.add (widget);
    addAndMakeVisible (widget);
    widget->setBounds (bounds);
    return *widget;
}

void OstrelEditor::Content::addText (juce::Rectangle<int> bounds, const juce::String& text, float fontHeight,
                                     juce::Colour colour)
{
    // Lines are broken and fitted into the bounds here, once, allowing a horizontal squeeze down
    // to 0.8. paint then only draws the stored glyphs and never lays out text again.
    texts.push_back (
        { arrangeFittedLines (text, panelFont (fontHeight), bounds, juce::Justification::centredLeft, 0.8f), colour });
}

OstrelEditor::Content::Content (OstrelProcessor& p)
    : processor (p)
{
    // The fixed members get their defaults before any builder runs, because the builders add those
    // members as children and place them.
    setUpFixedWidgets();
    setSize (CONTENT_WIDTH, CONTENT_HEIGHT); // the logical size; the editor scales it

    // Built in this order, which is also the order the panel's texts are painted in.
    addSectionFrames();
    addDelayTapsSection();
    addTimeSlideSection();
    addModeAndMemoriesSection();
    addInputFeedbackOutputSection();
    addLoadButton();
    addPresetButtonAndTips();
}

OstrelEditor::Content::~Content() = default;

// Defaults of the members that are not built from parameters.
void OstrelEditor::Content::setUpFixedWidgets()
{
    // The station starts unlit with no texts. refresh lights it and writes its second line once
    // the latched memory differs from shownMemory.
    memoryStation.lit = false;
    memoryStation.hasLed = true;
    memoryStation.ledColour = palette::red;
    memoryStation.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Fixed widgets carry IDs too, so tooltipFor can find tips for them the same way it does for
    // the parameter widgets.
    memoryStation.setComponentID ("Station:ENABLE");
    inputMeter.setComponentID ("Meter:input");
    loadButton.setButtonText ("LOAD PROMS...");
    loadButton.setComponentID ("Button:LOAD PROMS");
    // -1 marks that no memory has been shown yet; refresh compares the latched memory against it.
    shownMemory = -1;
}

void OstrelEditor::Content::addSectionFrames()
{
    // Each frame's bounds and title are stored for paintSection. Frames are painted before the
    // fixed texts, and the child widgets are drawn over both.
    sections.push_back ({ layout::delayTapsSection, "DELAY TAPS" });
    sections.push_back ({ layout::timeSlideSection, "TIME SLIDE" });
    sections.push_back ({ layout::modeAndMemoriesSection, "MODE  &  MEMORIES" });
    sections.push_back ({ layout::inputFeedbackOutputSection, "INPUT  /  FEEDBACK  /  OUTPUT" });
}

// Eight columns: output route, time display, level knob.
void OstrelEditor::Content::addDelayTapsSection()
{
    // Taps are numbered from 1 to tapCount inclusive, the numbering the ids and layout helpers
    // take.
    for (int n = 1; n <= tapCount; ++n)
    {
        auto* route = new RouteSwitch (parameterFor (processor, ids::tapOutput (n)));
        route->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        route->setComponentID (widgetID ("Route", ids::tapOutput (n)));
        registerWidget (routeSwitches, route, layout::tapRouteSwitch (n));

        // Tap n reads display word memoryWord::tapTime + n - 1, so tap 1 uses tapTime itself and
        // each later tap the next word. Its exact value goes below the display.
        addDisplay (ids::tapTime (n), memoryWord::tapTime + n - 1, DisplayKind::time, layout::tapTimeDisplay (n),
                    "TAP " + juce::String (n), ExactValue::below);

        addKnob (ids::tapLevel (n), "LEVEL", layout::tapLevelKnob (n));
    }
}

// The slide, its automatic sweep and the tap strip that draws the taps' times.
void OstrelEditor::Content::addTimeSlideSection()
{
    // The tap strip reads the processor directly. Marking it opaque lets its per-tick repaints
    // skip redrawing the panel behind it.
    tapStrip = std::make_unique<TapStrip> (processor);
    tapStrip->setOpaque (true);
    tapStrip->setComponentID ("TapStrip");
    addAndMakeVisible (*tapStrip);
    tapStrip->setBounds (layout::tapStrip);

    // These three displays put their exact value at the right end of the caption row instead of
    // below.
    addDisplay (ids::slidePosition, memoryWord::slidePosition, DisplayKind::signedTime, layout::slideDisplay, "SLIDE",
                ExactValue::inCaptionRow);
    addDisplay (ids::slideAutoLimit, memoryWord::slideAutoLimit, DisplayKind::time, layout::limitDisplay, "LIMIT",
                ExactValue::inCaptionRow);
    addDisplay (ids::slideAutoRate, memoryWord::slideAutoRate, DisplayKind::rate, layout::rateDisplay, "RATE",
                ExactValue::inCaptionRow);

    // With no alternative caption, no second line and no inversion, the key shows AUTO SLIDE and
    // lights when the parameter is on.
    addKey (ids::slideAuto, "AUTO SLIDE", {}, false, {}, layout::autoSlideKey);
    addText (layout::slideHelpText, "limit = peak-to-peak sweep\nrate 1999 = one sample per frame", 15.0f,
             palette::grey);
}

// Mode keys, echo time, the reverb program, the delay memories and their ENABLE
// station, and the two plug-in keys.
void OstrelEditor::Content::addModeAndMemoriesSection()
{
    addKey (ids::modeDelay, "DELAY", {}, false, {}, layout::delayModeKey);
    addKey (ids::modeReverb, "REVERB", {}, false, {}, layout::reverbModeKey);
    addKey (ids::modeEcho, "ECHO", {}, false, {}, layout::echoModeKey);

    addDisplay (ids::echoTime, memoryWord::echoTime, DisplayKind::time, layout::echoDisplay, "ECHO",
                ExactValue::inCaptionRow);

    addText (layout::reverbMemoryCaption, "REVERB MEMORY", 17.0f, palette::light);
    addWheel (ids::reverbMemory, layout::reverbMemoryWheel);
    addText (layout::reverbProgramsText, "programs\n00-31", 14.0f, palette::grey);

    addText (layout::delayMemoryCaption, "DELAY MEMORY", 17.0f, palette::light);
    addWheel (ids::delayMemory, layout::delayMemoryWheel);

    // The ENABLE station recalls the memory chosen on the thumbwheel.
    memoryStation.ledColour = palette::red;
    memoryStation.hasLed = true;
    // The lambda captures this. The station is a member, so it cannot call back into a destroyed
    // panel.
    memoryStation.onClick = [this] { processor.recallDelayMemory(); };
    addAndMakeVisible (memoryStation);
    memoryStation.setBounds (layout::memoryStation);

    // Inverted keys light when their parameter is off. The time-edits key also swaps between SWEEP
    // and JUMP with the parameter, as ToggleKey::parameterChanged decides.
    addKey (ids::compander, "COMPANDER", {}, true, "plug-in", layout::companderKey);
    addKey (ids::timeEdits, "SWEEP", "JUMP", true, "time edits", layout::timeEditsKey);

    addText (layout::memoryHelpText, "panel writes into the latched\nmemory; ENABLE recalls one", 14.0f, palette::grey);
}

// Input level with its meter, the direct (bypass) path, feedback and output.
void OstrelEditor::Content::addInputFeedbackOutputSection()
{
    addKnob (ids::inputLevel, "I/P LEVEL", layout::inputLevelKnob);
    // The meter is only placed here; refresh feeds it the level and overload flag on each tick.
    addAndMakeVisible (inputMeter);
    inputMeter.setBounds (layout::inputMeter);
    addKnob (ids::bypassLevel, "BYPASS LVL", layout::bypassLevelKnob);

    addKey (ids::bypass, "BYPASS", {}, false, "footswitch", layout::bypassKey);

    addKnob (ids::feedback, "FEEDBACK", layout::feedbackKnob);
    addKnob (ids::lfResponse, "LF RESP", layout::lfResponseKnob);
    addKnob (ids::hfResponse, "HF RESP", layout::hfResponseKnob);
    addKnob (ids::outputTrim, "TRIM", layout::outputTrimKnob);

    addText (layout::bypassHelpText, "direct level;\nfootswitch = direct only", 14.0f, palette::grey);
}

void OstrelEditor::Content::addLoadButton()
{
    // choose() replaces any chooser left from an earlier click.
    loadButton.onClick = [this] { choose(); };
    addAndMakeVisible (loadButton);
    loadButton.setBounds (layout::loadButton);
}

// The PRESETS button in the header strip and the tips of every control. Added
// last, so nothing else on the panel moves for them.
void OstrelEditor::Content::addPresetButtonAndTips()
{
    presetButton.setButtonText ("PRESETS");
    presetButton.setComponentID ("Button:PRESETS");
    // The menu is rebuilt on each click and shown asynchronously under the button. Item actions
    // run later, after the menu closes.
    presetButton.onClick = [this] {
        buildPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton));
    };
    addAndMakeVisible (presetButton);
    presetButton.setBounds (layout::presetButton);

    // Created last, after all the controls it gives tips for. It keeps a reference back to this
    // panel.
    tooltipWindow = std::make_unique<PanelTooltipWindow> (*this);
}

juce::PopupMenu OstrelEditor::Content::buildPresetMenu()
{
    juce::PopupMenu menu;
    juce::String category;
    const auto& presets = factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A section header is added whenever the category changes from the previous preset's. Each
        // run of equal categories therefore gets one header.
        if (presets[i].category != category)
        {
            category = presets[i].category;
            menu.addSectionHeader (category.toUpperCase());
        }

        juce::PopupMenu::Item item (presets[i].name);
        // Item IDs start at 1 because a JUCE popup menu result of 0 means nothing was chosen. The
        // action itself uses the zero-based index.
        item.setID ((int) i + 1);
        // The SafePointer becomes null if the panel is deleted while the menu is open, so a late
        // choice does nothing.
        item.setAction ([safeThis = juce::Component::SafePointer<Content> (this), index = (int) i] {
            if (safeThis != nullptr)
                safeThis->processor.loadFactoryPreset (index);
        });
        menu.addItem (std::move (item));
    }
    return menu;
}

juce::String OstrelEditor::Content::tooltipFor (juce::Component& component)
{
    // Walks from the hovered component up through its parents, stopping before the panel itself.
    // The first ID with a non-empty tip wins, so a child without a tip of its own resolves to the
    // closest ancestor control that has one.
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        if (const auto tip = panelTooltip (c->getComponentID(), processor.parameters); tip.isNotEmpty())
            return tip;
    return {};
}

void OstrelEditor::Content::addKnob (const juce::String& paramID, const juce::String& caption,
                                     juce::Rectangle<int> bounds)
{
    // Knob takes the whole value tree state and looks the parameter up itself. The other widgets
    // receive the parameter from parameterFor.
    auto& knob = registerWidget (knobs, new Knob (processor.parameters, paramID, caption), bounds);
    knob.setComponentID (widgetID ("Knob", paramID));
}

void OstrelEditor::Content::addKey (const juce::String& paramID, const juce::String& caption,
                                    const juce::String& altCaption, bool inverted, const juce::String& secondLine,
                                    juce::Rectangle<int> bounds)
{
    auto& key = registerWidget (
        keys, new ToggleKey (parameterFor (processor, paramID), caption, altCaption, inverted, secondLine), bounds);
    key.setComponentID (widgetID ("Key", paramID));
}

void OstrelEditor::Content::addWheel (const juce::String& paramID, juce::Rectangle<int> bounds)
{
    auto* wheel = new Thumbwheel (parameterFor (processor, paramID));
    wheel->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    wheel->setComponentID (widgetID ("Wheel", paramID));
    registerWidget (wheels, wheel, bounds);
}

void OstrelEditor::Content::addDisplay (const juce::String& paramID, int displayIndex, DisplayKind kind,
                                        juce::Rectangle<int> r, const juce::String& caption, ExactValue exactValue)
{
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const bool exactBelow = exactValue == ExactValue::below;

    auto* display = new SegDisplay (processor, paramID, displayIndex, kind);
    display->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    display->setComponentID (widgetID ("Display", paramID));
    // The display is the width less 34 px. The 30 px nudge column sits at the right edge, leaving
    // a 4 px gap. Example: bounds (100, 200, 134, 40) give a display at (100, 200, 100, 40) and
    // nudges at x 204, the up one at y 200 and the down one at y 220, each 20 px high.
    registerWidget (displays, display, { x, y, w - 34, h });

    // The caption sits in a 20 px row 22 px above the display, spanning the full width including
    // the nudge column.
    addText ({ x, y - 22, w, 20 }, caption, 18.0f, palette::light);

    // Below the display the exact value is left-justified. In the caption row it is
    // right-justified, so it shares the caption's rectangle while the caption sits at the left.
    auto* exact = new ExactText (parameterFor (processor, paramID),
                                 exactBelow ? juce::Justification::centredLeft : juce::Justification::centredRight);
    // Clicks pass through the exact text to whatever lies under it.
    exact->setInterceptsMouseClicks (false, false);
    exact->setComponentID (widgetID ("Exact", paramID));
    registerWidget (exactTexts, exact,
                    exactBelow ? juce::Rectangle<int> (x, y + h + 2, w, 18) : juce::Rectangle<int> (x, y - 22, w, 20));

    // Up is built first, then down. The down button's height is h - h / 2, so an odd height loses
    // no pixel: with h = 41 the up button gets 20 px and the down button 21 px.
    for (int direction : { +1, -1 })
    {
        auto* nudge = new Nudge (direction > 0 ? "up" : "down", direction);
        // A held nudge repeats its click after 400 ms, then every 60 ms.
        nudge->setRepeatSpeed (400, 60);
        nudge->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        nudge->setComponentID (widgetID (direction > 0 ? "Nudge up" : "Nudge down", paramID));
        // The raw display pointer stays valid for the nudge's life, since this panel owns both in
        // its arrays.
        nudge->onClick = [display, direction] { display->nudge (direction); };
        registerWidget (nudges, nudge,
                        direction > 0 ? juce::Rectangle<int> (x + w - 30, y, 30, h / 2)
                                      : juce::Rectangle<int> (x + w - 30, y + h / 2, 30, h - h / 2));
    }
}

//==============================================================================
void OstrelEditor::Content::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.fillAll (palette::slate);

    // Brushed metal: faint light and dark lines on every other row, always the same.
    juce::Random random (1234);
    // The fixed seed gives the same sequence on every paint, so the texture does not change when
    // parts repaint. Every other row gets a one-pixel line with alpha between 0.012 and 0.030.
    for (int y = 0; y < height; y += 2)
    {
        const bool lighter = random.nextBool();
        const float f = random.nextFloat();
        g.setColour ((lighter ? juce::Colours::white : juce::Colours::black).withAlpha (0.018f * f + 0.012f));
        g.fillRect (0, y, width, 1);
    }

    g.setColour (palette::light);
    g.setFont (panelFont (30.0f));
    g.drawText ("O S T R E L", layout::title, juce::Justification::centredLeft, true);

    // The status line is orange when the required PROMs are present, otherwise a brightened
    // copper.
    g.setColour (processor.hasRequiredProms() ? palette::orange : palette::copper.brighter (0.2f));
    g.setFont (panelFont (19.0f));
    // Kept to one line, squeezed down to 60% horizontal scale before the text is shortened.
    g.drawFittedText (statusText, layout::statusLine, juce::Justification::centred, 1, 0.6f);

    g.setColour (palette::copper.withAlpha (0.7f));
    g.fillRect (layout::headerRule);

    for (const auto& section : sections)
        paintSection (g, section);

    for (const auto& text : texts)
    {
        g.setColour (text.colour);
        text.glyphs.draw (g);
    }
}

void OstrelEditor::Content::paintSection (juce::Graphics& g, const PanelSection& section) const
{
    const auto b = section.bounds.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    // Dark fill, then a copper outline, then a faint brass outline inset by 4 px. Its size is
    // clamped at zero for frames smaller than the inset.
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (palette::copper.withAlpha (0.75f));
    g.drawRoundedRectangle (b, 6.0f, 1.3f);
    g.setColour (palette::brass.withAlpha (0.25f));
    g.drawRoundedRectangle (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f), 4.0f, 0.8f);

    // The title row is 26 px high, or the frame's height if that is smaller.
    const float th = juce::jmax (juce::jmin (h, 26.0f), 0.0f);
    const float tw = juce::jmax (w - 24.0f, 0.0f);
    const auto font = panelFont (20.0f);
    g.setColour (palette::light.withAlpha (0.9f));
    g.setFont (font);
    g.drawText (section.title, juce::Rectangle<float> (x + 12.0f, y, tw, th), juce::Justification::centredLeft, true);

    // A rule from the end of the title to the end of the title row.
    const float start = x + 12.0f + font.getStringWidthFloat (section.title) + 10.0f;
    const float end = x + 12.0f + tw;
    // The rule starts 10 px after the title text and ends at the title row's right edge, 12 px
    // inside the frame. It is drawn only when the title leaves room. Example: x 0, width 300,
    // title 150 px wide gives start 172 and end 288.
    if (end > start)
    {
        g.setColour (palette::copper.withAlpha (0.5f));
        g.drawLine (start, y + th / 2.0f, end, y + th / 2.0f, 1.0f);
    }
}

//==============================================================================
void OstrelEditor::Content::refresh()
{
    // 1. Displays: live words while the audio runs and a PROM set is complete,
    //    otherwise the word the unit would show for the panel value.
    const int blockCount = processor.panelFeed.blockCounter.load();
    // Read once per tick and used for every display.
    const bool complete = processor.hasRequiredProms();

    for (auto* display : displays)
    {
        // tickLiveSource is called for each display on every tick, before the choice of word,
        // whatever the PROM state.
        const bool live = display->tickLiveSource (blockCount);
        // The mask keeps the index inside the feed's word array, which relies on displayWordCount
        // being a power of two.
        const auto wordIndex = (size_t) (display->getDisplayIndex() & (PanelFeed::displayWordCount - 1));
        // The live feed word is used only when the display reports live and the set is complete.
        // Otherwise syntheticWord derives the word from the display's index and current value.
        // showWord gets a word either way.
        const uint16_t newWord = live && complete ? (uint16_t) processor.panelFeed.displayWords[wordIndex].load()
                                                  : syntheticWord (display->getDisplayIndex(), display->getValue());
        display->showWord (newWord);
    }

    // 2. Exact values.
    for (auto* exact : exactTexts)
        exact->refreshText();

    // 3. Input meter.
    inputMeter.update (processor.panelFeed.meterDb.load(), processor.panelFeed.overload.load());

    // 4. The memory in use.
    const int memory = processor.memoryBank.latchedMemory.load();
    // The station's texts are rebuilt only when the latched memory changes; memory 7, for example,
    // reads "memory 07 in use".
    if (memory != shownMemory)
    {
        shownMemory = memory;
        const juce::String mainText ("ENABLE");
        const auto secondLine = "memory " + juce::String (memory).paddedLeft ('0', 2) + " in use";

        // Even after a change, the station repaints only if it was unlit or a text differs.
        if (! memoryStation.lit || memoryStation.getText() != mainText || memoryStation.getSubText() != secondLine)
        {
            memoryStation.lit = true;
            memoryStation.setTexts (mainText, secondLine);
            memoryStation.repaint();
        }
    }

    // 5. The PROM status line, repainting only the top strip.
    const auto status = processor.getPromStatus();
    // A new status repaints just the header strip, full width and layout::headerHeight tall.
    if (status != statusText)
    {
        statusText = status;
        repaint (0, 0, getWidth(), layout::headerHeight);
    }

    // The LOAD PROMS... button stays shown; the tap strip follows every tick.
    loadButton.setVisible (true);
    // The tap strip is repainted on every tick, whether or not anything changed.
    tapStrip->repaint();
}

uint16_t OstrelEditor::Content::getShownWord (int displayIndex) const
{
    // The first display with that index wins. Returns 0 when no display uses it.
    for (auto* display : displays)
        if (display->getDisplayIndex() == displayIndex)
            return display->getWord();
    return 0;
}

//==============================================================================
void OstrelEditor::Content::choose()
{
    // Kept in a member because an asynchronous chooser must outlive this call. A new click
    // replaces the previous chooser. Any file name is accepted, and the final true asks for the
    // native dialog.
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), "*", true);

    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::canSelectDirectories
                             | juce::FileBrowserComponent::canSelectMultipleItems;

    chooser->launchAsync (chooserFlags,
                          [safeThis = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& fc) {
                              // The panel may have closed while the dialog was open.
                              if (safeThis == nullptr)
                                  return;

                              const auto results = fc.getResults();
                              // No results means the dialog was cancelled: nothing is loaded and
                              // no message is shown.
                              if (results.isEmpty())
                                  return;

                              auto& self = *safeThis;
                              juce::String report;
                              // loadPromFiles fills report, which becomes the message box text.
                              self.processor.loadPromFiles (results, report);

                              // Completeness is checked after loading. It picks either the info
                              // icon with "PROMs loaded" or the warning icon with "PROMs
                              // incomplete".
                              const bool complete = self.processor.hasRequiredProms();
                              juce::AlertWindow::showMessageBoxAsync (
                                  complete ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                  complete ? "PROMs loaded" : "PROMs incomplete", report, {}, &self);
                              // Repaints at once, so the status line's colour, which follows
                              // hasRequiredProms, does not wait for the next refresh tick.
                              self.repaint();
                          });
}
} // namespace ostrel
