#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace ostrel
{
// Reads JUCE's base-64 form ("<byte count>.<characters>", as written by
// MemoryBlock::toBase64Encoding) from a saved state without trusting the count.
// MemoryBlock::fromBase64Encoding sizes the block to whatever count the text
// claims before it reads a character: a negative count turns into a size near
// 2^64 and a large one into gigabytes. Here the count must be plain decimal
// digits and no larger than the characters after the dot can hold (six bits
// each); otherwise the text is refused, `block` is emptied and false returned.
bool decodeSavedBase64 (const juce::String& text, juce::MemoryBlock& block);

// JUCE's standalone wrapper decodes its saved state (the "filterState" value of
// the settings file) with MemoryBlock::fromBase64Encoding before the window
// opens, so a damaged value would stop the app at every start. True when the
// settings hold such a value that decodeSavedBase64 refuses.
bool hasUnreadableStandaloneState (const juce::PropertySet& settings);
} // namespace ostrel
