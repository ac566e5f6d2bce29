/*
 * Drives PromLoader through the fixture's load helper with loose files, folders and zip archives,
 * then checks the report text, the accepted flag, the images in the PromSet, the count of engine
 * rebuilds and what the PropertiesFile cache holds on disk. Failures are injected through
 * loader.beforeReadingFile and the fixture's onInstall hook to check that a failed load puts the
 * images back. A folder walk gives its lines in no fixed order, so those tests compare sorted
 * lines.
 */
#include "PromLoaderFixture.h"

#include "proms/PromStatus.h"

#include <stdexcept>

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeText;
using promtest::writeZip;

namespace
{
// Trims the last newline first, so fromLines yields no empty trailing line; sort (false) is
// case-sensitive, so a line starting with "." comes before "IC..." and both come before "still
// missing".
juce::StringArray sortedLines (const juce::String& report)
{
    auto lines = juce::StringArray::fromLines (report.trimEnd());
    lines.sort (false);
    return lines;
}
} // namespace

using PromLoaderTest = PromLoaderFixture;

// With all seven required sockets filled the report has one line per image and no "still missing"
// line; one load means exactly one rebuild.
TEST_F (PromLoaderTest, FolderOfTheSevenImages)
{
    const auto chosen = temp.file ("chosen");
    juce::StringArray expectedLines;

    for (const int socket : requiredSockets)
    {
        writeBytes (chosen.getChildFile (fileNameFor (socket)), imageFor (socket));
        expectedLines.add (fileNameFor (socket) + " -> " + promSockets[(size_t) socket].label);
    }

    bool accepted = false;
    const auto report = load ({ chosen }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_TRUE (report.endsWith ("\n"));
    expectedLines.sort (false);
    EXPECT_EQ (sortedLines (report), expectedLines) << report;
    EXPECT_FALSE (report.contains ("still missing"));
    EXPECT_EQ (installs, 1);
    EXPECT_EQ (set.statusLine, promStatusText (set));

    const auto onDisk = cacheOnDisk();

    for (const int socket : requiredSockets)
    {
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket));
        // The same key cacheKeyFor gives; the value is the image as lowercase hex and key + "Name"
        // holds the file name it came from.
        const auto key = "promIC" + juce::String (promSockets[(size_t) socket].icNumber);
        EXPECT_EQ (onDisk->getValue (key), hex (imageFor (socket))) << key;
        EXPECT_EQ (onDisk->getValue (key + "Name"), fileNameFor (socket)) << key;
    }

    // IC81 is not among the required sockets and no file for it was given, so nothing was cached
    // under its key.
    EXPECT_FALSE (onDisk->containsKey ("promIC81"));
}

TEST_F (PromLoaderTest, OneReverbImageReportsTheRestAsMissing)
{
    const auto file = writeBytes (temp.file ("IC3.bin"), imageFor (promIC3));
    bool accepted = false;
    const auto report = load ({ file }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, "IC3.bin -> IC3 reverb (high)\n"
                       "still missing: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, "
                       "IC4 reverb (low)\n");
}

// notes.txt gets a line when chosen directly but none when found inside the chosen folder; with no
// image placed, accepted is false both times.
TEST_F (PromLoaderTest, UnsuitableFilesAreReportedOnlyWhenChosenDirectly)
{
    const auto notes = writeText (temp.file ("chosen/notes.txt"), std::string (40, 'n'));
    bool accepted = true;

    EXPECT_EQ (load ({ notes }, accepted), "notes.txt" + notOneOfLine + stillMissingAll);
    EXPECT_FALSE (accepted);

    accepted = true;
    EXPECT_EQ (load ({ notes.getParentDirectory() }, accepted), stillMissingAll);
    EXPECT_FALSE (accepted);

    // A missing file is a read failure; an empty one is a size error.
    const auto empty = writeText (temp.file ("IC72.bin"), "");
    // gone.bin was never written, so it fails to read; the empty IC72.bin is read but fails the
    // 256-byte size check.
    EXPECT_EQ (load ({ temp.file ("gone.bin"), empty }, accepted),
               "gone.bin: cannot read\nIC72.bin: size 0 bytes, expected 256\n" + stillMissingAll);
    EXPECT_FALSE (accepted);

    // Every load rebuilds the engine, even one that changed nothing.
    EXPECT_EQ (installs, 3);
    EXPECT_EQ (set.statusLine, promStatusText (set));
}

// The chosen folder, a and b make three levels, so a/b/IC72.bin is found while a/b/c/IC73.bin is
// one level too deep and goes unreported.
TEST_F (PromLoaderTest, FoldersAreOpenedThreeLevelsDeep)
{
    const auto chosen = temp.file ("chosen");
    writeBytes (chosen.getChildFile ("a/b/IC72.bin"), imageFor (promIC72));
    writeBytes (chosen.getChildFile ("a/b/c/IC73.bin"), imageFor (promIC73));
    writeBytes (chosen.getChildFile (".IC74.bin"), imageFor (promIC74)); // hidden files count too

    bool accepted = false;
    const auto report = load ({ chosen }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (sortedLines (report),
               juce::StringArray (
                   ".IC74.bin -> IC74 control", "IC72.bin -> IC72 control",
                   "still missing: IC73 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)"));
    EXPECT_TRUE (set.isLoaded (promIC72));
    EXPECT_FALSE (set.isLoaded (promIC73));
}

// The link points back at the chosen folder, so it is not listed a second time and the report has
// exactly one line for IC75.
TEST_F (PromLoaderTest, SymbolicLinkLoopVisitsTheFolderOnce)
{
    const auto chosen = temp.file ("chosen");
    writeBytes (chosen.getChildFile ("IC75.bin"), imageFor (promIC75));
    ASSERT_TRUE (chosen.createSymbolicLink (chosen.getChildFile ("loop"), true));

    bool accepted = false;
    const auto report = load ({ chosen }, accepted);

    // The link leads back to a folder already listed: the image is read once.
    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, "IC75.bin -> IC75 control\n"
                       "still missing: IC72 control, IC73 control, IC74 control, IC76 control, "
                       "IC3 reverb (high), IC4 reverb (low)\n");
}

// 70000 bytes is over the 64 KiB limit and gets a "too large" line; exactly 65536 passes the limit
// and fails only the size check. The archives sit on either side of 8388608 bytes.
TEST_F (PromLoaderTest, SizeLimitsSkipSilentlyInsideFoldersAndWithALineWhenChosen)
{
    const auto tooLong = writeBytes (temp.file ("long/IC72.bin"), std::vector<uint8_t> (70000, 1));
    const auto atLimit = writeBytes (temp.file ("IC73.bin"), std::vector<uint8_t> (65536, 1));

    // Stored archives just above and just below 8 MiB, each holding one good image.
    const auto bigArchive = writeZip (
        temp.file ("big.zip"),
        { { "IC74.bin", imageFor (promIC74) }, { "padding.dat", std::vector<uint8_t> (9 * 1024 * 1024, 0) } }, 0);
    const auto nearArchive = writeZip (
        temp.file ("near.zip"),
        { { "IC76.bin", imageFor (promIC76) }, { "padding.dat", std::vector<uint8_t> (8 * 1024 * 1024 - 4096, 0) } },
        0);
    ASSERT_GT (bigArchive.getSize(), 8388608);
    ASSERT_LE (nearArchive.getSize(), 8388608);

    bool accepted = false;
    const auto report = load ({ tooLong, atLimit, bigArchive, nearArchive }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, "IC72.bin: too large for a PROM image (70000 bytes)\n"
                       "IC73.bin: size 65536 bytes, expected 256\n"
                       "big.zip: archive larger than 8 MiB, not opened\n"
                       "near.zip:IC76.bin -> IC76 control\n"
                       "still missing: IC72 control, IC73 control, IC74 control, IC75 control, "
                       "IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_FALSE (set.isLoaded (promIC72));
    EXPECT_FALSE (set.isLoaded (promIC74));

    // The same files inside a chosen folder are passed over without a line.
    bigArchive.moveFileTo (tooLong.getSiblingFile ("big.zip"));
    // IC76 stays loaded from the first call, so it is absent from this "still missing" line; both
    // over-limit files now sit in the chosen folder and get no line.
    EXPECT_EQ (load ({ tooLong.getParentDirectory() }, accepted),
               "still missing: IC72 control, IC73 control, IC74 control, IC75 control, "
               "IC3 reverb (high), IC4 reverb (low)\n");
}

TEST_F (PromLoaderTest, ArchiveEntriesAreChosenByNameAndSize)
{
    const std::vector<uint8_t> badDump (100, 'x');
    const auto archive = writeZip (temp.file ("in/PROMS.zip"),
                                   {
                                       { "roms/", {} },
                                       { "roms/IC74.rom", imageFor (promIC74) },
                                       { "readme.md", imageFor (promIC73) },
                                       { "IC73.md", imageFor (promIC73) }, // would fit, but .md entries are not read
                                       { "IC75", imageFor (promIC75) },
                                       { "IC76.bin", std::vector<uint8_t> (70000, 0) },
                                       { "IC72.TXT", badDump }, // read and rejected: no trace
                                       { "deep/er/IC3.Bin", imageFor (promIC3) },
                                   });
    // Snapshot of everything beside the archive, to show that loading extracts nothing to disk.
    const auto before = archive.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true);

    bool accepted = false;
    const auto report = load ({ archive }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, "PROMS.zip:IC74.rom -> IC74 control\n"
                       "PROMS.zip:IC75 -> IC75 control\n"
                       "PROMS.zip:IC3.Bin -> IC3 reverb (high)\n"
                       "still missing: IC72 control, IC73 control, IC76 control, IC4 reverb (low)\n");
    EXPECT_EQ (set.images[promIC74], imageFor (promIC74));
    EXPECT_FALSE (set.isLoaded (promIC73));
    EXPECT_FALSE (set.isLoaded (promIC76));

    // Entries are read into memory only: nothing new appears beside the archive.
    EXPECT_EQ (archive.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, true), before);
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC74Name"), "IC74.rom");
}

// The archive inside the folder is opened, but its IC9.bin names no socket and gets no line; only
// the broken archive chosen directly gets a line, and the one inside the folder is passed over.
TEST_F (PromLoaderTest, ArchivesInsideFoldersAndBrokenArchives)
{
    writeZip (temp.file ("chosen/sub/Set.ZIP"),
              { { "IC76.bin", imageFor (promIC76) }, { "IC9.bin", imageFor (promIC3) } });
    writeText (temp.file ("chosen/broken.zip"), "this is not an archive");
    const auto brokenChosen = writeText (temp.file ("alone/broken.zip"), "neither is this");

    bool accepted = false;
    EXPECT_EQ (
        load ({ temp.file ("chosen"), brokenChosen }, accepted),
        "Set.ZIP:IC76.bin -> IC76 control\n"
        "broken.zip: not a readable .zip archive (truncated or damaged)\n"
        "still missing: IC72 control, IC73 control, IC74 control, IC75 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_TRUE (accepted);
}

// Both files name IC72, "ic72.rom" in lowercase; each gets its own line, and the second image
// replaces the first in the set and in the cache, name included.
TEST_F (PromLoaderTest, LaterImageForTheSameSocketWins)
{
    const auto first = writeBytes (temp.file ("a/IC72.bin"), imageFor (promIC72, 1));
    const auto second = writeBytes (temp.file ("b/ic72.rom"), imageFor (promIC72, 2));

    bool accepted = false;
    EXPECT_EQ (
        load ({ first, second }, accepted),
        "IC72.bin -> IC72 control\nic72.rom -> IC72 control\n"
        "still missing: IC73 control, IC74 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_TRUE (accepted);
    EXPECT_EQ (set.images[promIC72], imageFor (promIC72, 2));

    const auto onDisk = cacheOnDisk();
    EXPECT_EQ (onDisk->getValue ("promIC72"), hex (imageFor (promIC72, 2)));
    EXPECT_EQ (onDisk->getValue ("promIC72Name"), "ic72.rom");
}

// The image accepted first stays in the set and the cache even though a later file fails, and
// accepted stays true. IC81 is not required, so all seven required sockets are still reported
// missing.
TEST_F (PromLoaderTest, AcceptedThenFailedKeepsTheAcceptedImageInSetAndCache)
{
    const auto good = writeBytes (temp.file ("IC81.bin"), imageFor (promIC81));
    const auto bad = writeText (temp.file ("IC81.txt"), "Address: 0 [1, 0, 1]\n");

    bool accepted = false;
    EXPECT_EQ (load ({ good, bad }, accepted),
               "IC81.bin -> IC81 BCD->binary\nIC81.txt: malformed line in text dump\n" + stillMissingAll);
    EXPECT_TRUE (accepted);
    EXPECT_EQ (set.images[promIC81], imageFor (promIC81));
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC81"), hex (imageFor (promIC81)));
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC81Name"), "IC81.bin");
}

// The image placed directly in the set survives the failed parse, and since nothing was accepted
// no key for it is written to the cache.
TEST_F (PromLoaderTest, FailedParseKeepsTheOldImageAndTheCache)
{
    set.images[promIC72] = imageFor (promIC72, 3);
    const auto bad = writeText (temp.file ("IC72.txt"), "Address: 0 [1, 0, 1]\n");

    bool accepted = true;
    EXPECT_EQ (
        load ({ bad }, accepted),
        "IC72.txt: malformed line in text dump\n"
        "still missing: IC73 control, IC74 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_FALSE (accepted);
    EXPECT_EQ (set.images[promIC72], imageFor (promIC72, 3));
    EXPECT_FALSE (cacheOnDisk()->containsKey ("promIC72"));
}

// The hook throws while the second file is read: the line already made for IC72 stays in the
// report, followed by the error line. The set goes back to its snapshot, the status line is
// recomputed over "stale", and no rebuild happens.
TEST_F (PromLoaderTest, ErrorWhileReadingRestoresImagesAndLeavesCacheAlone)
{
    set.images[promIC3] = imageFor (promIC3, 4);
    set.statusLine = "stale";
    const auto previous = set.images;

    const auto first = writeBytes (temp.file ("IC72.bin"), imageFor (promIC72));
    const auto second = writeBytes (temp.file ("IC73.bin"), imageFor (promIC73));
    loader.beforeReadingFile = [] (const juce::File& file) {
        if (file.getFileName() == "IC73.bin")
            throw std::runtime_error ("disk gone");
    };

    bool accepted = true;
    const auto report = load ({ first, second }, accepted);

    EXPECT_FALSE (accepted);
    EXPECT_EQ (report, "IC72.bin -> IC72 control\nerror while reading the files; PROMs unchanged\n");
    EXPECT_EQ (set.images, previous);
    EXPECT_EQ (set.statusLine, promStatusText (set));
    EXPECT_EQ (installs, 0);
    // Neither the cache object nor its file on disk holds the IC72 image that was read before the
    // error.
    EXPECT_FALSE (cache()->containsKey ("promIC72"));
    EXPECT_FALSE (cacheLocation().exists());
}

// Here reading succeeds and the rebuild throws; the images still go back to the snapshot and the
// report ends with the same error line.
TEST_F (PromLoaderTest, ErrorWhileRebuildingRestoresImages)
{
    const auto previous = set.images;
    const auto file = writeBytes (temp.file ("IC74.bin"), imageFor (promIC74));
    onInstall = [] { throw std::runtime_error ("no engine"); };

    bool accepted = true;
    const auto report = load ({ file }, accepted);

    EXPECT_FALSE (accepted);
    EXPECT_TRUE (report.endsWith ("\nerror while reading the files; PROMs unchanged\n")) << report;
    EXPECT_EQ (set.images, previous);
    EXPECT_EQ (set.statusLine, promStatusText (set));

    // The cache agrees with the report: the image is not in it either.
    EXPECT_FALSE (cacheOnDisk()->containsKey ("promIC74"));
    EXPECT_FALSE (cache()->containsKey ("promIC74"));
}
} // namespace ostrel
