#pragma once

// The one table of the values the engine reads. Its row order is the order of the
// raw value array that setControlsFromParameters takes: a row's position is its
// index. The index names in EngineControls.h, the processor's list of engine
// parameter IDs, the layout's defaults and the engine tests' default panel are
// all read from here, so a row moved or renamed here moves everywhere at once.
// Plain C++ (no JUCE), so the engine, its tests and the processor share it.

#include <array>
#include <string_view>

namespace ostrel
{
// The fixed parameter IDs (the tap IDs are rows of the table below). The
// processor's ParameterIds.h adds the tap IDs to this same namespace.
namespace ids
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
inline constexpr const char* delayMemory = "/Ostrel/Delay/Memory"; // read by the memory recall, not the engine
inline constexpr const char* inputLevel = "/Ostrel/Front/Input_Level";
inline constexpr const char* feedback = "/Ostrel/Front/Feedback";
inline constexpr const char* hfResponse = "/Ostrel/Front/HF_Response";
inline constexpr const char* lfResponse = "/Ostrel/Front/LF_Response";
inline constexpr const char* bypassLevel = "/Ostrel/Front/Bypass_Level";
inline constexpr const char* bypass = "/Ostrel/Front/Bypass";
inline constexpr const char* compander = "/Ostrel/Plugin/Compander";
inline constexpr const char* timeEdits = "/Ostrel/Plugin/Time_Edits";
inline constexpr const char* outputTrim = "/Ostrel/Plugin/Output_Trim";
} // namespace ids

// One row: the parameter's ID and its default plain value (a choice's default
// is its index, which is also its raw value).
struct EngineParameterRow
{
    const char* id;
    float defaultValue;
};

inline constexpr std::array<EngineParameterRow, 42> engineParameterTable { {
    { "/Ostrel/Tap1/Time", 125.0f }, { "/Ostrel/Tap2/Time", 250.0f },  { "/Ostrel/Tap3/Time", 375.0f },
    { "/Ostrel/Tap4/Time", 500.0f }, { "/Ostrel/Tap5/Time", 625.0f },  { "/Ostrel/Tap6/Time", 750.0f },
    { "/Ostrel/Tap7/Time", 875.0f }, { "/Ostrel/Tap8/Time", 1000.0f }, { "/Ostrel/Tap1/Level", 8.0f },
    { "/Ostrel/Tap2/Level", 7.0f },  { "/Ostrel/Tap3/Level", 6.5f },   { "/Ostrel/Tap4/Level", 6.0f },
    { "/Ostrel/Tap5/Level", 5.5f },  { "/Ostrel/Tap6/Level", 5.0f },   { "/Ostrel/Tap7/Level", 4.5f },
    { "/Ostrel/Tap8/Level", 4.0f },  { "/Ostrel/Tap1/Output", 0.0f }, // "L"
    { "/Ostrel/Tap2/Output", 2.0f },                                  // "R"
    { "/Ostrel/Tap3/Output", 0.0f }, { "/Ostrel/Tap4/Output", 2.0f },  { "/Ostrel/Tap5/Output", 0.0f },
    { "/Ostrel/Tap6/Output", 2.0f }, { "/Ostrel/Tap7/Output", 0.0f },  { "/Ostrel/Tap8/Output", 2.0f },
    { ids::echoTime, 300.0f },       { ids::slidePosition, 0.0f },     { ids::slideAuto, 0.0f }, // "Off"
    { ids::slideAutoLimit, 20.0f },  { ids::slideAutoRate, 1900.0f },  { ids::modeDelay, 1.0f }, // "On"
    { ids::modeReverb, 0.0f },       { ids::modeEcho, 0.0f },          { ids::reverbMemory, 7.0f },
    { ids::inputLevel, 0.0f },       { ids::feedback, 0.0f },          { ids::hfResponse, 10.0f },
    { ids::lfResponse, 10.0f },      { ids::bypassLevel, 0.0f },       { ids::bypass, 0.0f }, // "Off"
    { ids::compander, 0.0f }, // "On": the compander lists "On" first
    { ids::timeEdits, 0.0f }, // "Sweep"
    { ids::outputTrim, 0.0f },
} };

// The row of an ID, or -1 when the engine does not read that parameter.
constexpr int engineParameterIndex (std::string_view id) noexcept
{
    for (size_t i = 0; i < engineParameterTable.size(); ++i)
        if (std::string_view (engineParameterTable[i].id) == id)
            return (int) i;
    return -1;
}
} // namespace ostrel
