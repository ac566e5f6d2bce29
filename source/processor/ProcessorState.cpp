// The delay memories (capture and recall) and the saved state of the processor.
#include "OstrelProcessor.h"

#include "ParameterIds.h"

#include <cmath>

namespace
{
constexpr const char* memoriesAttribute = "memories";
constexpr const char* latchedMemoryAttribute = "latchedMemory";
constexpr const char* promStatusAttribute = "promStatus";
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

    copyXmlToBinary (*xml, destData);
}

void OstrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    try
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);
        if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
            return;

        auto tree = juce::ValueTree::fromXml (*xml);
        if (! tree.isValid())
            return;

        DelayMemories restored {};
        juce::MemoryBlock block;
        const bool memoriesUsable = block.fromBase64Encoding (tree.getProperty (memoriesAttribute).toString())
                                 && memoriesFromBlock (block, restored);

        const int latched = juce::jlimit (0, delayMemoryCount - 1,
                                          (int) tree.getProperty (latchedMemoryAttribute, 0));

        // These travel beside the parameters, not as part of their state. A
        // damaged document can repeat an attribute, and the tree keeps every copy.
        for (const auto* name : { memoriesAttribute, latchedMemoryAttribute, promStatusAttribute })
            while (tree.hasProperty (name))
                tree.removeProperty (name, nullptr);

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
