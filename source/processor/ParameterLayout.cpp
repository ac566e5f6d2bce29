/*
 * Builds the parameter layout that the processor's value tree is made from, along with the
 * value-to-text rules that hosts and the panel show. Each float and choice parameter looks up its
 * default by ID in the engine's parameter table, so the layout and the table must name the same
 * IDs. Choice and integer parameters use ChoiceParameter and IntegerParameter, whose ranges snap
 * host values to whole steps and send NaN to the parameter's default instead of the first step.
 * The order of the layout.add calls is the host index order, while engineParameterIds follows the
 * table's own row order.
 */
#include "ParameterLayout.h"

#include "ParameterIds.h"
#include "engine/MachineUnits.h"
#include "engine/MemoryWordCodec.h"
#include "engine/ReverbPage.h"

#include <cmath>

namespace ostrel
{
namespace
{
using FloatAttributes = juce::AudioParameterFloatAttributes;
using IntAttributes = juce::AudioParameterIntAttributes;

// JUCE writes exactly `decimals` places, so 2.5 with 3 gives "2.500" and 250 with 2 gives
// "250.00".
juce::String withDecimals (float value, int decimals) { return juce::String (value, decimals); }

// Three decimals below 100 ms, two from there on: the same number of digits as
// the unit's own millisecond displays.
juce::String millisecondDigits (float value) { return withDecimals (value, value < 100.0f ? 3 : 2); }

// Zero gets no sign, and negatives carry the minus from the number text, so 0 reads "0.0 dB" and
// -3.5 reads "-3.5 dB".
juce::String plusWhenPositive (float value) { return value > 0.0f ? "+" : ""; }

// Every parameter carries version hint 1.
juce::ParameterID idOf (const juce::String& id) { return { id, 1 }; }

// Index 0 is Off and 1 is On, so these parameters' raw values are 0 and 1.
const juce::StringArray offOn { "Off", "On" };

// Every parameter the engine reads takes its default from the engine's table.
float defaultOf (const juce::String& id)
{
    const int row = engineParameterIndex (id.toRawUTF8());
    // A missing ID asserts in debug builds and gives 0 in release builds.
    jassert (row >= 0);
    return row >= 0 ? engineParameterTable[(size_t) row].defaultValue : 0.0f;
}

// A value snapped to a whole step of a choice or integer parameter; a value that
// is not a number gives `fallback`. JUCE's own snapping rounds NaN to the range's
// start, so a host's NaN would select the first choice (Delay off, reverb program
// 00) where a float parameter's NaN reaches the engine as the default.
float snapToWholeStep (float start, float end, float value, float fallback)
{
    // The value is clamped before rounding: on a 0..2 range, 1.6 gives 2, 7 gives 2 and -1 gives
    // 0.
    return std::isnan (value) ? fallback : (float) juce::roundToInt (juce::jlimit (start, end, value));
}

// JUCE's choice and integer parameters with NaN snapped to their default. The
// ranges are JUCE's own apart from the snapping; every conversion of a host's
// value, normalised or plain, passes through getNormalisableRange().
class ChoiceParameter : public juce::AudioParameterChoice
{
public:
    // With start fixed at 0, normalised v maps to v * end, so with three entries 0.5 gives 1 (the
    // second entry). Normalised values outside 0..1 clamp to the ends.
    ChoiceParameter (const juce::String& parameterId, const juce::String& parameterName,
                     const juce::StringArray& entries, int defaultIndex)
        : juce::AudioParameterChoice (idOf (parameterId), parameterName, entries, defaultIndex),
          range (
              0.0f, (float) entries.size() - 1.0f,
              [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
              [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
              [defaultIndex] (float start, float end, float v) {
                  return snapToWholeStep (start, end, v, (float) defaultIndex);
              })
    {
        // A step of one matches the snapping, so anything reading the interval sees whole-number
        // steps.
        range.interval = 1.0f;
    }

    // This override is what puts the NaN-aware snap into effect; without it, JUCE's base class
    // would convert through its own range.
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::NormalisableRange<float> range;
};

class IntegerParameter : public juce::AudioParameterInt
{
public:
    // The same scheme with a non-zero start: on 2..12, normalised 0.13 maps to 3.3, which snaps to
    // 3.
    IntegerParameter (const juce::String& parameterId, const juce::String& parameterName, int minimum, int maximum,
                      int defaultInteger, const IntAttributes& attributes)
        : juce::AudioParameterInt (idOf (parameterId), parameterName, minimum, maximum, defaultInteger, attributes),
          range (
              (float) minimum, (float) maximum,
              [] (float start, float end, float v) { return juce::jlimit (start, end, v * (end - start) + start); },
              [] (float start, float end, float v) { return juce::jlimit (0.0f, 1.0f, (v - start) / (end - start)); },
              [defaultInteger] (float start, float end, float v) {
                  return snapToWholeStep (start, end, v, (float) defaultInteger);
              })
    {
        range.interval = 1.0f;
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // A whole number of steps: hosts offer a stepped control (a VST3 step count,
    // LV2 scale points) instead of a continuous one for the memory selectors.
    bool isDiscrete() const override { return true; }

private:
    juce::NormalisableRange<float> range;
};

// Float parameters keep JUCE's own class and the given range; only the default comes from the
// table.
std::unique_ptr<juce::AudioParameterFloat> floatParameter (const juce::String& id, const juce::String& name,
                                                           juce::NormalisableRange<float> range,
                                                           const FloatAttributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, defaultOf (id), attributes);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const juce::String& id, const juce::String& name,
                                                             const juce::StringArray& choices)
{
    // The table's default is cast to int, so any fraction in it would be truncated toward zero.
    return std::make_unique<ChoiceParameter> (id, name, choices, (int) defaultOf (id));
}

std::unique_ptr<juce::AudioParameterInt> twoDigitParameter (const juce::String& id, const juce::String& name,
                                                            int maximum, int defaultValue)
{
    return std::make_unique<IntegerParameter> (id, name, 0, maximum, defaultValue,
                                               IntAttributes().withStringFromValueFunction (twoDigitText));
}
} // namespace

juce::NormalisableRange<float> timeRange()
{
    // 1638.375 ms = 65535 frames of 25 us; skew = log (0.5) / log (250 / 1638.375).
    return { 0.0f, (float) maxTimeMs, (float) msPerFrame, 0.36869544f };
}

juce::String msText (float value, int) { return millisecondDigits (value) + " ms"; }

juce::String signedMsText (float value, int) { return plusWhenPositive (value) + millisecondDigits (value) + " ms"; }

juce::String oneDecimalText (float value, int) { return withDecimals (value, 1); }

// llround rounds halves away from zero, so 1899.5 gives "1900" and -0.5 gives "-1".
juce::String integerText (float value, int) { return juce::String ((long long) std::llround ((double) value)); }

juce::String dbOffText (float value, int)
{
    // The input and bypass level ranges start at -60, so their bottom position reads "off";
    // everything above that goes to dbText.
    if (value <= -60.0f)
        return "off";
    return dbText (value, 0);
}

juce::String dbText (float value, int) { return plusWhenPositive (value) + withDecimals (value, 1) + " dB"; }

juce::String twoDigitText (int value, int) { return juce::String (value).paddedLeft ('0', 2); }

juce::StringArray engineParameterIds()
{
    juce::StringArray list;
    // Index i of the list is row i of the table, which is the raw value order the engine reads.
    for (const auto& row : engineParameterTable)
        list.add (row.id);
    return list;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    const auto times = timeRange();
    const auto msAttributes = FloatAttributes().withLabel ("ms").withStringFromValueFunction (msText);
    const auto levelAttributes = FloatAttributes().withStringFromValueFunction (oneDecimalText);
    const auto dbOffAttributes = FloatAttributes().withLabel ("dB").withStringFromValueFunction (dbOffText);
    // A linear 0..10 range in hundredths, shared by tap levels, feedback and both response
    // controls.
    const juce::NormalisableRange<float> levelRange { 0.0f, 10.0f, 0.01f, 1.0f };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Each tap adds its time, level and output in turn, so tap n's three parameters sit at host
    // indices 3(n-1) to 3(n-1)+2, ahead of Echo Time.
    for (int n = 1; n <= tapCount; ++n)
    {
        const auto name = "Tap " + juce::String (n);
        layout.add (floatParameter (ids::tapTime (n), name + " Time", times, msAttributes));
        layout.add (floatParameter (ids::tapLevel (n), name + " Level", levelRange, levelAttributes));
        layout.add (choiceParameter (ids::tapOutput (n), name + " Output", { "L", "L+R", "R" }));
    }

    layout.add (floatParameter (ids::echoTime, "Echo Time", times, msAttributes));
    // A linear range in whole frames from minSlideMs to maxSlideMs; signedMsText adds a plus to
    // positive offsets.
    layout.add (floatParameter (ids::slidePosition, "Slide",
                                { (float) minSlideMs, (float) maxSlideMs, (float) msPerFrame, 1.0f },
                                FloatAttributes().withLabel ("ms").withStringFromValueFunction (signedMsText)));
    layout.add (choiceParameter (ids::slideAuto, "Auto Slide", offOn));
    layout.add (floatParameter (ids::slideAutoLimit, "Auto Limit", times, msAttributes));
    layout.add (floatParameter (ids::slideAutoRate, "Auto Rate", { 0.0f, (float) maxAutoSlideRate, 1.0f, 1.0f },
                                FloatAttributes().withStringFromValueFunction (integerText)));
    layout.add (choiceParameter (ids::modeDelay, "Delay", offOn));
    layout.add (choiceParameter (ids::modeReverb, "Reverb", offOn));
    layout.add (choiceParameter (ids::modeEcho, "Echo", offOn));
    layout.add (twoDigitParameter (ids::reverbMemory, "Reverb Memory", reverbProgramCount - 1,
                                   (int) defaultOf (ids::reverbMemory)));
    // The delay-memory selector has no row in the engine table, so its default of 0 is given here
    // directly; defaultOf would assert for it.
    layout.add (twoDigitParameter (ids::delayMemory, "Delay Memory", delayMemoryCount - 1, 0));
    layout.add (floatParameter (ids::inputLevel, "Input Level", { -60.0f, 12.0f, 0.1f, 1.0f }, dbOffAttributes));
    layout.add (floatParameter (ids::feedback, "Feedback", levelRange, levelAttributes));
    layout.add (floatParameter (ids::hfResponse, "HF Response", levelRange, levelAttributes));
    layout.add (floatParameter (ids::lfResponse, "LF Response", levelRange, levelAttributes));
    layout.add (floatParameter (ids::bypassLevel, "Bypass Level", { -60.0f, 6.0f, 0.1f, 1.0f }, dbOffAttributes));
    layout.add (choiceParameter (ids::bypass, "Bypass", offOn));
    // The compander lists "On" first, so its raw value 0 means engaged.
    layout.add (choiceParameter (ids::compander, "Compander", { "On", "Off" }));
    layout.add (choiceParameter (ids::timeEdits, "Time Edits", { "Sweep", "Jump" }));
    // Output trim uses dbText with no "off" floor, so its bottom reads "-24.0 dB".
    layout.add (floatParameter (ids::outputTrim, "Output Trim", { -24.0f, 12.0f, 0.1f, 1.0f },
                                FloatAttributes().withLabel ("dB").withStringFromValueFunction (dbText)));

    return layout;
}
} // namespace ostrel
