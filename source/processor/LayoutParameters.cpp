/*
 * Gives tools and tests the real parameter layout without a full processor. A value tree state
 * must be attached to an AudioProcessor, so a nested Host class supplies one that answers every
 * host query with a fixed value. Its processing and state methods do nothing. LayoutParameters
 * owns the Host and exposes its value tree state, its parameter list and the engine's raw values.
 */
#include "LayoutParameters.h"

#include "processor/ParameterLayout.h"
#include "processor/SavedStateFormat.h"

namespace ostrel
{
// The value tree state needs a processor to belong to; this one does nothing else.
struct LayoutParameters::Host : public juce::AudioProcessor
{
    // Builds the same layout as the unit, from createLayout and under savedState::rootTag, with no
    // undo manager.
    Host()
        : parameters (*this, nullptr, savedState::rootTag, createLayout())
    {
    }

    const juce::String getName() const override { return "Ostrel"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

LayoutParameters::LayoutParameters()
    : host (std::make_unique<Host>())
{
}
LayoutParameters::~LayoutParameters() = default;

juce::AudioProcessorValueTreeState& LayoutParameters::state() { return host->parameters; }

// The list belongs to the Host, so it lives as long as this object.
const juce::Array<juce::AudioProcessorParameter*>& LayoutParameters::all() const { return host->getParameters(); }

std::array<float, engineParameterCount> LayoutParameters::engineRawValues()
{
    std::array<float, engineParameterCount> values {};
    const auto ids = engineParameterIds();

    for (int i = 0; i < engineParameterCount; ++i)
        values[(size_t) i] = host->parameters.getRawParameterValue (ids[i])->load();

    return values;
}
} // namespace ostrel
