/*
 * Tests updatePromStatus, which writes a PromSet's statusLine. The line either lists the missing
 * required labels with a direct-path note, or shows the set hash and the count of loaded images
 * out of ten. When the five control images do not decode to the expected sequence, it adds an
 * unexpected-sequence note. setWithWellFormedControlProgram builds control images that pass that
 * check and fills both reverb images with constant bytes, so each test can break a single part.
 */
#include "proms/PromSockets.h"
#include "proms/PromStatus.h"

#include "engine/ControlImageBuilder.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
// Control images that decode to the expected sequence in both halves: eight
// DRAM reads for each DAC, one DRAM write and sixteen demultiplexer strobes.
PromSet setWithWellFormedControlProgram()
{
    ControlImageBuilder builder;

    for (int step = 0; step < 8; ++step)
        builder.inBothHalves (step, [] (auto& s) { s.dramRead (1); });

    for (int step = 8; step < 16; ++step)
        builder.inBothHalves (step, [] (auto& s) { s.dramRead (2); });

    builder.inBothHalves (16, [] (auto& s) { s.dramWrite(); });

    // A strobe set on every other step falls eight times per DAC.
    for (int i = 0; i < 8; ++i)
    {
        // Strobes go on even steps, 20 to 34 for the first DAC and 40 to 54 for the second, clear
        // of the DRAM steps 0 to 16.
        builder.inBothHalves (20 + 2 * i, [i] (auto& s) { s.dac1Strobe (i); });
        builder.inBothHalves (40 + 2 * i, [i] (auto& s) { s.dac2Strobe (i); });
    }

    PromSet set;

    // Copies only the five control sockets from the builder. The loop relies on promIC72 to
    // promIC76 being consecutive indexes.
    for (int i = promIC72; i <= promIC76; ++i)
        set.images[(size_t) i] = builder.images()[(size_t) i];

    // The reverb images take no part in the sequence check, so any bytes of the right size serve.
    set.images[promIC3].assign (256, 0x12);
    set.images[promIC4].assign (256, 0x34);
    return set;
}
} // namespace

TEST (PromStatus, EmptySetListsAllRequiredLabels)
{
    PromSet set;
    updatePromStatus (set);
    EXPECT_EQ (set.statusLine, "missing PROM: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, "
                               "IC3 reverb (high), IC4 reverb (low)  (direct path only)");
}

TEST (PromStatus, OnlyIc4MissingEvenWithOptionalImages)
{
    auto set = setWithWellFormedControlProgram();
    set.images[promIC4].clear();
    set.images[promIC81].assign (32, 0);
    set.images[promIC77].assign (8192, 0);
    updatePromStatus (set);
    // Optional images neither fill the gap nor appear in the list.
    EXPECT_EQ (set.statusLine, "missing PROM: IC4 reverb (low)  (direct path only)");
}

TEST (PromStatus, AllZeroSetFailsTheSequenceTest)
{
    PromSet set;

    for (int i = promIC72; i <= promIC4; ++i)
        set.images[(size_t) i].assign (256, 0);

    updatePromStatus (set);
    // Seven zero images make the set complete, so the line shows the pinned hash and 7 of 10. Zero
    // control bytes do not give the expected sequence, though.
    EXPECT_EQ (set.statusLine, "PROMs loaded  set bb71dcba  (7 of 10 images)  control PROMs: unexpected sequence");
}

TEST (PromStatus, CountsOptionalImagesOfACompleteSet)
{
    auto set = setWithWellFormedControlProgram();
    const auto hash = hashText (set.promSetHash());

    struct Case
    {
        bool ic81, ic77, ic101;
        int count;
    };
    const Case cases[] = {
        { false, false, false, 7 },
        { true, false, false, 8 },
        { true, false, true, 9 },
        { true, true, true, 10 },
    };

    for (const auto& c : cases)
    {
        // A size of zero empties the socket, so each case resets all three optional images. The
        // hash computed once above stays valid because optional images never feed it.
        set.images[promIC81].assign (c.ic81 ? 32 : 0, 3);
        set.images[promIC77].assign (c.ic77 ? 8192 : 0, 3);
        set.images[promIC101].assign (c.ic101 ? 4096 : 0, 3);
        updatePromStatus (set);
        EXPECT_EQ (set.statusLine, "PROMs loaded  set " + hash + "  (" + std::to_string (c.count) + " of 10 images)");
    }
}

TEST (PromStatus, ConflictingBusStepThatStoresIsUnexpected)
{
    auto set = setWithWellFormedControlProgram();
    updatePromStatus (set);
    // The unedited set must pass first, so a failure below comes from the edit alone.
    ASSERT_EQ (set.statusLine.find ("unexpected"), std::string::npos);

    // Two bus drivers at once while the RAM stores the bus: the counts still
    // match, only the conflict rule fails.
    ControlImageBuilder builder;
    for (int i = promIC72; i <= promIC76; ++i)
        builder.raw()[(size_t) i] = set.images[(size_t) i];
    // Starting from the passing images, one step gets RAM and reverb driving the bus together
    // while the RAM writes.
    builder.at (1, 90).ramToBus().reverbToBus().ramWrite();
    for (int i = promIC72; i <= promIC76; ++i)
        set.images[(size_t) i] = builder.images()[(size_t) i];

    updatePromStatus (set);
    // The hash is recomputed because the control images changed.
    EXPECT_EQ (set.statusLine, "PROMs loaded  set " + hashText (set.promSetHash())
                                   + "  (7 of 10 images)  control PROMs: unexpected sequence");
}
} // namespace ostrel
