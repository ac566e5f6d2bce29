#pragma once

#include <array>

// The panel's values as the engine reads them: copied from the parameters once
// per block (and at build) and read by the frame loop and the block driver.
struct EngineControls
{
    std::array<double, 8> tapTimeMs {};
    double echoTimeMs = 0, slidePositionMs = 0, slideAutoLimitMs = 0, slideAutoRate = 0;
    bool slideAuto = false, modeDelay = false, modeReverb = false, modeEcho = false;
    int reverbTens = 0, reverbUnits = 0;
    bool timeEditGlide = true;
    std::array<float, 8> tapLevel {};
    std::array<int, 8> tapOutput {};   // 0 left, 1 both, 2 right
    float inputLevelDb = 0, feedback = 0, hfResponse = 0, lfResponse = 0, bypassLevelDb = 0;
    bool bypass = false, companderEngaged = true;
    float outputTrimDb = 0;
};

// Number of raw values setControlsFromParameters reads (every parameter except
// the delay-memory selector).
constexpr int engineParameterCount = 42;

// Indices into the raw value array, in the processor's rawValues order.
namespace engineParameter
{
    constexpr int tapTime = 0;        // 8 entries
    constexpr int tapLevel = 8;       // 8 entries
    constexpr int tapOutput = 16;     // 8 entries
    constexpr int echoTime = 24;
    constexpr int slidePosition = 25;
    constexpr int slideAuto = 26;
    constexpr int slideAutoLimit = 27;
    constexpr int slideAutoRate = 28;
    constexpr int modeDelay = 29;
    constexpr int modeReverb = 30;
    constexpr int modeEcho = 31;
    constexpr int reverbMemory = 32;
    constexpr int inputLevel = 33;
    constexpr int feedback = 34;
    constexpr int hfResponse = 35;
    constexpr int lfResponse = 36;
    constexpr int bypassLevel = 37;
    constexpr int bypass = 38;
    constexpr int compander = 39;
    constexpr int timeEdits = 40;
    constexpr int outputTrim = 41;
}

// Converts the 42 raw parameter values, in the processor's rawValues order (8 tap
// times, 8 tap levels, 8 tap outputs, echo time, slide position, slide auto, auto
// limit, auto rate, mode delay, mode reverb, mode echo, reverb memory, input level,
// feedback, HF, LF, bypass level, bypass, compander, time edits, output trim) into
// controls. Integer conversions round halves away from zero.
void setControlsFromParameters (EngineControls& controls, const float* rawValues) noexcept;
