// The parameters of the delay memories' words and the 1920-byte block of the saved
// state (the words' encodings are the engine's: tests/engine/MemoryWordCodecTests.cpp).

#include "processor/MemoryWords.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
TEST (MemoryWordCodec, WordsBelongToTheTimeParameters)
{
    // One parameter ID per word index, in word order; the loop reads this array by index, so it
    // must hold at least MemoryWords::count entries.
    const char* expected[] = { "/Ostrel/Tap1/Time",        "/Ostrel/Tap2/Time",       "/Ostrel/Tap3/Time",
                               "/Ostrel/Tap4/Time",        "/Ostrel/Tap5/Time",       "/Ostrel/Tap6/Time",
                               "/Ostrel/Tap7/Time",        "/Ostrel/Tap8/Time",       "/Ostrel/Slide/Position",
                               "/Ostrel/Slide/Auto_Limit", "/Ostrel/Slide/Auto_Rate", "/Ostrel/Echo/Time" };
    for (int k = 0; k < MemoryWords::count; ++k)
        EXPECT_EQ (memoryWordParameterId (k), expected[k]);
}

TEST (MemoryBlock, WordsAreWrittenHighByteFirstMemoryByMemory)
{
    DelayMemories memories {};
    memories[0][0] = 0xEC77;
    memories[0][11] = 0xD11F;
    memories[1][0] = 0x1234;
    memories[79][11] = 0xBEEF;

    // Each word takes two bytes at offset (memory × 12 + word) × 2, so memory 0 word 11 lands at
    // 22, memory 1 word 0 at 24, and memory 79 word 11 at 1918.
    const auto block = memoriesToBlock (memories);
    ASSERT_EQ (block.getSize(), (size_t) 1920);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (bytes[0], 0xEC);
    EXPECT_EQ (bytes[1], 0x77);
    EXPECT_EQ (bytes[22], 0xD1);
    EXPECT_EQ (bytes[23], 0x1F);
    EXPECT_EQ (bytes[24], 0x12);
    EXPECT_EQ (bytes[25], 0x34);
    EXPECT_EQ (bytes[1918], 0xBE);
    EXPECT_EQ (bytes[1919], 0xEF);

    DelayMemories back {};
    // Reading the block back must rebuild every word, not only the four set above.
    ASSERT_TRUE (memoriesFromBlock (block, back));
    EXPECT_EQ (back, memories);
}

TEST (MemoryBlock, OnlyBlocksOfExactly1920BytesAreRead)
{
    DelayMemories memories {};
    // A nonzero word in the target shows whether a refused read wrote any of the block's zeros
    // into it.
    memories[3][4] = 0x4242;

    // Sizes either side of 1920, plus double it, must all be refused.
    for (size_t size : { (size_t) 0, (size_t) 1918, (size_t) 1919, (size_t) 1921, (size_t) 3840 })
    {
        juce::MemoryBlock block (size, true);
        DelayMemories target = memories;
        EXPECT_FALSE (memoriesFromBlock (block, target)) << size;
        // A refused block leaves the target exactly as it was.
        EXPECT_EQ (target, memories) << size;
    }
}
} // namespace
} // namespace ostrel
