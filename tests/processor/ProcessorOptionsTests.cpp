// The processor's seams for tools and tests: which PROM cache it uses (or none)
// and whether it searches beside its module at start-up; and the PROM load that
// the panel's LOAD PROMS runs through the processor.

#include "ProcessorTestSupport.h"
#include "engine/ConverterKernels.h"
#include "proms/PromSockets.h"
#include "proms/SettingsLocations.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
using namespace processortest;

class ProcessorOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::createTempFile ("ostrel-options");
        ASSERT_TRUE (root.createDirectory());
        images = enginetest::passThroughProgramImages();
    }

    void TearDown() override { root.deleteRecursively(); }

    // Writes the required images of `images` as IC<n>.bin files into folder.
    juce::File writeSet (const juce::File& folder, int sockets = 7)
    {
        folder.createDirectory();
        for (int i = 0; i < sockets; ++i)
        {
            const auto& socket = promSockets[(size_t) i];
            const auto& image = images[(size_t) socket.index];
            folder.getChildFile ("IC" + juce::String (socket.icNumber) + ".bin")
                .replaceWithData (image.data(), image.size());
        }
        return folder;
    }

    // A module file in its own folder; the file itself need not exist.
    juce::File moduleIn (const juce::String& folderName)
    {
        auto folder = root.getChildFile (folderName);
        folder.createDirectory();
        return folder.getChildFile ("ostrel-module.so");
    }

    juce::File root;
    PromImages images;
};

TEST_F (ProcessorOptionsTest, TheStartupSearchFillsTheGivenCache)
{
    const auto module = moduleIn ("app");
    writeSet (module.getParentDirectory().getChildFile ("OstrelPROMs"));
    const auto cacheFile = root.getChildFile ("cache/Ostrel.settings");

    ProcessorOptions options;
    options.promCacheFile = cacheFile;
    options.moduleFile = module;
    {
        OstrelProcessor processor (options);
        EXPECT_TRUE (processor.hasRequiredProms());
        EXPECT_TRUE (processor.getPromStatus().startsWith ("PROMs loaded"));
        ASSERT_NE (processor.getPromCache(), nullptr);
        EXPECT_EQ (processor.getPromCache(), processor.getPromCache());
        EXPECT_EQ (processor.getPromCache()->getFile(), cacheFile);
        processor.inspectEngine ([] (const MachineEngine* engine) { EXPECT_TRUE (engine->isProgramValid()); });
    }
    ASSERT_TRUE (cacheFile.existsAsFile());
    juce::PropertiesFile cache (cacheFile, ostrel::promCacheOptions());
    EXPECT_EQ (cache.getValue ("promIC72").length(), 512);
    EXPECT_EQ (cache.getValue ("promIC72Name"), "IC72.bin");

    // A second processor finds the set in the cache, with nothing beside its module.
    ProcessorOptions fromCache;
    fromCache.promCacheFile = cacheFile;
    fromCache.moduleFile = moduleIn ("elsewhere");
    OstrelProcessor second (fromCache);
    EXPECT_TRUE (second.hasRequiredProms());
    EXPECT_EQ (second.promSet.images[promIC4], images[promIC4]);
}

TEST_F (ProcessorOptionsTest, ConstructionBuildsOneEngineWhateverTheStartupSearchLoads)
{
    // Two candidates beside the module: the search loads both, one after the other.
    const auto module = moduleIn ("app");
    writeSet (module.getParentDirectory().getChildFile ("OstrelA"));
    writeSet (module.getParentDirectory().getChildFile ("OstrelB"));

    ProcessorOptions options;
    options.promCacheFile = root.getChildFile ("cache/Ostrel.settings");
    options.moduleFile = module;

    const int before = MachineEngine::constructedCount();
    OstrelProcessor processor (options);
    EXPECT_TRUE (processor.hasRequiredProms());
    EXPECT_EQ (MachineEngine::constructedCount() - before, 1);

    // Preparing at another rate prepares that engine; it builds no new one.
    processor.prepareToPlay (44100.0, 512);
    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (MachineEngine::constructedCount() - before, 1);

    // A PROM load after construction still rebuilds.
    juce::String report;
    processor.loadPromFiles ({ module.getParentDirectory().getChildFile ("OstrelA") }, report);
    EXPECT_EQ (MachineEngine::constructedCount() - before, 2);
}

TEST_F (ProcessorOptionsTest, WithoutACacheNothingIsReadOrWritten)
{
    const auto module = moduleIn ("app");
    writeSet (module.getParentDirectory().getChildFile ("OstrelPROMs"));
    const auto defaultCache = ostrel::promCacheOptions().getDefaultFile();
    const bool existedBefore = defaultCache.existsAsFile();
    const auto modifiedBefore = defaultCache.getLastModificationTime();

    ProcessorOptions options;
    options.usePromCache = false;
    options.moduleFile = module;
    {
        OstrelProcessor processor (options);
        EXPECT_EQ (processor.getPromCache(), nullptr);
        EXPECT_TRUE (processor.hasRequiredProms()); // the search still runs

        juce::String report;
        EXPECT_TRUE (processor.loadPromFiles ({ module.getParentDirectory().getChildFile ("OstrelPROMs") }, report));
    }

    EXPECT_EQ (defaultCache.existsAsFile(), existedBefore);
    EXPECT_EQ (defaultCache.getLastModificationTime(), modifiedBefore);
    EXPECT_EQ (root.getChildFile ("app").findChildFiles (juce::File::findFiles, false, "*.settings").size(), 0);
}

TEST_F (ProcessorOptionsTest, WithoutTheSearchOnlyTheCacheIsRead)
{
    // The cache holds IC72 alone; a complete set lies beside the module.
    const auto cacheFile = root.getChildFile ("Ostrel.settings");
    {
        juce::PropertiesFile cache (cacheFile, ostrel::promCacheOptions());
        const auto& image = images[promIC72];
        cache.setValue ("promIC72", juce::String::toHexString (image.data(), (int) image.size(), 0));
        ASSERT_TRUE (cache.save());
    }
    const auto module = moduleIn ("app");
    writeSet (module.getParentDirectory().getChildFile ("OstrelPROMs"));

    ProcessorOptions options;
    options.promCacheFile = cacheFile;
    options.runStartupSearch = false;
    options.moduleFile = module;
    OstrelProcessor processor (options);

    EXPECT_EQ (processor.promSet.images[promIC72], images[promIC72]);
    EXPECT_TRUE (processor.promSet.images[promIC73].empty());
    EXPECT_FALSE (processor.hasRequiredProms());
    EXPECT_TRUE (processor.getPromStatus().startsWith ("missing PROM: IC73 control"));
}

TEST_F (ProcessorOptionsTest, LoadingPromsRebuildsTheEngineAndReportsWhatIsMissing)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (44100.0, 256);
    const auto folder = writeSet (root.getChildFile ("chosen"), 3);

    juce::String report;
    EXPECT_TRUE (processor->loadPromFiles ({ folder }, report));
    EXPECT_TRUE (report.contains ("IC72.bin -> IC72 control"));
    EXPECT_TRUE (report.contains ("still missing: IC75 control, IC76 control, IC3 reverb (high), IC4 reverb (low)\n"));
    processor->inspectEngine ([] (const MachineEngine* engine) { EXPECT_FALSE (engine->isProgramValid()); });

    writeSet (folder);
    EXPECT_TRUE (processor->loadPromFiles ({ folder }, report));
    EXPECT_FALSE (report.contains ("still missing"));
    EXPECT_TRUE (processor->hasRequiredProms());
    processor->inspectEngine ([] (const MachineEngine* engine) {
        EXPECT_TRUE (engine->isProgramValid());
        EXPECT_EQ (engine->getSampleRate(), 44100.0); // built for the host's rate
    });
    EXPECT_EQ (processor->getLatencySamples(), 65);
}
} // namespace

TEST (ProcessorKernels, AnInstanceBuildsTheKernelsOfTheHostsRateOnly)
{
    // Built before the host has named a rate, the engine is left unprepared
    // (no kernels) but already reports the latency of the default rate.
    auto processor = makeRunningProcessor();
    processor->inspectEngine ([] (const MachineEngine* engine) {
        EXPECT_FALSE (engine->isPrepared());
        EXPECT_EQ (engine->getConverterKernels(), nullptr);
    });
    EXPECT_EQ (processor->getLatencySamples(), 70);

    // A rate no other test uses, so that its kernels are not built yet.
    const int before = converterKernelsBuilt();
    processor->prepareToPlay (47250.0, 512);
    EXPECT_EQ (converterKernelsBuilt() - before, 1);
    processor->inspectEngine ([] (const MachineEngine* engine) {
        ASSERT_TRUE (engine->isPrepared());
        EXPECT_EQ (engine->getConverterKernels()->hostRate, 47250.0);
    });

    // The next instance at that rate, and a PROM load after prepareToPlay, reuse them.
    auto second = makeRunningProcessor();
    second->prepareToPlay (47250.0, 512);
    installImages (*second, enginetest::passThroughProgramImages());
    EXPECT_EQ (converterKernelsBuilt() - before, 1);
    second->inspectEngine ([] (const MachineEngine* engine) { EXPECT_TRUE (engine->isPrepared()); });
}
} // namespace ostrel
