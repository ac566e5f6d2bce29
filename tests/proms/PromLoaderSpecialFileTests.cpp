// Things on a messy disk that once hung the loader, pulled in files from
// outside the chosen folder or hid images: FIFOs and devices, symbolic link
// loops and ".." links, folder names that are not UTF-8, and text dumps of the
// large display PROMs.

#include "PromLoaderFixture.h"

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeText;

namespace
{
juce::String missingAllBut (std::initializer_list<int> loaded)
{
    PromSet model;
    for (const int socket : loaded)
        model.images[(size_t) socket].assign (promSockets[(size_t) socket].size, 0);
    return "still missing: " + juce::String (model.listMissingProms()) + "\n";
}

std::string rawPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

// An "Address:" dump of the whole image, one line per address with a comment.
std::string dumpOf (const std::vector<uint8_t>& image)
{
    std::string text;
    for (size_t address = 0; address < image.size(); ++address)
    {
        text += "Address: " + std::to_string (address) + "  data 0x00 [";
        for (int bit = 0; bit < 8; ++bit)
            text += std::string (bit > 0 ? ", " : "") + (((image[address] >> bit) & 1) != 0 ? "1" : "0");
        text += "]\n";
    }
    return text;
}
} // namespace

using PromLoaderSpecialFiles = PromLoaderFixture;

TEST_F (PromLoaderSpecialFiles, FifosAndDevicesAreNeverOpened)
{
    const auto chosen = temp.file ("chosen");
    writeBytes (chosen.getChildFile ("IC72.bin"), imageFor (promIC72));
    const auto fifo = chosen.getChildFile ("IC73.bin");
    ASSERT_EQ (::mkfifo (rawPath (fifo).c_str(), 0600), 0);

    // Inside a folder: passed over. Chosen directly: one line each, and no wait
    // for a writer that never comes.
    bool accepted = false;
    EXPECT_EQ (load ({ chosen }, accepted), "IC72.bin -> IC72 control\n" + missingAllBut ({ promIC72 }));
    EXPECT_TRUE (accepted);

    EXPECT_EQ (load ({ fifo, juce::File ("/dev/zero") }, accepted),
               "IC73.bin: not a regular file\nzero: not a regular file\n" + missingAllBut ({ promIC72 }));
    EXPECT_FALSE (accepted);
}

TEST_F (PromLoaderSpecialFiles, FifosBesideThePlugInDoNotStopTheStartUpSearch)
{
    // A host starting the plug-in must not wait on a FIFO named like a PROM set.
    const auto module = writeBytes (temp.file ("plugins/Ostrel.so"), { 0x7f, 'E', 'L', 'F' });
    ASSERT_EQ (::mkfifo (rawPath (module.getSiblingFile ("OstrelPROMs.zip")).c_str(), 0600), 0);
    writeBytes (module.getSiblingFile ("OstrelSet/IC72.bin"), imageFor (promIC72));
    ASSERT_EQ (::mkfifo (rawPath (module.getSiblingFile ("OstrelSet/IC73.bin")).c_str(), 0600), 0);

    loader.restorePromSet (module);

    EXPECT_EQ (set.images[promIC72], imageFor (promIC72));
    EXPECT_FALSE (set.isLoaded (promIC73));
}

TEST_F (PromLoaderSpecialFiles, EachRealFolderIsVisitedOnceAndLinksStayInsideTheChosenTree)
{
    writeBytes (temp.file ("IC74.bin"), imageFor (promIC74)); // beside the chosen folder
    const auto chosen = temp.file ("chosen");
    writeBytes (chosen.getChildFile ("IC75.bin"), imageFor (promIC75));
    writeBytes (chosen.getChildFile ("sub/IC76.bin"), imageFor (promIC76));
    ASSERT_TRUE (temp.root.createSymbolicLink (chosen.getChildFile ("up"), true)); // ".." link
    ASSERT_TRUE (chosen.getChildFile ("sub").createSymbolicLink (chosen.getChildFile ("again"), true));

    // A hundred links back to the folder itself once took minutes and printed
    // tens of thousands of lines.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (chosen.createSymbolicLink (chosen.getChildFile ("self" + juce::String (i)), true));

    bool accepted = false;
    const auto report = load ({ chosen }, accepted);

    EXPECT_TRUE (accepted);
    auto lines = juce::StringArray::fromLines (report.trimEnd());
    lines.sort (false);
    EXPECT_EQ (lines, juce::StringArray ("IC75.bin -> IC75 control", "IC76.bin -> IC76 control",
                                         missingAllBut ({ promIC75, promIC76 }).trimEnd()));
    EXPECT_FALSE (set.isLoaded (promIC74));
}

TEST_F (PromLoaderSpecialFiles, ImagesInFoldersWithNamesThatAreNotUtf8AreFound)
{
    // Made through the C library: a juce::File cannot name such a folder.
    const auto chosen = temp.file ("chosen");
    ASSERT_TRUE (chosen.createDirectory());
    const std::string folder = rawPath (chosen) + "/Sicherung \xe4\xf6\xfc"; // Latin-1
    ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);

    const auto image = imageFor (promIC3);
    std::FILE* out = std::fopen ((folder + "/IC3.bin").c_str(), "wb");
    ASSERT_NE (out, nullptr);
    ASSERT_EQ (std::fwrite (image.data(), 1, image.size(), out), image.size());
    std::fclose (out);

    bool accepted = false;
    EXPECT_EQ (load ({ chosen }, accepted), "IC3.bin -> IC3 reverb (high)\n" + missingAllBut ({ promIC3 }));
    EXPECT_TRUE (accepted);
    EXPECT_EQ (set.images[promIC3], image);
}

TEST_F (PromLoaderSpecialFiles, DisplayPromDumpsLoadAndLimitsFollowTheSocket)
{
    const auto ic77 = promtest::pattern (8192, 3);
    const auto ic101 = promtest::pattern (4096, 4);
    const auto dump77 = writeText (temp.file ("dumps/IC77.txt"), dumpOf (ic77));
    const auto dump101 = writeText (temp.file ("dumps/IC101 rate.txt"), dumpOf (ic101));
    ASSERT_GT (dump77.getSize(), 65536 * 4);

    // A 256-byte socket keeps the old 64 KiB limit; chosen directly, a file
    // over its limit now gets a line, inside a folder it is still passed over.
    const auto tooLong = writeBytes (temp.file ("IC72.bin"), std::vector<uint8_t> (70000, 1));
    writeBytes (temp.file ("dumps/IC73.bin"), std::vector<uint8_t> (70000, 1));

    bool accepted = false;
    const auto report = load ({ dump77, dump101, tooLong, dump77.getParentDirectory() }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_TRUE (report.startsWith ("IC77.txt -> IC77 display\n"
                                    "IC101 rate.txt -> IC101 rate display\n"
                                    "IC72.bin: too large for a PROM image (70000 bytes)\n"))
        << report;
    EXPECT_FALSE (report.contains ("IC73.bin")) << report;
    EXPECT_EQ (set.images[promIC77], ic77);
    EXPECT_EQ (set.images[promIC101], ic101);
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC77Name"), "IC77.txt");
}

TEST_F (PromLoaderSpecialFiles, AFolderThatCannotBeListedGetsALine)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";

    const auto chosen = temp.file ("locked");
    writeBytes (chosen.getChildFile ("IC72.bin"), imageFor (promIC72));
    ASSERT_EQ (::chmod (rawPath (chosen).c_str(), 0), 0);

    bool accepted = true;
    const auto report = load ({ chosen }, accepted);
    ::chmod (rawPath (chosen).c_str(), 0700);

    EXPECT_EQ (report, "locked: cannot list the folder\n" + stillMissingAll);
    EXPECT_FALSE (accepted);
}
} // namespace ostrel
