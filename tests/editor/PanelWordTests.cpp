// The synthetic display words shown while no live words arrive, and the reverb
// page and tap words the tap strip reads from the reverb PROMs.
#include "editor/SyntheticWords.h"
#include "engine/ReverbPage.h"

#include <gtest/gtest.h>

namespace ostrel
{
TEST (SyntheticWords, DelayTimesAreComplementedFrameCounts)
{
    for (int index : { 0, 7, 9, 11 })
    {
        EXPECT_EQ (syntheticWord (index, 0.0f), 65535) << index;  // complement of 0
        EXPECT_EQ (syntheticWord (index, -5.0f), 65535) << index; // below 0 counts as 0
        EXPECT_EQ (syntheticWord (index, 1638.375f), 0) << index;
        EXPECT_EQ (syntheticWord (index, 2000.0f), 0) << index;
        EXPECT_EQ (syntheticWord (index, 125.0f), 65535 - 5000) << index;
        EXPECT_EQ (syntheticWord (index, 0.0625f), 65535 - 3) << index; // 2.5 frames round away from zero
    }
}

TEST (SyntheticWords, SlidePositionIsSignedAndSaturates)
{
    EXPECT_EQ (syntheticWord (8, 0.0f), 0);
    EXPECT_EQ (syntheticWord (8, 100.0f), 4000);
    EXPECT_EQ (syntheticWord (8, -100.0f), (uint16_t) -4000);
    EXPECT_EQ (syntheticWord (8, -819.2f), 0x8000);
    EXPECT_EQ (syntheticWord (8, -1000.0f), 0x8000);
    EXPECT_EQ (syntheticWord (8, 819.175f), 0x7fff);
    EXPECT_EQ (syntheticWord (8, 1000.0f), 0x7fff);
    EXPECT_EQ (syntheticWord (8, -0.0625f), (uint16_t) -3); // -2.5 frames round away from zero
}

TEST (SyntheticWords, RateCountsDownFrom2047)
{
    EXPECT_EQ (syntheticWord (10, 0.0f), 2047);
    EXPECT_EQ (syntheticWord (10, -1.0f), 2047);
    EXPECT_EQ (syntheticWord (10, 1999.0f), 0);
    EXPECT_EQ (syntheticWord (10, 5000.0f), 0);
    EXPECT_EQ (syntheticWord (10, 1000.0f), 2047 - 1024);
    EXPECT_EQ (syntheticWord (10, 1900.0f), 2047 - 1946); // 1945.6 rounds up
}

TEST (ReverbPage, Ic81TurnsTheTwoDigitNumberIntoAPage)
{
    PromImage ic81 (32, 0);
    ic81[11] = 0x05; // memory 17: address ((1 << 4) | 7) >> 1 = 11
    ic81[0] = 0xe3;  // only the five low bits count

    EXPECT_EQ (reverbProgramPage (1, 7, ic81), ((5 << 1) | 1) & 31);
    EXPECT_EQ (reverbProgramPage (0, 0, ic81), (3 << 1) & 31);
    EXPECT_EQ (reverbProgramPage (0, 1, ic81), ((3 << 1) | 1) & 31);

    EXPECT_EQ (reverbProgramPage (1, 7, {}), 17);
    EXPECT_EQ (reverbProgramPage (3, 1, PromImage (31, 0)), 31); // wrong size: arithmetic
}

TEST (ReverbPage, TapWordsAreTheComplementOfIc3AndIc4)
{
    PromImage ic3 (256, 0xff), ic4 (256, 0xff);
    ic3[17 * 8 + 0] = 0x12;
    ic4[17 * 8 + 0] = 0x34;
    ic3[17 * 8 + 7] = 0x00;
    ic4[17 * 8 + 7] = 0x00;

    const auto words = reverbTapWords (17, ic3, ic4);
    EXPECT_EQ (words[0], (uint16_t) ~0x1234);
    EXPECT_EQ (words[1], 0);
    EXPECT_EQ (words[7], 0xffff);
}
} // namespace ostrel
