#pragma once

#include "EngineParameterTable.h"
#include "MachineUnits.h"

#include <array>

namespace ostrel
{
// The panel's values as the engine reads them: copied from the parameters once
// per block (and at build) and read by the frame loop and the block driver.
struct EngineControls
{
    std::array<double, tapCount> tapTimeMs {};
    double echoTimeMs = 0, slidePositionMs = 0, slideAutoLimitMs = 0, slideAutoRate = 0;
    bool slideAuto = false, modeDelay = false, modeReverb = false, modeEcho = false;
    int reverbTens = 0, reverbUnits = 0;
    bool timeEditGlide = true;
    std::array<float, tapCount> tapLevel {};
    std::array<int, tapCount> tapOutput {}; // 0 left, 1 both, 2 right
    float inputLevelDb = 0, feedback = 0, hfResponse = 0, lfResponse = 0, bypassLevelDb = 0;
    bool bypass = false, companderEngaged = true;
    float outputTrimDb = 0;
};

// Number of raw values setControlsFromParameters reads (every parameter except
// the delay-memory selector): the rows of engineParameterTable.
constexpr int engineParameterCount = (int) engineParameterTable.size();

// The raw values of the default panel, in the row order of engineParameterTable.
constexpr std::array<float, engineParameterCount> engineParameterDefaults() noexcept
{
    std::array<float, engineParameterCount> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = engineParameterTable[i].defaultValue;
    return values;
}

// Indices into the raw value array, looked up in engineParameterTable by ID.
namespace engineParameter
{
constexpr int tapTime = engineParameterIndex ("/Ostrel/Tap1/Time");     // 8 rows, tap 1 first
constexpr int tapLevel = engineParameterIndex ("/Ostrel/Tap1/Level");   // 8 rows
constexpr int tapOutput = engineParameterIndex ("/Ostrel/Tap1/Output"); // 8 rows
constexpr int echoTime = engineParameterIndex (ids::echoTime);
constexpr int slidePosition = engineParameterIndex (ids::slidePosition);
constexpr int slideAuto = engineParameterIndex (ids::slideAuto);
constexpr int slideAutoLimit = engineParameterIndex (ids::slideAutoLimit);
constexpr int slideAutoRate = engineParameterIndex (ids::slideAutoRate);
constexpr int modeDelay = engineParameterIndex (ids::modeDelay);
constexpr int modeReverb = engineParameterIndex (ids::modeReverb);
constexpr int modeEcho = engineParameterIndex (ids::modeEcho);
constexpr int reverbMemory = engineParameterIndex (ids::reverbMemory);
constexpr int inputLevel = engineParameterIndex (ids::inputLevel);
constexpr int feedback = engineParameterIndex (ids::feedback);
constexpr int hfResponse = engineParameterIndex (ids::hfResponse);
constexpr int lfResponse = engineParameterIndex (ids::lfResponse);
constexpr int bypassLevel = engineParameterIndex (ids::bypassLevel);
constexpr int bypass = engineParameterIndex (ids::bypass);
constexpr int compander = engineParameterIndex (ids::compander);
constexpr int timeEdits = engineParameterIndex (ids::timeEdits);
constexpr int outputTrim = engineParameterIndex (ids::outputTrim);

// The tap rows are read as blocks of eight, tap 1 to tap 8.
static_assert (tapTime >= 0 && engineParameterIndex ("/Ostrel/Tap8/Time") == tapTime + 7);
static_assert (tapLevel >= 0 && engineParameterIndex ("/Ostrel/Tap8/Level") == tapLevel + 7);
static_assert (tapOutput >= 0 && engineParameterIndex ("/Ostrel/Tap8/Output") == tapOutput + 7);
static_assert (echoTime >= 0 && slidePosition >= 0 && slideAuto >= 0 && slideAutoLimit >= 0 && slideAutoRate >= 0
                   && modeDelay >= 0 && modeReverb >= 0 && modeEcho >= 0 && reverbMemory >= 0 && inputLevel >= 0
                   && feedback >= 0 && hfResponse >= 0 && lfResponse >= 0 && bypassLevel >= 0 && bypass >= 0
                   && compander >= 0 && timeEdits >= 0 && outputTrim >= 0,
               "every index name has its row in engineParameterTable");
} // namespace engineParameter

// Converts the raw parameter values, in the row order of engineParameterTable,
// into controls. Integer conversions round halves away from zero.
void setControlsFromParameters (EngineControls& controls, const float* rawValues) noexcept;
} // namespace ostrel
