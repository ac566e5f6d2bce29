/*
 * Tests how PromLoader restores a PROM set at start-up from a module file path. It takes images
 * from the properties cache and, when the required ones are not all there, searches folders near
 * the module for folders and ZIP archives whose names begin with Ostrel. PromStartupTest writes a
 * module file into a temporary tree, seeds the cache with hex text and lays out candidate folders
 * and archives. Each test then calls restorePromSet and checks the images, the fixture's installs
 * count, the status line and, in one case, what the cache holds afterwards.
 */
#include "PromLoaderFixture.h"

#include "proms/ModuleLocation.h"
#include "proms/PromStatus.h"

namespace ostrel
{
using promtest::writeBytes;
using promtest::writeZip;

class PromStartupTest : public PromLoaderFixture
{
protected:
    // A stand-in for the running executable; only its folder matters.
    juce::File moduleFile() const { return temp.file ("app/ostrel-app"); }
    // Resolves any name in the module's folder, which is the only folder searched for a plain
    // executable path.
    juce::File besideModule (const juce::String& name) const { return moduleFile().getSiblingFile (name); }

    // Each test gets a real module file on disk before it runs, so its folder exists for the
    // sibling files.
    void SetUp() override { writeBytes (moduleFile(), { 0x7f, 'E', 'L', 'F' }); }

    void cacheImage (int socket, const std::vector<uint8_t>& bytes)
    {
        // Stores the image as hex text under the socket's cache key, the form restorePromSet reads
        // back.
        cache()->setValue (cacheKeyFor (socket), hex (bytes));
    }

    // Writes one file per socket, named by fileNameFor and filled by imageFor with the given seed,
    // so tests can tell where an image came from by its seed.
    void writeFolderOfImages (const juce::File& folder, std::initializer_list<int> sockets, int seed)
    {
        for (const int socket : sockets)
            writeBytes (folder.getChildFile (fileNameFor (socket)), imageFor (socket, seed));
    }
};

TEST_F (PromStartupTest, CompleteCacheIsUsedWithoutSearching)
{
    // Seed 1 marks cache contents, and the folder beside the module uses seed 5. An image with
    // seed 5 in the set would mean a search took place.
    for (const int socket : requiredSockets)
        cacheImage (socket, imageFor (socket, 1));
    cacheImage (promIC81, imageFor (promIC81, 1));

    writeFolderOfImages (besideModule ("OstrelPROMs"), { promIC72, promIC77 }, 5);

    loader.restorePromSet (moduleFile());

    for (const int socket : requiredSockets)
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket, 1));
    EXPECT_EQ (set.images[promIC81], imageFor (promIC81, 1));
    // IC77 exists only in the folder, so its absence, together with installs staying 0, shows that
    // a cache with all required images skips the search.
    EXPECT_FALSE (set.isLoaded (promIC77));
    EXPECT_EQ (installs, 0);
    EXPECT_EQ (set.statusLine, promStatusText (set));
    // rfind from position 0 works as a prefix test.
    EXPECT_TRUE (set.statusLine.rfind ("PROMs loaded  set ", 0) == 0) << set.statusLine;
}

TEST_F (PromStartupTest, EmptyCacheLoadsTheArchiveBesideTheExecutable)
{
    std::vector<std::pair<juce::String, std::vector<uint8_t>>> entries;
    for (const int socket : requiredSockets)
        entries.push_back ({ "PROMs/" + fileNameFor (socket), imageFor (socket, 2) });
    writeZip (besideModule ("OstrelPROMs.zip"), entries);

    loader.restorePromSet (moduleFile());

    EXPECT_TRUE (set.hasRequiredProms());
    for (const int socket : requiredSockets)
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket, 2));
    EXPECT_EQ (installs, 1);
    EXPECT_EQ (set.statusLine, promStatusText (set));

    // The search's load is an ordinary load: the next start finds the set in the cache.
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC3"), hex (imageFor (promIC3, 2)));
    // The cache keeps each image under the socket name and, under a second key ending in Name, the
    // file name the image came from.
    EXPECT_EQ (cacheOnDisk()->getValue ("promIC3Name"), "IC3.bin");
}

TEST_F (PromStartupTest, CacheValuesOfTheWrongSizeAreIgnored)
{
    // 8191 and 255 bytes are short and 512 is long for their sockets. Each is dropped, not cut or
    // padded, so those sockets stay empty.
    cacheImage (promIC77, promtest::pattern (8191, 1));
    cacheImage (promIC72, promtest::pattern (512, 1));
    cacheImage (promIC73, promtest::pattern (255, 1));

    // Upper-case digits and separators still decode.
    cache()->setValue ("promIC81", hex (imageFor (promIC81)).toUpperCase().replace ("0", "0 "));

    loader.restorePromSet (moduleFile());

    EXPECT_TRUE (set.images[promIC77].empty());
    EXPECT_TRUE (set.images[promIC72].empty());
    EXPECT_TRUE (set.images[promIC73].empty());
    EXPECT_EQ (set.images[promIC81], imageFor (promIC81));
    // No required image was restored and nothing lies beside the module, so the status names all
    // seven and carries the direct-path note.
    EXPECT_EQ (set.statusLine, "missing PROM: IC72 control, IC73 control, IC74 control, IC75 control, IC76 control, "
                               "IC3 reverb (high), IC4 reverb (low)  (direct path only)");
}

TEST_F (PromStartupTest, SearchLoadsEveryOstrelFolderAndArchive)
{
    // IC72 and IC73 come from the cache, and the other five required images are split between a
    // folder and an archive. The search must merge several sources into one set without replacing
    // the cached images.
    cacheImage (promIC72, imageFor (promIC72, 1));
    cacheImage (promIC73, imageFor (promIC73, 1));

    writeFolderOfImages (besideModule ("OstrelA"), { promIC74, promIC75 }, 3);
    writeZip (besideModule ("Ostrel.zip"), { { "IC76.bin", imageFor (promIC76, 3) },
                                             { "IC3.bin", imageFor (promIC3, 3) },
                                             { "IC4.bin", imageFor (promIC4, 3) } });

    // Not candidates: a folder without the prefix and a plain file with it.
    writeFolderOfImages (besideModule ("PROMs"), { promIC81 }, 3);
    writeBytes (besideModule ("Ostrel-IC77.bin"), imageFor (promIC77, 3));

    loader.restorePromSet (moduleFile());

    EXPECT_EQ (set.images[promIC72], imageFor (promIC72, 1));
    EXPECT_EQ (set.images[promIC73], imageFor (promIC73, 1));
    for (const int socket : { promIC74, promIC75, promIC76, promIC3, promIC4 })
        EXPECT_EQ (set.images[(size_t) socket], imageFor (socket, 3)) << socket;
    EXPECT_FALSE (set.isLoaded (promIC81));
    EXPECT_FALSE (set.isLoaded (promIC77));
    EXPECT_EQ (installs, 2);
    EXPECT_EQ (set.statusLine, promStatusText (set));
}

TEST_F (PromStartupTest, NoCacheAtAllStillSearches)
{
    PromSet fresh;
    // The cache provider returns null, so restorePromSet must search without any cache. The last
    // check confirms that no cache file gets created.
    PromLoader cacheless (fresh, [] { return static_cast<juce::PropertiesFile*> (nullptr); }, {});
    writeFolderOfImages (besideModule ("OstrelSet"),
                         { promIC72, promIC73, promIC74, promIC75, promIC76, promIC3, promIC4 }, 6);

    cacheless.restorePromSet (moduleFile());

    EXPECT_TRUE (fresh.hasRequiredProms());
    EXPECT_EQ (fresh.images[promIC4], imageFor (promIC4, 6));
    EXPECT_FALSE (cacheLocation().exists());
}

TEST (PromStartupFolders, Vst3BundleWalk)
{
    struct Case
    {
        const char* module;
        juce::StringArray folders;
    };
    // Each case lists the folders to search, nearest first. Inside a .vst3 bundle, matched
    // regardless of case, the walk adds the bundle folder and its parent, and a nested bundle
    // stops at the innermost bundle's parent. Any other module, including one in a .lv2 folder,
    // yields only its own folder, and a module at the root yields the root.
    const Case cases[] = {
        { "/opt/plugins/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so",
          { "/opt/plugins/Ostrel.vst3/Contents/x86_64-linux", "/opt/plugins/Ostrel.vst3", "/opt/plugins" } },
        { "/opt/plugins/OSTREL.VST3/Contents/x86_64-win/Ostrel.vst3",
          { "/opt/plugins/OSTREL.VST3/Contents/x86_64-win", "/opt/plugins/OSTREL.VST3", "/opt/plugins" } },
        { "/a.vst3/b.vst3/Contents/x/P.so", { "/a.vst3/b.vst3/Contents/x", "/a.vst3/b.vst3", "/a.vst3" } },
        { "/usr/local/bin/Ostrel", { "/usr/local/bin" } },
        { "/home/u/lv2/Ostrel.lv2/libOstrel.so", { "/home/u/lv2/Ostrel.lv2" } },
        { "/Ostrel", { "/" } },
    };

    for (const auto& c : cases)
    {
        juce::StringArray folders;
        for (const auto& folder : PromLoader::startupSearchFolders (juce::File (c.module)))
            folders.add (folder.getFullPathName());
        EXPECT_EQ (folders, c.folders) << c.module;
    }
}

TEST_F (PromStartupTest, PlugInFindsTheSetBesideItsBundle)
{
    // The module lies two folders inside a .vst3 bundle. The images are spread over the bundle's
    // parent, the bundle itself and the module's own folder, the three folders that
    // startupSearchFolders returns for such a path.
    const auto module = temp.file ("plugins/Ostrel.vst3/Contents/x86_64-linux/Ostrel.so");
    writeBytes (module, { 0x7f, 'E', 'L', 'F' });
    writeFolderOfImages (temp.file ("plugins/OstrelROMs"), { promIC72, promIC73, promIC74, promIC75 }, 7);
    writeZip (temp.file ("plugins/Ostrel.vst3/OstrelReverb.zip"),
              { { "IC3.bin", imageFor (promIC3, 7) }, { "IC4.bin", imageFor (promIC4, 7) } });
    writeFolderOfImages (module.getSiblingFile ("Ostrel76"), { promIC76 }, 7);

    loader.restorePromSet (module);

    EXPECT_TRUE (set.hasRequiredProms()) << set.statusLine;
    EXPECT_EQ (set.images[promIC76], imageFor (promIC76, 7));
    EXPECT_EQ (set.images[promIC3], imageFor (promIC3, 7));
    EXPECT_EQ (set.images[promIC72], imageFor (promIC72, 7));
}

TEST (ModuleLocation, TestExecutableIsItsOwnModule)
{
    const auto module = currentModuleFile();
    EXPECT_TRUE (module.existsAsFile()) << module.getFullPathName();
    // On Linux the running binary is the target of /proc/self/exe, so currentModuleFile must
    // resolve to the test executable itself.
    EXPECT_EQ (module, juce::File ("/proc/self/exe").getLinkedTarget());
    EXPECT_EQ (module.getFileName(), "ostrel_tests");
}
} // namespace ostrel
