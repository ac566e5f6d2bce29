// Saved states for the plug-in wrappers' state restores: JUCE's VST3 private-data
// trailer taken apart and forged, and a mutation fuzzer that feeds both built
// plug-ins (through RawPluginEntries) states derived from real ones.

#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace ostrel
{
// JUCE's VST3 wrapper appends to the processor's state
//   [0 as int64] [private data] [the private data's size as int64] ["JUCEPrivateData"].
// The state with such a trailer whose size field says `claimedSize`.
juce::MemoryBlock withPrivateTrailer (const juce::MemoryBlock& processorState, const juce::MemoryBlock& privateData,
                                      uint64_t claimedSize);

// The processor's part of a VST3 state that ends in a well-formed trailer; the
// whole state when it has none.
juce::MemoryBlock processorPartOf (const juce::MemoryBlock& vst3State);

struct StateSeeds
{
    std::vector<juce::MemoryBlock> vst3; // component states as the VST3 wrapper saves them
    std::vector<juce::String> lv2;       // JUCE state strings as the LV2 wrapper stores them
};

struct FuzzResult
{
    int vst3Inputs = 0, lv2Inputs = 0;
    juce::String failure; // empty when every invariant held
};

// Feeds mutated states to fresh instances of both plug-ins for `seconds`,
// alternating the formats. Each input is written to `current` before it is
// used, so the input of a crash is on disk. The invariants: the restore
// returns; afterwards the plug-in saves a state again, an LV2 restore that
// succeeds announces a finite value for each of the 43 parameters, and a
// genuine state still restores its values.
FuzzResult fuzzPluginStates (const juce::File& vst3Bundle, const juce::File& lv2Bundle, const StateSeeds& seeds,
                             double seconds, uint32_t seed, const juce::File& current);
} // namespace ostrel
