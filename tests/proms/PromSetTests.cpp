/*
 * Tests the PROM socket table and PromSet, which holds one byte image per socket. They check which
 * sockets exist and in what order, when an image counts as loaded, which required images are
 * reported missing, and how the set hash and its text form depend on the images. zeroRequiredSet
 * builds the usual starting point: every required socket is filled with zeros of its exact size
 * and every optional socket is left empty. Most tests then change one image and compare isLoaded,
 * listMissingProms, loadedCount, hasRequiredProms and promSetHash.
 */
#include "proms/PromSet.h"
#include "proms/PromSockets.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel
{
namespace
{
// Fills each required socket with zeros at that socket's table size, so every required image is
// loaded, while optional sockets keep empty vectors. With the table checked below, that is seven
// 256-byte images.
PromSet zeroRequiredSet()
{
    PromSet set;

    for (const auto& socket : promSockets)
        if (socket.required)
            set.images[(size_t) socket.index].assign (socket.size, 0);

    return set;
}

// Every required label in table order, joined by a comma and a space. This is the exact text
// listMissingProms gives when no required image is loaded.
const char* const allRequiredLabels =
    "IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)";
} // namespace

TEST (PromSockets, TableMatchesTheBoardInIndexOrder)
{
    struct Row
    {
        int ic;
        const char* label;
        size_t size;
        bool required;
    };
    // Expected rows by index. The seven required sockets come first, each 256 bytes, then the
    // three optional sockets with their own sizes. The loop relies on promSocketCount matching
    // these ten rows.
    const Row expected[] = {
        { 72, "IC72 control", 256, true },    { 73, "IC73 control", 256, true },
        { 74, "IC74 control", 256, true },    { 75, "IC75 control", 256, true },
        { 76, "IC76 control", 256, true },    { 3, "IC3 reverb (high)", 256, true },
        { 4, "IC4 reverb (low)", 256, true }, { 81, "IC81 BCD->binary", 32, false },
        { 77, "IC77 display", 8192, false },  { 101, "IC101 rate display", 4096, false },
    };

    for (int i = 0; i < promSocketCount; ++i)
    {
        const auto& socket = promSockets[(size_t) i];
        // SCOPED_TRACE tags any failure inside the loop with the socket's label, so a mismatch
        // names its row.
        SCOPED_TRACE (socket.label);
        EXPECT_EQ (socket.index, i);
        EXPECT_EQ (socket.icNumber, expected[i].ic);
        EXPECT_STREQ (socket.label, expected[i].label);
        EXPECT_EQ (socket.size, expected[i].size);
        EXPECT_EQ (socket.required, expected[i].required);
    }
}

TEST (PromSockets, IcNumberFindsItsSocketOnly)
{
    EXPECT_EQ (socketForIcNumber (72), std::optional<int> (promIC72));
    EXPECT_EQ (socketForIcNumber (3), std::optional<int> (promIC3));
    EXPECT_EQ (socketForIcNumber (77), std::optional<int> (promIC77));
    EXPECT_EQ (socketForIcNumber (101), std::optional<int> (promIC101));

    // Neighbours of real IC numbers, zero, a negative number and two numbers run together must all
    // return no socket, so the lookup matches whole IC numbers only.
    for (const int notASocket : { 0, 1, 2, 5, 71, 78, 80, 100, 102, 7201, -72 })
        EXPECT_FALSE (socketForIcNumber (notASocket).has_value()) << notASocket;
}

TEST (PromSet, LoadedOnlyAtTheExactSocketSize)
{
    PromSet set;
    EXPECT_FALSE (set.isLoaded (promIC72));

    // Both 255 and 257 bytes fail. Loading needs the size to equal the socket's table size
    // exactly, not just to be non-empty.
    set.images[promIC72].assign (255, 0);
    EXPECT_FALSE (set.isLoaded (promIC72));
    set.images[promIC72].assign (257, 0);
    EXPECT_FALSE (set.isLoaded (promIC72));
    set.images[promIC72].assign (256, 0);
    EXPECT_TRUE (set.isLoaded (promIC72));

    // A non-empty vector of another socket's size is not an image of this socket.
    set.images[promIC81].assign (256, 0);
    EXPECT_FALSE (set.isLoaded (promIC81));
    set.images[promIC81].assign (32, 0);
    EXPECT_TRUE (set.isLoaded (promIC81));

    // Indexes just outside the table on either side report not loaded.
    EXPECT_FALSE (set.isLoaded (-1));
    EXPECT_FALSE (set.isLoaded (promSocketCount));
}

TEST (PromSet, MissingListNamesRequiredSocketsInTableOrder)
{
    PromSet set;
    EXPECT_FALSE (set.hasRequiredProms());
    EXPECT_EQ (set.listMissingProms(), allRequiredLabels);
    EXPECT_EQ (set.loadedCount(), 0);

    // Optional images never appear and never complete the set.
    set.images[promIC81].assign (32, 1);
    set.images[promIC77].assign (8192, 1);
    set.images[promIC101].assign (4096, 1);
    EXPECT_EQ (set.listMissingProms(), allRequiredLabels);
    // loadedCount includes optional images, three here, while the missing list stays the same.
    EXPECT_EQ (set.loadedCount(), 3);

    set = zeroRequiredSet();
    // Clearing one required image leaves exactly that label in the list.
    set.images[promIC4].clear();
    EXPECT_FALSE (set.hasRequiredProms());
    EXPECT_EQ (set.listMissingProms(), "IC4 reverb (low)");

    set.images[promIC4].assign (256, 0);
    // IC73 gets a wrong-size image, which counts as missing just as the cleared IC3 does. The list
    // follows table order, IC73 before IC3, not the order of these edits.
    set.images[promIC73].assign (100, 0);
    set.images[promIC3].clear();
    EXPECT_EQ (set.listMissingProms(), "IC73 control, IC3 reverb (high)");

    set = zeroRequiredSet();
    EXPECT_TRUE (set.hasRequiredProms());
    EXPECT_EQ (set.listMissingProms(), "");
    // All seven required images and no optional ones make seven.
    EXPECT_EQ (set.loadedCount(), 7);
}

TEST (PromSet, HashOfSevenZeroImages)
{
    const auto set = zeroRequiredSet();
    // The hash of the seven zero images is pinned to a fixed value, so any change in how they are
    // hashed shows here. hashText must render that same number as eight hex digits.
    EXPECT_EQ (set.promSetHash(), 0xbb71dcbau);
    EXPECT_EQ (hashText (set.promSetHash()), "bb71dcba");
}

TEST (PromSet, OptionalImagesNeverChangeTheHash)
{
    auto set = zeroRequiredSet();
    const auto base = set.promSetHash();

    // Each optional image is set, changed and cleared in turn while the hash stays at base, so
    // only required sockets feed it.
    set.images[promIC81].assign (32, 0x5a);
    EXPECT_EQ (set.promSetHash(), base);
    set.images[promIC77].assign (8192, 0x11);
    set.images[promIC101].assign (4096, 0x22);
    EXPECT_EQ (set.promSetHash(), base);
    set.images[promIC81].clear();
    EXPECT_EQ (set.promSetHash(), base);
}

TEST (PromSet, HashFollowsContentsAndOrderOfRequiredImages)
{
    auto set = zeroRequiredSet();
    const auto base = set.promSetHash();

    // Changing a single byte, at offset 17 of IC3, must change the hash.
    set.images[promIC3][17] = 1;
    const auto changedByte = set.promSetHash();
    EXPECT_NE (changedByte, base);

    set = zeroRequiredSet();
    set.images[promIC72].assign (256, 0xaa);
    set.images[promIC73].assign (256, 0x55);
    const auto ordered = set.promSetHash();
    // Swapping two different images between sockets keeps the same bytes overall but must still
    // change the hash. The hash therefore depends on which socket holds which bytes.
    std::swap (set.images[promIC72], set.images[promIC73]);
    EXPECT_NE (set.promSetHash(), ordered);
}

TEST (PromSet, HashTextIsPaddedToEightLowerCaseDigits)
{
    // Small values keep their leading zeros, and upper-case input in the literal still prints in
    // lower case.
    EXPECT_EQ (hashText (0), "00000000");
    EXPECT_EQ (hashText (0xab), "000000ab");
    EXPECT_EQ (hashText (0x0badf00du), "0badf00d");
    EXPECT_EQ (hashText (0xFFFFFFFFu), "ffffffff");
}
} // namespace ostrel
