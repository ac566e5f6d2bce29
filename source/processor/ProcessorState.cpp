// The delay memories (capture and recall) and the saved state of the processor.
#include "OstrelProcessor.h"

#include "ParameterIds.h"
#include "SavedStateFormat.h"
#include "SavedStateReader.h"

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
    // Non-finite values are replaced in the copy before it becomes text: JUCE's
    // number-to-text conversion is undefined for NaN.
    auto state = parameters.copyState();
    replaceNonFiniteValues (state);

    auto xml = state.createXml();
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

// A host may have set a parameter to NaN; the saved state carries the
// parameter's default instead, so the NaN never comes back in a restore.
void OstrelProcessor::replaceNonFiniteValues (juce::ValueTree& state) const
{
    for (auto child : state)
        if (child.hasType ("PARAM") && ! std::isfinite ((double) child.getProperty ("value")))
            if (auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
                child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
}

void OstrelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, (size_t) juce::jmax (0, sizeInBytes));
}

bool OstrelProcessor::restoreState (const void* data, size_t sizeInBytes)
{
    try
    {
        const auto ids = parameterIdsOf (getParameters());
        const auto saved = readSavedState (data, sizeInBytes, ids);
        if (! saved.has_value())
            return false;

        // A fresh tree holding only what the state may set: one PARAM per
        // parameter, in the order the parameters' own tree keeps them, so that a
        // restored state saves back as it was. A value that is not finite gives
        // the parameter its default; a parameter the state does not name keeps its
        // value (as JUCE's own restore leaves it), written out so that every later
        // save names every parameter with a value.
        juce::Array<int> order;
        for (const auto& child : parameters.state)
            if (const int i = ids.indexOf (child.getProperty ("id").toString()); i >= 0 && ! order.contains (i))
                order.add (i);
        for (int i = 0; i < ids.size(); ++i)
            if (! order.contains (i))
                order.add (i);

        juce::ValueTree tree (parameters.state.getType());
        for (const int i : order)
        {
            const auto& value = saved->values[(size_t) i];
            auto* parameter = parameters.getParameter (ids[i]);
            const float current = parameters.getRawParameterValue (ids[i])->load();
            const float fallback = std::isfinite (current) ? current
                                                           : parameter->convertFrom0to1 (parameter->getDefaultValue());
            const float plain = ! value.saved ? fallback
                              : value.finite  ? value.value
                                              : parameter->convertFrom0to1 (parameter->getDefaultValue());
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", ids[i], nullptr);
            child.setProperty ("value", plain, nullptr);
            tree.appendChild (child, nullptr);
        }

        setPanelLoading (true);
        parameters.replaceState (tree);

        {
            const juce::ScopedLock lock (memoryLock);
            if (saved->memories.has_value())
                memories = *saved->memories;
            latchedMemory.store (saved->latchedMemory.value_or (0));
            panelLoading = false;
        }

        stateRestored.store (true);
        return true;
    }
    catch (...)
    {
        // A damaged state is ignored from the failing step on.
        setPanelLoading (false);
        return false;
    }
}
