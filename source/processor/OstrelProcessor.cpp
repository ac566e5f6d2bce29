// The plug-in processor: construction, host answers, the PROM set and its
// engine, the audio callback and the latency-matched bypass.
#include "OstrelProcessor.h"

#include "ParameterLayout.h"
#include "SavedStateFormat.h"
#include "editor/OstrelEditor.h"
#include "proms/ModuleLocation.h"
#include "proms/PromStatus.h"
#include "proms/SettingsFileCheck.h"
#include "proms/SettingsLocations.h"

#include <cmath>
#include <iostream>

namespace ostrel
{
namespace
{
// The longest chunk processBlock works in; longer blocks are processed in chunks
// of this size with the same result, so a host's absurd block size costs no memory.
constexpr int maxChunkSamples = 1 << 14;

// The mono input of one chunk. A sample that is not finite (NaN or infinity
// from the host) counts as 0, in the unit's input and in the dry path alike:
// one such sample would otherwise stick in the compander's envelopes. Finite
// input gives exactly what a plain sum and scale gives.
void mixFiniteInputToMono (const juce::AudioBuffer<float>& buffer, int numInputs, int offset, int n,
                           float* mono) noexcept
{
    if (numInputs == 0)
    {
        juce::FloatVectorOperations::clear (mono, n);
        return;
    }

    const float* first = buffer.getReadPointer (0, offset);
    for (int i = 0; i < n; ++i)
        mono[i] = std::isfinite (first[i]) ? first[i] : 0.0f;

    if (numInputs == 1)
        return;

    for (int channel = 1; channel < numInputs; ++channel)
    {
        const float* input = buffer.getReadPointer (channel, offset);
        for (int i = 0; i < n; ++i)
            mono[i] += std::isfinite (input[i]) ? input[i] : 0.0f;
    }

    const float scale = 1.0f / (float) numInputs;
    for (int i = 0; i < n; ++i)
    {
        const float sum = mono[i] * scale;
        mono[i] = std::isfinite (sum) ? sum : 0.0f; // finite samples near the float limit can add up to infinity
    }
}
} // namespace

//==============================================================================
OstrelProcessor::OstrelProcessor()
    : OstrelProcessor (ProcessorOptions {})
{
}

OstrelProcessor::OstrelProcessor (const ProcessorOptions& processorOptions)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, savedState::rootTag, createLayout()),
      rawValues (fetchRawValues()),
      engineDefaults (fetchEngineDefaults()),
      options (processorOptions),
      promLoader (
          promSet, [this] { return getPromCache(); }, [this] { installLoadedPromSet(); })
{
    scratchBuffer.setSize (1, 1024);
    scratchBuffer.clear();
    bypassLine.setSize (2, 1);
    bypassLine.clear();

    // Every memory starts as the default panel.
    memoryBank.fillWithCurrentPanel();

    // The start-up search may load several candidates; the engine is built once,
    // from what they leave in the set.
    constructing = true;
    restorePromSetGuarded();
    constructing = false;
    installPromSet();
}

void OstrelProcessor::installLoadedPromSet()
{
    if (! constructing)
        installPromSet();
}

OstrelProcessor::~OstrelProcessor() = default;

std::array<std::atomic<float>*, engineParameterCount> OstrelProcessor::fetchRawValues()
{
    std::array<std::atomic<float>*, engineParameterCount> handles {};
    const auto idList = engineParameterIds();
    jassert (idList.size() == engineParameterCount);

    for (int i = 0; i < engineParameterCount; ++i)
    {
        handles[(size_t) i] = parameters.getRawParameterValue (idList[i]);
        jassert (handles[(size_t) i] != nullptr);
    }

    return handles;
}

std::array<float, engineParameterCount> OstrelProcessor::fetchEngineDefaults()
{
    std::array<float, engineParameterCount> defaults {};
    const auto idList = engineParameterIds();

    for (int i = 0; i < engineParameterCount; ++i)
        if (auto* parameter = parameters.getParameter (idList[i]))
            defaults[(size_t) i] = parameter->convertFrom0to1 (parameter->getDefaultValue());

    return defaults;
}

void OstrelProcessor::restorePromSetGuarded()
{
    try
    {
        if (options.runStartupSearch)
        {
            promLoader.restorePromSet (options.moduleFile != juce::File() ? options.moduleFile : currentModuleFile());
        }
        else
        {
            promLoader.restoreFromCache();
            updatePromStatus (promSet);
        }
    }
    catch (...)
    {
        // The processor always starts: with no images and a status line that says so.
        for (auto& image : promSet.images)
            image.clear();
        updatePromStatus (promSet);
    }
}

//==============================================================================
const juce::String OstrelProcessor::getName() const { return "Ostrel"; }
bool OstrelProcessor::acceptsMidi() const { return false; }
bool OstrelProcessor::producesMidi() const { return false; }
bool OstrelProcessor::isMidiEffect() const { return false; }
double OstrelProcessor::getTailLengthSeconds() const { return 20.0; }

int OstrelProcessor::getNumPrograms() { return 1; }
int OstrelProcessor::getCurrentProgram() { return 0; }
void OstrelProcessor::setCurrentProgram (int) {}
const juce::String OstrelProcessor::getProgramName (int) { return "Unit"; }
void OstrelProcessor::changeProgramName (int, const juce::String&) {}
void OstrelProcessor::releaseResources() {}

bool OstrelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorEditor* OstrelProcessor::createEditor() { return new OstrelEditor (*this); }

bool OstrelProcessor::hasEditor() const { return true; }

//==============================================================================
bool OstrelProcessor::loadPromFiles (const juce::Array<juce::File>& items, juce::String& report)
{
    const bool accepted = promLoader.loadPromFiles (items, report);

    // A load that failed half-way puts the old images and status back without
    // installing an engine; the saved copy must follow it all the same.
    copyPromStatusForSaves();
    return accepted;
}

void OstrelProcessor::copyPromStatusForSaves()
{
    const auto status = getPromStatus();
    const juce::ScopedLock lock (savedPromStatusLock);
    savedPromStatus = status;
}

juce::PropertiesFile* OstrelProcessor::getPromCache()
{
    if (! options.usePromCache || promCacheRefused)
        return nullptr;

    if (promCache == nullptr)
    {
        const auto cacheOptions = promCacheOptions();
        const auto file = options.promCacheFile != juce::File() ? options.promCacheFile : cacheOptions.getDefaultFile();

        // JUCE reads the file whole and recursively: a damaged one is moved aside
        // first, or, when it cannot be moved, the processor works without a cache.
        promCache =
            openCheckedPropertiesFile (file, cacheOptions, "PROM cache", "the PROMs are looked for afresh", std::cerr);
        promCacheRefused = promCache == nullptr;
    }

    return promCache.get();
}

bool OstrelProcessor::hasRequiredProms() const { return promSet.hasRequiredProms(); }

juce::String OstrelProcessor::getPromStatus() const { return juce::String::fromUTF8 (promSet.statusLine.c_str()); }

void OstrelProcessor::installPromSet()
{
    copyPromStatusForSaves();

    // The engine is built for the rate in force and swapped in before any
    // prepareToPlay can change that rate.
    const juce::ScopedLock prepare (prepareLock);

    // Until the host has said which rate it runs at, the engine is built
    // unprepared: kernels are made once, for the rate prepareToPlay brings.
    EngineSetup setup;
    setup.sampleRate = sampleRate;
    setup.prepared = hostPrepared;
    readEngineParameters (setup.parameters);
    setup.memoryNumber = memoryBank.latchedMemory.load();
    setup.referenceExecutor = options.referenceExecutor;
    auto fresh = buildEngine (promSet.images, setup);

    latencySamples = fresh->getLatencySamples();
    {
        const juce::SpinLock::ScopedLockType lock (engineLock);
        std::swap (engine, fresh);
    }
    setLatencySamples (latencySamples.load());

    // The previous engine dies here, outside the lock: the audio thread only
    // touches an engine while it holds the lock, so it can no longer see this one.
    fresh.reset();
}

void OstrelProcessor::readEngineParameters (std::array<float, engineParameterCount>& values) const noexcept
{
    // A value that is not finite (a host may send NaN) never reaches the unit:
    // the parameter's default stands in for it.
    for (size_t i = 0; i < rawValues.size(); ++i)
    {
        const float value = rawValues[i]->load (std::memory_order_relaxed);
        values[i] = std::isfinite (value) ? value : engineDefaults[i];
    }
}

void OstrelProcessor::updateEngineControls (MachineEngine& target) noexcept
{
    std::array<float, engineParameterCount> values;
    readEngineParameters (values);
    setControlsFromParameters (target.controls, values.data());
    target.setMemoryNumber (memoryBank.latchedMemory.load());
}

void OstrelProcessor::inspectEngine (const std::function<void (const MachineEngine*)>& inspect)
{
    const juce::SpinLock::ScopedLockType lock (engineLock);
    inspect (engine.get());
}

//==============================================================================
bool OstrelProcessor::isSupportedSampleRate (double rate) noexcept
{
    return rate >= minSampleRate && rate <= maxSampleRate; // false for NaN too
}

void OstrelProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    scratchBuffer.setSize (1, juce::jlimit (1, maxChunkSamples, samplesPerBlock));

    const juce::ScopedLock prepare (prepareLock);

    if (! isSupportedSampleRate (newSampleRate))
    {
        // The engine's kernels cannot be built for such a rate: nothing touches
        // it, and processBlock passes silence until a rate the unit runs at.
        if (! rateUnsupported.exchange (true))
            std::cerr << "Ostrel: the host's sample rate " << newSampleRate << " Hz is outside " << minSampleRate
                      << " to " << maxSampleRate
                      << " Hz; the output is silent until the host prepares a supported rate\n";
    }
    else
    {
        // Coming back from an unsupported rate restarts the converters from silence.
        const bool recovering = rateUnsupported.exchange (false);

        const bool unprepared = engine == nullptr || ! engine->isPrepared();
        if (recovering || std::abs (newSampleRate - sampleRate) > 1e-6 || unprepared)
        {
            sampleRate = newSampleRate;
            const juce::SpinLock::ScopedLockType lock (engineLock);
            if (engine != nullptr)
            {
                engine->prepare (newSampleRate);
                latencySamples = engine->getLatencySamples();
            }
        }
        hostPrepared = true;
    }

    bypassLine.setSize (2, latencySamples.load() + 1);
    bypassLine.clear();
    bypassWrite = 0;

    setLatencySamples (latencySamples.load());
}

void OstrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (rateUnsupported.load())
    {
        buffer.clear();
        return;
    }

    if (! engineLock.tryEnter())
    {
        // An engine is being installed or prepared: this block is silent.
        buffer.clear();
        return;
    }

    if (engine == nullptr || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        engineLock.exit();
        return;
    }

    auto& unit = *engine;
    updateEngineControls (unit);

    if (stateRestored.exchange (false))
    {
        unit.applyControlsNow();
        unit.writeMemoryRow (true);
    }
    if (memoryRecalled.exchange (false))
        unit.writeMemoryRow (true);

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int chunkLength = scratchBuffer.getNumSamples();
    float* mono = scratchBuffer.getWritePointer (0);

    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int n = juce::jmin (chunkLength, numSamples - offset);

        mixFiniteInputToMono (buffer, numInputs, offset, n, mono);
        unit.processChunk (mono, n, buffer.getWritePointer (0, offset), buffer.getWritePointer (1, offset));
    }

    panelFeed.publish (unit);

    engineLock.exit();
}

void OstrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (bypassLine.getNumChannels() < 2)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int ringLength = juce::jmax (1, bypassLine.getNumSamples());
    const int numInputs = getTotalNumInputChannels();
    float* line0 = bypassLine.getWritePointer (0);
    float* line1 = bypassLine.getWritePointer (1);
    float* out0 = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* out1 = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    int w = bypassWrite;

    for (int s = 0; s < numSamples; ++s)
    {
        // Reading one step ahead of the write position gives the sample written
        // latencySamples steps ago.
        const int r = (w + 1) % ringLength;

        // A sample that is not finite counts as 0 here too, as in processBlock.
        float in0 = 0.0f, in1 = 0.0f;
        if (numInputs > 0 && out0 != nullptr)
        {
            in0 = out0[s];
            in1 = numInputs == 1 ? out0[s] : (out1 != nullptr ? out1[s] : 0.0f);
            in0 = std::isfinite (in0) ? in0 : 0.0f;
            in1 = std::isfinite (in1) ? in1 : 0.0f;
        }

        if (out0 != nullptr)
        {
            line0[w] = in0;
            out0[s] = line0[r];
        }
        if (out1 != nullptr)
        {
            line1[w] = in1;
            out1[s] = line1[r];
        }

        w = r;
        bypassWrite = w;
    }

    panelFeed.publishBypassed();
}

} // namespace ostrel

//==============================================================================
// The plug-in factory the JUCE wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ostrel::OstrelProcessor(); }
