#pragma once

#include "engine/EngineBuild.h"
#include "engine/MachineEngine.h"
#include "processor/DelayMemoryBank.h"
#include "processor/PanelFeed.h"
#include "proms/PromLoader.h"
#include "proms/PromSet.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace ostrel
{
// Seams for the command-line tool and the tests: where the PROM cache lives and
// whether the processor looks for PROM sets on disk when it is created.
struct ProcessorOptions
{
    bool usePromCache = true; // false: no PropertiesFile at all, nothing read or written
    juce::File promCacheFile; // empty: the default file of promCacheOptions()
    bool runStartupSearch = true;
    juce::File moduleFile;          // empty: currentModuleFile(); the start-up search starts beside it
    bool referenceExecutor = false; // engines run the interpreted executor (ostrel render --reference)
};

// The plug-in: parameters, PROM set and the emulated unit, with the delay-memory
// bank and the panel feed beside them.
class OstrelProcessor : public juce::AudioProcessor
{
public:
    OstrelProcessor();
    explicit OstrelProcessor (const ProcessorOptions& options);
    ~OstrelProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // setStateInformation with an answer: false when the data held nothing that
    // could be restored (then nothing changed). The command-line tool uses it.
    bool restoreState (const void* data, size_t sizeInBytes);

    // Sets the panel from factory preset `index` (factoryPresets()) as a host's
    // preset load does: through the preset's state, so the memories, the memory
    // in use and the PROMs stay. False for an index out of range. Message thread.
    bool loadFactoryPreset (int index);

    // The host sample rates the unit runs at. Outside them the processor passes
    // silence and leaves the engine alone until a prepareToPlay at a rate inside.
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    static bool isSupportedSampleRate (double rate) noexcept;

    //==============================================================================
    // PROM set (message thread).
    bool loadPromFiles (const juce::Array<juce::File>& items, juce::String& report);
    juce::PropertiesFile* getPromCache();
    bool hasRequiredProms() const;
    juce::String getPromStatus() const;

    // Builds a new engine from promSet and swaps it in under engineLock.
    void installPromSet();

    // The ENABLE key (message thread): the bank recalls the memory the selector
    // names, and the next processed block writes it into the unit's RAM row.
    void recallDelayMemory();

    // Copies every parameter and the memory in use into the engine's controls.
    void updateEngineControls (MachineEngine& engine) noexcept;
    void readEngineParameters (std::array<float, engineParameterCount>& values) const noexcept;

    int getLatencySamplesValue() const noexcept { return latencySamples.load(); }

    // Runs `inspect` with the current engine (or nullptr) while holding
    // engineLock. For tests and tools on the message thread; never on the audio thread.
    void inspectEngine (const std::function<void (const MachineEngine*)>& inspect);

    //==============================================================================
    // Members in construction order. The panel reads the public ones directly.
    juce::AudioProcessorValueTreeState parameters;
    PromSet promSet;
    DelayMemoryBank memoryBank { parameters };

    // Published after every processed block (the bypass path publishes the level only).
    PanelFeed panelFeed;

private:
    std::unique_ptr<juce::PropertiesFile> promCache;
    bool promCacheRefused = false; // a damaged cache file that could not be moved aside
    std::unique_ptr<MachineEngine> engine;
    juce::SpinLock engineLock;
    double sampleRate = 48000.0;
    bool hostPrepared = false;             // prepareToPlay has run at a supported rate (under prepareLock)
    std::atomic<int> latencySamples { 0 }; // written under prepareLock; read anywhere
    std::array<std::atomic<float>*, engineParameterCount> rawValues;
    std::array<float, engineParameterCount> engineDefaults; // plain default of each raw value
    std::atomic<bool> stateRestored { false };
    std::atomic<bool> memoryRecalled { false };
    juce::AudioBuffer<float> scratchBuffer;
    juce::AudioBuffer<float> bypassLine;
    int bypassWrite = 0;

    ProcessorOptions options;
    PromLoader promLoader;

    // Makes the sample rate, the latency and the engine change together: a PROM
    // load builds its engine for the rate in force, and a prepareToPlay on the
    // host's thread waits for it (and the other way round). Taken before
    // engineLock, never inside it; the audio thread never takes it.
    juce::CriticalSection prepareLock;

    // Set while the host's last prepareToPlay gave a rate the unit cannot run at.
    std::atomic<bool> rateUnsupported { false };

    // A copy of the status line for saves, which a host may run on any thread
    // while the message thread loads PROMs and rewrites promSet.statusLine.
    // Refreshed after every change of the PROM set.
    juce::CriticalSection savedPromStatusLock;
    juce::String savedPromStatus;
    void copyPromStatusForSaves();

    std::array<std::atomic<float>*, engineParameterCount> fetchRawValues();
    std::array<float, engineParameterCount> fetchEngineDefaults();
    void replaceNonFiniteValues (juce::ValueTree& state) const;
    void restorePromSetGuarded();

    // PROM loads rebuild the engine, except those of the start-up restore: the
    // constructor builds it once afterwards.
    bool constructing = false;
    void installLoadedPromSet();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelProcessor)
};
} // namespace ostrel
