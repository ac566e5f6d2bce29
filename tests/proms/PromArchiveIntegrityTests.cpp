// Archives that are damaged, cut short, nested or too large: a damaged entry
// is never placed or cached, and an archive chosen directly always gets a line.

#include "PromLoaderFixture.h"

#include "proms/ZipArchiveReader.h"

#include <algorithm>

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeZip;

namespace
{
juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Flips one bit in the first copy of `inside` in the file.
void corrupt (const juce::File& file, const std::vector<uint8_t>& inside, size_t offset)
{
    auto bytes = contentsOf (file);
    auto* data = static_cast<uint8_t*> (bytes.getData());
    auto* end = data + bytes.getSize();
    auto* found = std::search (data, end, inside.begin(), inside.end());
    ASSERT_NE (found, end);
    found[offset] ^= 0x10;
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

using PromArchiveIntegrity = PromLoaderFixture;

TEST_F (PromArchiveIntegrity, AnEntryWhoseCrcDoesNotMatchIsReportedAndNotPlaced)
{
    for (const int level : { 0, 9 }) // stored, then deflated
    {
        SCOPED_TRACE (level);
        const auto image = imageFor (promIC72, level);
        const auto archive =
            writeZip (temp.file ("PROMS.zip"), { { "IC72.bin", image }, { "IC73.bin", imageFor (promIC73) } }, level);

        if (level == 0)
        {
            corrupt (archive, image, 100);
        }
        else
        {
            // One bit in the middle of the first entry's deflated bytes (its
            // local header is 30 bytes plus the 8 of its name).
            auto bytes = contentsOf (archive);
            static_cast<uint8_t*> (bytes.getData())[30 + 8 + 20] ^= 0x10;
            ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        set = PromSet {};
        bool accepted = false;
        const auto report = load ({ archive }, accepted);

        EXPECT_TRUE (report.startsWith ("PROMS.zip:IC72.bin: damaged in the archive (CRC or size check failed)\n"))
            << report;
        EXPECT_FALSE (set.isLoaded (promIC72));
        EXPECT_FALSE (cacheOnDisk()->containsKey ("promIC72"));
    }
}

TEST_F (PromArchiveIntegrity, EveryArchiveChosenDirectlyGetsALine)
{
    const auto good = writeZip (temp.file ("whole.zip"), { { "IC74.bin", imageFor (promIC74) } });
    const auto whole = contentsOf (good);

    // Cut short: the directory at the end is gone.
    const auto cut = temp.file ("cut.zip");
    ASSERT_TRUE (cut.replaceWithData (whole.getData(), whole.getSize() - 30));

    const auto nested = writeZip (temp.file ("outer.zip"),
                                  { { "inner/PROMs.zip", promtest::bytesOf (whole) }, { "notes.md", { 'x' } } });

    // A set of dumps with a scanned manual: over the 8 MiB archive limit.
    const auto large =
        writeZip (temp.file ("with-manual.zip"),
                  { { "IC75.bin", imageFor (promIC75) }, { "manual.pdf", promtest::pattern (9 * 1024 * 1024, 1) } }, 0);

    bool accepted = true;
    EXPECT_EQ (load ({ cut, nested, large }, accepted), "cut.zip: not a readable .zip archive (truncated or damaged)\n"
                                                        "outer.zip:PROMs.zip: archive inside an archive, not opened\n"
                                                        "with-manual.zip: archive larger than 8 MiB, not opened\n"
                                                            + stillMissingAll);
    EXPECT_FALSE (accepted);

    // The same archives inside a chosen folder are passed over as before.
    EXPECT_EQ (
        load ({ temp.root }, accepted),
        "whole.zip:IC74.bin -> IC74 control\n"
        "still missing: IC72 control, IC73 control, IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
}

TEST (ZipArchiveReader, ReadsWhatTheDirectorySaysAndNoMore)
{
    const auto image = promtest::pattern (4096, 2);
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (image.data(), image.size(), true), 9, "IC101.bin",
                      juce::Time (2024, 0, 1, 12, 0)); // a zip date: JUCE cannot write years before 1980
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);

    ZipArchiveReader zip;
    ASSERT_TRUE (zip.open (static_cast<const uint8_t*> (out.getData()), out.getDataSize()));
    ASSERT_EQ (zip.entries().size(), 1u);
    EXPECT_EQ (zip.entries()[0].storedName, "IC101.bin");
    EXPECT_EQ (zip.entries()[0].crc, zipCrc32 (image.data(), image.size()));

    std::vector<uint8_t> bytes;
    EXPECT_EQ (zip.read (zip.entries()[0], 4096, bytes), ZipArchiveReader::ReadResult::ok);
    EXPECT_EQ (bytes, image);
    EXPECT_EQ (zip.read (zip.entries()[0], 4095, bytes), ZipArchiveReader::ReadResult::tooLarge);

    // A directory that promises fewer bytes than the stream holds is damage.
    auto entry = zip.entries()[0];
    entry.uncompressedSize = 4000;
    EXPECT_EQ (zip.read (entry, 65536, bytes), ZipArchiveReader::ReadResult::damaged);
    EXPECT_TRUE (bytes.empty());

    // The standard check value of CRC-32.
    const std::string check = "123456789";
    EXPECT_EQ (zipCrc32 (reinterpret_cast<const uint8_t*> (check.data()), check.size()), 0xCBF43926u);
}
} // namespace ostrel
