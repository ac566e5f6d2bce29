// Saved states that the state fuzzer (fuzz/juce/StateFuzzer.cpp) found to
// break the restore, kept so the faults stay fixed. Each test names what went wrong.

#include "ProcessorTestSupport.h"
#include "processor/SavedBase64.h"

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
using namespace processortest;

juce::String documentOf (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          : juce::String();
}

juce::MemoryBlock wrapDocument (const juce::String& document)
{
    const auto xml = juce::parseXML (document);
    juce::MemoryBlock blob;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}
} // namespace

// JUCE's XML reader keeps an attribute that a document repeats, and the value
// tree made from it holds both copies. The restore removed only the first copy
// of "memories", "latchedMemory" and "promStatus", so the second one stayed in
// the parameter state and came back in every later save.
TEST (StateFuzzRegression, RepeatedStateAttributesStayOutOfTheParameterState)
{
    const auto valid = editedState();
    const auto document = documentOf (valid);
    ASSERT_TRUE (document.startsWith ("<PARAMS memories=\""));

    const auto source = juce::parseXML (document);
    ASSERT_NE (source, nullptr);
    const auto memories = source->getStringAttribute ("memories");
    const auto repeated = document.replaceFirstOccurrenceOf (
        "<PARAMS ", "<PARAMS latchedMemory=\"12\" promStatus=\"old status\" memories=\"" + memories + "\" ");
    ASSERT_EQ (juce::parseXML (repeated)->getNumAttributes(), 6); // both copies are kept
    const auto damaged = wrapDocument (repeated);

    auto processor = makeProcessor();
    restoreState (*processor, damaged);

    const auto parameterState = processor->parameters.copyState();
    EXPECT_FALSE (parameterState.hasProperty ("memories"));
    EXPECT_FALSE (parameterState.hasProperty ("latchedMemory"));
    EXPECT_FALSE (parameterState.hasProperty ("promStatus"));

    auto reference = makeProcessor();
    restoreState (*reference, valid);
    EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 12);
    for (int m = 0; m < delayMemoryCount; ++m)
        ASSERT_EQ (processor->memoryBank.getMemory (m), reference->memoryBank.getMemory (m)) << "memory " << m;

    // The next save is an ordinary document: the three attributes once each, in their order.
    const auto blob = saveState (*processor);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (saved, nullptr);
    ASSERT_EQ (saved->getNumAttributes(), 3);
    EXPECT_EQ (saved->getAttributeName (0), "memories");
    EXPECT_EQ (saved->getAttributeName (1), "latchedMemory");
    EXPECT_EQ (saved->getAttributeName (2), "promStatus");
    EXPECT_EQ (saved->getStringAttribute ("promStatus"), processor->getPromStatus());
    EXPECT_EQ (blob, saveState (*reference));
}

// A parameter element that repeats "value" or "id": the parameter took the
// first copy, but the next save wrote the last one, so the saved state held
// another value than the one in effect (or moved it to another parameter).
TEST (StateFuzzRegression, RepeatedParameterAttributesAreSavedAsApplied)
{
    auto source = makeProcessor();
    setPlain (*source, ids::echoTime, 444.0f);
    const auto document = documentOf (saveState (*source));

    const auto tap7 = juce::String ("id=\"") + ids::tapTime (7) + "\"";
    const auto echo = juce::String ("id=\"") + ids::echoTime + "\"";
    const auto damagedText = document.replaceFirstOccurrenceOf (tap7, tap7 + " value=\"16\"")
                                 .replaceFirstOccurrenceOf (echo, echo + " id=\"" + ids::tapTime (8) + "\"");
    ASSERT_EQ (damagedText.length(), document.length() + 11 + 23); // both copies went in

    auto processor = makeProcessor();
    restoreState (*processor, wrapDocument (damagedText));
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (7)), 16.0f); // the first copy counts
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::echoTime), 444.0f);
    EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (8)), 1000.0f);

    // What is saved next restores to the values in effect.
    auto again = makeProcessor();
    restoreState (*again, saveState (*processor));
    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (plainValue (*again, id), plainValue (*processor, id)) << id;
    }
}

// JUCE's XML reader steps through text by lead bytes alone: a document that
// ended inside a multi-byte sequence made it read past the end of the blob.
// Bytes that are not UTF-8 are repaired before JUCE reads the text; the rest of
// the state is restored, and a document cut short is still refused.
TEST (StateFuzzRegression, TextThatIsNotUtf8IsRepaired)
{
    const auto document = documentOf (editedState()).toStdString();
    const auto statusAttribute = document.find ("promStatus=\"");
    ASSERT_NE (statusAttribute, std::string::npos);
    const auto status = statusAttribute + 12; // inside the status text

    // A short document cut inside a sequence: JUCE read past the end of it.
    struct Case
    {
        const char* what;
        std::string text;
        bool restores;
    };
    const std::string shortDocument = "<PARAMS latchedMemory=\"7\"><PARAM id=\"/Ostrel/Echo/Time\" value=\"5\"/>";
    const Case cases[] = {
        { "cut short inside a sequence", shortDocument + "\xf4\x80", false },
        { "a stray continuation byte", document.substr (0, status) + "\x80" + document.substr (status), true },
        { "an overlong form", document.substr (0, status) + "\xc0\xaf" + document.substr (status), true },
        { "a surrogate", document.substr (0, status) + "\xed\xa0\x80" + document.substr (status), true },
        { "proper UTF-8", document.substr (0, status) + "\xe2\x80\x93" + document.substr (status), true },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        setPlain (*processor, ids::echoTime, 99.0f);
        const auto before = saveState (*processor);

        restoreState (*processor, wrapText (c.text));

        if (c.restores)
        {
            EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 12) << c.what;
            EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (2)), 321.0f) << c.what;
        }
        else
        {
            EXPECT_EQ (saveState (*processor), before) << c.what;
        }
    }
}

// JUCE's base-64 reader sizes its block to the count in front of the dot before
// it reads a character: "-920." asked for a block of nearly 2^64 bytes (the
// restore threw and was abandoned whole; under AddressSanitizer the process
// stopped), and a large count allocated gigabytes.
TEST (StateFuzzRegression, TheBase64CountIsCheckedBeforeAnythingIsAllocated)
{
    juce::MemoryBlock memories (delayMemoryBlockSize, true);
    memories[5] = 7;
    const auto valid = memories.toBase64Encoding();
    const auto characters = valid.fromFirstOccurrenceOf (".", false, false);

    struct Case
    {
        juce::String text;
        bool decodes;
        size_t size;
    };
    const Case cases[] = {
        { valid, true, delayMemoryBlockSize },
        { juce::MemoryBlock (1, true).toBase64Encoding(), true, 1 },
        { "0.", true, 0 },
        { "-920." + characters, false, 0 },
        { "2000000000." + characters, false, 0 },
        { "18446744073709551615." + characters, false, 0 },
        { "99999999999999999999999999." + characters, false, 0 },
        { juce::String (delayMemoryBlockSize + 1) + "." + characters, false, 0 }, // one byte more than it holds
        { " 1920." + characters, false, 0 },
        { "+1920." + characters, false, 0 },
        { "." + characters, false, 0 },
        { characters, false, 0 }, // no dot
        { "", false, 0 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block (16, true);
        EXPECT_EQ (decodeSavedBase64 (c.text, block), c.decodes) << c.text.substring (0, 24);
        EXPECT_EQ (block.getSize(), c.size) << c.text.substring (0, 24);
    }

    juce::MemoryBlock block;
    ASSERT_TRUE (decodeSavedBase64 (valid, block));
    EXPECT_EQ (block, memories);
}

TEST (StateFuzzRegression, ADamagedMemoryCountKeepsTheMemoriesAndRestoresTheRest)
{
    const auto valid = editedState();

    for (const juce::String count : { "-920", "2000000000", "4294967295" })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
        ASSERT_NE (xml, nullptr);
        const auto memories = xml->getStringAttribute ("memories");
        xml->setAttribute ("memories", count + memories.fromFirstOccurrenceOf (".", true, false));
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

        auto processor = makeProcessor();
        const auto fresh = processor->memoryBank.getMemory (12);
        restoreState (*processor, damaged);

        EXPECT_EQ (processor->memoryBank.latchedMemory.load(), 12) << count;
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::tapTime (2)), 321.0f) << count;
        EXPECT_FLOAT_EQ (plainValue (*processor, ids::feedback), 3.3f) << count;
        EXPECT_EQ (processor->memoryBank.getMemory (12), fresh) << count; // the memories are kept
    }
}

TEST (StateFuzzRegression, AnUnreadableStandaloneStateIsFound)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PARAMS"), blob);

    struct Case
    {
        const char* what;
        juce::String value;
        bool present;
        bool unreadable;
    };
    const Case cases[] = {
        { "none saved", {}, false, false },
        { "a saved state", blob.toBase64Encoding(), true, false },
        { "a negative count", "-920.AAAA", true, true },
        { "a count past its text", "4000.AAAA", true, true },
        { "no count", "AAAA", true, true },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.present)
            settings.setValue ("filterState", c.value);
        EXPECT_EQ (hasUnreadableStandaloneState (settings), c.unreadable) << c.what;
    }
}
} // namespace ostrel
