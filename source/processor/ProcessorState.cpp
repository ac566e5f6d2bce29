// The delay memories (capture and recall) and the saved state of the processor.
#include "OstrelProcessor.h"

#include "ParameterIds.h"
#include "SavedBase64.h"
#include "SavedStateFormat.h"
#include "proms/WellFormedUtf8.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr const char* memoriesAttribute = "memories";
constexpr const char* latchedMemoryAttribute = "latchedMemory";
constexpr const char* promStatusAttribute = "promStatus";

// JUCE's XML reader keeps every copy of an attribute that a damaged document
// repeats, and so does the value tree made from it. The tree reads the first
// copy but writes the last one when saved, so a parameter would be saved with
// another value (or under another ID) than the one it was given. Only the first
// copy of each property is kept, on every node.
void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
{
    std::vector<juce::Identifier> names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (std::find (names.begin(), names.end(), name) == names.end())
            names.push_back (name);
    }

    if ((int) names.size() != tree.getNumProperties())
    {
        std::vector<juce::var> values;
        for (const auto& name : names)
            values.push_back (tree.getProperty (name));   // the first copy

        tree.removeAllProperties (nullptr);
        for (size_t i = 0; i < names.size(); ++i)
            tree.setProperty (names[i], values[i], nullptr);
    }

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}
} // namespace

void OstrelProcessor::captureLatchedMemory()
{
    auto& memory = memories[(size_t) juce::jlimit (0, delayMemoryCount - 1, latchedMemory.load())];

    for (int k = 0; k < MemoryWords::count; ++k)
        if (auto* value = parameters.getRawParameterValue (memoryWordParameterId (k)))
            memory[k] = encodeMemoryWord (k, (double) value->load());
}

void OstrelProcessor::setPanelLoading (bool loading)
{
    const juce::ScopedLock lock (memoryLock);
    panelLoading = loading;
}

MemoryWords OstrelProcessor::getMemory (int memoryNumber) const
{
    const juce::ScopedLock lock (memoryLock);
    return memories[(size_t) juce::jlimit (0, delayMemoryCount - 1, memoryNumber)];
}

void OstrelProcessor::recallDelayMemory()
{
    MemoryWords recalled;
    {
        const juce::ScopedLock lock (memoryLock);
        captureLatchedMemory();

        int m = 0;
        if (auto* selector = parameters.getRawParameterValue (ostrel::ids::delayMemory))
            m = juce::jlimit (0, delayMemoryCount - 1, (int) std::lround ((double) selector->load()));

        latchedMemory.store (m);
        recalled = memories[(size_t) m];
        panelLoading = true;
    }

    // Parameters are set outside the lock; no gesture: this is the unit's own recall.
    for (int k = 0; k < MemoryWords::count; ++k)
        if (auto* parameter = parameters.getParameter (memoryWordParameterId (k)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) decodeMemoryWord (k, recalled[k])));

    setPanelLoading (false);

    memoryRecalled.store (true);
}

void OstrelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = parameters.copyState().createXml();
    if (xml == nullptr)
        return;

    {
        const juce::ScopedLock lock (memoryLock);

        // While a recall or a restore is loading the panel, it holds part old and
        // part new values that belong to no memory: the table is saved as it is.
        if (! panelLoading)
            captureLatchedMemory();

        xml->setAttribute (memoriesAttribute, memoriesToBlock (memories).toBase64Encoding());
        xml->setAttribute (latchedMemoryAttribute, latchedMemory.load());
        xml->setAttribute (promStatusAttribute, savedPromStatus);
    }

    // The format stamp, after the parameters: release 1.0.0 reads past it (its
    // parameter state keeps it as an unknown child), and a later release reads
    // it to bring older documents up to date.
    xml->createNewChildElement (ostrel::savedState::formatTag)
       ->setAttribute (ostrel::savedState::versionAttribute, ostrel::savedState::formatVersion);

    copyXmlToBinary (*xml, destData);
}

void OstrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        // JUCE's binary form: a magic number, the text's length and the text.
        // JUCE's XML reader reads past the end of text that is not UTF-8; such
        // a text is no document JUCE wrote, and is ignored like other foreign data.
        if (data != nullptr && sizeInBytes > 8)
        {
            const auto* bytes = static_cast<const char*> (data);
            const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
            if (textLength > 0 && ! isWellFormedUtf8 (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, textLength)))
                return;
        }

        const auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
            return;

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return;

        keepFirstOfRepeatedProperties (tree);

        DelayMemories restored {};
        juce::MemoryBlock block;
        const bool memoriesUsable = decodeSavedBase64 (tree.getProperty (memoriesAttribute).toString(), block)
                                 && memoriesFromBlock (block, restored);

        const int latched = juce::jlimit (0, delayMemoryCount - 1,
                                          (int) tree.getProperty (latchedMemoryAttribute, 0));

        // These travel beside the parameters, not as part of their state.
        tree.removeProperty (memoriesAttribute, nullptr);
        tree.removeProperty (latchedMemoryAttribute, nullptr);
        tree.removeProperty (promStatusAttribute, nullptr);
        for (auto stamp = tree.getChildWithName (ostrel::savedState::formatTag); stamp.isValid();
             stamp = tree.getChildWithName (ostrel::savedState::formatTag))
            tree.removeChild (stamp, nullptr);

        setPanelLoading (true);
        parameters.replaceState (tree);

        {
            const juce::ScopedLock lock (memoryLock);
            if (memoriesUsable)
                memories = restored;
            latchedMemory.store (latched);
            panelLoading = false;
        }

        stateRestored.store (true);
    }
    catch (...)
    {
        // A damaged state is ignored from the failing step on.
        setPanelLoading (false);
    }
}
