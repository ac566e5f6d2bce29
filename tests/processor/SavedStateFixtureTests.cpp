// States saved by release 1.0.0, kept under tests/processor/states/: every
// later build restores them to exactly the values they were saved with and
// saves them back unchanged. A renamed parameter ID, a changed default or a
// changed memory encoding fails here at once.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace ostrel
{
namespace
{
using namespace processortest;

using Values = std::map<juce::String, float>;

juce::File stateFile (const char* name)
{
    return juce::File (OSTREL_SOURCE_DIR).getChildFile ("tests/processor/states").getChildFile (name);
}

juce::MemoryBlock loadState (const char* name)
{
    juce::MemoryBlock blob;
    EXPECT_TRUE (stateFile (name).loadFileAsData (blob)) << name;
    return blob;
}

// The default panel, written out value by value.
Values defaultPanel()
{
    Values v;
    const float levels[8] = { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };
    for (int n = 1; n <= 8; ++n)
    {
        v[ids::tapTime (n)] = 125.0f * (float) n;
        v[ids::tapLevel (n)] = levels[n - 1];
        v[ids::tapOutput (n)] = n % 2 == 1 ? 0.0f : 2.0f;
    }
    v[ids::echoTime] = 300.0f;
    v[ids::slidePosition] = 0.0f;
    v[ids::slideAuto] = 0.0f;
    v[ids::slideAutoLimit] = 20.0f;
    v[ids::slideAutoRate] = 1900.0f;
    v[ids::modeDelay] = 1.0f;
    v[ids::modeReverb] = 0.0f;
    v[ids::modeEcho] = 0.0f;
    v[ids::reverbMemory] = 7.0f;
    v[ids::delayMemory] = 0.0f;
    v[ids::inputLevel] = 0.0f;
    v[ids::feedback] = 0.0f;
    v[ids::hfResponse] = 10.0f;
    v[ids::lfResponse] = 10.0f;
    v[ids::bypassLevel] = 0.0f;
    v[ids::bypass] = 0.0f;
    v[ids::compander] = 0.0f;
    v[ids::timeEdits] = 0.0f;
    v[ids::outputTrim] = 0.0f;
    return v;
}

// Every parameter at the top (or the bottom) of its range.
Values panelAtEnds (bool top)
{
    Values v;
    for (int n = 1; n <= 8; ++n)
    {
        v[ids::tapTime (n)] = top ? 1638.375f : 0.0f;
        v[ids::tapLevel (n)] = top ? 10.0f : 0.0f;
        v[ids::tapOutput (n)] = top ? 2.0f : 0.0f;
    }
    v[ids::echoTime] = top ? 1638.375f : 0.0f;
    v[ids::slidePosition] = top ? 819.175f : -819.2f;
    v[ids::slideAutoLimit] = top ? 1638.375f : 0.0f;
    v[ids::slideAutoRate] = top ? 1999.0f : 0.0f;
    v[ids::reverbMemory] = top ? 31.0f : 0.0f;
    v[ids::delayMemory] = top ? 79.0f : 0.0f;
    v[ids::inputLevel] = top ? 12.0f : -60.0f;
    v[ids::feedback] = top ? 10.0f : 0.0f;
    v[ids::hfResponse] = top ? 10.0f : 0.0f;
    v[ids::lfResponse] = top ? 10.0f : 0.0f;
    v[ids::bypassLevel] = top ? 6.0f : -60.0f;
    v[ids::outputTrim] = top ? 12.0f : -24.0f;
    for (const char* choice : { ids::slideAuto, ids::modeDelay, ids::modeReverb, ids::modeEcho, ids::bypass,
                                ids::compander, ids::timeEdits })
        v[choice] = top ? 1.0f : 0.0f;
    return v;
}

// The twelve memory words (tap 1-8, slide, limit, rate, echo) in the unit's encoding.
const MemoryWords defaultWords { { 0xEC77, 0xD8EF, 0xC567, 0xB1DF, 0x9E57, 0x8ACF, 0x7747, 0x63BF, 0x0000, 0xFCDF,
                                   0x0065, 0xD11F } };
const MemoryWords topWords { { 0, 0, 0, 0, 0, 0, 0, 0, 0x7FFF, 0, 0, 0 } };
const MemoryWords bottomWords { { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 0xFFFF,
                                  0x07FF, 0xFFFF } };

// Memory 12 as edited: taps 157 + 37 (n - 1) ms, slide -66 ms, limit 20 ms, rate 540, echo 212 ms.
const MemoryWords memory12Words { { 0xE777, 0xE1AF, 0xDBE7, 0xD61F, 0xD057, 0xCA8F, 0xC4C7, 0xBEFF, 0xF5B0, 0xFCDF,
                                    0x05D6, 0xDEDF } };
// Memory 3: taps 67 + 37 (n - 1) ms, slide -16.5 ms, rate 135, echo 203 ms.
const MemoryWords memory3Words { { 0xF587, 0xEFBF, 0xE9F7, 0xE42F, 0xDE67, 0xD89F, 0xD2D7, 0xCD0F, 0xFD6C, 0xFCDF,
                                   0x0775, 0xE047 } };
// Memory 40: taps 437 + 37 (n - 1) ms, slide -220 ms, rate 1800, echo 240 ms.
const MemoryWords memory40Words { { 0xBBB7, 0xB5EF, 0xB027, 0xAA5F, 0xA497, 0x9ECF, 0x9907, 0x933F, 0xDDA0, 0xFCDF,
                                    0x00CC, 0xDA7F } };

struct SavedCase
{
    const char* file;
    Values values;
    std::map<int, MemoryWords> changedMemories; // every other memory holds defaultWords
    int memoryInUse;
};

std::vector<SavedCase> savedCases()
{
    auto edited = defaultPanel();
    for (int n = 1; n <= 8; ++n)
        edited[ids::tapTime (n)] = (float) (120 + 37 * n);
    edited[ids::slidePosition] = -66.0f;
    edited[ids::slideAutoRate] = 540.0f;
    edited[ids::echoTime] = 212.0f;
    edited[ids::delayMemory] = 12.0f;
    edited[ids::feedback] = 6.0f;
    edited[ids::modeReverb] = 1.0f;

    return {
        { "1.0.0-default.state", defaultPanel(), {}, 0 },
        { "1.0.0-memory12-edited.state",
          edited,
          { { 3, memory3Words }, { 12, memory12Words }, { 40, memory40Words } },
          12 },
        { "1.0.0-all-maximum.state", panelAtEnds (true), { { 0, topWords }, { 79, topWords } }, 79 },
        { "1.0.0-all-minimum.state", panelAtEnds (false), { { 0, bottomWords } }, 0 },
    };
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

std::map<juce::String, juce::String> savedParameterTexts (const juce::XmlElement& document)
{
    std::map<juce::String, juce::String> texts;
    for (auto* child : document.getChildWithTagNameIterator ("PARAM"))
        texts[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
    return texts;
}

// Restores the case's file into a fresh processor and checks every parameter,
// every memory and the memory in use.
void expectRestoredExactly (const SavedCase& c)
{
    SCOPED_TRACE (c.file);
    const auto blob = loadState (c.file);
    auto processor = makeProcessor();
    ASSERT_TRUE (processor->restoreState (blob.getData(), blob.getSize()));

    ASSERT_EQ (c.values.size(), (size_t) 43);
    for (const auto& [id, value] : c.values)
        EXPECT_FLOAT_EQ (plainValue (*processor, id), value) << id;

    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), c.memoryInUse);
    for (int m = 0; m < delayMemoryCount; ++m)
    {
        const auto changed = c.changedMemories.find (m);
        EXPECT_EQ (processor->memoryBank.getMemory (m),
                   changed != c.changedMemories.end() ? changed->second : defaultWords)
            << "memory " << m;
    }
}
} // namespace

TEST (SavedStatesOfRelease100, RestoreToTheirExactValues)
{
    for (const auto& c : savedCases())
        expectRestoredExactly (c);
}

// States as a later format may write them: the memory 12 state with an unknown
// element that holds children (among them a PARAM of a known ID, which belongs
// to that element and not to the parameter), unknown attributes, a higher
// stamp, and PARAM elements with children of their own. Every known part is
// restored exactly as from the 1.0.0 file.
TEST (SavedStateFormat, LaterFormatsRestoreEveryKnownPart)
{
    auto edited = savedCases()[1];
    ASSERT_STREQ (edited.file, "1.0.0-memory12-edited.state");

    for (const char* file : { "later-format-nested-elements.state", "later-format-param-children.state" })
    {
        auto c = edited;
        c.file = file;
        expectRestoredExactly (c);
    }
}

TEST (SavedStatesOfRelease100, TheirMemoriesRecallToTheirTimes)
{
    auto processor = makeProcessor();
    restoreState (*processor, loadState ("1.0.0-memory12-edited.state"));

    struct Recall
    {
        int memory;
        float firstTap, tapStep, slide, rate, echo;
    };
    for (const auto& r : { Recall { 3, 67, 37, -16.5f, 135, 203 }, Recall { 40, 437, 37, -220, 1800, 240 },
                           Recall { 5, 125, 125, 0, 1900, 300 } })
    {
        SCOPED_TRACE (r.memory);
        setPlain (*processor, ids::delayMemory, (float) r.memory);
        processor->recallDelayMemory();

        for (int n = 1; n <= 8; ++n)
            EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (n)), r.firstTap + r.tapStep * (float) (n - 1)) << n;
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::slidePosition), r.slide);
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::slideAutoLimit), 20.0f);
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::slideAutoRate), r.rate);
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::echoTime), r.echo);
    }
}

TEST (SavedStatesOfRelease100, SaveBackUnchanged)
{
    for (const auto& c : savedCases())
    {
        SCOPED_TRACE (c.file);
        const auto original = documentOf (loadState (c.file));
        ASSERT_NE (original, nullptr);

        auto processor = makeProcessor();
        restoreState (*processor, loadState (c.file));
        const auto again = documentOf (saveState (*processor));
        ASSERT_NE (again, nullptr);

        EXPECT_EQ (savedParameterTexts (*again), savedParameterTexts (*original));
        EXPECT_EQ (again->getStringAttribute ("memories"), original->getStringAttribute ("memories"));
        EXPECT_EQ (again->getStringAttribute ("latchedMemory"), original->getStringAttribute ("latchedMemory"));
    }
}

TEST (SavedStateFormat, AStateCarriesOneStampAfterItsParameters)
{
    auto processor = makeProcessor();
    const auto first = saveState (*processor);
    const auto document = documentOf (first);
    ASSERT_NE (document, nullptr);

    ASSERT_EQ (document->getNumChildElements(), 44);
    const auto* stamp = document->getChildElement (43);
    EXPECT_TRUE (stamp->hasTagName ("FORMAT"));
    EXPECT_EQ (stamp->getIntAttribute ("version", -1), 1);
    EXPECT_EQ (document->getChildByName ("FORMAT"), stamp);

    // Restored and saved again: the stamp is no parameter state, so it never doubles.
    auto other = makeProcessor();
    restoreState (*other, first);
    EXPECT_EQ (saveState (*other), first);
}

TEST (SavedStateFormat, AStateOfALaterFormatIsReadAsFarAsItIsKnown)
{
    auto processor = makeProcessor();
    setPlain (*processor, ids::feedback, 4.2f);
    auto document = documentOf (saveState (*processor));
    ASSERT_NE (document, nullptr);
    document->getChildByName ("FORMAT")->setAttribute ("version", 2);
    document->createNewChildElement ("FORMAT")->setAttribute ("version", 3); // a damaged copy
    auto* unknown = document->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "/Ostrel/Later/Parameter");
    unknown->setAttribute ("value", 1.0);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*document, blob);
    auto restored = makeProcessor();
    restoreState (*restored, blob);
    EXPECT_FLOAT_EQ (plainValue (*restored, ids::feedback), 4.2f);

    const auto again = documentOf (saveState (*restored));
    ASSERT_NE (again, nullptr);
    int stamps = 0;
    for (auto* stamp : again->getChildWithTagNameIterator ("FORMAT"))
    {
        ++stamps;
        EXPECT_EQ (stamp->getIntAttribute ("version", -1), 1);
    }
    EXPECT_EQ (stamps, 1);
}
} // namespace ostrel
