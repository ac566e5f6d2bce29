/*
 * Builds the tooltip text of a panel control from its component ID. Widgets with no parameter
 * match a whole prepared text; any other ID is split at its first colon into a widget kind and a
 * parameter ID, and the tip has three lines: the parameter's name and current value, its role from
 * roleOf, and the gestures that kind of widget takes. An unknown parameter or an unlisted kind
 * yields an empty string.
 */
#include "editor/PanelTooltips.h"

#include "processor/ParameterIds.h"

namespace ostrel
{
namespace
{
// What each control does, in a musician's words.
juce::String roleOf (const juce::String& id)
{
    // The per-tap IDs are generated, so they are matched by looping over every tap rather than
    // through the table.
    for (int n = 1; n <= tapCount; ++n)
    {
        const auto tap = juce::String (n);
        if (id == ids::tapTime (n))
            return "How long after the input tap " + tap + " sounds.";
        if (id == ids::tapLevel (n))
            return "How loud tap " + tap + " is; 0 silences it.";
        if (id == ids::tapOutput (n))
            return "Which side tap " + tap + " plays on: left, both or right.";
    }

    // Built once, on the first call; a parameter missing here gets an empty middle line in its
    // tip.
    static const std::map<juce::String, juce::String> roles {
        { ids::echoTime, "The echo's delay, heard with ECHO on." },
        { ids::slidePosition, "Shortens all eight taps together (a negative slide lengthens them)." },
        { ids::slideAuto, "Sweeps all eight taps back and forth by LIMIT at RATE: chorus, doubling, flanging, "
                          "vibrato." },
        { ids::slideAutoLimit, "How far the auto-slide sweeps the taps, peak to peak." },
        { ids::slideAutoRate, "How fast the auto-slide moves: at 1999 it steps every frame of the unit." },
        { ids::modeDelay, "DELAY: the eight taps sound." },
        { ids::modeReverb, "REVERB: the program on the REVERB MEMORY wheel sounds." },
        { ids::modeEcho, "ECHO: one echo at the ECHO time takes the reverb's place." },
        { ids::reverbMemory, "The reverb program, 00-31: rooms, plates, halls, gated and more." },
        { ids::delayMemory, "The delay memory, 00-79, that ENABLE recalls." },
        { ids::inputLevel, "The level into the unit: keep the meter's red segment dark." },
        { ids::feedback, "How much of the output goes round again: more repeats, a longer reverb. Near the top "
                         "the loop feeds itself." },
        { ids::hfResponse, "The top end of what is fed back: turn it down for darker repeats." },
        { ids::lfResponse, "The low end of what is fed back: turn it down for thinner repeats." },
        { ids::bypassLevel, "The direct sound beside the effect; off at the left end." },
        { ids::bypass, "The footswitch: direct sound only." },
        { ids::compander, "The unit's 2:1 compander around its converter: less hiss, a little breathing. Lit: on." },
        { ids::timeEdits, "SWEEP: a new delay time glides there, bending the pitch. JUMP: it jumps there." },
        { ids::outputTrim, "The plug-in's output level." },
    };
    const auto found = roles.find (id);
    return found != roles.end() ? found->second : juce::String();
}

juce::String knobGestures (juce::RangedAudioParameter& parameter)
{
    // The default is written with the parameter's own text formatting, limited to 1024 characters.
    return "Drag up or down; Ctrl-drag follows the mouse's speed for fine moves; the wheel turns it; double-click: "
           + parameter.getText (parameter.getDefaultValue(), 1024) + ".";
}

juce::String displayGestures (juce::RangedAudioParameter& parameter, const juce::String& id)
{
    const auto reset = " Double-click: " + parameter.getText (parameter.getDefaultValue(), 1024) + ".";
    // The rate display counts plain units, so its text has no milliseconds and no Shift step.
    if (id == ids::slideAutoRate)
        return "Drag up or down, 1 a pixel; the wheel or the arrows step 1." + reset;
    return "Drag up or down, 1 ms a pixel (Shift: 0.025 ms, the unit's own step); the wheel or the arrows step "
           "1 ms. The digits count the unit's 0.8 ms steps; the exact time stands beside them."
           + reset;
}
} // namespace

juce::String panelTooltip (const juce::String& componentID, juce::AudioProcessorValueTreeState& parameters)
{
    // Exact IDs come first: these widgets are bound to no parameter.
    if (componentID == "Station:ENABLE")
        return "ENABLE\nRecalls the delay memory on the DELAY MEMORY wheel into the panel's times, after saving the "
               "panel's times into the memory in use.\nClick.";
    if (componentID == "Button:LOAD PROMS")
        return "LOAD PROMS...\nLoads the unit's PROM images: files, a folder or a .zip.\nClick.";
    if (componentID == "Button:PRESETS")
        return "PRESETS\nSets the panel to a factory starting point. Your delay memories, input level, trim and "
               "PROMs stay as they are.\nClick and choose.";
    if (componentID == "Meter:input")
        return "INPUT METER\nThe level into the unit; the red segment lights on overload.";
    if (componentID == "TapStrip")
        return "TAP STRIP\nWhere every tap sounds on the unit's 1.6 s of memory: the delay taps above, the reverb or "
               "echo taps below.";

    // "Knob:/Ostrel/Front/Feedback" splits into the kind "Knob" and the parameter ID
    // "/Ostrel/Front/Feedback".
    const auto kind = componentID.upToFirstOccurrenceOf (":", false, false);
    const auto id = componentID.fromFirstOccurrenceOf (":", false, false);
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return {};

    // The value is read when the tip is asked for, so it shows the setting at that moment.
    const auto heading = parameter->getName (1024) + ": " + parameter->getCurrentValueAsText();
    juce::String gestures;

    if (kind == "Knob")
        gestures = knobGestures (*parameter);
    else if (kind == "Display")
        gestures = displayGestures (*parameter, id);
    else if (kind == "Nudge up" || kind == "Nudge down")
        gestures = juce::String ("Click to step ") + (kind == "Nudge up" ? "up" : "down") + "; hold to repeat.";
    else if (kind == "Wheel")
        gestures = "Click the upper half to step up, the lower half to step down, or use the wheel.";
    else if (kind == "Route")
        gestures = "Click L, L+R or R.";
    else if (kind == "Key")
        gestures = "Click to switch.";
    else
        return {};

    return heading + "\n" + roleOf (id) + "\n" + gestures;
}
} // namespace ostrel
