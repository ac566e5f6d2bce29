/*
 * Keeps the table of delay memories in step with the panel's time parameters. A capture encodes
 * the current parameter values into the memory in use; a recall switches memories and writes a
 * stored memory back into the parameters; saves and restores read or replace the table. The table,
 * the memory in use and panelLoading change only under the one critical section. Recall writes the
 * parameters after releasing it, with panelLoading set, so a save in between keeps the table
 * rather than capturing a half-loaded panel.
 */
#include "DelayMemoryBank.h"

#include "ParameterIds.h"

#include <cmath>

namespace ostrel
{
DelayMemoryBank::DelayMemoryBank (juce::AudioProcessorValueTreeState& parameterState)
    : parameters (parameterState)
{
}

int DelayMemoryBank::clampMemoryNumber (int memoryNumber) noexcept
{
    // Out-of-range numbers are pinned to the nearest end: with 80 memories, -3 gives 0 and 95
    // gives 79.
    return juce::jlimit (0, delayMemoryCount - 1, memoryNumber);
}

void DelayMemoryBank::fillWithCurrentPanel()
{
    const juce::ScopedLock scoped (lock);
    // Capturing into memory 0 and copying it to every other memory leaves all memories identical,
    // with memory 0 in use.
    latchedMemory.store (0);
    captureLatchedMemory();
    for (int m = 1; m < delayMemoryCount; ++m)
        memories[(size_t) m] = memories[0];
}

void DelayMemoryBank::captureLatchedMemory()
{
    // Clamping keeps a latchedMemory restored from a state inside the table; a word whose
    // parameter is not found keeps its old value.
    auto& memory = memories[(size_t) clampMemoryNumber (latchedMemory.load())];

    for (int k = 0; k < MemoryWords::count; ++k)
        if (auto* value = parameters.getRawParameterValue (memoryWordParameterId (k)))
            memory[k] = encodeMemoryWord (k, (double) value->load());
}

void DelayMemoryBank::setPanelLoading (bool loading)
{
    const juce::ScopedLock scoped (lock);
    panelLoading = loading;
}

MemoryWords DelayMemoryBank::getMemory (int memoryNumber) const
{
    const juce::ScopedLock scoped (lock);
    return memories[(size_t) clampMemoryNumber (memoryNumber)];
}

void DelayMemoryBank::recall()
{
    MemoryWords recalled;
    {
        const juce::ScopedLock scoped (lock);
        // The outgoing memory is captured before the switch, so panel edits made since the last
        // recall are kept.
        captureLatchedMemory();

        int m = 0;
        if (auto* selector = parameters.getRawParameterValue (ids::delayMemory))
            m = clampMemoryNumber ((int) std::lround ((double) selector->load()));

        latchedMemory.store (m);
        recalled = memories[(size_t) m];
        // Set before the lock is released, so a save arriving while the parameters below are being
        // written keeps the table as it is.
        panelLoading = true;
    }

    // Parameters are set outside the lock; no gesture: this is the unit's own recall.
    for (int k = 0; k < MemoryWords::count; ++k)
        if (auto* parameter = parameters.getParameter (memoryWordParameterId (k)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) decodeMemoryWord (k, recalled[k])));

    setPanelLoading (false);
}

DelayMemoryBank::Snapshot DelayMemoryBank::snapshotForSave()
{
    const juce::ScopedLock scoped (lock);

    // While a recall or a restore is loading the panel, it holds part old and
    // part new values that belong to no memory: the table is saved as it is.
    if (! panelLoading)
        captureLatchedMemory();

    return { memories, latchedMemory.load() };
}

void DelayMemoryBank::beginPanelLoad() { setPanelLoading (true); }

void DelayMemoryBank::finishPanelLoad (const std::optional<DelayMemories>& restored, int restoredLatchedMemory)
{
    const juce::ScopedLock scoped (lock);
    if (restored.has_value())
        memories = *restored;
    latchedMemory.store (restoredLatchedMemory);
    panelLoading = false;
}

void DelayMemoryBank::abandonPanelLoad() { setPanelLoading (false); }
} // namespace ostrel
