/*
 * Checks how MachineEngine is built from PROM images and how it lays the panel's memory words into
 * the 16-word RAM row picked by the memory number. buildEngine from the shared support applies raw
 * panel values and a memory number; the tests then read core.ram directly through rowWord, advance
 * frames with runFrames, or call writeMemoryRow and setMemoryNumber to move or glide the stored
 * words. Expected time words come from encodeTimeWord and decodeTimeWord, so they follow the
 * codec's encoding rather than fixed numbers.
 */
#include "EngineTestSupport.h"

#include "engine/MemoryWordCodec.h"

#include <gtest/gtest.h>

namespace ostrel
{
using namespace enginetest;

namespace
{
// Row r occupies ram[r * 16] through ram[r * 16 + 15], so row 121, word 3 is ram[1939].
uint16_t rowWord (const MachineEngine& engine, int row, int address)
{
    return engine.core.ram[(size_t) (row * 16 + address)];
}

// Silent input with the output thrown away is enough here, because the per-frame glide of the row
// words advances on every frame regardless of the audio.
void runFrames (MachineEngine& engine, int frames)
{
    float out[2];
    for (int n = 0; n < frames; ++n)
        engine.runFrame (0.0, out);
}
} // namespace

TEST (MachineEngineBuild, ValidOnlyWithTheSevenRequiredImagesAtFullSize)
{
    auto engine = buildEngine (idleProgramImages(), 48000.0);
    EXPECT_TRUE (engine->isProgramValid());
    // A valid build also decodes the program: the first event list is not empty.
    EXPECT_FALSE (engine->getProgram().events[0].empty());

    PromImages shortReverb = idleProgramImages();
    // A reverb image just one byte short fails validation, so size is checked and not only
    // presence.
    shortReverb[promIC4].resize (255);
    EXPECT_FALSE (buildEngine (shortReverb, 48000.0)->isProgramValid());

    PromImages noControl = idleProgramImages();
    // An emptied control image counts as missing.
    noControl[promIC74].clear();
    EXPECT_FALSE (buildEngine (noControl, 48000.0)->isProgramValid());

    // With no images at all the engine still builds and only reports an invalid program.
    EXPECT_FALSE (buildEngine (PromImages {}, 48000.0)->isProgramValid());

    // Initial values: registers 0, compare flag 1, meter at -120 dB.
    MachineEngine fresh;
    // A default-constructed engine that was never loaded starts with the compare flag set, counter
    // and half at 0, the meter at its -120 dB floor, no latency and a 48 kHz rate.
    EXPECT_EQ (fresh.core.compareFlag, 1);
    EXPECT_EQ (fresh.core.frameCounter, 0);
    EXPECT_EQ (fresh.core.currentHalf, 0);
    EXPECT_EQ (fresh.getMeterDb(), -120.0f);
    EXPECT_EQ (fresh.getLatencySamples(), 0);
    EXPECT_EQ (fresh.getSampleRate(), 48000.0);
}

TEST (MachineEngineBuild, LoadingResetsTheMachineAndClearsWords14And15OfEveryRow)
{
    MachineEngine engine;
    // Each kind of state is dirtied first, so every expectation below shows that loadProms reset
    // it rather than that it began at zero.
    engine.core.frameCounter = 77;
    engine.core.compareFlag = 0;
    engine.core.dram[5] = 9;
    engine.core.demuxOutputs[1][3] = 100;
    engine.core.fifoWrite[0] = 3;
    // Words 3, 14 and 15 are set in the first, a middle and the last row: word 3 shows that
    // ordinary row contents survive loading, while 14 and 15 are cleared in each of these rows.
    for (int row : { 0, 0x45, 127 })
        for (int word : { 3, 14, 15 })
            engine.core.ram[(size_t) (row * 16 + word)] = 0x1234;

    engine.loadProms (idleProgramImages());
    EXPECT_EQ (engine.core.frameCounter, 0);
    EXPECT_EQ (engine.core.compareFlag, 1);
    EXPECT_EQ (engine.core.dram[5], 0);
    EXPECT_EQ (engine.core.demuxOutputs[1][3], 0);
    EXPECT_EQ (engine.core.fifoWrite[0], 0u);
    for (int row : { 0, 0x45, 127 })
    {
        EXPECT_EQ (rowWord (engine, row, 3), 0x1234) << row;
        EXPECT_EQ (rowWord (engine, row, 14), 0) << row;
        EXPECT_EQ (rowWord (engine, row, 15), 0) << row;
    }
    // After loading, the two reverb pointers point straight into the stored IC3 and IC4 images
    // that getProms() returns.
    ASSERT_NE (engine.core.reverbHigh, nullptr);
    EXPECT_EQ (engine.core.reverbHigh, engine.getProms()[promIC3].data());
    EXPECT_EQ (engine.core.reverbLow, engine.getProms()[promIC4].data());
}

TEST (MachineEngineRamRow, WritesTheTwelveWordsIntoTheBcdRowOfTheMemoryInUse)
{
    using namespace engineParameter;
    auto raw = defaultRawValues();
    raw[tapTime + 0] = 0.0f;
    raw[tapTime + 1] = 1638.375f;
    raw[tapTime + 2] = 12.5f;
    raw[slidePosition] = -1000.0f;
    raw[slideAutoLimit] = 20.0f;
    raw[slideAutoRate] = 1000.0f;
    raw[echoTime] = 300.0f;
    raw[slideAuto] = 1.0f;
    raw[modeEcho] = 1.0f;

    // Memory 79 read as BCD is row 0x79 = 121; empty images are enough, since the row write
    // happens even without a valid program.
    auto engine = buildEngine (PromImages {}, 48000.0, raw, 79);
    EXPECT_EQ (engine->core.ramRow, 121);
    // Tap 1 at 0 ms is the all-ones word and tap 2 at 1638.375 ms (65535 frames) is 0x0000; tap 3
    // at 12.5 ms is 500 frames, complemented, and tap 4 keeps its 500 ms default.
    EXPECT_EQ (rowWord (*engine, 121, 0), 0xFFFF);
    EXPECT_EQ (rowWord (*engine, 121, 1), 0x0000);
    EXPECT_EQ (rowWord (*engine, 121, 2), (uint16_t) ~500);
    EXPECT_EQ (rowWord (*engine, 121, 3), encodeTimeWord (500.0));
    // The slide of -1000 ms clamps to the most negative word, rate 1000 encodes as 1023, and word
    // 12 is written as 0.
    EXPECT_EQ (rowWord (*engine, 121, 8), 0x8000);
    EXPECT_EQ (rowWord (*engine, 121, 9), encodeTimeWord (20.0));
    EXPECT_EQ (rowWord (*engine, 121, 10), 1023);
    EXPECT_EQ (rowWord (*engine, 121, 11), encodeTimeWord (300.0));
    EXPECT_EQ (rowWord (*engine, 121, 12), 0);
    // The auto-slide and echo switches are latched into the core together with the row write.
    EXPECT_TRUE (engine->core.slideAutoLatch);
    EXPECT_EQ (engine->core.echoLatch, 1);

    // No other row was touched.
    for (int row = 0; row < 128; ++row)
        if (row != 121)
            for (int word = 0; word < 16; ++word)
                ASSERT_EQ (rowWord (*engine, row, word), 0) << row << ":" << word;

    // setMemoryNumber also maps through BCD: memory 9 is row 9 but memory 10 is row 0x10 = 16.
    engine->setMemoryNumber (9);
    EXPECT_EQ (engine->core.ramRow, 9);
    engine->setMemoryNumber (10);
    EXPECT_EQ (engine->core.ramRow, 16);
}

TEST (MachineEngineRamRow, EditedTimesSweepOneFramePerFrameButLimitAndRateJump)
{
    using namespace engineParameter;
    auto raw = defaultRawValues();
    raw[tapTime + 0] = 100.0f;
    auto engine = buildEngine (idleProgramImages(), 48000.0, raw);
    // Values given at build time are written at once, with no glide.
    EXPECT_EQ (rowWord (*engine, 0, 0), encodeTimeWord (100.0));

    // Tap 1 and echo each change by 1 ms (40 frames) in opposite directions and the slide goes
    // from 0 to -1 ms; limit and rate change as well, but only tap, echo and slide glide.
    engine->controls.tapTimeMs[0] = 101.0;
    engine->controls.echoTimeMs = 299.0;
    engine->controls.slidePositionMs = -1.0;
    engine->controls.slideAutoLimitMs = 50.0;
    engine->controls.slideAutoRate = 0.0;

    runFrames (*engine, 1);
    // Time words are complemented, so the longer tap time lowers its word and the shorter echo
    // raises its word, one step per frame; the slide steps from 0 to 0xFFFF, which is -1 frame.
    EXPECT_EQ (rowWord (*engine, 0, 0), (uint16_t) (encodeTimeWord (100.0) - 1));
    EXPECT_EQ (rowWord (*engine, 0, 11), (uint16_t) (encodeTimeWord (300.0) + 1));
    EXPECT_EQ (rowWord (*engine, 0, 8), 0xFFFF);
    EXPECT_EQ (rowWord (*engine, 0, 9), encodeTimeWord (50.0)); // jumped
    EXPECT_EQ (rowWord (*engine, 0, 10), 2047);                 // jumped

    // After 39 frames in all the slide is at -39 and tap 1 is still one step short; the 40th frame
    // lands both on the 1 ms target, since one step is 0.025 ms.
    runFrames (*engine, 38);
    EXPECT_NE (rowWord (*engine, 0, 0), encodeTimeWord (101.0));
    EXPECT_EQ (rowWord (*engine, 0, 8), (uint16_t) -39);
    runFrames (*engine, 1);
    EXPECT_EQ (rowWord (*engine, 0, 0), encodeTimeWord (101.0)); // 40 frames for 1 ms
    EXPECT_EQ (rowWord (*engine, 0, 11), encodeTimeWord (299.0));
    EXPECT_EQ (rowWord (*engine, 0, 8), (uint16_t) -40);
    // Once on target the glide leaves the word where it is.
    runFrames (*engine, 5);
    EXPECT_EQ (rowWord (*engine, 0, 0), encodeTimeWord (101.0)); // and stays there

    // "Jump" and immediate writes move every word at once.
    engine->controls.tapTimeMs[0] = 200.0;
    // With timeEditGlide off, a single frame writes the target directly, here a change of 99 ms or
    // 3960 frames.
    engine->controls.timeEditGlide = false;
    runFrames (*engine, 1);
    EXPECT_EQ (rowWord (*engine, 0, 0), encodeTimeWord (200.0));
    engine->controls.timeEditGlide = true;
    engine->controls.tapTimeMs[1] = 10.0;
    // writeMemoryRow(true) writes the target at once even with glide on, without running a frame.
    engine->writeMemoryRow (true);
    EXPECT_EQ (rowWord (*engine, 0, 1), encodeTimeWord (10.0));
}

TEST (MachineEngineRamRow, GlideTakesTheShortWayRoundTheSixteenBitCircle)
{
    // Each case sets word 0 directly, then one writeMemoryRow(false) takes a single glide step,
    // and its direction shows how the 16-bit difference is read.
    auto engine = buildEngine (idleProgramImages(), 48000.0);
    // Word 0 at 0x0000 (1638.375 ms), target 0xFFFF (0 ms): one step down wraps.
    engine->core.setRamWord (0, 0x0000);
    engine->controls.tapTimeMs[0] = 0.0;
    engine->writeMemoryRow (false);
    EXPECT_EQ (rowWord (*engine, 0, 0), 0xFFFF);

    // A signed difference of exactly -32768 steps down as well.
    engine->core.setRamWord (0, 0x0000);
    engine->controls.tapTimeMs[0] = decodeTimeWord (0x8000);
    engine->writeMemoryRow (false);
    EXPECT_EQ (rowWord (*engine, 0, 0), 0xFFFF);

    engine->core.setRamWord (0, 0x0000);
    // A difference of +32767 is the largest one that steps upward.
    engine->controls.tapTimeMs[0] = decodeTimeWord (0x7FFF);
    engine->writeMemoryRow (false);
    EXPECT_EQ (rowWord (*engine, 0, 0), 0x0001);
}

TEST (MachineEngineRamRow, EachRowKeepsWhatWasLastWrittenIntoIt)
{
    // With empty images, row 0 still holds the default tap word of 125 ms.
    auto engine = buildEngine (PromImages {}, 48000.0);
    const uint16_t first = rowWord (*engine, 0, 0);
    EXPECT_EQ (first, encodeTimeWord (125.0));

    // Memory 10 is row 16; an immediate write there leaves row 0 as it was, and a row that was
    // never selected stays at zero.
    engine->setMemoryNumber (10);
    engine->controls.tapTimeMs[0] = 42.0;
    engine->writeMemoryRow (true);
    EXPECT_EQ (rowWord (*engine, 16, 0), encodeTimeWord (42.0));
    EXPECT_EQ (rowWord (*engine, 0, 0), first);
    EXPECT_EQ (rowWord (*engine, 5, 0), 0); // never written

    // Back on row 0 the glide starts from what row 0 held.
    engine->setMemoryNumber (0);
    // The controls still ask for 42 ms, shorter than row 0's 125 ms, so the one glide step starts
    // from row 0's own contents and raises its complemented word by 1.
    engine->writeMemoryRow (false);
    EXPECT_EQ (rowWord (*engine, 0, 0), (uint16_t) (first + 1));
}

TEST (MachineEngineRamRow, ReverbPageWithAndWithoutTheBcdProm)
{
    // A 32-byte IC81 image: each byte has its top three bits set and a different low five-bit
    // value.
    PromImages withBcd {};
    withBcd[promIC81].resize (32);
    for (int i = 0; i < 32; ++i)
        withBcd[promIC81][(size_t) i] = (uint8_t) (0xE0 | ((i * 7 + 3) & 0x1F));
    PromImages wrongBcd {};
    // A 31-byte image has the wrong size, so the page falls back to the program number exactly as
    // it does with no image.
    wrongBcd[promIC81].assign (31, 0xFF);

    struct Case
    {
        int program;
        int pageWithout;
    };
    const Case cases[] = { { 0, 0 }, { 7, 7 }, { 19, 19 }, { 20, 20 }, { 31, 31 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        auto raw = defaultRawValues();
        raw[engineParameter::reverbMemory] = (float) c.program;

        auto plain = buildEngine (PromImages {}, 48000.0, raw);
        EXPECT_EQ (plain->getReverbPage(), c.pageWithout);
        // writeMemoryRow returns the same reverb page that getReverbPage reports.
        EXPECT_EQ (plain->writeMemoryRow (true), c.pageWithout);
        EXPECT_EQ (buildEngine (wrongBcd, 48000.0, raw)->getReverbPage(), c.pageWithout);

        // The program becomes a BCD-style index, with the tens digit in bits 4 and 5 and the units
        // below. b >> 1 picks the byte, and the page is (low five bits of the byte * 2) | (b & 1),
        // masked to five bits. For program 23, b = 2 * 16 + 3 = 35, which reads byte 17 and keeps
        // an odd bit of 1.
        const int b = ((c.program / 10) & 3) * 16 + (c.program % 10);
        const int expected = (((withBcd[promIC81][(size_t) (b >> 1)] & 0x1F) * 2) | (b & 1)) & 0x1F;
        EXPECT_EQ (buildEngine (withBcd, 48000.0, raw)->getReverbPage(), expected);
    }

    // Program 31 reads byte 0x18 and keeps the odd bit.
    auto raw = defaultRawValues();
    raw[engineParameter::reverbMemory] = 31.0f;
    EXPECT_EQ (buildEngine (withBcd, 48000.0, raw)->getReverbPage(),
               (((withBcd[promIC81][0x18] & 0x1F) * 2) | 1) & 0x1F);
}
} // namespace ostrel
