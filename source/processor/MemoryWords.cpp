/*
 * Maps each memory word to its parameter ID, and converts the whole memory table to and from the
 * fixed-size byte block stored in a saved state, writing each word high byte first.
 */
#include "MemoryWords.h"

#include "ParameterIds.h"

namespace ostrel
{
juce::String memoryWordParameterId (int k)
{
    // The four slide and echo words are named directly; the rest are tap times. Going by the
    // header's order, word 3 gives the tap 4 ID.
    switch (k)
    {
        case memoryWord::slidePosition: return ids::slidePosition;
        case memoryWord::slideAutoLimit: return ids::slideAutoLimit;
        case memoryWord::slideAutoRate: return ids::slideAutoRate;
        case memoryWord::echoTime: return ids::echoTime;
        default: break;
    }
    jassert (k >= memoryWord::tapTime && k < memoryWord::tapTime + tapCount);
    return ids::tapTime (k - memoryWord::tapTime + 1);
}

juce::MemoryBlock memoriesToBlock (const DelayMemories& memories)
{
    juce::MemoryBlock block (delayMemoryBlockSize, false);
    auto* bytes = static_cast<uint8_t*> (block.getData());

    for (const auto& memory : memories)
        for (const auto word : memory.words)
        {
            *bytes++ = (uint8_t) (word >> 8);
            *bytes++ = (uint8_t) (word & 0xFF);
        }

    return block;
}

bool memoriesFromBlock (const juce::MemoryBlock& block, DelayMemories& memories)
{
    // The size is checked before anything is written, so on failure the caller's table is left as
    // it was.
    if (block.getSize() != delayMemoryBlockSize)
        return false;

    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    for (auto& memory : memories)
        for (auto& word : memory.words)
        {
            word = (uint16_t) ((bytes[0] << 8) | bytes[1]);
            bytes += 2;
        }

    return true;
}
} // namespace ostrel
