/*
 * Sets the panel's colours and fonts on JUCE's dark scheme and draws the tooltips and rotary
 * knobs. tooltipLayout is the single source of the tooltip text layout. getTooltipBounds sizes the
 * window from it, and drawTooltip builds it again to paint, so both methods must agree on the
 * padding around it.
 */
#include "editor/LookAndFeel.h"

#include "editor/Palette.h"
#include "editor/PanelTypeface.h"

namespace ostrel
{
LookAndFeel::LookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, palette::ink);
    setColour (juce::PopupMenu::textColourId, palette::light);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::copper.withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, palette::orange.brighter (0.3f));
    setColour (juce::TooltipWindow::backgroundColourId, palette::ink);
    setColour (juce::TooltipWindow::textColourId, palette::light);
    setColour (juce::AlertWindow::backgroundColourId, palette::slate);
    setColour (juce::AlertWindow::textColourId, palette::light);
    setColour (juce::TextButton::buttonColourId, palette::ink);
    setColour (juce::TextButton::textColourOffId, palette::orange);
}

juce::Font LookAndFeel::getPopupMenuFont() { return juce::Font (panelTypeface()).withPointHeight (20.0f); }

namespace
{
juce::TextLayout tooltipLayout (const juce::String& text)
{
    constexpr float maxWidth = 380.0f;
    const auto font = juce::Font (panelTypeface()).withHeight (17.0f);
    const auto heading = text.upToFirstOccurrenceOf ("\n", false, false);
    // The rest keeps its leading line break, so the light-grey text starts on a new line below the
    // orange heading.
    const auto rest = text.fromFirstOccurrenceOf ("\n", true, false);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (heading, font, palette::orange);
    s.append (rest, font, palette::light);

    juce::TextLayout layout;
    // Balancing the line lengths within 380 pixels avoids a long line followed by a short last
    // one.
    layout.createLayoutWithBalancedLineLengths (s, maxWidth);
    return layout;
}
} // namespace

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The 16 and 10 pixels of padding match the 8 and 5 pixels per side that drawTooltip reserves
    // around the layout.
    const int w = (int) std::ceil (layout.getWidth() + 16.0f);
    const int h = (int) std::ceil (layout.getHeight() + 10.0f);
    // The tip opens on the side of the cursor that faces the middle of the parent area: to the
    // left if the cursor is right of centre, otherwise 24 pixels to the right. Likewise it opens
    // above if the cursor is below centre. The rectangle is then pushed inside the parent area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (palette::ink);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (palette::brass.withAlpha (0.6f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    tooltipLayout (text).draw (g, bounds.reduced (8.0f, 5.0f));
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider&)
{
    // A 2-pixel inset keeps the rim's stroke inside the component. The jmax calls keep a very
    // small slider from producing a negative size.
    const juce::Rectangle<float> area ((float) (x + 2), (float) (y + 2), (float) juce::jmax (width - 4, 0),
                                       (float) juce::jmax (height - 4, 0));
    const float r = 0.5f * juce::jmin (area.getWidth(), area.getHeight());
    const float cx = area.getCentreX();
    const float cy = area.getCentreY();
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // Angles run clockwise from 12 o'clock.
    auto pointAt = [cx, cy] (float a, float d) {
        // Because screen y grows downward, angle 0 points straight up and positive angles turn
        // clockwise. This matches the convention of addCentredArc and of the pointer's rotation.
        return juce::Point<float> (cx + d * std::sin (a), cy - d * std::cos (a));
    };
    auto circle = [cx, cy] (float radius) {
        return juce::Rectangle<float> (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
    };

    // Face and rim.
    g.setColour (palette::ink);
    g.fillEllipse (circle (r));
    g.setColour (palette::brass.withAlpha (0.55f));
    g.drawEllipse (circle (r - 1.0f), 1.2f);

    // Scale: long ticks at both ends and the middle, short ticks at the tenths.
    g.setColour (palette::grey.withAlpha (0.6f));
    // The loop draws eleven ticks, from 0.93r inward. Those at i = 0, 5 and 10 reach 0.80r and the
    // rest reach 0.86r.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = startAngle + (float) i * (endAngle - startAngle) / 10.0f;
        const float inner = (i == 0 || i == 5 || i == 10) ? 0.80f : 0.86f;
        g.drawLine (juce::Line<float> (pointAt (a, 0.93f * r), pointAt (a, inner * r)), 1.0f);
    }

    // Value arc from the start to the current angle.
    juce::Path arc;
    // The arc lies at 0.74r, between the ticks and the cap. For example, with r = 40 the arc's
    // radius is 29.6 and the cap's radius k is 24.8.
    arc.addCentredArc (cx, cy, 0.74f * r, 0.74f * r, 0.0f, startAngle, angle, true);
    g.setColour (palette::copper);
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Cap, lit from the upper left.
    const float k = 0.62f * r;
    g.setGradientFill (juce::ColourGradient (palette::slate.brighter (0.35f), cx - 0.4f * k, cy - 0.6f * k,
                                             palette::slate.darker (0.6f), cx + 0.5f * k, cy + 0.8f * k, true));
    g.fillEllipse (circle (k));
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (circle (k), 1.5f);

    // Pointer from 0.95k to 0.40k along the current angle.
    juce::Path pointer;
    // The pointer is built pointing up from the origin, 4 pixels wide and spanning y from -0.95k
    // to -0.40k. It is then rotated by the slider's angle and moved to the knob's centre.
    pointer.addRoundedRectangle (-2.0f, -0.95f * k, 4.0f, 0.55f * k, 2.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (palette::orange);
    g.fillPath (pointer);
}
} // namespace ostrel
