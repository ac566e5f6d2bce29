/*
 * Draws and drives the panel's individual controls. A Knob is tied to its parameter through a
 * SliderAttachment. Thumbwheel, RouteSwitch and ToggleKey use a ParameterAttachment whose callback
 * stores the rounded or thresholded value and repaints. User changes go back to the parameter as
 * complete gestures. Station paints a key face with an optional LED, a main text and an optional
 * second line, and calls onClick when a press is released inside it; ToggleKey drives the same lit
 * flag, texts and onClick from its parameter. Each destructor resets its attachment before the
 * members go.
 */
#include "editor/PanelControls.h"

#include "editor/Palette.h"
#include "editor/PanelTypeface.h"

#include <cmath>

namespace ostrel::panel
{
namespace
{
void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification, int maxLines)
{
    // Rounds the float area to whole pixels and lets the text shrink to 60% horizontal scale
    // before it is shortened.
    g.drawFittedText (text, area.toNearestInt(), justification, maxLines, 0.6f);
}
} // namespace

//==============================================================================
Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& paramID, juce::String captionText)
    : caption (std::move (captionText)),
      parameter (state.getParameter (paramID))
{
    // Vertical drag turns the knob. paint draws the value in its own box below, so the slider
    // shows no text box.
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Start and end angles in radians. Their difference is 3π/2, a 270-degree sweep, and stopAtEnd
    // true keeps a drag from wrapping past either end.
    slider.setRotaryParameters (3.926991f, 8.63938f, true);
    // 220 px of drag cover the whole range.
    slider.setMouseDragSensitivity (220);
    addAndMakeVisible (slider);

    sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramID, slider);

    // Double-click resets to the default. getDefaultValue is normalised to 0..1, so
    // convertFrom0to1 turns it into the slider's real value. This is skipped when the state has no
    // such parameter.
    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    // The value text is painted by the knob, not by the slider, so each change repaints the knob.
    slider.onValueChange = [this] { repaint(); };
}

// Resetting in the destructor body detaches the slider attachment before any member, the slider
// included, is destroyed.
Knob::~Knob() { sliderAttachment.reset(); }

// The slider takes a square of side min(width, height) at the top. The strip below holds the value
// box and caption.
void Knob::resized() { slider.setBounds (0, 0, getWidth(), juce::jmin (getWidth(), getHeight())); }

void Knob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float s = juce::jmin (w, h);
    const float e = h - s;

    float valueBoxHeight, captionTop, captionHeight;
    // Example: 80 x 120 gives s = 80 and e = 40, so a 20 px value box at y 81 and an 18 px caption
    // from y 102. At 80 x 95, e = 15: only a 13 px value box fits and the caption gets zero
    // height.
    if (e >= 22.0f)
    {
        valueBoxHeight = 20.0f;
        captionTop = s + 22.0f;
        captionHeight = juce::jmin (e - 22.0f, 20.0f);
    }
    else
    {
        valueBoxHeight = juce::jmax (e - 2.0f, 0.0f);
        captionTop = h;
        captionHeight = 0.0f;
    }

    const juce::Rectangle<float> valueBox (2.0f, s + 1.0f, juce::jmax (w - 4.0f, 0.0f), valueBoxHeight);
    g.setColour (palette::ink);
    g.fillRoundedRectangle (valueBox, 3.0f);

    g.setColour (palette::orange);
    g.setFont (panelFont (19.0f));
    if (parameter != nullptr)
        drawFitted (g, parameter->getCurrentValueAsText(), valueBox, juce::Justification::centred, 1);

    g.setColour (palette::light);
    g.setFont (panelFont (17.0f));
    drawFitted (g, caption, { 0.0f, captionTop, w, captionHeight }, juce::Justification::centred, 1);
}

//==============================================================================
Thumbwheel::Thumbwheel (juce::RangedAudioParameter& p)
    : parameter (p)
{
    // Values arrive in real units and are rounded to the nearest integer. sendInitialUpdate loads
    // the current value at once.
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) {
        value = (int) std::lround (v);
        repaint();
    });
    attachment->sendInitialUpdate();
}

// Detached first, as in Knob.
Thumbwheel::~Thumbwheel() { attachment.reset(); }

void Thumbwheel::step (int direction)
{
    const auto& range = parameter.getNormalisableRange();
    // Steps by one, clamped to the range ends truncated to int. At an end, a further step in that
    // direction sends the same value again.
    const int newValue = juce::jlimit ((int) range.start, (int) range.end, value + direction);
    attachment->setValueAsCompleteGesture ((float) newValue);
}

// A release in the upper half steps up, one in the lower half steps down.
void Thumbwheel::mouseUp (const juce::MouseEvent& e) { step (e.getPosition().y < getHeight() / 2 ? 1 : -1); }

void Thumbwheel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Positive deltaY steps up, unless the wheel reports itself reversed, which flips the
    // direction.
    step ((wheel.deltaY > 0.0f) != wheel.isReversed ? 1 : -1);
}

void Thumbwheel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float half = 0.5f * w;
    // Each of the two wheels takes half the width less 4 px. The 2 px offset centres it in its
    // half.
    const float wheelWidth = half <= 0.0f ? 0.0f : juce::jmax (half - 4.0f, 0.0f);
    const float wheelHeight = juce::jmax (h, 0.0f);
    const juce::Colour edge (0xff2a2a2au);

    // k = 0 draws the tens digit, k = 1 the units: a value of 37 shows 3 and 7.
    for (int k = 0; k < 2; ++k)
    {
        const float wx = (float) k * half + 2.0f;
        const juce::Rectangle<float> wheelArea (wx, 0.0f, wheelWidth, wheelHeight);

        // The wheel's curve: dark at both edges, lighter across the middle.
        juce::ColourGradient shade (edge, wx, 0.0f, edge, wx, wheelHeight, false);
        shade.addColour (0.5, juce::Colour (0xff5a5a5au));
        g.setGradientFill (shade);
        g.fillRoundedRectangle (wheelArea, 3.0f);

        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.setFont (panelFont (0.62f * wheelHeight));
        g.drawText (juce::String (k == 0 ? value / 10 : value % 10), wheelArea, juce::Justification::centred, true);

        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawRoundedRectangle (wheelArea, 3.0f, 1.0f);
    }

    g.setColour (palette::grey);
    g.setFont (panelFont (13.0f));
    // A small + at the top right marks the half where a click steps up.
    g.drawText ("+", juce::Rectangle<float> (w - 10.0f, 0.0f, 10.0f, juce::jmin (h, 12.0f)),
                juce::Justification::centred, true);
}

//==============================================================================
RouteSwitch::RouteSwitch (juce::RangedAudioParameter& p)
    : parameter (p)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) {
        // Positions 0, 1 and 2 index the labels L, L+R and R.
        position = (int) std::lround (v);
        repaint();
    });
    attachment->sendInitialUpdate();
}

RouteSwitch::~RouteSwitch() { attachment.reset(); }

void RouteSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The click's x maps to thirds. On a 90 px switch, x = 29 gives 0, x = 45 gives 1 (135 / 90)
    // and x = 89 gives 2. The clamp covers releases outside the switch, and jmax guards a zero
    // width.
    const int third = (e.getPosition().x * 3) / juce::jmax (getWidth(), 1);
    attachment->setValueAsCompleteGesture ((float) juce::jlimit (0, 2, third));
}

void RouteSwitch::paint (juce::Graphics& g)
{
    static const char* const labels[3] = { "L", "L+R", "R" };
    const float w = (float) getWidth();
    const float h = (float) getHeight();

    g.setColour (palette::ink);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    const float cellWidth = w / 3.0f;
    g.setFont (panelFont (17.0f));

    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<float> cell ((float) i * cellWidth + 2.0f, 2.0f, juce::jmax (cellWidth - 4.0f, 0.0f),
                                           juce::jmax (h - 4.0f, 0.0f));
        // The selected cell gets a copper fill and light text; the others are grey.
        if (i == position)
        {
            g.setColour (palette::copper.withAlpha (0.55f));
            g.fillRoundedRectangle (cell, 3.0f);
            g.setColour (palette::light);
        }
        else
        {
            g.setColour (palette::grey);
        }
        g.drawText (labels[i], cell, juce::Justification::centred, true);
    }

    g.setColour (palette::brass.withAlpha (0.35f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);
}

//==============================================================================
Station::Station()
    : ledColour (palette::red)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Station::setTexts (const juce::String& mainText, const juce::String& secondLine)
{
    text = mainText;
    subText = secondLine;
    // The texts double as the accessibility title and description.
    setTitle (text);
    setDescription (subText);
}

void Station::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void Station::mouseUp (const juce::MouseEvent& e)
{
    // Releasing always clears the pressed look, whether or not the click counts.
    pressed = false;
    repaint();

    // Releasing outside the key cancels the click.
    if (getLocalBounds().contains (e.getPosition()) && onClick)
        onClick();
}

void Station::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float fw = juce::jmax (w - 4.0f, 0.0f);
    const float fh = juce::jmax (h - 4.0f, 0.0f);
    // A pressed face drops 1.5 px over the shadow fixed at y 4.
    const float fy = 2.0f + (pressed ? 1.5f : 0.0f);
    const juce::Rectangle<float> face (2.0f, fy, fw, fh);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (2.0f, 4.0f, fw, fh, 5.0f);

    const auto faceTop = pressed ? palette::slate.darker (0.5f) : palette::slate.brighter (0.25f);
    const auto faceBottom = pressed ? palette::slate.darker (0.2f) : palette::slate.darker (0.35f);
    g.setGradientFill (juce::ColourGradient (faceTop, 2.0f, 2.0f, faceBottom, 2.0f, 2.0f + fh, false));
    g.fillRoundedRectangle (face, 5.0f);

    g.setColour (palette::brass.withAlpha (lit ? 0.8f : 0.4f));
    g.drawRoundedRectangle (face, 5.0f, 1.0f);

    float tx = 2.0f + 7.0f;
    const float ty = fy + 3.0f;
    float tw = juce::jmax (fw - 14.0f, 0.0f);
    const float th = juce::jmax (fh - 6.0f, 0.0f);

    if (hasLed)
    {
        const float ledSize = 11.0f;
        // If the text area is under 14 px wide, the LED is centred in it and takes its whole
        // width, leaving tw at 0. Otherwise the LED sits 1.5 px in, and 14 px plus a gap of up to
        // 5 px come off the text. Example: tw 100 leaves 81 px of text starting 19 px further
        // right.
        const bool narrow = tw < 14.0f;
        const float left = tx + (narrow ? (tw - ledSize) * 0.5f : 1.5f);
        const float top = ty + (th - ledSize) * 0.5f;

        // A lit LED gets a 17 px translucent halo around its 11 px body.
        if (lit)
        {
            g.setColour (ledColour.withAlpha (0.3f));
            g.fillEllipse (left - 3.0f, top - 3.0f, 17.0f, 17.0f);
            g.setColour (ledColour.brighter (0.25f));
        }
        else
        {
            g.setColour (palette::ink.brighter (0.15f));
        }
        g.fillEllipse (left, top, ledSize, ledSize);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (left, top, ledSize, ledSize, 1.0f);

        const float ledRoom = narrow ? tw : 14.0f;
        const float gap = juce::jmin (tw - ledRoom, 5.0f);
        tx += ledRoom + gap;
        tw = tw - ledRoom - gap;
    }

    g.setColour (lit ? palette::light : palette::light.withAlpha (0.75f));

    // With a second line, the main text fills the upper 55% and the second line the rest, in grey.
    // Without one, the main text may wrap onto two lines, with its font capped at 21.
    if (subText.isNotEmpty())
    {
        g.setFont (panelFont (19.0f));
        drawFitted (g, text, { tx, ty, tw, 0.55f * th }, juce::Justification::bottomLeft, 1);
        g.setColour (palette::grey);
        g.setFont (panelFont (15.0f));
        drawFitted (g, subText, { tx, ty + 0.55f * th, tw, th - 0.55f * th }, juce::Justification::topLeft, 1);
    }
    else
    {
        g.setFont (panelFont (juce::jmin (0.7f * th, 21.0f)));
        drawFitted (g, text, { tx, ty, tw, th }, juce::Justification::centredLeft, 2);
    }
}

//==============================================================================
ToggleKey::ToggleKey (juce::RangedAudioParameter& p, juce::String captionText, juce::String altCaptionText,
                      bool isInverted, juce::String secondLine)
    : parameter (p),
      inverted (isInverted),
      caption (std::move (captionText)),
      altCaption (std::move (altCaptionText))
{
    // Texts are set before the attachment, so parameterChanged during sendInitialUpdate can read
    // the second line back through getSubText.
    setTexts (caption, secondLine);
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) { parameterChanged (v); });
    attachment->sendInitialUpdate();
    onClick = [this] { toggle(); };
}

ToggleKey::~ToggleKey() { attachment.reset(); }

void ToggleKey::parameterChanged (float v)
{
    // The parameter counts as on above 0.5; state and lit follow it, flipped when inverted.
    // Example: an inverted key with its parameter at 1 is unlit and shows its alternative caption
    // if it has one, as the time-edits key shows JUMP.
    const bool on = v > 0.5f;
    state = on != inverted;
    lit = state;
    const bool showAlternative = on == inverted && altCaption.isNotEmpty();
    setTexts (showAlternative ? altCaption : caption, getSubText());
    repaint();
}

// Writes whichever value flips state. Non-inverted with state true writes 0. Inverted with state
// false also writes 0, which makes state true.
void ToggleKey::toggle() { attachment->setValueAsCompleteGesture ((! state) == inverted ? 0.0f : 1.0f); }

//==============================================================================
void keepOffKeyboardFocus (juce::Component& control)
{
    // Neither focus nor a click takes keyboard focus, so pressing these controls leaves focus
    // where it was.
    control.setWantsKeyboardFocus (false);
    control.setMouseClickGrabsKeyboardFocus (false);
}

//==============================================================================
Nudge::Nudge (const juce::String& name, int dir)
    : juce::Button (name),
      direction (dir)
{
    keepOffKeyboardFocus (*this);
}

void Nudge::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float fw = juce::jmax (w - 4.0f, 0.0f);
    const float fh = juce::jmax (h - 4.0f, 0.0f);
    const juce::Rectangle<float> face (2.0f, 2.0f, fw, fh);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (2.0f, 3.5f, fw, fh, 3.0f);

    // The face is darker while down and brighter while hovered than at rest.
    g.setColour (down ? palette::slate.darker (0.4f) : palette::slate.brighter (highlighted ? 0.35f : 0.2f));
    g.fillRoundedRectangle (face, 3.0f);

    g.setColour (palette::brass.withAlpha (0.45f));
    g.drawRoundedRectangle (face, 3.0f, 1.0f);

    const float cx = 2.0f + 0.5f * fw;
    const float cy = 2.0f + 0.5f * fh;
    const float s = 0.22f * juce::jmin (fw, fh);
    // For direction > 0 the tip sits above centre, an upward arrow; otherwise below. s is 22% of
    // the face's smaller side.
    const float baseY = direction > 0 ? cy + 0.6f * s : cy - 0.6f * s;
    const float tipY = direction > 0 ? cy - 0.8f * s : cy + 0.8f * s;

    juce::Path arrow;
    arrow.addTriangle (cx - s, baseY, cx + s, baseY, cx, tipY);
    g.setColour (palette::orange);
    g.fillPath (arrow);
}
//==============================================================================
PanelButton::PanelButton() { keepOffKeyboardFocus (*this); }
} // namespace ostrel::panel
