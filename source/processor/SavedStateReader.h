#pragma once

#include "processor/MemoryWords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace ostrel
{
// Reads a saved state (JUCE's binary XML wrapper around a "PARAMS" element)
// without trusting it. The processor's restore and the command-line tool both
// read states through here, so they agree on what a state holds.
//
// Before JUCE parses anything, the text is bounded (a valid state is a few
// kilobytes), bytes that are not UTF-8 are repaired to '?', and the nesting is
// checked: today's states nest two levels (PARAMS and its PARAM children), a
// later format may add elements with children of their own, so up to
// maxSavedStateDepth levels are read; deeper is taken as an attack on JUCE's
// recursive XML reader. A state that fails these is damaged as a whole. Inside
// a readable state only what this build knows is taken, each part on its own,
// first copy wins: one value per known parameter ID (the PARAM children of the
// root, whatever they hold themselves), and the "memories", "latchedMemory",
// "promStatus" and "preset" attributes. Everything else (unknown elements and attributes,
// and whatever they hold) is skipped. Every step is linear in the size of the
// text.

constexpr size_t maxSavedStateBytes = 64 * 1024;
constexpr int maxSavedStateDepth = 16; // the document element is level 1

struct SavedState
{
    struct Value
    {
        bool saved = false;  // a PARAM with this ID was there
        bool finite = false; // and its value read as a finite number
        float value = 0.0f;
    };

    std::vector<Value> values;             // one per ID given to readSavedState, in that order
    std::optional<DelayMemories> memories; // when the block decodes to exactly 1920 bytes
    std::optional<int> latchedMemory;      // clamped to 0..79
    std::optional<juce::String> promStatus;
    std::optional<juce::String> presetName; // a factory preset's state
    size_t repairedBytes = 0;               // bytes of the text that were not UTF-8
};

// nullopt when the data is not a readable state (not JUCE's binary form, text
// longer than maxSavedStateBytes, nested deeper than maxSavedStateDepth, not well-formed
// XML, or a root other than "PARAMS") or holds nothing a restore could apply
// (no known parameter, no usable memories, no memory in use).
std::optional<SavedState> readSavedState (const void* data, size_t size, const juce::StringArray& parameterIds);

// The XML text inside JUCE's binary form (copyXmlToBinary), bounded as JUCE
// bounds it: its declared length, never more than the bytes present. A null
// text when the data is not in that form.
struct SavedStateText
{
    const char* text = nullptr;
    size_t length = 0;
};
SavedStateText savedStateText (const void* data, size_t size) noexcept;

// The IDs of the ranged parameters in the list, in its order.
juce::StringArray parameterIdsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters);
} // namespace ostrel
