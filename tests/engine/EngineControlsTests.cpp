/*
 * Checks how setControlsFromParameters turns a raw parameter array into EngineControls: first the
 * converted values of the default panel, then how fractional, out-of-range and switch values are
 * rounded, clamped and thresholded. Each test starts from defaultRawValues, edits entries by their
 * engineParameter offsets and converts into an EngineControls.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel
{
using namespace enginetest;

TEST (EngineControls, DefaultPanelConvertsByTheTable)
{
    EngineControls c;
    const auto raw = defaultRawValues();
    setControlsFromParameters (c, raw.data());

    // Default tap times step by 125 ms: tap 1 at 125 ms, tap 8 at 1000 ms.
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ (c.tapTimeMs[(size_t) i], 125.0 * (i + 1));
    EXPECT_FLOAT_EQ (c.tapLevel[0], 0.8f);
    EXPECT_FLOAT_EQ (c.tapLevel[7], 0.4f);
    EXPECT_EQ (c.tapOutput[0], 0);
    EXPECT_EQ (c.tapOutput[1], 2);
    EXPECT_DOUBLE_EQ (c.echoTimeMs, 300.0);
    EXPECT_DOUBLE_EQ (c.slideAutoLimitMs, 20.0);
    EXPECT_DOUBLE_EQ (c.slideAutoRate, 1900.0);
    EXPECT_TRUE (c.modeDelay);
    EXPECT_FALSE (c.modeReverb);
    EXPECT_FALSE (c.modeEcho);
    EXPECT_FALSE (c.slideAuto);
    EXPECT_EQ (c.reverbTens, 0);
    EXPECT_EQ (c.reverbUnits, 7);
    EXPECT_FLOAT_EQ (c.hfResponse, 1.0f);
    EXPECT_FLOAT_EQ (c.lfResponse, 1.0f);
    EXPECT_TRUE (c.companderEngaged);
    EXPECT_TRUE (c.timeEditGlide);
    EXPECT_FALSE (c.bypass);
}

TEST (EngineControls, RoundingClampingAndSwitchThresholds)
{
    using namespace engineParameter;
    auto raw = defaultRawValues();
    raw[tapOutput + 0] = 0.5f; // halves round away from zero
    raw[tapOutput + 1] = 1.49f;
    raw[tapOutput + 2] = 7.0f;  // clamped to 2
    raw[tapOutput + 3] = -3.0f; // clamped to 0
    raw[tapLevel + 4] = 5.0f;
    raw[reverbMemory] = 12.5f; // 13
    raw[slideAuto] = 0.5f;     // not above 0.5: off
    raw[modeEcho] = 0.51f;
    raw[compander] = 1.0f; // "Off"
    raw[timeEdits] = 1.0f; // "Jump"
    raw[feedback] = 10.0f;
    raw[inputLevel] = -12.5f;
    raw[outputTrim] = -24.0f;
    raw[slidePosition] = -150.0f;

    EngineControls c;
    setControlsFromParameters (c, raw.data());
    EXPECT_EQ (c.tapOutput[0], 1);
    EXPECT_EQ (c.tapOutput[1], 1);
    EXPECT_EQ (c.tapOutput[2], 2);
    EXPECT_EQ (c.tapOutput[3], 0);
    // A raw level of 5 converts to a gain of 0.5.
    EXPECT_FLOAT_EQ (c.tapLevel[4], 0.5f);
    // Memory 13 is split into tens digit 1 and units digit 3.
    EXPECT_EQ (c.reverbTens, 1);
    EXPECT_EQ (c.reverbUnits, 3);
    EXPECT_FALSE (c.slideAuto);
    EXPECT_TRUE (c.modeEcho);
    EXPECT_FALSE (c.companderEngaged);
    EXPECT_FALSE (c.timeEditGlide);
    // A raw feedback of 10 converts to a gain of 1.0.
    EXPECT_FLOAT_EQ (c.feedback, 1.0f);
    EXPECT_FLOAT_EQ (c.inputLevelDb, -12.5f);
    EXPECT_FLOAT_EQ (c.outputTrimDb, -24.0f);
    EXPECT_DOUBLE_EQ (c.slidePositionMs, -150.0);

    // 31.6 and 99 both end at 31, so values past 31 are clamped to 31 and not rounded up to 32.
    for (float value : { 31.0f, 31.6f, 99.0f })
    {
        raw[reverbMemory] = value;
        // The same EngineControls is reused, so each conversion must overwrite both memory digits.
        setControlsFromParameters (c, raw.data());
        EXPECT_EQ (c.reverbTens * 10 + c.reverbUnits, 31) << value;
    }
    raw[reverbMemory] = -1.0f;
    setControlsFromParameters (c, raw.data());
    // A negative memory number clamps to 0.
    EXPECT_EQ (c.reverbTens * 10 + c.reverbUnits, 0);
}
} // namespace ostrel
