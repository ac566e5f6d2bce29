#pragma once

#include <juce_core/juce_core.h>

// Parameter IDs shared by the processor and the panel. The tap IDs are composed
// from "/Ostrel/Tap", the tap number 1..8 and one of the suffixes below.
namespace ostrel::ids
{
inline constexpr const char* echoTime = "/Ostrel/Echo/Time";
inline constexpr const char* slidePosition = "/Ostrel/Slide/Position";
inline constexpr const char* slideAuto = "/Ostrel/Slide/Auto";
inline constexpr const char* slideAutoLimit = "/Ostrel/Slide/Auto_Limit";
inline constexpr const char* slideAutoRate = "/Ostrel/Slide/Auto_Rate";
inline constexpr const char* modeDelay = "/Ostrel/Mode/Delay";
inline constexpr const char* modeReverb = "/Ostrel/Mode/Reverb";
inline constexpr const char* modeEcho = "/Ostrel/Mode/Echo";
inline constexpr const char* reverbMemory = "/Ostrel/Reverb/Memory";
inline constexpr const char* delayMemory = "/Ostrel/Delay/Memory";
inline constexpr const char* inputLevel = "/Ostrel/Front/Input_Level";
inline constexpr const char* feedback = "/Ostrel/Front/Feedback";
inline constexpr const char* hfResponse = "/Ostrel/Front/HF_Response";
inline constexpr const char* lfResponse = "/Ostrel/Front/LF_Response";
inline constexpr const char* bypassLevel = "/Ostrel/Front/Bypass_Level";
inline constexpr const char* bypass = "/Ostrel/Front/Bypass";
inline constexpr const char* compander = "/Ostrel/Plugin/Compander";
inline constexpr const char* timeEdits = "/Ostrel/Plugin/Time_Edits";
inline constexpr const char* outputTrim = "/Ostrel/Plugin/Output_Trim";

inline constexpr const char* tapPrefix = "/Ostrel/Tap";
inline constexpr const char* timeSuffix = "/Time";
inline constexpr const char* levelSuffix = "/Level";
inline constexpr const char* outputSuffix = "/Output";

// "/Ostrel/Tap<n>" + suffix, n = 1..8.
inline juce::String tapId (int tapNumber, const char* suffix)
{
    return juce::String (tapPrefix) + juce::String (tapNumber) + suffix;
}
inline juce::String tapTime (int n)   { return tapId (n, timeSuffix); }
inline juce::String tapLevel (int n)  { return tapId (n, levelSuffix); }
inline juce::String tapOutput (int n) { return tapId (n, outputSuffix); }
} // namespace ostrel::ids
