/*
 * Pins down how memory words are encoded. Tap, limit and echo times are stored as complemented
 * counts of 0.025 ms frames, the slide as a signed frame count, the auto rate as a falling word
 * from 0 to 2047, and memory numbers as BCD RAM rows. The per-kind functions are checked first,
 * then encodeMemoryWord and decodeMemoryWord, which choose the encoding by word address, along
 * with clamping, rounding and round trips at the edges.
 */
#include "engine/MemoryWordCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel
{
TEST (MemoryWordCodec, TimeWordsAreComplementedFrameCounts)
{
    struct Case
    {
        double ms;
        uint16_t word;
    };
    // A word holds 65535 minus the frame count at 40 frames per ms, clamped to 0..65535 frames:
    // 125 ms is 5000 frames, and 65535 - 5000 = 60535 = 0xEC77. Negative and NaN times store as 0
    // ms.
    const Case cases[] = {
        { 0.0, 0xFFFF },
        { -5.0, 0xFFFF },
        { 0.025, 0xFFFE },
        { 12.5, (uint16_t) ~500 },
        { 0.0125, 0xFFFE }, // half a frame rounds away from zero
        { 125.0, 0xEC77 },
        { 1638.35, 0x0001 },
        { 1638.375, 0x0000 },
        { 5000.0, 0x0000 },
        { std::numeric_limits<double>::quiet_NaN(), 0xFFFF },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (encodeTimeWord (c.ms), c.word);
    }
    // The clamp ends decode as 0 ms for 0xFFFF and 65535 * 0.025 = 1638.375 ms for 0x0000.
    EXPECT_DOUBLE_EQ (decodeTimeWord (0xFFFF), 0.0);
    EXPECT_DOUBLE_EQ (decodeTimeWord (0x0000), 1638.375);
    EXPECT_DOUBLE_EQ (decodeTimeWord ((uint16_t) ~500), 12.5);
}

TEST (MemoryWordCodec, SlideWordsAreSignedFrameCounts)
{
    struct Case
    {
        double ms;
        uint16_t word;
    };
    // The slide is the frame count in two's complement, clamped to -32768..32767, so -819.2 ms
    // (-32768 frames) is the lowest value and 819.175 ms the highest; 150 ms is 6000 frames.
    const Case cases[] = {
        { 0.0, 0x0000 },        { -1000.0, 0x8000 }, { -819.2, 0x8000 },      { -819.175, 0x8001 },
        { 1000.0, 0x7FFF },     { 819.175, 0x7FFF }, { -1.0 / 80.0, 0xFFFF }, // round (-0.5) = -1
        { 1.0 / 80.0, 0x0001 }, { -0.025, 0xFFFF },  { 150.0, 6000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (encodeSlideWord (c.ms), c.word);
    }
    EXPECT_DOUBLE_EQ (decodeSlideWord (0x8000), -819.2);
    EXPECT_DOUBLE_EQ (decodeSlideWord (0x7FFF), 819.175);
    EXPECT_DOUBLE_EQ (decodeSlideWord (0xFFFF), -0.025);
}

TEST (MemoryWordCodec, RateWordsCountDownFrom2047)
{
    struct Case
    {
        double rate;
        uint16_t word;
    };
    // Higher rates give lower words, clamped at 0 for 1999 and above and at 2047 for 0 and below;
    // the map is not simply 1999 minus the rate, as 1900 gives 101.
    const Case cases[] = {
        { 1999.0, 0 }, { 5000.0, 0 }, { -1.0, 2047 }, { 0.0, 2047 }, { 1000.0, 1023 }, { 1900.0, 101 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_EQ (encodeRateWord (c.rate), c.word);
    }
    EXPECT_DOUBLE_EQ (decodeRateWord (101), 1900.0);
    EXPECT_DOUBLE_EQ (decodeRateWord (0), 1999.0);
    EXPECT_DOUBLE_EQ (decodeRateWord (2047), 0.0);
    // Words above 2047 lie outside the encoded range and decode as rate 0.
    EXPECT_DOUBLE_EQ (decodeRateWord (3000), 0.0);

    // Every whole rate survives the round trip.
    for (int rate = 0; rate <= 1999; ++rate)
        ASSERT_DOUBLE_EQ (decodeRateWord (encodeRateWord (rate)), rate) << rate;
}

TEST (MemoryWordCodec, DefaultMemoryWords)
{
    // Tap times 125 .. 1000 ms, slide 0, auto limit 20 ms, auto rate 1900, echo 300 ms.
    const uint16_t expected[12] = { 0xEC77, 0xD8EF, 0xC567, 0xB1DF, 0x9E57, 0x8ACF,
                                    0x7747, 0x63BF, 0x0000, 0xFCDF, 0x0065, 0xD11F };
    // Tap k holds 125 * (k + 1) ms, so consecutive tap words fall by 5000 frames each, for example
    // 0xEC77 - 0xD8EF = 5000.
    for (int tap = 0; tap < 8; ++tap)
        EXPECT_EQ (encodeTimeWord (125.0 * (tap + 1)), expected[tap]) << tap;
    EXPECT_EQ (encodeSlideWord (0.0), expected[8]);
    EXPECT_EQ (encodeTimeWord (20.0), expected[9]);
    EXPECT_EQ (encodeRateWord (1900.0), expected[10]);
    EXPECT_EQ (encodeTimeWord (300.0), expected[11]);
}

TEST (MemoryWordCodec, RamRowsAreBinaryCodedDecimal)
{
    // The decimal digits of the memory number become the hex digits of the row: memory 79 is row
    // 0x79 = 121.
    EXPECT_EQ (ramRowForMemory (0), 0);
    EXPECT_EQ (ramRowForMemory (9), 9);
    EXPECT_EQ (ramRowForMemory (10), 16);
    EXPECT_EQ (ramRowForMemory (45), 0x45);
    EXPECT_EQ (ramRowForMemory (79), 121);
}

// Memory word k, of a delay memory and of the RAM row, takes the encoding its
// address calls for. The addresses are the saved state's word order: spelt out
// here, not taken from the engine.
namespace
{
// Word addresses within the twelve memory words: taps start at 0, followed by slide, auto limit,
// auto rate and echo.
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

// Out-of-range inputs show the clamp when read back: 5000 ms stores 0x0000 and reads 1638.375 ms,
// and 0.0125 ms rounds up to one frame and reads 0.025 ms.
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
    // decodeMemoryWord by address gives the same result as decodeRateWord for words past 2047, up
    // to the full 0xFFFF.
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

    // Across all 2048 rate words, decoding then encoding moves a word by at most one, and exactly
    // 48 of them move.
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
    // A stride of 7 samples the whole 16-bit range for both the complemented time encoding and the
    // signed slide encoding, and each sampled word decodes to a value that encodes back to itself.
    for (int word = 0; word <= 0xFFFF; word += 7)
    {
        const auto w = (uint16_t) word;
        ASSERT_EQ (encodeMemoryWord (tapWord, decodeMemoryWord (tapWord, w)), w);
        ASSERT_EQ (encodeMemoryWord (slideWord, decodeMemoryWord (slideWord, w)), w);
    }
}
} // namespace
} // namespace ostrel
