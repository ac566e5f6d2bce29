// Saved states that the state fuzzer (fuzz/juce/StateFuzzer.cpp) found to
// break the restore, kept so the faults stay fixed. Each test names what went wrong.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace processortest;
namespace ids = ostrel::ids;

// A state saved with memory 12 in use and a few edited values.
juce::MemoryBlock editedState()
{
    auto source = makeProcessor();
    setPlain (*source, ids::delayMemory, 12.0f);
    source->recallDelayMemory();
    setPlain (*source, ids::tapTime (2), 321.0f);
    setPlain (*source, ids::feedback, 3.3f);
    return saveState (*source);
}

juce::String documentOf (const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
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
    ASSERT_EQ (juce::parseXML (repeated)->getNumAttributes(), 6);   // both copies are kept
    const auto damaged = wrapDocument (repeated);

    auto processor = makeProcessor();
    restoreState (*processor, damaged);

    const auto parameterState = processor->parameters.copyState();
    EXPECT_FALSE (parameterState.hasProperty ("memories"));
    EXPECT_FALSE (parameterState.hasProperty ("latchedMemory"));
    EXPECT_FALSE (parameterState.hasProperty ("promStatus"));

    auto reference = makeProcessor();
    restoreState (*reference, valid);
    EXPECT_EQ (processor->latchedMemory.load(), 12);
    for (int m = 0; m < delayMemoryCount; ++m)
        ASSERT_EQ (processor->getMemory (m), reference->getMemory (m)) << "memory " << m;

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
