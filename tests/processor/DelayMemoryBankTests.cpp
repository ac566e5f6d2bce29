// The delay-memory bank on its own, over a bare parameter tree: capture, recall,
// the save snapshot and a restore's hand-over of the table.

#include "engine/MemoryWordCodec.h"
#include "processor/DelayMemoryBank.h"
#include "processor/LayoutParameters.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
struct BankFixture
{
    LayoutParameters layout;
    juce::AudioProcessorValueTreeState& parameters = layout.state();
    DelayMemoryBank bank { parameters };

    void set (const juce::String& id, float plain)
    {
        auto* p = parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float get (const juce::String& id) { return parameters.getRawParameterValue (id)->load(); }

    // The panel's twelve time values, encoded as a memory holds them.
    MemoryWords panelWords()
    {
        MemoryWords words;
        for (int k = 0; k < MemoryWords::count; ++k)
            words[k] = encodeMemoryWord (k, get (memoryWordParameterId (k)));
        return words;
    }
};
} // namespace

TEST (DelayMemoryBank, EveryMemoryStartsAsThePanelAndACaptureWritesOnlyTheMemoryInUse)
{
    BankFixture f;
    f.bank.fillWithCurrentPanel();
    const auto defaults = f.panelWords();
    for (int m = 0; m < delayMemoryCount; ++m)
        ASSERT_EQ (f.bank.getMemory (m), defaults) << "memory " << m;

    // Every one of the twelve words follows its own parameter.
    f.set (ids::tapTime (1), 111.0f);
    f.set (ids::tapTime (8), 888.0f);
    f.set (ids::slidePosition, -12.5f);
    f.set (ids::slideAutoLimit, 44.0f);
    f.set (ids::slideAutoRate, 1234.0f);
    f.set (ids::echoTime, 777.0f);
    f.bank.latchedMemory.store (33);
    {
        const juce::ScopedLock lock (f.bank.getLock());
        f.bank.captureLatchedMemory();
    }

    const auto edited = f.panelWords();
    EXPECT_NE (edited, defaults);
    EXPECT_EQ (f.bank.getMemory (33), edited);
    EXPECT_EQ (f.bank.getMemory (32), defaults);
    EXPECT_EQ (f.bank.getMemory (34), defaults);
    EXPECT_EQ (f.bank.getMemory (500), defaults); // numbers are clamped to 0..79: memory 79
}

TEST (DelayMemoryBank, ARecallKeepsThePanelInTheOldMemoryAndLoadsTheNewOne)
{
    BankFixture f;
    f.bank.fillWithCurrentPanel();
    const auto defaults = f.panelWords();

    // Memory 0 in use: edit the panel, switch to memory 7.
    f.set (ids::tapTime (3), 333.0f);
    f.set (ids::echoTime, 650.0f);
    const auto editedPanel = f.panelWords();
    f.set (ids::delayMemory, 7.0f);
    f.bank.recall();

    EXPECT_EQ (f.bank.latchedMemory.load(), 7);
    EXPECT_EQ (f.bank.getMemory (0), editedPanel); // captured before the switch
    EXPECT_EQ (f.panelWords(), defaults);          // memory 7 still held the default panel
    EXPECT_FLOAT_EQ (f.get (ids::tapTime (3)), 375.0f);

    // Back to memory 0: the edits come back.
    f.set (ids::delayMemory, 0.0f);
    f.bank.recall();
    EXPECT_EQ (f.bank.latchedMemory.load(), 0);
    EXPECT_EQ (f.panelWords(), editedPanel);
}

TEST (DelayMemoryBank, ASaveDuringAPanelLoadKeepsTheTableAsItIs)
{
    BankFixture f;
    f.bank.fillWithCurrentPanel();
    const auto defaults = f.panelWords();

    // Outside a load, a save captures the panel into the memory in use.
    f.set (ids::tapTime (5), 444.0f);
    auto snapshot = f.bank.snapshotForSave();
    EXPECT_EQ (snapshot.memories[0], f.panelWords());
    EXPECT_EQ (snapshot.latchedMemory, 0);

    // During a load the half-set panel belongs to no memory.
    f.bank.beginPanelLoad();
    f.set (ids::tapTime (5), 222.0f);
    snapshot = f.bank.snapshotForSave();
    EXPECT_EQ (encodeMemoryWord (4, 444.0), snapshot.memories[0][4]);

    // A restore without a table keeps the table and takes the memory in use.
    f.bank.finishPanelLoad (std::nullopt, 9);
    EXPECT_EQ (f.bank.latchedMemory.load(), 9);
    EXPECT_EQ (f.bank.getMemory (0)[4], encodeMemoryWord (4, 444.0));

    // A restore with a table replaces it whole.
    DelayMemories restored {};
    restored[9] = defaults;
    restored[9][0] = 0x1234;
    f.bank.beginPanelLoad();
    f.bank.finishPanelLoad (restored, 9);
    EXPECT_EQ (f.bank.getMemory (9)[0], 0x1234);
    EXPECT_EQ (f.bank.getMemory (0), MemoryWords {});

    // After an abandoned load, saves capture again.
    f.bank.beginPanelLoad();
    f.bank.abandonPanelLoad();
    EXPECT_EQ (f.bank.snapshotForSave().memories[9], f.panelWords());
}
} // namespace ostrel
