#pragma once

#include "processor/MemoryWords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace ostrel
{
// The unit's 80 delay memories and the number of the memory in use. A capture
// encodes the panel's twelve time parameters into the memory in use; a recall
// first captures, then switches to the memory the selector names and sets the
// twelve parameters from it. Every change of the table or of the memory in use
// happens under one lock; parameters are never set while it is held.
class DelayMemoryBank
{
public:
    explicit DelayMemoryBank (juce::AudioProcessorValueTreeState& parameters);

    // Every memory becomes the current panel (the constructor of the processor
    // calls it with the default panel).
    void fillWithCurrentPanel();

    // Encodes the twelve time parameters into the memory in use. The caller
    // holds getLock().
    void captureLatchedMemory();

    // The ENABLE key: captures the memory in use, switches to the memory the
    // selector parameter names and loads the panel from it (host-notifying, no
    // gesture). Message thread only.
    void recall();

    // A copy of memory m (clamped to 0..79), taken under the lock.
    MemoryWords getMemory (int memoryNumber) const;

    // For a save, under the lock: the table after capturing the panel into the
    // memory in use, unless a recall or a restore is half-way through loading
    // the panel (then the table as it is), and the memory in use.
    struct Snapshot
    {
        DelayMemories memories;
        int latchedMemory = 0;
    };
    Snapshot snapshotForSave();

    // A restore sets the parameters between these two calls. The first makes
    // saves keep the table as it is meanwhile; the second installs the restored
    // table (when the state held one) and memory in use, and ends the loading.
    void beginPanelLoad();
    void finishPanelLoad (const std::optional<DelayMemories>& restored, int restoredLatchedMemory);
    void abandonPanelLoad();

    juce::CriticalSection& getLock() const noexcept { return lock; }

    // The number of the memory in use, 0..79. Read by the panel and, once per
    // block, by the audio thread; changed only under the lock.
    std::atomic<int> latchedMemory { 0 };

private:
    juce::AudioProcessorValueTreeState& parameters;
    mutable juce::CriticalSection lock;
    DelayMemories memories {};

    // True (under the lock) while a recall or a restore sets the parameters
    // outside the lock: a save then keeps the table as it is instead of
    // capturing the half-loaded panel into the memory in use.
    bool panelLoading = false;
    void setPanelLoading (bool loading);

    static int clampMemoryNumber (int memoryNumber) noexcept;

    JUCE_DECLARE_NON_COPYABLE (DelayMemoryBank)
};
} // namespace ostrel
