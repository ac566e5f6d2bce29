#include "MemoryWords.h"

#include "ParameterIds.h"
#include "engine/MemoryWordCodec.h"

namespace ostrel
{
namespace
{
constexpr int slideWord = 8;
constexpr int rateWord = 10;
} // namespace

juce::String memoryWordParameterId (int k)
{
    switch (k)
    {
        case 8: return ids::slidePosition;
        case 9: return ids::slideAutoLimit;
        case 10: return ids::slideAutoRate;
        case 11: return ids::echoTime;
        default: break;
    }
    jassert (k >= 0 && k < 8);
    return ids::tapTime (k + 1);
}

uint16_t encodeMemoryWord (int k, double value) noexcept
{
    if (k == slideWord)
        return encodeSlideWord (value);
    if (k == rateWord)
        return encodeRateWord (value);
    return encodeTimeWord (value);
}

double decodeMemoryWord (int k, uint16_t word) noexcept
{
    if (k == slideWord)
        return decodeSlideWord (word);
    if (k == rateWord)
        return decodeRateWord (word);
    return decodeTimeWord (word);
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
