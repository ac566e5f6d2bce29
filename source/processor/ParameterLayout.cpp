#include "ParameterLayout.h"

#include "ParameterIds.h"

#include <cmath>

namespace ostrel
{
namespace
{
using FloatAttributes = juce::AudioParameterFloatAttributes;
using IntAttributes = juce::AudioParameterIntAttributes;

juce::String withDecimals (float value, int decimals)
{
    return juce::String (value, decimals);
}

// Three decimals below 100 ms, two from there on: the same number of digits as
// the unit's own millisecond displays.
juce::String millisecondDigits (float value)
{
    return withDecimals (value, value < 100.0f ? 3 : 2);
}

juce::String plusWhenPositive (float value)
{
    return value > 0.0f ? "+" : "";
}

juce::ParameterID idOf (const juce::String& id)
{
    return { id, 1 };
}

const juce::StringArray offOn { "Off", "On" };

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const juce::String& id, const juce::String& name,
                                                            juce::NormalisableRange<float> range, float defaultValue,
                                                            const FloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const juce::String& id, const juce::String& name,
                                                              const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterInt> twoDigitParameter (const juce::String& id, const juce::String& name,
                                                             int maximum, int defaultValue)
{
    return std::make_unique<juce::AudioParameterInt> (idOf (id), name, 0, maximum, defaultValue,
                                                      IntAttributes().withStringFromValueFunction (twoDigitText));
}
} // namespace

juce::NormalisableRange<float> timeRange()
{
    // 1638.375 ms = 65535 frames of 25 us; skew = log (0.5) / log (250 / 1638.375).
    return { 0.0f, 1638.375f, 0.025f, 0.36869544f };
}

juce::String msText (float value, int)
{
    return millisecondDigits (value) + " ms";
}

juce::String signedMsText (float value, int)
{
    return plusWhenPositive (value) + millisecondDigits (value) + " ms";
}

juce::String oneDecimalText (float value, int)
{
    return withDecimals (value, 1);
}

juce::String integerText (float value, int)
{
    return juce::String ((long long) std::llround ((double) value));
}

juce::String dbOffText (float value, int)
{
    if (value <= -60.0f)
        return "off";
    return dbText (value, 0);
}

juce::String dbText (float value, int)
{
    return plusWhenPositive (value) + withDecimals (value, 1) + " dB";
}

juce::String twoDigitText (int value, int)
{
    return juce::String (value).paddedLeft ('0', 2);
}

juce::StringArray engineParameterIds()
{
    juce::StringArray list;
    for (int n = 1; n <= 8; ++n) list.add (ids::tapTime (n));
    for (int n = 1; n <= 8; ++n) list.add (ids::tapLevel (n));
    for (int n = 1; n <= 8; ++n) list.add (ids::tapOutput (n));
    for (const char* id : { ids::echoTime, ids::slidePosition, ids::slideAuto, ids::slideAutoLimit,
                            ids::slideAutoRate, ids::modeDelay, ids::modeReverb, ids::modeEcho,
                            ids::reverbMemory, ids::inputLevel, ids::feedback, ids::hfResponse,
                            ids::lfResponse, ids::bypassLevel, ids::bypass, ids::compander,
                            ids::timeEdits, ids::outputTrim })
        list.add (id);
    return list;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    const auto times = timeRange();
    const auto msAttributes = FloatAttributes().withLabel ("ms").withStringFromValueFunction (msText);
    const auto levelAttributes = FloatAttributes().withStringFromValueFunction (oneDecimalText);
    const auto dbOffAttributes = FloatAttributes().withLabel ("dB").withStringFromValueFunction (dbOffText);
    const juce::NormalisableRange<float> levelRange { 0.0f, 10.0f, 0.01f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const float tapLevelDefaults[8] { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };

    for (int n = 1; n <= 8; ++n)
    {
        const auto name = "Tap " + juce::String (n);
        layout.add (floatParameter (ids::tapTime (n), name + " Time", times, 125.0f * (float) n, msAttributes));
        layout.add (floatParameter (ids::tapLevel (n), name + " Level", levelRange, tapLevelDefaults[n - 1],
                                    levelAttributes));
        layout.add (choiceParameter (ids::tapOutput (n), name + " Output", { "L", "L+R", "R" }, n % 2 == 1 ? 0 : 2));
    }

    layout.add (floatParameter (ids::echoTime, "Echo Time", times, 300.0f, msAttributes));
    layout.add (floatParameter (ids::slidePosition, "Slide", { -819.2f, 819.175f, 0.025f, 1.0f }, 0.0f,
                                FloatAttributes().withLabel ("ms").withStringFromValueFunction (signedMsText)));
    layout.add (choiceParameter (ids::slideAuto, "Auto Slide", offOn, 0));
    layout.add (floatParameter (ids::slideAutoLimit, "Auto Limit", times, 20.0f, msAttributes));
    layout.add (floatParameter (ids::slideAutoRate, "Auto Rate", { 0.0f, 1999.0f, 1.0f, 1.0f }, 1900.0f,
                                FloatAttributes().withStringFromValueFunction (integerText)));
    layout.add (choiceParameter (ids::modeDelay, "Delay", offOn, 1));
    layout.add (choiceParameter (ids::modeReverb, "Reverb", offOn, 0));
    layout.add (choiceParameter (ids::modeEcho, "Echo", offOn, 0));
    layout.add (twoDigitParameter (ids::reverbMemory, "Reverb Memory", 31, 7));
    layout.add (twoDigitParameter (ids::delayMemory, "Delay Memory", 79, 0));
    layout.add (floatParameter (ids::inputLevel, "Input Level", { -60.0f, 12.0f, 0.1f, 1.0f }, 0.0f, dbOffAttributes));
    layout.add (floatParameter (ids::feedback, "Feedback", levelRange, 0.0f, levelAttributes));
    layout.add (floatParameter (ids::hfResponse, "HF Response", levelRange, 10.0f, levelAttributes));
    layout.add (floatParameter (ids::lfResponse, "LF Response", levelRange, 10.0f, levelAttributes));
    layout.add (floatParameter (ids::bypassLevel, "Bypass Level", { -60.0f, 6.0f, 0.1f, 1.0f }, 0.0f, dbOffAttributes));
    layout.add (choiceParameter (ids::bypass, "Bypass", offOn, 0));
    // The compander lists "On" first, so its raw value 0 means engaged.
    layout.add (choiceParameter (ids::compander, "Compander", { "On", "Off" }, 0));
    layout.add (choiceParameter (ids::timeEdits, "Time Edits", { "Sweep", "Jump" }, 0));
    layout.add (floatParameter (ids::outputTrim, "Output Trim", { -24.0f, 12.0f, 0.1f, 1.0f }, 0.0f,
                                FloatAttributes().withLabel ("dB").withStringFromValueFunction (dbText)));

    return layout;
}
} // namespace ostrel
