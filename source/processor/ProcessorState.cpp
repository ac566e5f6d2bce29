// The ENABLE key's recall and the saved state of the processor.
#include "OstrelProcessor.h"

#include "ParameterIds.h"
#include "SavedStateFormat.h"
#include "SavedStateReader.h"

#include <cmath>

namespace ostrel
{
void OstrelProcessor::recallDelayMemory()
{
    memoryBank.recall();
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

    const auto bank = memoryBank.snapshotForSave();
    xml->setAttribute (savedState::memoriesAttribute, memoriesToBlock (bank.memories).toBase64Encoding());
    xml->setAttribute (savedState::latchedMemoryAttribute, bank.latchedMemory);
    {
        const juce::ScopedLock lock (savedPromStatusLock);
        xml->setAttribute (savedState::promStatusAttribute, savedPromStatus);
    }

    // The format stamp, after the parameters: release 1.0.0 reads past it (its
    // parameter state keeps it as an unknown child), and a later release reads
    // it to bring older documents up to date.
    xml->createNewChildElement (savedState::formatTag)
        ->setAttribute (savedState::versionAttribute, savedState::formatVersion);

    copyXmlToBinary (*xml, destData);
}

// A host may have set a parameter to NaN; the saved state carries the
// parameter's default instead, so the NaN never comes back in a restore.
void OstrelProcessor::replaceNonFiniteValues (juce::ValueTree& state) const
{
    for (auto child : state)
        if (child.hasType (savedState::parameterTag)
            && ! std::isfinite ((double) child.getProperty (savedState::valueAttribute)))
            if (auto* parameter = parameters.getParameter (child.getProperty (savedState::idAttribute).toString()))
                child.setProperty (savedState::valueAttribute,
                                   parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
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
            if (const int i = ids.indexOf (child.getProperty (savedState::idAttribute).toString());
                i >= 0 && ! order.contains (i))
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
            const float defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
            const float fallback = std::isfinite (current) ? current : defaultValue;
            const float plain = ! value.saved ? fallback : value.finite ? value.value : defaultValue;
            juce::ValueTree child (savedState::parameterTag);
            child.setProperty (savedState::idAttribute, ids[i], nullptr);
            child.setProperty (savedState::valueAttribute, plain, nullptr);
            tree.appendChild (child, nullptr);
        }

        // A factory preset sets the panel only: the memories and the memory in
        // use stay as they are.
        const bool preset = saved->presetName.has_value();
        const int latched = preset ? memoryBank.latchedMemory.load() : saved->latchedMemory.value_or (0);

        memoryBank.beginPanelLoad();
        parameters.replaceState (tree);
        memoryBank.finishPanelLoad (preset ? std::nullopt : saved->memories, latched);

        stateRestored.store (true);
        return true;
    }
    catch (...)
    {
        // A damaged state is ignored from the failing step on.
        memoryBank.abandonPanelLoad();
        return false;
    }
}
} // namespace ostrel
