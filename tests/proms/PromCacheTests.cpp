// The PROM cache never loses the owner's images: the start-up search only
// fills what the cache left empty, a damaged cache is copied aside before it
// is rewritten, two processors on the one file keep each other's images, the
// cache agrees with what a failed load reports, and a cache that cannot be
// written is reported instead of silently dropped.

#include "PromLoaderFixture.h"

#include "proms/PromStatus.h"

#include <stdexcept>

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeText;

class PromCacheTest : public PromLoaderFixture
{
protected:
    juce::File moduleFile() const { return temp.file ("app/ostrel-app"); }

    void SetUp() override
    {
        writeBytes (moduleFile(), { 0x7f, 'E', 'L', 'F' });

        // The shipped demo set, complete.
        for (const int socket : requiredSockets)
            writeBytes (moduleFile().getSiblingFile ("OstrelDemoPROMs").getChildFile (fileNameFor (socket)),
                        imageFor (socket, 9));
    }

    // A cache file on disk as an earlier run left it.
    void writeCacheFile (const juce::String& text) { writeText (cacheLocation(), text.toStdString()); }

    juce::String cacheXml (std::initializer_list<int> sockets, int damagedSocket = -1)
    {
        juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
        for (const int socket : sockets)
        {
            auto value = hex (imageFor (socket, 1));
            if (socket == damagedSocket)
                value = value.dropLastCharacters (1); // one hex digit short
            xml << "  <VALUE name=\"" << cacheKeyFor (socket) << "\" val=\"" << value << "\"/>\n";
        }
        return xml + "</PROPERTIES>\n";
    }

    juce::File damagedCopy() const { return cacheLocation().getSiblingFile ("Ostrel.settings.damaged"); }
};

TEST_F (PromCacheTest, StartupSearchFillsOnlyWhatTheCacheLeftEmpty)
{
    const auto written = cacheXml ({ promIC72, promIC73, promIC74, promIC75, promIC76 }, promIC76);
    writeCacheFile (written);

    loader.restorePromSet (moduleFile());

    // The owner's intact images stay; the demo fills the empty and the damaged sockets.
    for (const int socket : { promIC72, promIC73, promIC74, promIC75 })
    {
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket, 1)) << socket;
        EXPECT_EQ (cacheOnDisk()->getValue (cacheKeyFor (socket)), hex (imageFor (socket, 1))) << socket;
    }
    for (const int socket : { promIC76, promIC3, promIC4 })
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket, 9)) << socket;
    EXPECT_EQ (set.statusLine, promStatusText (set));

    // The damaged file was kept, as it was, before the search wrote the cache.
    EXPECT_EQ (damagedCopy().loadFileAsString(), written);
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC76"), hex (imageFor (promIC76, 9)));
}

TEST_F (PromCacheTest, ACacheCutShortIsCopiedAsideBeforeItIsRewritten)
{
    const auto whole = cacheXml ({ promIC72, promIC73 });
    const auto cut = whole.substring (0, whole.length() - 40);
    writeCacheFile (cut);

    loader.restorePromSet (moduleFile());

    EXPECT_EQ (damagedCopy().loadFileAsString(), cut);
    EXPECT_TRUE (set.hasRequiredProms());
    EXPECT_TRUE (cacheOnDisk()->isValidFile());

    // The load rewrote the file: the damage was copied once, not once per write.
    EXPECT_EQ (cacheLocation().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged").size(),
               1);
}

TEST_F (PromCacheTest, ACacheFileDamagedByAnotherWriterIsCopiedAsideUnread)
{
    // Opened intact; then something else leaves XML nested far deeper than any
    // cache on disk. Reading that whole would overflow the XML reader's stack.
    writeCacheFile (cacheXml ({ promIC72 }));
    juce::PropertiesFile cache (cacheLocation(), cacheOptions());
    PromLoader writer (set, [&] { return &cache; }, {});

    std::string nested = "<?xml version=\"1.0\"?>\n<PROPERTIES>";
    for (int i = 0; i < 500000; ++i)
        nested += "<VALUE>";
    writeText (cacheLocation(), nested);

    juce::String report;
    EXPECT_TRUE (writer.loadPromFiles ({ writeBytes (temp.file ("IC73.bin"), imageFor (promIC73, 2)) }, report));

    EXPECT_EQ (damagedCopy().loadFileAsString().toStdString(), nested);
    const auto onDisk = cacheOnDisk();
    EXPECT_TRUE (onDisk->isValidFile());
    EXPECT_EQ (onDisk->getValue ("promIC73"), hex (imageFor (promIC73, 2)));
    EXPECT_EQ (onDisk->getValue ("promIC72"), hex (imageFor (promIC72, 1))); // from the cache as it was opened
}

TEST_F (PromCacheTest, TwoProcessorsOnOneCacheKeepEachOthersImages)
{
    // Both opened before either loads anything, as two plug-in instances are.
    juce::PropertiesFile firstCache (cacheLocation(), cacheOptions());
    juce::PropertiesFile secondCache (cacheLocation(), cacheOptions());
    PromSet firstSet, secondSet;
    PromLoader first (firstSet, [&] { return &firstCache; }, {});
    PromLoader second (secondSet, [&] { return &secondCache; }, {});

    juce::String report;
    first.loadPromFiles ({ writeBytes (temp.file ("a/IC72.bin"), imageFor (promIC72, 2)) }, report);
    second.loadPromFiles ({ writeBytes (temp.file ("b/IC73.bin"), imageFor (promIC73, 2)) }, report);
    first.loadPromFiles ({ writeBytes (temp.file ("c/IC3.bin"), imageFor (promIC3, 2)) }, report);

    const auto onDisk = cacheOnDisk();
    EXPECT_EQ (onDisk->getValue ("promIC72"), hex (imageFor (promIC72, 2)));
    EXPECT_EQ (onDisk->getValue ("promIC73"), hex (imageFor (promIC73, 2)));
    EXPECT_EQ (onDisk->getValue ("promIC3"), hex (imageFor (promIC3, 2)));
    EXPECT_EQ (onDisk->getValue ("promIC73Name"), "IC73.bin");

    // A save that comes later on its own (the destructor's) keeps them too.
    firstCache.setValue ("promIC81Name", "touched");
    firstCache.save();
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC73"), hex (imageFor (promIC73, 2)));
}

TEST_F (PromCacheTest, ACacheThatCannotBeWrittenIsReportedAndTheImagesStayLoaded)
{
    // The config path is a file where the cache's folder should be.
    writeText (temp.file ("blocked"), "not a folder");
    juce::PropertiesFile blockedCache (temp.file ("blocked/Ostrel/Ostrel.settings"), cacheOptions());
    PromSet blockedSet;
    PromLoader blocked (blockedSet, [&] { return &blockedCache; }, {});

    juce::String report;
    EXPECT_TRUE (blocked.loadPromFiles ({ writeBytes (temp.file ("IC4.bin"), imageFor (promIC4)) }, report));
    EXPECT_EQ (
        report,
        "IC4.bin -> IC4 reverb (low)\n"
        "PROMs not saved in the cache (cannot write "
            + temp.file ("blocked/Ostrel/Ostrel.settings").getFullPathName()
            + "); they stay loaded until Ostrel quits\n"
              "still missing: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, IC3 reverb (high)\n");
    EXPECT_EQ (blockedSet.images[promIC4], imageFor (promIC4));
}
} // namespace ostrel
