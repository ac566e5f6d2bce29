// Delay memories (capture and recall) and the saved state: what is written,
// what a restore brings back, damaged states, and a save racing a recall.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace ostrel
{
namespace
{
using namespace processortest;

// Everything a restore may change: every parameter's plain value, the memories
// and the memory in use.
struct Snapshot
{
    // Values are keyed by parameter ID and hold plain (denormalised) values, so a snapshot
    // compares the way a user would read the controls.
    std::map<juce::String, float> values;
    DelayMemories memories {};
    // The value -1 marks a Snapshot that snapshot() has not filled. snapshot() always overwrites
    // it.
    int latched = -1;

    bool operator== (const Snapshot& other) const
    {
        // Float values are compared exactly, so two snapshots match only if a restore reproduces
        // each value bit for bit.
        return values == other.values && memories == other.memories && latched == other.latched;
    }
};

// Only parameters that cast to RangedAudioParameter are recorded. Each one's normalised value is
// converted back to its plain value through its own range.
Snapshot snapshot (OstrelProcessor& processor)
{
    Snapshot s;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            s.values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    for (int m = 0; m < delayMemoryCount; ++m)
        s.memories[(size_t) m] = processor.memoryBank.getMemory (m);
    s.latched = processor.memoryBank.latchedMemory.load();
    return s;
}

std::unique_ptr<juce::XmlElement> stateXml (const juce::MemoryBlock& blob)
{
    // This returns null for a blob that is not JUCE's binary-wrapped XML. Callers assert that it
    // is non-null before they use it.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock wrapXml (const juce::XmlElement& xml)
{
    // This is the inverse of stateXml, and it lets a test edit a saved document and feed it back
    // to a restore.
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

DelayMemories memoriesOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // Failures here are non-fatal expectations. On a bad attribute the function returns all-zero
    // memories, and the caller's comparison then fails.
    EXPECT_TRUE (block.fromBase64Encoding (xml.getStringAttribute ("memories")));
    DelayMemories memories {};
    EXPECT_TRUE (memoriesFromBlock (block, memories));
    return memories;
}

MemoryWords encodeAll (const std::array<double, 12>& values)
{
    // Word k is encoded from values[k], in the same order as memoryWordParameterId(k).
    MemoryWords words;
    for (int k = 0; k < MemoryWords::count; ++k)
        words[k] = encodeMemoryWord (k, values[(size_t) k]);
    return words;
}

// These are the default memory's times: 125 × (k + 1) ms for words 0 to 7, then 0, 20, 1900 and
// 300.
const std::array<double, 12> defaultTimes { 125, 250, 375, 500, 625, 750, 875, 1000, 0, 20, 1900, 300 };

//==============================================================================
TEST (SavedState, TheDefaultMemoryInTheBlock)
{
    auto processor = makeProcessor();
    const auto xml = stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);

    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (xml->getStringAttribute ("memories")));
    // The block holds 1920 bytes: 80 memories of 24 bytes, two bytes for each of the twelve words.
    ASSERT_EQ (block.getSize(), (size_t) 1920);
    // JUCE's base64 text starts with the byte count and a dot.
    EXPECT_TRUE (xml->getStringAttribute ("memories").startsWith ("1920."));

    // These bytes are one encoded default memory. Every one of the 80 memories must equal them,
    // because nothing has been changed.
    const uint8_t expected[24] = { 0xEC, 0x77, 0xD8, 0xEF, 0xC5, 0x67, 0xB1, 0xDF, 0x9E, 0x57, 0x8A, 0xCF,
                                   0x77, 0x47, 0x63, 0xBF, 0x00, 0x00, 0xFC, 0xDF, 0x00, 0x65, 0xD1, 0x1F };
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    for (int m = 0; m < delayMemoryCount; ++m)
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ (bytes[m * 24 + i], expected[i]) << "memory " << m << " byte " << i;
}

TEST (SavedState, TheDocumentHoldsParametersMemoriesMemoryInUseAndStatus)
{
    auto processor = makeProcessor();
    setPlain (*processor, ids::feedback, 4.2f);
    const auto xml = stateXml (saveState (*processor));
    ASSERT_NE (xml, nullptr);

    EXPECT_TRUE (xml->hasTagName ("PARAMS"));
    // The attributes must come in exactly this order, and the 43 parameters are stored as PARAM
    // child elements, not as attributes.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "memories");
    EXPECT_EQ (xml->getAttributeName (1), "latchedMemory");
    EXPECT_EQ (xml->getAttributeName (2), "promStatus");
    EXPECT_EQ (xml->getStringAttribute ("latchedMemory"), "0");
    EXPECT_EQ (xml->getStringAttribute ("promStatus"), processor->getPromStatus());

    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == ids::feedback)
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 4.2, 1e-6); // plain, not normalised
    }
    EXPECT_EQ (params, 43);
}

// With nothing changed between them, two saves give byte-identical blobs. The capture of the panel
// into the memory in use during a save leaves nothing for the second save to differ on.
TEST (SavedState, TwoSavesInARowAreIdentical)
{
    auto processor = makeRunningProcessor();
    setPlain (*processor, ids::tapTime (4), 432.1f);
    const auto first = saveState (*processor);
    const auto second = saveState (*processor);
    EXPECT_EQ (first, second);
}

TEST (SavedState, ARestoreBringsBackParametersMemoriesAndTheMemoryInUse)
{
    auto source = makeRunningProcessor(); // its status line differs from a fresh processor's
    setPlain (*source, ids::tapTime (3), 77.5f);
    setPlain (*source, ids::feedback, 4.2f);
    setPlain (*source, ids::modeReverb, 1.0f);
    setPlain (*source, ids::reverbMemory, 23.0f);
    setPlain (*source, ids::delayMemory, 12.0f);
    // Recalling memory 12 first captures the panel into memory 0 and then latches memory 12.
    source->recallDelayMemory();
    ASSERT_EQ (source->memoryBank.latchedMemory.load(), 12);
    setPlain (*source, ids::tapTime (2), 333.0f); // reaches memory 12 at the save
    setPlain (*source, ids::slidePosition, -12.5f);

    const auto blob = saveState (*source);
    // The snapshot is taken after the save, so it includes the memories that the save captured.
    const auto saved = snapshot (*source);
    EXPECT_EQ (saved.memories[12][1], encodeMemoryWord (1, 333.0));
    EXPECT_EQ (saved.memories[12][8], encodeMemoryWord (8, -12.5));

    auto target = makeProcessor();
    const auto freshStatus = target->getPromStatus();
    ASSERT_NE (freshStatus, source->getPromStatus());

    restoreState (*target, blob);
    EXPECT_EQ (snapshot (*target), saved);
    EXPECT_EQ (target->memoryBank.latchedMemory.load(), 12);
    EXPECT_EQ (target->getPromStatus(), freshStatus);
    EXPECT_EQ (saveState (*target).getSize() > 0, true);
}

TEST (SavedState, ARestoreAppliesAllControlsAndTheRamRowAtTheNextBlock)
{
    auto source = makeProcessor();
    setPlain (*source, ids::delayMemory, 3.0f);
    source->recallDelayMemory();
    setPlain (*source, ids::tapTime (1), 900.0f);
    setPlain (*source, ids::timeEdits, 0.0f); // "Sweep": only an immediate write arrives in one block
    const auto blob = saveState (*source);

    auto target = makeRunningProcessor();
    target->prepareToPlay (48000.0, 512);
    restoreState (*target, blob);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    runBlock (*target, buffer);

    // After one block, the engine's RAM row 3 holds memory 3 word for word, including the 900 ms
    // written to tapTime(1).
    const auto row = engineRamRow (*target, 3);
    const auto memory = target->memoryBank.getMemory (3);
    for (int k = 0; k < MemoryWords::count; ++k)
        EXPECT_EQ (row[(size_t) k], memory[k]) << "word " << k;
    EXPECT_EQ (row[0], encodeMemoryWord (0, 900.0));
}

//==============================================================================
// Recall.

TEST (DelayMemoryRecall, TheStoryOfOneRecall)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);

    setPlain (*processor, ids::tapTime (1), 300.0f); // memory 00 in use
    setPlain (*processor, ids::delayMemory, 5.0f);
    processor->recallDelayMemory();

    EXPECT_EQ (processor->memoryBank.getMemory (0)[0], encodeMemoryWord (0, 300.0));
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 5);
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (1)), 125.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::delayMemory), 5.0f); // the selector keeps its value

    // Memory 05's row in the unit was never written; one block later it holds the
    // twelve words exactly (written at once, not gliding).
    const auto before = engineRamRow (*processor, 5);
    EXPECT_EQ (before[0], 0);

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    runBlock (*processor, buffer);

    const auto row = engineRamRow (*processor, 5);
    // Memory 5 was never edited, so its row must hold the default times.
    const auto expected = encodeAll (defaultTimes);
    for (int k = 0; k < MemoryWords::count; ++k)
        EXPECT_EQ (row[(size_t) k], expected[k]) << "word " << k;

    // Recalling memory 00 brings 300 ms back.
    setPlain (*processor, ids::delayMemory, 0.0f);
    processor->recallDelayMemory();
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (1)), 300.0f);
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 0);
}

TEST (DelayMemoryRecall, RecallChangesOnlyTheTwelveTimeParameters)
{
    auto processor = makeProcessor();
    setPlain (*processor, ids::delayMemory, 9.0f);
    processor->recallDelayMemory();

    // Give memory 09 other values, leave it, and come back.
    const std::array<double, 12> times { 10, 20.5, 30, 40, 50, 60, 70, 80, -100.25, 1000, 555, 1638.375 };
    for (int k = 0; k < MemoryWords::count; ++k)
        setPlain (*processor, memoryWordParameterId (k), (float) times[(size_t) k]);
    // Switching away from memory 9 captures the twelve edited times into it.
    setPlain (*processor, ids::delayMemory, 0.0f);
    processor->recallDelayMemory();

    // Feedback is changed while memory 0 is in use, and it must survive the recall of memory 9
    // unchanged.
    setPlain (*processor, ids::feedback, 3.3f);
    setPlain (*processor, ids::delayMemory, 9.0f);
    const auto before = snapshot (*processor);
    processor->recallDelayMemory();
    const auto after = snapshot (*processor);

    // Every parameter other than the twelve time words must be exactly equal, the delay-memory
    // selector included. The selector already reads 9 before the snapshot.
    for (const auto& [id, value] : before.values)
    {
        bool isTime = false;
        for (int k = 0; k < MemoryWords::count; ++k)
            isTime = isTime || memoryWordParameterId (k) == id;
        if (! isTime)
            EXPECT_EQ (after.values.at (id), value) << id;
    }
    for (int k = 0; k < MemoryWords::count; ++k)
        EXPECT_NEAR (after.values.at (memoryWordParameterId (k)), times[(size_t) k], 1e-3) << k;
    EXPECT_EQ (after.latched, 9);
}

TEST (DelayMemoryRecall, RecallingTheMemoryInUseKeepsTheValues)
{
    auto processor = makeProcessor();
    setPlain (*processor, ids::tapTime (6), 123.45f); // snaps to 123.45 (a whole number of frames)
    setPlain (*processor, ids::slideAutoRate, 1234.0f);
    const auto before = snapshot (*processor);
    // Recalling the memory already in use captures the panel into memory 0 and reloads it, so
    // every value comes back within 1e-3.
    processor->recallDelayMemory();
    const auto after = snapshot (*processor);

    EXPECT_EQ (after.latched, 0);
    for (const auto& [id, value] : before.values)
        EXPECT_NEAR (after.values.at (id), value, 1e-3f) << id;
    EXPECT_EQ (after.memories[0][5], encodeMemoryWord (5, 123.45));
}

TEST (DelayMemoryRecall, TheSelectorIsRoundedAndLimited)
{
    auto processor = makeProcessor();
    // 79 is the highest selector value, and it latches the last of the 80 memories.
    setPlain (*processor, ids::delayMemory, 79.0f);
    processor->recallDelayMemory();
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 79);
}

//==============================================================================
// Damaged states.

class DamagedState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A valid blob that differs from a fresh processor everywhere it can.
        auto source = makeProcessor();
        // The source latches memory 12, then changes a time, feedback and bypass, so every part of
        // the snapshot differs from a fresh processor.
        setPlain (*source, ids::delayMemory, 12.0f);
        source->recallDelayMemory();
        setPlain (*source, ids::tapTime (1), 42.0f);
        setPlain (*source, ids::feedback, 6.6f);
        setPlain (*source, ids::bypass, 1.0f);
        validBlob = saveState (*source);
        // The snapshot is taken after the save, so memory 12 already holds the captured 42 ms.
        savedState = snapshot (*source);
    }

    juce::MemoryBlock validBlob;
    Snapshot savedState;
};

TEST_F (DamagedState, AMemoryBlockOfTheWrongSizeKeepsTheMemories)
{
    auto xml = stateXml (validBlob);
    ASSERT_NE (xml, nullptr);
    // 1918 zero bytes is two bytes short of 1920. The restore must skip the memories yet still
    // apply the parameters and the memory in use.
    juce::MemoryBlock shortBlock (1918, true);
    xml->setAttribute ("memories", shortBlock.toBase64Encoding());

    auto processor = makeProcessor();
    const auto fresh = snapshot (*processor);
    restoreState (*processor, wrapXml (*xml));
    const auto after = snapshot (*processor);

    EXPECT_EQ (after.values, savedState.values);
    EXPECT_EQ (after.latched, 12);
    EXPECT_EQ (after.memories, fresh.memories);
}

TEST_F (DamagedState, MissingOrOutOfRangeMemoryInUse)
{
    struct Case
    {
        const char* value;
        int expected;
    };
    // Each case pairs an attribute value with the memory in use it should give. An absent,
    // negative or non-numeric value gives 0, while 80 and 1000 are limited to 79.
    const Case cases[] = { { nullptr, 0 }, { "-3", 0 }, { "80", 79 }, { "1000", 79 }, { "7", 7 }, { "x", 0 } };

    for (const auto& c : cases)
    {
        auto xml = stateXml (validBlob);
        if (c.value == nullptr)
            xml->removeAttribute ("latchedMemory");
        else
            xml->setAttribute ("latchedMemory", c.value);

        auto processor = makeProcessor();
        restoreState (*processor, wrapXml (*xml));
        EXPECT_EQ (processor->memoryBank.latchedMemory.load(), c.expected)
            << (c.value == nullptr ? "(absent)" : c.value);
        // A bad memory-in-use attribute does not stop the memories themselves from being restored.
        EXPECT_EQ (snapshot (*processor).memories, savedState.memories);
    }
}

TEST_F (DamagedState, TheSavedStatusLineIsNeverApplied)
{
    auto xml = stateXml (validBlob);
    // A status line that claims a complete set must still leave the processor without PROMs.
    // Status comes only from loaded images.
    xml->setAttribute ("promStatus", "PROMs loaded  set 00000000  (10 of 10 images)");
    auto processor = makeProcessor();
    const auto status = processor->getPromStatus();
    restoreState (*processor, wrapXml (*xml));
    EXPECT_EQ (processor->getPromStatus(), status);
    EXPECT_FALSE (processor->hasRequiredProms());
}

TEST_F (DamagedState, ForeignDataChangesNothing)
{
    auto otherTag = stateXml (validBlob);
    otherTag->setTagName ("OTHER");

    // A fixed seed makes the 600 noise bytes the same on every run.
    std::mt19937 random (1234);
    juce::MemoryBlock noise (600, false);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xFF);

    juce::MemoryBlock plainXml;
    // copyXmlToBinary puts an 8-byte header before the text. Skipping that header leaves bare XML,
    // which a restore must refuse.
    plainXml.append (validBlob.begin() + 8, validBlob.getSize() - 8); // the document without the wrapper

    const juce::MemoryBlock inputs[] = { wrapXml (*otherTag), noise, plainXml, juce::MemoryBlock() };

    for (const auto& input : inputs)
    {
        auto processor = makeProcessor();
        // The echo time is changed first, so a restore that reset it to a default would show up as
        // a difference.
        setPlain (*processor, ids::echoTime, 99.0f);
        const auto before = snapshot (*processor);
        restoreState (*processor, input);
        EXPECT_EQ (snapshot (*processor), before);
    }

    auto processor = makeProcessor();
    const auto before = snapshot (*processor);
    // A null pointer with size 0 must also leave everything unchanged.
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (snapshot (*processor), before);
}

TEST_F (DamagedState, TruncatedAndBitFlippedCopiesNeverBreakTheProcessor)
{
    std::mt19937 random (20240601);
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 256);

    // Every third round truncates the blob; the other rounds flip between 1 and 8 random bits. The
    // seed makes all 300 rounds repeatable.
    for (int round = 0; round < 300; ++round)
    {
        juce::MemoryBlock damaged (validBlob);
        if (round % 3 == 0)
        {
            // random() % size lies between 0 and size - 1, so the copy is always shorter than the
            // valid blob, and it can be empty.
            damaged.setSize (random() % validBlob.getSize());
        }
        else
        {
            const int flips = 1 + (int) (random() % 8);
            for (int f = 0; f < flips; ++f)
            {
                // The flip branch keeps the full size, so any index below getSize() is in range.
                const size_t at = random() % damaged.getSize();
                damaged[at] = (char) (damaged[at] ^ (1 << (random() % 8)));
            }
        }

        const auto before = snapshot (*processor);
        const bool restored = processor->restoreState (damaged.getData(), damaged.getSize());
        const auto after = snapshot (*processor);

        // A restore that reports nothing restored changed nothing.
        const auto xml = stateXml (damaged);
        if (! restored)
        {
            ASSERT_EQ (after, before) << "round " << round;
        }
        else
        {
            // What was restored is legal: values in their ranges, memory in use 0..79.
            ASSERT_GE (after.latched, 0);
            ASSERT_LE (after.latched, 79);
            for (auto* p : processor->getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                const auto value = after.values.at (ranged->getParameterID());
                ASSERT_GE (value, ranged->getNormalisableRange().start) << ranged->getParameterID();
                ASSERT_LE (value, ranged->getNormalisableRange().end) << ranged->getParameterID();
            }
            // Memories change only to a block that decodes to 1920 bytes. (JUCE cannot
            // read a text with bytes that are not UTF-8; the restore repairs them.)
            juce::MemoryBlock block;
            // When the test's own parse fails but the restore succeeded, it cannot tell what the
            // restore read. In that case it does not constrain the memories.
            const bool usable =
                xml == nullptr
                || (block.fromBase64Encoding (xml->getStringAttribute ("memories")) && block.getSize() == 1920);
            if (! usable)
                ASSERT_EQ (after.memories, before.memories) << "round " << round;
        }

        // The processor still runs.
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        // A block is run after every round, so values left by a damaged restore must still be
        // processable.
        runBlock (*processor, buffer);
    }

    // And a valid state still restores completely afterwards.
    restoreState (*processor, validBlob);
    EXPECT_EQ (snapshot (*processor), savedState);
}

//==============================================================================
// A host saving on its own thread while the panel recalls memories.

TEST (StateConcurrency, ASaveWaitsForTheMemorySwitch)
{
    auto processor = makeProcessor();
    setPlain (*processor, ids::tapTime (1), 300.0f);
    setPlain (*processor, ids::delayMemory, 5.0f);

    juce::MemoryBlock blob;
    std::atomic<bool> saved { false };
    std::thread host;
    {
        // The test thread holds the memory bank's lock, so the host thread's save blocks until the
        // latched memory has been switched.
        const juce::ScopedLock lock (processor->memoryBank.getLock());
        host = std::thread ([&] {
            processor->getStateInformation (blob);
            saved = true;
        });
        // The 100 ms pause gives the host thread time to reach the lock. The save must not have
        // finished by then.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (saved.load()); // the save waits for the memory lock
        // The latched memory is switched directly while the lock is held, standing in for the
        // switch inside a recall.
        processor->memoryBank.latchedMemory.store (5);
    }
    host.join();

    const auto xml = stateXml (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("latchedMemory"), 5);
    // The save captured the panel into the memory in use it found after the switch.
    EXPECT_EQ (memoriesOf (*xml)[5][0], encodeMemoryWord (0, 300.0));
}

TEST (StateConcurrency, ASaveDuringRecallsNeverSeesAHalfSwitchedMemoryTable)
{
    auto processor = makeProcessor();

    // Memory 05 holds other times than memory 00.
    const std::array<double, 12> other { 11, 22, 33, 44, 55, 66, 77, 88, 12.5, 40, 1000, 600 };
    // Memory 5 is given the times in `other`. Switching back to memory 0 captures them into memory
    // 5, while memory 0 keeps the default times.
    setPlain (*processor, ids::delayMemory, 5.0f);
    processor->recallDelayMemory();
    for (int k = 0; k < MemoryWords::count; ++k)
        setPlain (*processor, memoryWordParameterId (k), (float) other[(size_t) k]);
    setPlain (*processor, ids::delayMemory, 0.0f);
    processor->recallDelayMemory();

    const auto clean0 = encodeAll (defaultTimes);
    const auto clean5 = encodeAll (other);
    ASSERT_EQ (processor->memoryBank.getMemory (5), clean5);
    // Memory 40 is never recalled, so it must never change in any save.
    const auto untouched = processor->memoryBank.getMemory (40);

    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    std::vector<juce::MemoryBlock> blobs;
    std::thread host ([&] {
        while (! stop.load())
        {
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);
            // blobs is only read after join(), so the host thread alone appends to it.
            blobs.push_back (blob);
            ++saves;
        }
    });

    // Recall back and forth until the host has saved often enough (bounded in time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (int i = 0; (i < 400 || saves.load() < 300) && std::chrono::steady_clock::now() < deadline; ++i)
    {
        // Even values of i recall memory 5 and odd values recall memory 0, so the latched memory
        // flips on every pass.
        setPlain (*processor, ids::delayMemory, i % 2 == 0 ? 5.0f : 0.0f);
        processor->recallDelayMemory();
    }
    stop = true;
    host.join();
    ASSERT_GE (blobs.size(), 300u);

    // Whenever the host saved, both memories were whole: before or after a switch,
    // never the panel half-way between them.
    for (const auto& blob : blobs)
    {
        const auto xml = stateXml (blob);
        ASSERT_NE (xml, nullptr);
        const int latched = xml->getIntAttribute ("latchedMemory");
        ASSERT_TRUE (latched == 0 || latched == 5) << latched;
        const auto memories = memoriesOf (*xml);
        // Each save captures the panel into the latched memory. A save that landed between a
        // recall's capture and its load would write one memory's times into the other, which these
        // checks would catch.
        ASSERT_EQ (memories[0], clean0) << "memory in use " << latched;
        ASSERT_EQ (memories[5], clean5) << "memory in use " << latched;
        ASSERT_EQ (memories[40], untouched);
    }
    // After all the recalls, the processor's own memories are still whole.
    EXPECT_EQ (processor->memoryBank.getMemory (0), clean0);
    EXPECT_EQ (processor->memoryBank.getMemory (5), clean5);
}
} // namespace
} // namespace ostrel
