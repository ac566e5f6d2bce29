/*
 * Turns the raw parameter array into EngineControls: times and dB values pass through, levels and
 * response knobs are divided by ten, switches are on above one half, and choices round to the
 * nearest index within their range.
 */
#include "EngineControls.h"

#include "ReverbPage.h"

#include <cmath>

namespace ostrel
{
namespace
{
// Nearest integer, halves away from zero, limited to lo..hi.
int roundedChoice (float value, int lo, int hi) noexcept
{
    // A NaN or infinite value picks the lowest choice rather than reaching lround.
    if (! std::isfinite (value))
        return lo;
    // Example: 1.5 gives 2, and 2.6 gives 3, which the clamp to hi turns into 2.
    const long r = std::lround ((double) value);
    return r < lo ? lo : (r > hi ? hi : (int) r);
}

bool switchOn (float value) noexcept { return value > 0.5f; }
} // namespace

void setControlsFromParameters (EngineControls& controls, const float* raw) noexcept
{
    using namespace engineParameter;

    for (int i = 0; i < tapCount; ++i)
    {
        controls.tapTimeMs[(size_t) i] = (double) raw[tapTime + i];
        controls.tapLevel[(size_t) i] = raw[tapLevel + i] / 10.0f;
        controls.tapOutput[(size_t) i] = roundedChoice (raw[tapOutput + i], 0, 2);
    }

    controls.echoTimeMs = (double) raw[echoTime];
    controls.slidePositionMs = (double) raw[slidePosition];
    controls.slideAuto = switchOn (raw[slideAuto]);
    controls.slideAutoLimitMs = (double) raw[slideAutoLimit];
    controls.slideAutoRate = (double) raw[slideAutoRate];
    controls.modeDelay = switchOn (raw[modeDelay]);
    controls.modeReverb = switchOn (raw[modeReverb]);
    controls.modeEcho = switchOn (raw[modeEcho]);

    // The program number splits into two decimal digits: program 7, the default, gives tens 0 and
    // units 7.
    const int program = roundedChoice (raw[reverbMemory], 0, reverbProgramCount - 1);
    controls.reverbTens = program / 10;
    controls.reverbUnits = program % 10;

    controls.inputLevelDb = raw[inputLevel];
    controls.feedback = raw[feedback] / 10.0f;
    controls.hfResponse = raw[hfResponse] / 10.0f;
    controls.lfResponse = raw[lfResponse] / 10.0f;
    controls.bypassLevelDb = raw[bypassLevel];
    controls.bypass = switchOn (raw[bypass]);
    // The compander and time-edit choices list their "on" entry first.
    controls.companderEngaged = raw[compander] < 0.5f;
    controls.timeEditGlide = raw[timeEdits] < 0.5f;
    controls.outputTrimDb = raw[outputTrim];
}
} // namespace ostrel
