// Names that broke the loader, found while fuzzing it
// (fuzz/juce/PromArchiveFuzzer.cpp): an archive entry or a file whose name holds
// a newline gave its acceptance line in two pieces, and an entry name that is
// not UTF-8 made JUCE's string functions read past the end of the name.

#include "PromLoaderFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeZip;

namespace
{
// Replaces every occurrence of `from` in the file by `to`, a run of the same length.
void patchBytes (const juce::File& file, const std::string& from, const std::string& to)
{
    ASSERT_EQ (from.size(), to.size());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    int patched = 0;
    for (size_t at = 0; at + from.size() <= bytes.getSize(); ++at)
        if (std::equal (from.begin(), from.end(), data + at))
        {
            std::copy (to.begin(), to.end(), data + at);
            ++patched;
        }
    ASSERT_GT (patched, 0);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace

using PromLoaderReportLines = PromLoaderFixture;

TEST_F (PromLoaderReportLines, ControlCharactersInNamesBecomeQuestionMarks)
{
    const auto archive =
        writeZip (temp.file ("in/PROMS.zip"),
                  {
                      { "roms/IC72\nbin", imageFor (promIC72) }, // no extension left: read, and placed by its IC number
                      { "IC73\r\n.rom", imageFor (promIC73) },
                  });
    const auto file = writeBytes (temp.file ("in/IC74\t\n.bin"), imageFor (promIC74));
    const auto missing = temp.file ("in/gone\n.bin"); // never written

    bool accepted = false;
    const auto report = load ({ archive, file, missing }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, "PROMS.zip:IC72?bin -> IC72 control\n"
                       "PROMS.zip:IC73??.rom -> IC73 control\n"
                       "IC74??.bin -> IC74 control\n"
                       "gone?.bin: cannot read\n"
                       "still missing: IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n");
    EXPECT_EQ (set.images[promIC72], imageFor (promIC72));
    EXPECT_EQ (set.images[promIC73], imageFor (promIC73));
    EXPECT_EQ (set.images[promIC74], imageFor (promIC74));
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC72Name"), "IC72?bin");
}

TEST_F (PromLoaderReportLines, AnArchiveNamedWithANewlineKeepsOneLinePerEntry)
{
    const auto archive = writeZip (temp.file ("in/two\nlines.zip"), { { "IC3.bin", imageFor (promIC3) } });

    bool accepted = false;
    const auto report = load ({ archive }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_TRUE (report.startsWith ("two?lines.zip:IC3.bin -> IC3 reverb (high)\nstill missing: ")) << report;
    EXPECT_EQ (juce::StringArray::fromLines (report.trimEnd()).size(), 2);
}

TEST_F (PromLoaderReportLines, EntryNamesThatAreNotUtf8AreReadSafely)
{
    // Written with placeholder names, then given raw bytes of another code page
    // (the archive's directory and the entries' own headers alike).
    const auto archive = writeZip (
        temp.file ("in/OLD.zip"),
        {
            { "IC72~1~.bin", imageFor (promIC72) },    // a lone lead byte before the extension
            { "IC73~2~", imageFor (promIC73) },        // lead bytes at the very end
            { "~3~IC74.rom", imageFor (promIC74) },    // Latin-1 before the IC number
            { "~4~~~~~~~~~~~~~", imageFor (promIC3) }, // nothing but lead bytes: read, then rejected
            { juce::String::fromUTF8 ("IC75 \xe2\x80\x93 copy.bin"), imageFor (promIC75) }, // proper UTF-8 stays
        });
    patchBytes (archive, "~1~", "x\xe6y");
    patchBytes (archive, "~2~", "\xe6\xe6\xe6");
    patchBytes (archive, "~3~", "\xc4\xd6_");
    patchBytes (archive, "~4~~~~~~~~~~~~~", std::string (15, '\xe6'));

    bool accepted = false;
    const auto report = load ({ archive }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_EQ (report, juce::String::fromUTF8 ("OLD.zip:IC72x?y.bin -> IC72 control\n"
                                               "OLD.zip:IC73??? -> IC73 control\n"
                                               "OLD.zip:??_IC74.rom -> IC74 control\n"
                                               "OLD.zip:IC75 \xe2\x80\x93 copy.bin -> IC75 control\n"
                                               "still missing: IC76 control, IC3 reverb (high), IC4 reverb (low)\n"));
    EXPECT_FALSE (set.isLoaded (promIC3));
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC73Name"), "IC73???");
}

TEST_F (PromLoaderReportLines, FileNamesThatAreNotUtf8AreReadSafely)
{
    // Made through the C library: a juce::File cannot name such a file.
    const auto folder = temp.file ("chosen");
    ASSERT_TRUE (folder.createDirectory());
    const auto image = imageFor (promIC76);
    for (const std::string name : { "IC76\xe6\xe6", "\xe6\xe6IC76.bin" })
    {
        std::FILE* out = std::fopen ((folder.getFullPathName().toStdString() + "/" + name).c_str(), "wb");
        ASSERT_NE (out, nullptr);
        ASSERT_EQ (std::fwrite (image.data(), 1, image.size(), out), image.size());
        std::fclose (out);
    }

    bool accepted = false;
    const auto report = load ({ folder }, accepted);

    EXPECT_TRUE (accepted);
    EXPECT_TRUE (report.contains ("IC76?? -> IC76 control\n")) << report;
    EXPECT_TRUE (report.contains ("??IC76.bin -> IC76 control\n")) << report;
    EXPECT_EQ (set.images[promIC76], image);
}
} // namespace ostrel
