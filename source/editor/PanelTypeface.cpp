/*
 * Creates the panel typeface from the embedded font data and makes fonts of it at a given height.
 */
#include "editor/PanelTypeface.h"

#include "BinaryData.h"

namespace ostrel
{
juce::Typeface::Ptr panelTypeface()
{
    // A static local, so it is created on the first call only and then returned on each later
    // call.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BinaryData::VT323Regular_ttf, (size_t) BinaryData::VT323Regular_ttfSize);
    return typeface;
}

juce::Font panelFont (float height) { return juce::Font (panelTypeface()).withHeight (height); }
} // namespace ostrel
