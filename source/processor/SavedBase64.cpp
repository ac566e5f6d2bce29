/*
 * Refuses base-64 text whose claimed byte count is not plain digits or exceeds what its characters
 * can hold, and applies that check to the standalone settings' saved state.
 */
#include "SavedBase64.h"

#include <cstdint>

namespace ostrel
{
bool decodeSavedBase64 (const juce::String& text, juce::MemoryBlock& block)
{
    const int dot = text.indexOfChar ('.');
    const auto characters = (uint64_t) (text.length() - dot - 1);
    // A missing dot (index -1) or an empty count before it (index 0) refuses the text outright.
    bool countIsPlain = dot > 0;
    uint64_t count = 0;

    for (int i = 0; i < dot && countIsPlain; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
        {
            countIsPlain = false;
            break;
        }

        // Checked at every digit, so the count never grows past the text's own length.
        count = count * 10 + (uint64_t) (c - '0');
        // Each character carries six bits, so "3.abcd" (24 bits) can hold 3 bytes, while "4.abcd"
        // is refused.
        countIsPlain = count * 8 <= characters * 6;
    }

    if (! countIsPlain || ! block.fromBase64Encoding (text))
    {
        block.reset();
        return false;
    }

    return true;
}

bool hasUnreadableStandaloneState (const juce::PropertySet& settings)
{
    constexpr const char* key = "filterState";
    juce::MemoryBlock block;
    return settings.containsKey (key) && ! decodeSavedBase64 (settings.getValue (key), block);
}
} // namespace ostrel
