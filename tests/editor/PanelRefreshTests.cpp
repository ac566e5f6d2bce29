// The panel's 30 Hz refresh: live or synthetic display words, the memory station
// and the status line.
#include "PanelTestSupport.h"

#include "editor/SyntheticWords.h"
#include "processor/ProcessorTestSupport.h"

namespace ostrel
{
using paneltest::PanelHarness;

TEST (PanelRefresh, WithoutRequiredPromsEveryDisplayShowsSyntheticWords)
{
    PanelHarness panel;
    auto& content = panel.content();

    panel.processor->panelFeed.displayWords[0].store (1234);
    panel.processor->panelFeed.blockCounter.store (7); // audio looks alive
    content.refresh();

    EXPECT_EQ (content.getShownWord (0), 65535 - 5000);   // tap 1 at 125 ms
    EXPECT_EQ (content.getShownWord (8), 0);              // slide 0
    EXPECT_EQ (content.getShownWord (10), 2047 - 1946);   // rate 1900
    EXPECT_EQ (content.getShownWord (11), 65535 - 12000); // echo 300 ms
}

// Without live words each display shows the word the engine writes into the RAM
// row for its control: the same address and the same encoding.
TEST (PanelRefresh, SyntheticWordsAreTheEnginesRamRowWords)
{
    PanelHarness panel;
    auto& processor = *panel.processor;
    processortest::installImages (processor, enginetest::passThroughProgramImages());
    processor.prepareToPlay (48000.0, 64);

    // Every word away from its default and from the others, the slide negative;
    // "Jump" writes the row at once.
    for (int n = 1; n <= tapCount; ++n)
        panel.setValue (ids::tapTime (n), 100.0f * (float) n + 0.125f);
    panel.setValue (ids::slidePosition, -37.5f);
    panel.setValue (ids::slideAutoLimit, 12.25f);
    panel.setValue (ids::slideAutoRate, 1234.0f);
    panel.setValue (ids::echoTime, 777.775f);
    panel.setValue (ids::timeEdits, 1.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    processortest::runBlock (processor, buffer);
    const auto row = processortest::engineRamRow (processor, 0);

    auto& content = panel.content();
    for (int tick = 0; tick < 7; ++tick) // live words for six ticks after the block, then synthetic ones
        content.refresh();

    for (int k = 0; k < memoryWordCount; ++k)
        EXPECT_EQ (content.getShownWord (k), row[(size_t) k]) << "display " << k;
}

TEST (PanelRefresh, LiveWordsGiveWayToSyntheticOnesWhenBlocksStop)
{
    PanelHarness panel;
    auto& content = panel.content();
    panel.processor->promSet.images = paneltest::requiredImages();
    ASSERT_TRUE (panel.processor->hasRequiredProms());

    panel.processor->panelFeed.displayWords[0].store ((int16_t) 1234);
    panel.processor->panelFeed.displayWords[8].store ((int16_t) -4000);
    panel.processor->panelFeed.blockCounter.store (3);

    content.refresh(); // the counter moved: live
    EXPECT_EQ (content.getShownWord (0), 1234);
    EXPECT_EQ (content.getShownWord (8), (uint16_t) -4000);

    for (int tick = 1; tick <= 5; ++tick)
    {
        content.refresh();
        EXPECT_EQ (content.getShownWord (0), 1234) << "stable tick " << tick;
    }

    content.refresh(); // the sixth tick without a new block
    EXPECT_EQ (content.getShownWord (0), 65535 - 5000);
    EXPECT_EQ (content.getShownWord (8), 0);

    // Turning a value now still moves the digits.
    panel.setValue (ids::tapTime (1), 250.0f);
    content.refresh();
    EXPECT_EQ (content.getShownWord (0), 65535 - 10000);

    // Many quiet ticks later a new block brings the live words straight back.
    for (int tick = 0; tick < 150; ++tick)
        content.refresh();
    EXPECT_EQ (content.getShownWord (0), 65535 - 10000);
    panel.processor->panelFeed.blockCounter.store (4);
    content.refresh();
    EXPECT_EQ (content.getShownWord (0), 1234);
}

TEST (PanelRefresh, MemoryStationNamesTheMemoryInUse)
{
    PanelHarness panel;
    auto* station = panel.content().findChildWithID ("Station:ENABLE");
    ASSERT_NE (station, nullptr);
    EXPECT_EQ (station->getTitle(), ""); // filled by the first tick

    panel.content().refresh();
    EXPECT_EQ (station->getTitle(), "ENABLE");
    EXPECT_EQ (station->getDescription(), "memory 00 in use");

    panel.processor->memoryBank.latchedMemory.store (7);
    panel.content().refresh();
    EXPECT_EQ (station->getDescription(), "memory 07 in use");

    panel.processor->memoryBank.latchedMemory.store (79);
    panel.content().refresh();
    EXPECT_EQ (station->getDescription(), "memory 79 in use");
}

TEST (PanelRefresh, ReopenedEditorShowsTheProcessorsState)
{
    PanelHarness panel;
    panel.setValue (ids::delayMemory, 7.0f);
    panel.processor->recallDelayMemory();
    panel.setValue (ids::slidePosition, -100.0f);

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        panel.closeEditor();
        panel.openEditor();
        ASSERT_NE (panel.editor, nullptr);
        panel.content().refresh();

        auto* station = panel.content().findChildWithID ("Station:ENABLE");
        ASSERT_NE (station, nullptr);
        EXPECT_EQ (station->getDescription(), "memory 07 in use");
        EXPECT_EQ (panel.content().getShownWord (8), (uint16_t) -4000);
    }
}
} // namespace ostrel
