#pragma once

#include "engine/MemoryWordCodec.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace ostrel
{
// One delay memory of the unit: the twelve delay-time words of the panel in the
// unit's own encoding and order (the words the engine writes into its RAM row,
// memoryWord in MemoryWordCodec.h): 0-7 tap 1-8 times, 8 slide position,
// 9 auto-slide limit, 10 auto-slide rate, 11 echo time.
struct MemoryWords
{
    static constexpr int count = memoryWordCount;
    std::array<uint16_t, count> words {};

    uint16_t& operator[] (int k) noexcept { return words[(size_t) k]; }
    uint16_t operator[] (int k) const noexcept { return words[(size_t) k]; }
    bool operator== (const MemoryWords& other) const { return words == other.words; }
    bool operator!= (const MemoryWords& other) const { return words != other.words; }
};

using DelayMemories = std::array<MemoryWords, delayMemoryCount>;

// Size of the saved memory block: 80 memories x 12 words x 2 bytes.
constexpr size_t delayMemoryBlockSize = (size_t) delayMemoryCount * MemoryWords::count * 2;

// ID of the parameter that memory word k (0..11) holds. The words are encoded
// and decoded by the engine's encodeMemoryWord and decodeMemoryWord.
juce::String memoryWordParameterId (int k);

// The 1920-byte block of the saved state: memory 0 first, word 0 first within a
// memory, each word high byte first.
juce::MemoryBlock memoriesToBlock (const DelayMemories& memories);

// Reads a block written by memoriesToBlock; false (and `memories` untouched) when
// the block is not exactly 1920 bytes.
bool memoriesFromBlock (const juce::MemoryBlock& block, DelayMemories& memories);
} // namespace ostrel
