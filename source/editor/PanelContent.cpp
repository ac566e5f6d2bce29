#include "editor/PanelContent.h"

#include "editor/FittedLines.h"
#include "editor/Palette.h"
#include "editor/PanelTypeface.h"
#include "editor/SyntheticWords.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"

using namespace ostrel;
using namespace ostrel::panel;

namespace
{
const char* const chooserTitle =
    "Select the PROM images (IC3 IC4 IC72-IC76, optional IC77 IC81 IC101): files, a folder or a .zip";

juce::RangedAudioParameter& parameterFor (OstrelProcessor& processor, const juce::String& paramID)
{
    auto* parameter = processor.parameters.getParameter (paramID);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

juce::String OstrelEditor::Content::widgetID (const juce::String& kind, const juce::String& paramID)
{
    return kind + ":" + paramID;
}

template <typename Widget>
Widget& OstrelEditor::Content::registerWidget (juce::OwnedArray<Widget>& list, Widget* widget, juce::Rectangle<int> bounds)
{
    list.add (widget);
    addAndMakeVisible (widget);
    widget->setBounds (bounds);
    return *widget;
}

void OstrelEditor::Content::addText (juce::Rectangle<int> bounds, const juce::String& text, float fontHeight, juce::Colour colour)
{
    texts.push_back ({ bounds, text, fontHeight, colour, juce::Justification::centredLeft });
}

OstrelEditor::Content::Content (OstrelProcessor& p) : processor (p)
{
    // 1. Defaults of the members that are not built from parameters.
    memoryStation.lit = false;
    memoryStation.hasLed = true;
    memoryStation.ledColour = palette::red;
    memoryStation.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    memoryStation.setComponentID ("Station:ENABLE");
    inputMeter.setComponentID ("Meter:input");
    loadButton.setButtonText ("LOAD PROMS...");
    loadButton.setComponentID ("Button:LOAD PROMS");
    shownMemory = -1;

    // 2. The logical size; the editor scales it.
    setSize (CONTENT_WIDTH, CONTENT_HEIGHT);

    // 3. Framed sections.
    sections.push_back ({ { 16, 56, 1148, 300 }, "DELAY TAPS" });
    sections.push_back ({ { 16, 366, 436, 278 }, "TIME SLIDE" });
    sections.push_back ({ { 462, 366, 340, 278 }, "MODE  &  MEMORIES" });
    sections.push_back ({ { 812, 366, 352, 278 }, "INPUT  /  FEEDBACK  /  OUTPUT" });

    auto addKnob = [this] (const juce::String& paramID, const juce::String& caption, juce::Rectangle<int> bounds)
    {
        auto& knob = registerWidget (knobs, new Knob (processor.parameters, paramID, caption), bounds);
        knob.setComponentID (widgetID ("Knob", paramID));
    };

    auto addKey = [this] (const juce::String& paramID, const juce::String& caption, const juce::String& altCaption,
                          bool inverted, const juce::String& secondLine, juce::Rectangle<int> bounds)
    {
        auto& key = registerWidget (keys, new ToggleKey (parameterFor (processor, paramID), caption, altCaption,
                                                         inverted, secondLine), bounds);
        key.setComponentID (widgetID ("Key", paramID));
    };

    auto addWheel = [this] (const juce::String& paramID, juce::Rectangle<int> bounds)
    {
        auto* wheel = new Thumbwheel (parameterFor (processor, paramID));
        wheel->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        wheel->setComponentID (widgetID ("Wheel", paramID));
        registerWidget (wheels, wheel, bounds);
    };

    // 4. The eight tap columns.
    for (int n = 1; n <= 8; ++n)
    {
        const int X = 52 + 142 * (n - 1);

        auto* route = new RouteSwitch (parameterFor (processor, ids::tapOutput (n)));
        route->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        route->setComponentID (widgetID ("Route", ids::tapOutput (n)));
        registerWidget (routeSwitches, route, { X + 32, 92, 78, 22 });

        addDisplay (ids::tapTime (n), n - 1, (int) DisplayKind::time, 1.0f, { X - 24, 118, 134, 50 },
                    "TAP " + juce::String (n), true);

        addKnob (ids::tapLevel (n), "LEVEL", { X, 196, 86, 136 });
    }

    // 5. The tap strip; placed in step 8.
    tapStrip = std::make_unique<TapStrip> (processor);
    tapStrip->setOpaque (true);
    tapStrip->setComponentID ("TapStrip");
    addAndMakeVisible (*tapStrip);

    // 6. The slide displays.
    addDisplay (ids::slidePosition, 8, (int) DisplayKind::signedTime, 1.0f, { 30, 420, 128, 46 }, "SLIDE", false);
    addDisplay (ids::slideAutoLimit, 9, (int) DisplayKind::time, 1.0f, { 172, 420, 128, 46 }, "LIMIT", false);
    addDisplay (ids::slideAutoRate, 10, (int) DisplayKind::rate, 1.0f, { 314, 420, 128, 46 }, "RATE", false);

    // 7.
    addKey (ids::slideAuto, "AUTO SLIDE", {}, false, {}, { 30, 484, 160, 46 });

    // 8.
    addText ({ 204, 480, 236, 54 }, "limit = peak-to-peak sweep\nrate 1999 = one sample per frame", 15.0f, palette::grey);
    tapStrip->setBounds (30, 544, 410, 88);

    // 9. Mode keys.
    addKey (ids::modeDelay, "DELAY", {}, false, {}, { 474, 398, 102, 40 });
    addKey (ids::modeReverb, "REVERB", {}, false, {}, { 582, 398, 102, 40 });
    addKey (ids::modeEcho, "ECHO", {}, false, {}, { 690, 398, 102, 40 });

    // 10.
    addDisplay (ids::echoTime, 11, (int) DisplayKind::time, 1.0f, { 474, 470, 150, 46 }, "ECHO", false);

    // 11. Reverb memory.
    addText ({ 640, 448, 150, 20 }, "REVERB MEMORY", 17.0f, palette::light);
    addWheel (ids::reverbMemory, { 650, 470, 64, 46 });
    addText ({ 720, 470, 76, 46 }, "programs\n00-31", 14.0f, palette::grey);

    // 12. Delay memory.
    addText ({ 474, 526, 160, 20 }, "DELAY MEMORY", 17.0f, palette::light);
    addWheel (ids::delayMemory, { 474, 548, 64, 46 });

    // 13. The ENABLE station recalls the memory chosen on the thumbwheel.
    memoryStation.ledColour = palette::red;
    memoryStation.hasLed = true;
    memoryStation.onClick = [this] { processor.recallDelayMemory(); };
    addAndMakeVisible (memoryStation);
    memoryStation.setBounds (546, 548, 136, 46);

    // 14, 15.
    addKey (ids::compander, "COMPANDER", {}, true, "plug-in", { 690, 530, 104, 46 });
    addKey (ids::timeEdits, "SWEEP", "JUMP", true, "time edits", { 690, 584, 104, 46 });

    // 16.
    addText ({ 474, 600, 210, 34 }, "panel writes into the latched\nmemory; ENABLE recalls one", 14.0f, palette::grey);

    // 17. Input.
    addKnob (ids::inputLevel, "I/P LEVEL", { 824, 398, 82, 124 });
    addAndMakeVisible (inputMeter);
    inputMeter.setBounds (912, 404, 26, 112);
    addKnob (ids::bypassLevel, "BYPASS LVL", { 946, 398, 82, 124 });

    // 18.
    addKey (ids::bypass, "BYPASS", {}, false, "footswitch", { 1036, 410, 118, 46 });

    // 19. Feedback and output.
    addKnob (ids::feedback, "FEEDBACK", { 826, 516, 80, 122 });
    addKnob (ids::lfResponse, "LF RESP", { 910, 516, 80, 122 });
    addKnob (ids::hfResponse, "HF RESP", { 994, 516, 80, 122 });
    addKnob (ids::outputTrim, "TRIM", { 1078, 516, 80, 122 });

    // 20.
    loadButton.onClick = [this] { choose(); };
    addAndMakeVisible (loadButton);
    loadButton.setBounds (1004, 12, 160, 30);

    // 21.
    addText ({ 1038, 462, 120, 54 }, "direct level;\nfootswitch = direct only", 14.0f, palette::grey);
}

OstrelEditor::Content::~Content() = default;

void OstrelEditor::Content::addDisplay (const juce::String& paramID, int displayIndex, int kind, float stepSize,
                                        juce::Rectangle<int> r, const juce::String& caption, bool exactBelow)
{
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    auto* display = new SegDisplay (processor, paramID, displayIndex, kind, stepSize);
    display->setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    display->setComponentID (widgetID ("Display", paramID));
    registerWidget (displays, display, { x, y, w - 34, h });

    addText ({ x, y - 22, w, 20 }, caption, 18.0f, palette::light);

    auto* exact = new ExactText (parameterFor (processor, paramID),
                                 exactBelow ? juce::Justification::centredLeft : juce::Justification::centredRight);
    exact->setInterceptsMouseClicks (false, false);
    exact->setComponentID (widgetID ("Exact", paramID));
    registerWidget (exactTexts, exact, exactBelow ? juce::Rectangle<int> (x, y + h + 2, w, 18)
                                                  : juce::Rectangle<int> (x, y - 22, w, 20));

    for (int direction : { +1, -1 })
    {
        auto* nudge = new Nudge (direction > 0 ? "up" : "down", direction);
        nudge->setRepeatSpeed (400, 60);
        nudge->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        nudge->setComponentID (widgetID (direction > 0 ? "Nudge up" : "Nudge down", paramID));
        nudge->onClick = [display, direction] { display->nudge (direction); };
        registerWidget (nudges, nudge, direction > 0 ? juce::Rectangle<int> (x + w - 30, y, 30, h / 2)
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
    for (int y = 0; y < height; y += 2)
    {
        const bool lighter = random.nextBool();
        const float f = random.nextFloat();
        g.setColour ((lighter ? juce::Colours::white : juce::Colours::black).withAlpha (0.018f * f + 0.012f));
        g.fillRect (0, y, width, 1);
    }

    g.setColour (palette::light);
    g.setFont (panelFont (30.0f));
    g.drawText ("O S T R E L", juce::Rectangle<int> (22, 10, 300, 34), juce::Justification::centredLeft, true);

    g.setColour (processor.hasRequiredProms() ? palette::orange : palette::copper.brighter (0.2f));
    g.setFont (panelFont (19.0f));
    g.drawFittedText (statusText, { 300, 12, 690, 30 }, juce::Justification::centred, 1, 0.6f);

    g.setColour (palette::copper.withAlpha (0.7f));
    g.fillRect (16, 48, 1148, 1);

    for (const auto& section : sections)
        paintSection (g, section);

    for (const auto& text : texts)
    {
        g.setColour (text.colour);
        g.setFont (panelFont (text.fontHeight));
        drawFittedLines (g, text.text, text.bounds, text.justification, 0.8f);
    }
}

void OstrelEditor::Content::paintSection (juce::Graphics& g, const PanelSection& section) const
{
    const auto b = section.bounds.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (palette::copper.withAlpha (0.75f));
    g.drawRoundedRectangle (b, 6.0f, 1.3f);
    g.setColour (palette::brass.withAlpha (0.25f));
    g.drawRoundedRectangle (x + 4.0f, y + 4.0f, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f), 4.0f, 0.8f);

    const float th = juce::jmax (juce::jmin (h, 26.0f), 0.0f);
    const float tw = juce::jmax (w - 24.0f, 0.0f);
    const auto font = panelFont (20.0f);
    g.setColour (palette::light.withAlpha (0.9f));
    g.setFont (font);
    g.drawText (section.title, juce::Rectangle<float> (x + 12.0f, y, tw, th), juce::Justification::centredLeft, true);

    // A rule from the end of the title to the end of the title row.
    const float start = x + 12.0f + font.getStringWidthFloat (section.title) + 10.0f;
    const float end = x + 12.0f + tw;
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
    const int blockCount = processor.blockCounter.load();
    const bool complete = processor.hasRequiredProms();

    for (auto* display : displays)
    {
        const bool live = display->tickLiveSource (blockCount);
        const uint16_t newWord = live && complete
            ? (uint16_t) processor.displayWords[(size_t) (display->getDisplayIndex() & 15)].load()
            : syntheticWord (display->getDisplayIndex(), display->getValue());
        display->showWord (newWord);
    }

    // 2. Exact values.
    for (auto* exact : exactTexts)
        exact->refreshText();

    // 3. Input meter.
    inputMeter.update (processor.meterDb.load(), processor.overload.load());

    // 4. The memory in use.
    const int memory = processor.latchedMemory.load();
    if (memory != shownMemory)
    {
        shownMemory = memory;
        const juce::String mainText ("ENABLE");
        const auto secondLine = "memory " + juce::String (memory).paddedLeft ('0', 2) + " in use";

        if (! memoryStation.lit || memoryStation.getText() != mainText || memoryStation.getSubText() != secondLine)
        {
            memoryStation.lit = true;
            memoryStation.setTexts (mainText, secondLine);
            memoryStation.repaint();
        }
    }

    // 5. The PROM status line, repainting only the top strip.
    const auto status = processor.getPromStatus();
    if (status != statusText)
    {
        statusText = status;
        repaint (0, 0, getWidth(), 50);
    }

    // 6, 7.
    loadButton.setVisible (true);
    tapStrip->repaint();
}

uint16_t OstrelEditor::Content::getShownWord (int displayIndex) const
{
    for (auto* display : displays)
        if (display->getDisplayIndex() == displayIndex)
            return display->getWord();
    return 0;
}

//==============================================================================
void OstrelEditor::Content::choose()
{
    chooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), "*", true);

    const int chooserFlags = juce::FileBrowserComponent::openMode
                    | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectDirectories
                    | juce::FileBrowserComponent::canSelectMultipleItems;

    chooser->launchAsync (chooserFlags, [safeThis = juce::Component::SafePointer<Content> (this)] (const juce::FileChooser& fc)
    {
        if (safeThis == nullptr)
            return;

        const auto results = fc.getResults();
        if (results.isEmpty())
            return;

        auto& self = *safeThis;
        juce::String report;
        self.processor.loadPromFiles (results, report);

        const bool complete = self.processor.hasRequiredProms();
        juce::AlertWindow::showMessageBoxAsync (complete ? juce::MessageBoxIconType::InfoIcon
                                                         : juce::MessageBoxIconType::WarningIcon,
                                                complete ? "PROMs loaded" : "PROMs incomplete",
                                                report, {}, &self);
        self.repaint();
    });
}
