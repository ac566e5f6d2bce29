// The delay memories' word encodings and the 1920-byte block of the saved state.

#include "processor/MemoryWords.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
constexpr int tapWord = 0;
constexpr int slideWord = 8;
constexpr int limitWord = 9;
constexpr int rateWord = 10;
constexpr int echoWord = 11;

struct CodecCase
{
    int word;
    double value;
    uint16_t encoded;
    double decoded; // what the encoded word reads back as
};

const CodecCase codecCases[] = {
    { tapWord, 0.0, 0xFFFF, 0.0 },
    { tapWord, 1638.375, 0x0000, 1638.375 },
    { tapWord, 5000.0, 0x0000, 1638.375 },
    { tapWord, -3.0, 0xFFFF, 0.0 },
    { tapWord, 12.5, (uint16_t) ~500, 12.5 },
    { tapWord, 0.0125, (uint16_t) ~1, 0.025 }, // half a frame rounds away from zero
    { limitWord, 20.0, (uint16_t) ~800, 20.0 },
    { echoWord, 300.0, (uint16_t) ~12000, 300.0 },
    { slideWord, 0.0, 0x0000, 0.0 },
    { slideWord, -0.025, 0xFFFF, -0.025 },
    { slideWord, -819.2, 0x8000, -819.2 },
    { slideWord, -1000.0, 0x8000, -819.2 },
    { slideWord, 819.175, 0x7FFF, 819.175 },
    { slideWord, 1000.0, 0x7FFF, 819.175 },
    { rateWord, 1900.0, 101, 1900.0 },
    { rateWord, 1999.0, 0, 1999.0 },
    { rateWord, 2500.0, 0, 1999.0 },
    { rateWord, 0.0, 2047, 0.0 },
    { rateWord, -5.0, 2047, 0.0 },
    { rateWord, 1000.0, 1023, 1000.0 },
};

TEST (MemoryWordCodec, EdgeValues)
{
    for (const auto& c : codecCases)
    {
        SCOPED_TRACE ("word " + std::to_string (c.word) + " value " + std::to_string (c.value));
        EXPECT_EQ (encodeMemoryWord (c.word, c.value), c.encoded);
        EXPECT_DOUBLE_EQ (decodeMemoryWord (c.word, c.encoded), c.decoded);
    }
}

TEST (MemoryWordCodec, StoredRateWordsAboveTheRangeReadAsZero)
{
    EXPECT_DOUBLE_EQ (decodeMemoryWord (rateWord, 3000), 0.0);
    EXPECT_DOUBLE_EQ (decodeMemoryWord (rateWord, 2048), 0.0);
    EXPECT_DOUBLE_EQ (decodeMemoryWord (rateWord, 0xFFFF), 0.0);
}

TEST (MemoryWordCodec, EveryWholeRateComesBackUnchanged)
{
    for (int rate = 0; rate <= 1999; ++rate)
        ASSERT_DOUBLE_EQ (decodeMemoryWord (rateWord, encodeMemoryWord (rateWord, rate)), rate) << rate;
}

TEST (MemoryWordCodec, SomeRateWordsComeBackOneApart)
{
    // Decoding then encoding a rate word is not always the identity: word 20 reads
    // as 1979, which encodes as 21.
    EXPECT_EQ (encodeMemoryWord (rateWord, decodeMemoryWord (rateWord, 20)), 21);

    int moved = 0;
    for (int word = 0; word <= 2047; ++word)
    {
        const int back = encodeMemoryWord (rateWord, decodeMemoryWord (rateWord, (uint16_t) word));
        ASSERT_LE (std::abs (back - word), 1) << word;
        moved += back != word ? 1 : 0;
    }
    EXPECT_EQ (moved, 48);
}

TEST (MemoryWordCodec, TimeAndSlideWordsSurviveDecodeThenEncode)
{
    for (int word = 0; word <= 0xFFFF; word += 7)
    {
        const auto w = (uint16_t) word;
        ASSERT_EQ (encodeMemoryWord (tapWord, decodeMemoryWord (tapWord, w)), w);
        ASSERT_EQ (encodeMemoryWord (slideWord, decodeMemoryWord (slideWord, w)), w);
    }
}

TEST (MemoryWordCodec, WordsBelongToTheTimeParameters)
{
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
    ASSERT_TRUE (memoriesFromBlock (block, back));
    EXPECT_EQ (back, memories);
}

TEST (MemoryBlock, OnlyBlocksOfExactly1920BytesAreRead)
{
    DelayMemories memories {};
    memories[3][4] = 0x4242;

    for (size_t size : { (size_t) 0, (size_t) 1918, (size_t) 1919, (size_t) 1921, (size_t) 3840 })
    {
        juce::MemoryBlock block (size, true);
        DelayMemories target = memories;
        EXPECT_FALSE (memoriesFromBlock (block, target)) << size;
        EXPECT_EQ (target, memories) << size;
    }
}
} // namespace
} // namespace ostrel
