// The panel feed on its own: what one processed block and one bypassed block
// hand to the panel, from an engine driven directly.

#include "engine/EngineTestSupport.h"
#include "processor/PanelFeed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace ostrel
{
namespace
{
// An engine that has just run a clipping burst, so that its meter, overload
// flag and display registers all differ from a fresh feed's values.
std::unique_ptr<MachineEngine> engineAfterALoudChunk()
{
    auto engine = enginetest::buildEngine (enginetest::passThroughProgramImages(), 48000.0);
    std::vector<float> input (4096), left (input.size()), right (input.size());
    for (size_t s = 0; s < input.size(); ++s)
        input[s] = (s / 20) % 2 == 0 ? 4.0f : -4.0f;
    engine->processChunk (input.data(), (int) input.size(), left.data(), right.data());

    // Words with the sign bit set show that the feed keeps all 16 bits.
    for (int i = 0; i < PanelFeed::displayWordCount; ++i)
        engine->core.displayRegisters[(size_t) i] = (uint16_t) (0x8001 + 0x0F0F * i);
    return engine;
}
} // namespace

TEST (PanelFeed, AFreshFeedShowsNothingWhateverItsMemoryHeldBefore)
{
    // Built over memory full of ones: every value must come from the feed itself.
    alignas (PanelFeed) unsigned char storage[sizeof (PanelFeed)];
    std::memset (storage, 0xFF, sizeof (storage));
    auto* feed = new (storage) PanelFeed;

    for (int i = 0; i < PanelFeed::displayWordCount; ++i)
        EXPECT_EQ (feed->displayWords[(size_t) i].load(), 0) << "word " << i;
    EXPECT_EQ (feed->meterDb.load(), -120.0f);
    EXPECT_FALSE (feed->overload.load());
    EXPECT_EQ (feed->statusWord.load(), 0);
    EXPECT_EQ (feed->blockCounter.load(), 0);
    feed->~PanelFeed();
}

TEST (PanelFeed, APublishedBlockCarriesTheEnginesOutputsAndCountsOnce)
{
    const auto engine = engineAfterALoudChunk();
    ASSERT_GT (engine->getMeterDb(), -120.0f);
    ASSERT_TRUE (engine->getOverload());

    PanelFeed feed;
    EXPECT_EQ (feed.blockCounter.load(), 0);
    EXPECT_EQ (feed.meterDb.load(), -120.0f);

    feed.publish (*engine);
    feed.publish (*engine);

    EXPECT_EQ (feed.blockCounter.load(), 2);
    for (int i = 0; i < PanelFeed::displayWordCount; ++i)
        EXPECT_EQ ((uint16_t) feed.displayWords[(size_t) i].load(), engine->getDisplayRegister (i)) << "word " << i;
    EXPECT_EQ (feed.meterDb.load(), engine->getMeterDb());
    EXPECT_EQ (feed.overload.load(), engine->getOverload());
    EXPECT_EQ (feed.statusWord.load(), engine->getStatusWord());
}

TEST (PanelFeed, ABypassedBlockDropsTheLevelAndKeepsTheRest)
{
    const auto engine = engineAfterALoudChunk();
    PanelFeed feed;
    feed.publish (*engine);

    feed.publishBypassed();

    EXPECT_EQ (feed.meterDb.load(), -120.0f);
    EXPECT_FALSE (feed.overload.load());
    EXPECT_EQ (feed.blockCounter.load(), 1); // a bypassed block is not a processed one
    for (int i = 0; i < PanelFeed::displayWordCount; ++i)
        EXPECT_EQ ((uint16_t) feed.displayWords[(size_t) i].load(), engine->getDisplayRegister (i)) << "word " << i;
}
} // namespace ostrel
