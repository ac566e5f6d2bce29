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
void put16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) v);
    out.push_back ((uint8_t) (v >> 8));
}
void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, v & 0xFFFF);
    put16 (out, v >> 16);
}
void put64 (std::vector<uint8_t>& out, uint64_t v)
{
    put32 (out, (uint32_t) v);
    put32 (out, (uint32_t) (v >> 32));
}

// A stored archive in the zip64 form as `zip -fz` writes it: the local headers
// and the directory mark their sizes (and the end record the directory's
// offset) as all ones and give the real values in zip64 fields and records.
std::vector<uint8_t> zip64Archive (const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> out, directory;

    for (const auto& [name, bytes] : entries)
    {
        const auto offset = out.size();
        const auto crc = zipCrc32 (bytes.data(), bytes.size());

        put32 (out, 0x04034b50);
        for (const uint32_t v : { 45u, 0u, 0u, 0u, 0u })
            put16 (out, v); // version, flags, method, time, date
        put32 (out, crc);
        put32 (out, 0xFFFFFFFF);
        put32 (out, 0xFFFFFFFF);
        put16 (out, (uint32_t) name.size());
        put16 (out, 20);
        out.insert (out.end(), name.begin(), name.end());
        put16 (out, 0x0001);
        put16 (out, 16);
        put64 (out, bytes.size());
        put64 (out, bytes.size());
        out.insert (out.end(), bytes.begin(), bytes.end());

        put32 (directory, 0x02014b50);
        for (const uint32_t v : { 45u, 45u, 0u, 0u, 0u, 0u })
            put16 (directory, v); // made by, needed, flags, method, time, date
        put32 (directory, crc);
        put32 (directory, (uint32_t) bytes.size());
        put32 (directory, 0xFFFFFFFF);
        put16 (directory, (uint32_t) name.size());
        put16 (directory, 20); // extra
        for (const uint32_t v : { 0u, 0u, 0u })
            put16 (directory, v);      // comment, disk, internal attributes
        put32 (directory, 0);          // external attributes
        put32 (directory, 0xFFFFFFFF); // local header offset
        directory.insert (directory.end(), name.begin(), name.end());
        put16 (directory, 0x0001);
        put16 (directory, 16);
        put64 (directory, bytes.size()); // uncompressed
        put64 (directory, offset);
    }

    const auto directoryOffset = out.size();
    out.insert (out.end(), directory.begin(), directory.end());

    const auto zip64Record = out.size();
    put32 (out, 0x06064b50);
    put64 (out, 44);
    put16 (out, 45);
    put16 (out, 45);
    put32 (out, 0);
    put32 (out, 0);
    put64 (out, entries.size());
    put64 (out, entries.size());
    put64 (out, directory.size());
    put64 (out, directoryOffset);

    put32 (out, 0x07064b50);
    put32 (out, 0);
    put64 (out, zip64Record);
    put32 (out, 1);

    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    put16 (out, (uint32_t) entries.size());
    put16 (out, (uint32_t) entries.size());
    put32 (out, (uint32_t) directory.size());
    put32 (out, 0xFFFFFFFF);
    put16 (out, 0);
    return out;
}
} // namespace

using PromArchiveIntegrity = PromLoaderFixture;

// A valid zip64 archive was called "not a readable .zip archive (truncated or
// damaged)", and a password-protected entry "damaged in the archive". The first
// is read; the second is named for what it is.
TEST_F (PromArchiveIntegrity, Zip64ArchivesAreReadAndEncryptedEntriesNamed)
{
    const auto zip64 = temp.file ("zip64.zip");
    const auto bytes =
        zip64Archive ({ { "IC72.bin", imageFor (promIC72, 3) }, { "roms/IC73.bin", imageFor (promIC73, 3) } });
    ASSERT_TRUE (zip64.replaceWithData (bytes.data(), bytes.size()));

    // The encryption flag (bit 0 of the flags, in the local header and the
    // directory) on the first entry of an ordinary archive.
    const auto locked = writeZip (temp.file ("locked.zip"),
                                  { { "IC74.bin", imageFor (promIC74) }, { "IC75.bin", imageFor (promIC75) } }, 0);
    auto lockedBytes = contentsOf (locked);
    auto* data = static_cast<uint8_t*> (lockedBytes.getData());
    const auto* end = data + lockedBytes.getSize();
    const uint8_t directorySignature[] = { 'P', 'K', 1, 2 };
    auto* directory = std::search (data, data + lockedBytes.getSize(), std::begin (directorySignature),
                                   std::end (directorySignature));
    ASSERT_NE (directory, end);
    data[6] |= 1;
    directory[8] |= 1;
    ASSERT_TRUE (locked.replaceWithData (lockedBytes.getData(), lockedBytes.getSize()));

    bool accepted = false;
    EXPECT_EQ (load ({ zip64, locked }, accepted),
               "zip64.zip:IC72.bin -> IC72 control\n"
               "zip64.zip:IC73.bin -> IC73 control\n"
               "locked.zip:IC74.bin: encrypted (password-protected) in the archive; not read\n"
               "locked.zip:IC75.bin -> IC75 control\n"
               "still missing: IC74 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_TRUE (accepted);
    EXPECT_EQ (set.images[(size_t) promIC72], imageFor (promIC72, 3));
    EXPECT_EQ (set.images[(size_t) promIC73], imageFor (promIC73, 3));
    EXPECT_TRUE (set.images[(size_t) promIC74].empty());

    // A zip64 archive cut inside its zip64 records is still damage.
    const auto cut = temp.file ("zip64-cut.zip");
    std::vector<uint8_t> cutBytes (bytes.begin(), bytes.end() - 22 - 20 - 10);
    cutBytes.insert (cutBytes.end(), bytes.end() - 22, bytes.end());
    ASSERT_TRUE (cut.replaceWithData (cutBytes.data(), cutBytes.size()));
    EXPECT_EQ (load ({ cut }, accepted).upToFirstOccurrenceOf ("\n", true, false),
               "zip64-cut.zip: not a readable .zip archive (truncated or damaged)\n");
}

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
