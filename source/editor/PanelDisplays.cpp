/*
 * Implements the panel's read-outs. SegDisplay keeps its parameter's value through a
 * ParameterAttachment and edits it by drag, wheel, nudge and double click, snapping every new
 * value into the parameter's legal range; what it paints is only the 16-bit word last passed to
 * showWord, decoded by displaySegments with the loaded PROM images. tickLiveSource reports from
 * the processor's block counter whether live words are still arriving. ExactText and Bargraph
 * repaint only when what they show changes. TapStrip reads raw parameter values and the PROM
 * images on every paint to place the delay, echo and reverb taps on one wrapping time line.
 */
#include "editor/PanelDisplays.h"

#include "editor/Palette.h"
#include "editor/PanelTypeface.h"
#include "engine/MachineUnits.h"
#include "engine/ReverbPage.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

namespace ostrel::panel
{
//==============================================================================
SegDisplay::SegDisplay (OstrelProcessor& owner, const juce::String& paramID, int index, DisplayKind displayKind)
    : processor (owner),
      parameter (owner.parameters.getParameter (paramID)),
      displayIndex (index),
      kind (displayKind)
{
    // The ID must name a parameter of the tree: setSnapped and mouseDoubleClick dereference
    // `parameter` without a check.
    jassert (parameter != nullptr);
    // Changes from the host or any other view arrive here; `value` is the base that drags, the
    // wheel and nudges step from, while the digits themselves come from showWord.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float v) {
        value = v;
        repaint();
    });
    // Pulls the current value in at once, so the first edit starts from the parameter's real value
    // and not from zero.
    attachment->sendInitialUpdate();
}

// Resets the attachment before the members are destroyed, so its callback, which captures this,
// cannot run against a half-destroyed display.
SegDisplay::~SegDisplay() { attachment.reset(); }

void SegDisplay::setSnapped (float newValue, bool asCompleteGesture)
{
    // The range clamps the value and applies its snapping, so a drag past either end lands on the
    // limit.
    const float legal = parameter->getNormalisableRange().snapToLegalValue (newValue);
    // Wheel, nudge and double click are single edits and get their own gesture; a drag's edits
    // belong to the gesture opened in mouseDown.
    if (asCompleteGesture)
        attachment->setValueAsCompleteGesture (legal);
    else
        attachment->setValueAsPartOfGesture (legal);
}

void SegDisplay::mouseDown (const juce::MouseEvent& e)
{
    // The drag is measured from the press, not summed per event, so moving out and back returns
    // exactly to the starting value.
    dragStartValue = value;
    dragStartY = e.y;
    // Opens the host gesture that mouseUp closes.
    attachment->beginGesture();
}

void SegDisplay::mouseDrag (const juce::MouseEvent& e)
{
    // One unit per pixel upwards; Shift gives the unit's own one-frame steps on the time displays.
    const float unitsPerPixel = e.mods.isShiftDown() && kind != DisplayKind::rate ? (float) msPerFrame : 1.0f;
    // Screen y grows downwards, so start minus current is positive when moving up: pressed at y
    // 100 on a value of 250, a drag to y 90 asks for 260 before snapping.
    setSnapped ((float) (dragStartY - e.y) * unitsPerPixel + dragStartValue, false);
}

void SegDisplay::mouseUp (const juce::MouseEvent&) { attachment->endGesture(); }

void SegDisplay::mouseDoubleClick (const juce::MouseEvent&)
{
    // getDefaultValue is normalised 0..1, so it is converted to the parameter's own units, the
    // units setSnapped works in.
    setSnapped (parameter->convertFrom0to1 (parameter->getDefaultValue()), true);
}

void SegDisplay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A reversed wheel flips the direction; each event moves one stepSize whatever the size of
    // deltaY.
    const bool up = (wheel.deltaY > 0.0f) != wheel.isReversed;
    setSnapped (up ? value + stepSize : value - stepSize, true);
}

void SegDisplay::nudge (int direction) { setSnapped (value + (float) direction * stepSize, true); }

// A changed counter means blocks are being processed: live words are shown and the stillness count
// restarts.
bool SegDisplay::tickLiveSource (int blockCount) noexcept
{
    if (blockCount != lastBlockCount)
    {
        lastBlockCount = blockCount;
        stableTicks = 0;
        return true;
    }

    if (stableTicks < 100)
    {
        ++stableTicks;
        return stableTicks < 6;
    }
    return false;
}

void SegDisplay::showWord (uint16_t newWord)
{
    // Skipping equal words keeps polling cheap while the word stands still.
    if (newWord != word)
    {
        word = newWord;
        repaint();
    }
}

namespace
{
// One segment from p1 to p2 as a pointed hexagon of half-thickness ht.
void addSegment (juce::Path& path, juce::Point<float> p1, juce::Point<float> p2, float thickness, float ht)
{
    const auto delta = p2 - p1;
    const float length = delta.getDistanceFromOrigin();
    // A zero-length segment would divide by zero below.
    if (length <= 0.0f)
        return;

    // u runs along the segment and n across it.
    const juce::Point<float> u (delta.x / length, delta.y / length);
    const juce::Point<float> n (-u.y, u.x);
    // Pulling both ends in by 0.55 of the thickness leaves a gap where two segments meet at a
    // corner instead of an overlap.
    const float inset = 0.55f * thickness;
    const auto a1 = p1 + u * inset;
    const auto a2 = p2 - u * inset;

    // Six points: a tip ht beyond each inset end, and the two long edges ht to either side.
    path.startNewSubPath (a1 - u * ht);
    path.lineTo (a1 + n * ht);
    path.lineTo (a2 + n * ht);
    path.lineTo (a2 + u * ht);
    path.lineTo (a2 - n * ht);
    path.lineTo (a1 - n * ht);
    path.closeSubPath();
}
} // namespace

void SegDisplay::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const float H = (float) getHeight();

    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 4.0f);
    g.setColour (palette::brass.withAlpha (0.35f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f), 4.0f, 1.0f);

    // A margin of 6% of the width on each side and 16% of the height top and bottom; four equal
    // digit cells share the rest, e.g. W 128 gives cw 28.16 and H 46 gives hd 31.28.
    const float x0 = 0.06f * W;
    const float y0 = 0.16f * H;
    const float cw = 0.25f * juce::jmax (W - 0.12f * W, 0.0f);
    const float hd = juce::jmax (H - 0.32f * H, 0.0f);
    // Too small a display paints only its frame.
    if (cw <= 0.0f || hd <= 0.0f)
        return;

    // One 7-bit mask per digit, leftmost first; bit s lights the segment at index s of the `ends`
    // table built below.
    const auto lit = displaySegments (word, kind, processor.promSet.images);
    const auto litColour = palette::green.brighter (0.15f);
    const auto unlitColour = litColour.withAlpha (0.07f);

    for (int i = 0; i < 4; ++i)
    {
        const float left = x0 + (float) i * cw + 0.08f * cw;
        const float dw = 0.84f * cw;
        // The stroke is 16% of the digit's width with a floor of 2 pixels: cw 28.16 gives dw
        // 23.65, t 3.78 and ht 1.89.
        float t = 0.16f * dw;
        float ht;
        if (t <= 2.0f)
        {
            t = 2.0f;
            ht = 1.0f;
        }
        else
        {
            ht = t / 2.0f;
        }
        const float sl = 0.12f * dw;
        // The right column leaves room for the slant and half a stroke, so the top row stays
        // inside its cell.
        const float right = left + dw - sl - ht;

        // The digit leans right: the slant shrinks from the top row to the bottom.
        auto slant = [&] (float yr) { return (1.0f - (yr - y0) / hd) * sl; };
        // The outer rows are inset by half a stroke so the pointed tips stay within the digit's
        // height.
        const float yT = y0 + ht;
        const float yM = y0 + 0.5f * hd;
        const float yB = y0 + hd - ht;
        const juce::Point<float> TL (left + ht + slant (yT), yT), TR (right + slant (yT), yT);
        const juce::Point<float> ML (left + ht + slant (yM), yM), MR (right + slant (yM), yM);
        const juce::Point<float> BL (left + ht + slant (yB), yB), BR (right + slant (yB), yB);

        // Table order: top, upper right, lower right, bottom, lower left, upper left, middle.
        const juce::Point<float> ends[7][2] = { { TL, TR }, { TR, MR }, { MR, BR }, { BL, BR },
                                                { ML, BL }, { TL, ML }, { ML, MR } };

        for (int s = 0; s < 7; ++s)
        {
            juce::Path segment;
            addSegment (segment, ends[s][0], ends[s][1], t, ht);
            g.setColour ((lit[(size_t) i] >> s) & 1 ? litColour : unlitColour);
            g.fillPath (segment);
        }
    }
}

//==============================================================================
ExactText::ExactText (juce::RangedAudioParameter& p, juce::Justification j)
    : parameter (p),
      justification (j)
{
}

// Compares with the text shown, so it can be polled freely.
void ExactText::refreshText()
{
    const auto current = parameter.getCurrentValueAsText();
    if (current != text)
    {
        text = current;
        repaint();
    }
}

void ExactText::paint (juce::Graphics& g)
{
    g.setColour (palette::grey);
    g.setFont (panelFont (15.0f));
    // Text wider than the bounds is cut with an ellipsis.
    g.drawText (text, getLocalBounds(), justification, true);
}

//==============================================================================
void Bargraph::update (float newLevelDb, bool newOverload)
{
    // A 0.5 dB dead band: shown at -12.0, a new -11.7 is ignored and -11.4 repaints.
    if (std::abs (newLevelDb - levelDb) > 0.5f || newOverload != overloadShown)
    {
        levelDb = newLevelDb;
        overloadShown = newOverload;
        repaint();
    }
}

void Bargraph::paint (juce::Graphics& g)
{
    // Thresholds of the nine level segments, bottom to top; the tenth follows only the overload
    // flag.
    static constexpr float thresholds[9] = { -36.0f, -30.0f, -24.0f, -18.0f, -15.0f, -12.0f, -9.0f, -6.0f, -3.0f };
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (palette::ink);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);

    // Three pixels of margin top and bottom, then ten equal rows, each segment 3 pixels shorter
    // than its row.
    const float pitch = (h - 6.0f) / 10.0f;
    const float segmentWidth = juce::jmax (w - 8.0f, 0.0f);
    const float segmentHeight = juce::jmax (pitch - 3.0f, 0.0f);

    for (int i = 0; i < 10; ++i)
    {
        const auto colour = i < 7 ? palette::green : (i < 9 ? palette::amber : palette::red);
        // At -10 dB the six segments with thresholds up to -12 light, since -10 lies below the
        // next threshold of -9.
        const bool isLit = i < 9 ? levelDb >= thresholds[i] : overloadShown;
        g.setColour (isLit ? colour : colour.withAlpha (0.1f));
        g.fillRoundedRectangle (4.0f, h - 3.0f - (float) (i + 1) * pitch + 1.5f, segmentWidth, segmentHeight, 2.0f);
    }
}

//==============================================================================
TapStrip::TapStrip (OstrelProcessor& owner)
    : processor (owner)
{
    // paint fills every pixel, so nothing behind the strip needs painting.
    setOpaque (true);
}

float TapStrip::parameterValue (const juce::String& paramID) const
{
    // Reads the tree's atomic value directly; an unknown ID reads as 0.
    const auto* raw = processor.parameters.getRawParameterValue (paramID);
    return raw != nullptr ? raw->load() : 0.0f;
}

void TapStrip::paint (juce::Graphics& g)
{
    // One machine delay range; negative times wrap round from the right.
    constexpr double range = maxTimeMs;
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.fillAll (palette::ink);

    // A 46-pixel label column, then the time axis; the inner height splits into the delay row
    // above and the echo or reverb row below.
    const float lx = 8.0f;
    const float ax = lx + 46.0f;
    const float aw = juce::jmax (w - 16.0f, 0.0f) - 46.0f;
    const float ty = 4.0f;
    const float ih = juce::jmax (h - 8.0f, 0.0f);
    const float bottom = ty + ih;
    const float rh = 0.5f * ih;
    // Adding two ranges before fmod wraps any time down to -2 ranges into [0, range): -100 lands
    // 100 short of the right end.
    auto px = [ax, aw] (double t) { return ax + aw * (float) (std::fmod (t + 2.0 * range, range) / range); };

    g.setColour (palette::grey.withAlpha (0.25f));
    // Grid every 200 ms, each line placed through px so it wraps as the taps do.
    for (int t = 0; t <= 1600; t += 200)
        g.drawVerticalLine ((int) px (t), ty, bottom);

    // Switch parameters are read as on above 0.5.
    const bool echoMode = parameterValue (ids::modeEcho) > 0.5f;
    g.setColour (palette::light.withAlpha (0.8f));
    g.setFont (panelFont (15.0f));
    g.drawText ("DELAY", juce::Rectangle<float> (lx, ty, 44.0f, rh), juce::Justification::centredLeft, true);
    g.drawText (echoMode ? "ECHO" : "REVERB", juce::Rectangle<float> (lx, ty + rh, 44.0f, rh),
                juce::Justification::centredLeft, true);

    // Delay taps, moved by the slide and, while it runs, the auto-slide offset.
    const float slide = parameterValue (ids::slidePosition);
    // The status word is divided by framesPerMs into the milliseconds of the axis; with auto-slide
    // off the offset is zero.
    const float offset = parameterValue (ids::slideAuto) > 0.5f
                             ? (float) processor.panelFeed.statusWord.load() / (float) framesPerMs
                             : 0.0f;
    const auto base = parameterValue (ids::modeDelay) > 0.5f ? palette::green : palette::grey;

    for (int n = 1; n <= tapCount; ++n)
    {
        const float level = parameterValue (ids::tapLevel (n));
        const float time = parameterValue (ids::tapTime (n));
        // Opacity runs from 0.25 at level 0 to 1.0 at level 10, so a silenced tap still shows
        // faintly.
        g.setColour (base.withAlpha ((level / 10.0f) * 0.75f + 0.25f));
        // Slide and offset are subtracted, so a positive slide moves every tap left, towards
        // shorter times.
        g.fillRect (px (time - (slide + offset)) - 1.5f, ty + 3.0f, 3.0f, rh - 6.0f);
    }

    const float yr = ty + rh;

    if (echoMode)
    {
        g.setColour (palette::orange);
        g.fillRect (px (parameterValue (ids::echoTime)) - 2.0f, yr + 3.0f, 4.0f, rh - 6.0f);
    }
    else if (processor.hasRequiredProms())
    {
        const auto& images = processor.promSet.images;
        // The program's two decimal digits are passed separately, e.g. 27 as 2 and 7.
        const int program = (int) parameterValue (ids::reverbMemory);
        const int page = reverbProgramPage (program / 10, program % 10, images[promIC81]);
        const auto words = reverbTapWords (page, images[promIC3], images[promIC4]);

        // Orange while REVERB is on, a dim grey otherwise.
        g.setColour (parameterValue (ids::modeReverb) > 0.5f ? palette::orange : palette::grey.withAlpha (0.4f));
        for (auto tapWord : words)
            g.fillRect (px (tapWord / framesPerMs) - 1.0f, yr + 3.0f, 2.0f, rh - 6.0f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    // The frame is drawn last, over the taps.
    g.drawRect (getLocalBounds(), 2);
}
} // namespace ostrel::panel
