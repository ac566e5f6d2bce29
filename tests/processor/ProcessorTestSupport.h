#pragma once

// Shared set-up of the processor tests: processors that never read or write a
// PROM cache and never search the disk, PROM sets that make the unit run, and
// small helpers to set parameters and run blocks.

#include "engine/EngineTestSupport.h"
#include "engine/MemoryWordCodec.h"
#include "processor/OstrelProcessor.h"
#include "processor/ParameterIds.h"
#include "proms/PromStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace ostrel
{
namespace processortest
{
inline ProcessorOptions isolatedOptions()
{
    ProcessorOptions options;
    options.usePromCache = false;
    options.runStartupSearch = false;
    return options;
}

inline std::unique_ptr<OstrelProcessor> makeProcessor()
{
    return std::make_unique<OstrelProcessor> (isolatedOptions());
}

// Puts images into the processor's set and rebuilds its engine, as a load would.
inline void installImages (OstrelProcessor& processor, const PromImages& images)
{
    processor.promSet.images = images;
    updatePromStatus (processor.promSet);
    processor.installPromSet();
}

// A processor whose unit runs the pass-through program (tap 1 hears the input one frame late).
inline std::unique_ptr<OstrelProcessor> makeRunningProcessor()
{
    auto processor = makeProcessor();
    installImages (*processor, enginetest::passThroughProgramImages());
    return processor;
}

inline juce::RangedAudioParameter& parameter (OstrelProcessor& processor, const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    if (p == nullptr)
        throw std::runtime_error (("no parameter " + id).toStdString());
    return *p;
}

inline void setPlain (OstrelProcessor& processor, const juce::String& id, float plainValue)
{
    auto& p = parameter (processor, id);
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

inline float plainValue (OstrelProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void runBlock (OstrelProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

inline juce::MemoryBlock saveState (OstrelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// JUCE's binary form around any text (copyXmlToBinary only takes a parsed element).
inline juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A state saved with memory 12 in use and a few edited values.
inline juce::MemoryBlock editedState()
{
    auto source = makeProcessor();
    setPlain (*source, ostrel::ids::delayMemory, 12.0f);
    source->recallDelayMemory();
    setPlain (*source, ostrel::ids::tapTime (2), 321.0f);
    setPlain (*source, ostrel::ids::feedback, 3.3f);
    return saveState (*source);
}

inline void restoreState (OstrelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The RAM row of a delay memory in the processor's current engine.
inline std::array<uint16_t, MachineCore::ramWordsPerRow> engineRamRow (OstrelProcessor& processor, int memoryNumber)
{
    std::array<uint16_t, MachineCore::ramWordsPerRow> row {};
    processor.inspectEngine ([&] (const MachineEngine* engine) {
        if (engine == nullptr)
            return;
        const int base = (ramRowForMemory (memoryNumber) & MachineCore::ramRowMask) * MachineCore::ramWordsPerRow;
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = engine->core.ram[(size_t) base + i];
    });
    return row;
}
} // namespace processortest
} // namespace ostrel
