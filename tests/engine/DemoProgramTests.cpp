// The shipped demo PROM set, assembled from resources/demo and run in the engine:
// it must delay, slide, echo and reverberate the way the panel describes.

#include "assembler/MicroAssembler.h"
#include "engine/ControlProgram.h"
#include "engine/DemoImages.h"
#include "engine/EngineTestSupport.h"
#include "engine/MachineUnits.h"
#include "engine/MemoryWordCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostrel
{
namespace
{
using namespace enginetest;

constexpr double hostRate = 48000.0;
constexpr int impulseAt = 100;
constexpr float impulseHeight = 0.5f;

// The default panel with the compander off (its envelopes would reshape an
// isolated impulse) and the direct signal muted, so the output is the unit alone.
RawValues quietPanel()
{
    auto raw = defaultRawValues();
    raw[engineParameter::compander] = 1.0f;     // "Off"
    raw[engineParameter::bypassLevel] = -60.0f; // no dry path
    return raw;
}

struct Response
{
    std::vector<float> left, right;
    int latency = 0;

    // Host sample at which something delayed by this many machine frames
    // (counted from the frame that converts it) arrives. The converter hears
    // its input one frame late, hence the + 1.
    double expectedIndex (double frames) const
    {
        return impulseAt + latency + (frames + 1.0) * hostRate / MACHINE_RATE;
    }
};

Response impulseResponse (const RawValues& raw, int samples)
{
    auto engine = buildEngine (demoImages(), hostRate, raw);
    Response r;
    r.latency = engine->getLatencySamples();
    std::vector<float> input ((size_t) samples, 0.0f);
    input[impulseAt] = impulseHeight;
    r.left.assign ((size_t) samples, 0.0f);
    r.right.assign ((size_t) samples, 0.0f);
    // Chunks of one block, as the processor hands them over.
    for (int o = 0; o < samples; o += 512)
    {
        const int n = std::min (512, samples - o);
        engine->processChunk (input.data() + o, n, r.left.data() + o, r.right.data() + o);
    }
    return r;
}

int peakIndex (const std::vector<float>& x, int from, int to)
{
    from = std::max (from, 0);
    to = std::min (to, (int) x.size() - 1);
    int best = from;
    for (int i = from; i <= to; ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best;
}

// Sum of squares around a pulse; unlike the sampled peak it does not depend on
// where between two host samples the band-limited pulse falls.
double energyAround (const std::vector<float>& x, double centre, int halfWidth = 48)
{
    double e = 0.0;
    for (int i = (int) centre - halfWidth; i <= (int) centre + halfWidth; ++i)
        if (i >= 0 && i < (int) x.size())
            e += (double) x[(size_t) i] * x[(size_t) i];
    return e;
}

// Largest magnitude of x away from every expected pulse.
float largestOutside (const std::vector<float>& x, const std::vector<double>& centres, int halfWidth = 48)
{
    float m = 0.0f;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        bool near = false;
        for (const double c : centres)
            near = near || std::abs (i - c) <= halfWidth;
        if (! near)
            m = std::max (m, std::abs (x[(size_t) i]));
    }
    return m;
}

// Tap times of a reverb program, read back from the reverb PROM images.
std::array<int, 8> reverbFrames (int page)
{
    std::array<int, 8> frames {};
    for (int j = 0; j < 8; ++j)
    {
        const size_t i = (size_t) (page * 8 + j);
        frames[(size_t) j] = (uint16_t) ~(uint16_t) ((demoImages()[promIC3][i] << 8) | demoImages()[promIC4][i]);
    }
    return frames;
}

TEST (DemoProgram, PassesTheExpectedSequenceWithoutBusConflicts)
{
    ControlProgram program;
    ASSERT_TRUE (program.decode (demoImages()));
    EXPECT_TRUE (checkExpectedSequence (program));
    EXPECT_EQ (program.busConflicts, 0);
    EXPECT_EQ (demoImages()[promIC81], bcdTranslationImage());
}

TEST (DemoProgram, EightDelayTapsAtThePanelTimesWithLevelSquaredAmplitudes)
{
    const auto r = impulseResponse (quietPanel(), 50000);
    const float levels[8] = { 8.0f, 7.0f, 6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 4.0f };

    std::vector<double> leftCentres, rightCentres;
    double firstPeak = 0.0;
    for (int n = 0; n < 8; ++n)
    {
        const double expected = r.expectedIndex (5000.0 * (n + 1)); // 125 ms x (n + 1)
        const auto& side = n % 2 == 0 ? r.left : r.right;           // odd taps L, even taps R
        const auto& other = n % 2 == 0 ? r.right : r.left;
        (n % 2 == 0 ? leftCentres : rightCentres).push_back (expected);

        const int at = peakIndex (side, (int) expected - 40, (int) expected + 40);
        EXPECT_LE (std::abs (at - expected), 1.0) << "tap " << n + 1 << " peak at " << at << ", expected " << expected;

        // Every tap reads the same stored samples and lands at the same
        // sub-sample phase, so the peaks scale exactly with the tap gains.
        const double peak = std::abs (side[(size_t) at]);
        if (n == 0)
            firstPeak = peak;
        const double ratio = (levels[n] * levels[n]) / (levels[0] * levels[0]);
        EXPECT_NEAR (peak / firstPeak, ratio, 1e-4) << "tap " << n + 1;
        EXPECT_LT (std::abs (other[(size_t) at]), 1e-6f) << "tap " << n + 1 << " leaked to the other side";
    }
    // The 0.5 impulse through tap 1 (gain 0.64): band-limited to 17.5 kHz it keeps
    // about 35/48 of its height at 48 kHz (0.23), the frame hold takes a little more.
    EXPECT_GT (firstPeak, 0.17);
    EXPECT_LT (firstPeak, 0.25);
    EXPECT_LT (largestOutside (r.left, leftCentres), 1e-4f);
    EXPECT_LT (largestOutside (r.right, rightCentres), 1e-4f);
}

TEST (DemoProgram, TheSlideMovesAllEightTapsTogether)
{
    for (const float slideMs : { 50.0f, -20.0f })
    {
        auto raw = quietPanel();
        raw[engineParameter::slidePosition] = slideMs;
        const auto r = impulseResponse (raw, 52000);
        for (int n = 0; n < 8; ++n)
        {
            const double expected = r.expectedIndex (5000.0 * (n + 1) - 40.0 * slideMs);
            const auto& side = n % 2 == 0 ? r.left : r.right;
            const int at = peakIndex (side, (int) expected - 40, (int) expected + 40);
            EXPECT_LE (std::abs (at - expected), 1.0) << "slide " << slideMs << " tap " << n + 1;
            EXPECT_GT (std::abs (side[(size_t) at]), 0.05f) << "slide " << slideMs << " tap " << n + 1;
        }
    }
}

TEST (DemoProgram, EchoWithFeedbackRepeatsAtTheEchoTimeAndDecays)
{
    auto raw = quietPanel();
    raw[engineParameter::modeDelay] = 0.0f;
    raw[engineParameter::modeEcho] = 1.0f;
    raw[engineParameter::echoTime] = 100.0f; // 4000 frames
    raw[engineParameter::feedback] = 5.0f;   // loop gain 0.55
    const auto r = impulseResponse (raw, 30000);

    // The echo output feeds both sides; the feedback value enters the next
    // frame's input, which the converter hears one frame later still: each
    // repeat comes 4000 + 2 frames after the one before, plus the small delay of
    // the feedback path's smoothing and HF section (under one host sample).
    constexpr double repeatSamples = 4002.0 * hostRate / MACHINE_RATE;
    std::vector<double> centres;
    double previousAt = 0.0, previousEnergy = 0.0;
    for (int k = 0; r.expectedIndex (4000.0 + k * 4002.0) + 60 < (double) r.left.size(); ++k)
    {
        const double expected = r.expectedIndex (4000.0 + k * 4002.0);
        centres.push_back (expected + k * 0.5);
        if (k > 4)
            continue;

        const int at = peakIndex (r.left, (int) expected - 40, (int) expected + 40);
        EXPECT_FLOAT_EQ (r.left[(size_t) at], r.right[(size_t) at]);
        // Sub-sample peak position from a parabola through the three samples.
        const double a = r.left[(size_t) at - 1], b = r.left[(size_t) at], c = r.left[(size_t) at + 1];
        const double peakAt = at + 0.5 * (a - c) / (a - 2.0 * b + c);
        const double energy = energyAround (r.left, expected);

        if (k == 0)
        {
            EXPECT_NEAR (peakAt, expected, 1.0) << "first echo";
            EXPECT_GT (b, 0.25); // 0.5 impulse at unity gain, band-limited
        }
        else
        {
            EXPECT_GE (peakAt - previousAt, repeatSamples - 0.25) << "repeat " << k;
            EXPECT_LE (peakAt - previousAt, repeatSamples + 1.0) << "repeat " << k;
            // Loop gain 0.55, less what the HF section and the smoothing take
            // from a pulse that reaches 17.5 kHz.
            const double decay = std::sqrt (energy / previousEnergy);
            EXPECT_GT (decay, 0.42) << "repeat " << k;
            EXPECT_LT (decay, 0.55) << "repeat " << k;
        }
        previousAt = peakAt;
        previousEnergy = energy;
    }
    ASSERT_GE (centres.size(), 5u);
    // No other pulses; the LF section leaves only a slow undershoot (about 1e-3)
    // after each pass.
    EXPECT_LT (largestOutside (r.left, centres, 60), 5e-3f);
}

TEST (DemoProgram, ReverbProgramsPlayTheTapsOfTheirOwnPages)
{
    // Energy of the impulse through a tap of gain 1, from delay tap 1 (gain 0.8²).
    const auto delay = impulseResponse (quietPanel(), 8000);
    const double unitEnergy = energyAround (delay.left, delay.expectedIndex (5000.0)) / std::pow (0.64, 2.0);

    std::array<std::array<int, 8>, 2> seen {};
    const int programs[2] = { 7, 22 };

    for (int p = 0; p < 2; ++p)
    {
        auto raw = quietPanel();
        raw[engineParameter::modeDelay] = 0.0f;
        raw[engineParameter::modeReverb] = 1.0f;
        raw[engineParameter::reverbMemory] = (float) programs[p];
        const auto frames = reverbFrames (programs[p]);
        seen[(size_t) p] = frames;
        const int last = *std::max_element (frames.begin(), frames.end());
        const auto r = impulseResponse (raw, impulseAt + 200 + (int) ((last + 1) * hostRate / MACHINE_RATE));

        std::vector<double> leftCentres, rightCentres;
        for (int j = 0; j < 8; ++j)
        {
            const double expected = r.expectedIndex (frames[(size_t) j]);
            const auto& side = j % 2 == 0 ? r.left : r.right; // even taps left, odd right
            (j % 2 == 0 ? leftCentres : rightCentres).push_back (expected);

            const int at = peakIndex (side, (int) expected - 40, (int) expected + 40);
            EXPECT_LE (std::abs (at - expected), 1.0) << "program " << programs[p] << " tap " << j;

            // Each reverb output enters the mix at a quarter of full level.
            const double energy = energyAround (side, expected);
            EXPECT_NEAR (std::sqrt (energy / unitEnergy), 0.25, 0.005) << "program " << programs[p] << " tap " << j;
        }
        EXPECT_LT (largestOutside (r.left, leftCentres), 1e-4f);
        EXPECT_LT (largestOutside (r.right, rightCentres), 1e-4f);
    }
    EXPECT_NE (seen[0], seen[1]);
}
// ---------------------------------------------------------------- frame by frame

// Runs frames on the machine directly (no rate conversion): input[f] enters at frame f.
struct FrameRunner
{
    std::unique_ptr<MachineEngine> engine;

    explicit FrameRunner (const RawValues& raw)
        : engine (buildEngine (demoImages(), hostRate, raw))
    {
    }

    void run (double input = 0.0)
    {
        float out[2];
        engine->runFrame (input, out);
    }

    int16_t dac (int bank, int channel) const { return engine->core.demuxOutputs[(size_t) bank][(size_t) channel]; }
};

TEST (DemoProgram, AutoSlideSweepsBetweenMinusAndPlusHalfTheLimitOneStepPerFrameAtFullRate)
{
    auto raw = quietPanel();
    raw[engineParameter::slideAuto] = 1.0f;
    raw[engineParameter::slideAutoLimit] = 20.0f;  // 800 frames peak to peak
    raw[engineParameter::slideAutoRate] = 1999.0f; // one step every frame
    FrameRunner m (raw);

    int previous = m.engine->getStatusWord();
    EXPECT_EQ (previous, 0);
    int lowest = 0, highest = 0;
    for (int f = 1; f <= 4000; ++f)
    {
        m.run();
        const int s = m.engine->getStatusWord();
        ASSERT_EQ (std::abs (s - previous), 1) << "frame " << f;
        lowest = std::min (lowest, s);
        highest = std::max (highest, s);
        previous = s;
        // A triangle: up to +400 at frame 400, down to -400 at frame 1200, up again.
        if (f == 400)
            EXPECT_EQ (s, 400);
        if (f == 1200)
            EXPECT_EQ (s, -400);
        if (f == 2000)
            EXPECT_EQ (s, 400);
    }
    EXPECT_EQ (highest, 400);
    EXPECT_EQ (lowest, -400);
}

TEST (DemoProgram, AutoSlideRateWordSetsFramesPerStep)
{
    // rate r: word w = 2047 - round(1.024 r); the position steps every w + 1 frames.
    const struct
    {
        float rate;
        int framesPerStep;
    } cases[] = { { 1000.0f, 1024 }, { 1500.0f, 512 }, { 0.0f, 2048 } };
    for (const auto& c : cases)
    {
        auto raw = quietPanel();
        raw[engineParameter::slideAuto] = 1.0f;
        raw[engineParameter::slideAutoRate] = c.rate;
        FrameRunner m (raw);

        std::vector<int> changes;
        int previous = m.engine->getStatusWord();
        for (int f = 1; f <= 6 * c.framesPerStep + 10; ++f)
        {
            m.run();
            if (m.engine->getStatusWord() != previous)
                changes.push_back (f);
            previous = m.engine->getStatusWord();
        }
        ASSERT_GE (changes.size(), 6u) << "rate " << c.rate;
        for (size_t i = 1; i < changes.size(); ++i)
            EXPECT_EQ (changes[i] - changes[i - 1], c.framesPerStep) << "rate " << c.rate;
        EXPECT_EQ (previous, (int) changes.size()); // still climbing from 0 toward +400
    }
}

TEST (DemoProgram, TheAutoSlideOffsetMovesTheTapsOnlyWhileSlideAutoIsOn)
{
    for (const bool autoOn : { true, false })
    {
        auto raw = quietPanel();
        raw[engineParameter::slideAuto] = 1.0f;
        raw[engineParameter::slideAutoRate] = 1500.0f; // one step every 512 frames
        FrameRunner m (raw);

        for (int f = 0; f < 512 * 40; ++f) // position has climbed to about +40
            m.run();
        if (! autoOn)
        {
            raw[engineParameter::slideAuto] = 0.0f; // freezes the position word
            setControlsFromParameters (m.engine->controls, raw.data());
        }
        const int frozen = m.engine->getStatusWord();
        EXPECT_GE (frozen, 39);

        // A one-frame impulse, converted in the next frame; find the frame at
        // which tap 1 (125 ms = 5000 frames) shows it on DAC1 channel 0.
        m.run (0.5);
        int arrival = -1, positionThen = 0;
        for (int f = 1; f <= 5200 && arrival < 0; ++f)
        {
            m.run();
            if (m.dac (0, 0) != 0)
            {
                arrival = f;
                positionThen = m.engine->getStatusWord();
            }
        }
        ASSERT_GT (arrival, 0);
        if (autoOn)
            EXPECT_EQ (arrival, 1 + 5000 - positionThen) << "the tap is early by the offset";
        else
        {
            EXPECT_EQ (positionThen, frozen);
            EXPECT_EQ (arrival, 1 + 5000);
        }
    }
}

TEST (DemoProgram, WithSlideAutoOnTheLaterFourReverbTapsFollowTheAutoSlide)
{
    // Taps 4-7 sound T + limit + 1 - position frames late while Slide Auto is on
    // (never earlier than the table), taps 0-3 at their table times; with Slide
    // Auto off every tap is at its table time, wherever the position froze.
    const auto table = reverbFrames (7);
    constexpr int limit = 800; // 20 ms
    for (const bool autoOn : { true, false })
    {
        SCOPED_TRACE (autoOn ? "Slide Auto on" : "Slide Auto off");
        auto raw = quietPanel();
        raw[engineParameter::modeDelay] = 0.0f;
        raw[engineParameter::modeReverb] = 1.0f;
        raw[engineParameter::reverbMemory] = 7.0f;
        raw[engineParameter::slideAuto] = 1.0f;
        raw[engineParameter::slideAutoLimit] = 20.0f;
        raw[engineParameter::slideAutoRate] = 1500.0f; // one step every 512 frames
        FrameRunner m (raw);
        for (int f = 0; f < 512 * 40; ++f) // position has climbed to about +40
            m.run();
        if (! autoOn)
        {
            raw[engineParameter::slideAuto] = 0.0f;
            setControlsFromParameters (m.engine->controls, raw.data());
        }
        EXPECT_GE (m.engine->getStatusWord(), 39);

        m.run (0.5);
        std::array<int, 8> arrival, positionThen;
        arrival.fill (-1);
        for (int f = 1; f <= 6000; ++f)
        {
            m.run();
            for (size_t j = 0; j < 8; ++j)
                if (arrival[j] < 0 && m.dac (1, (int) j) != 0)
                {
                    arrival[j] = f;
                    positionThen[j] = m.engine->getStatusWord();
                }
        }
        for (size_t j = 0; j < 8; ++j)
        {
            const bool moved = autoOn && j >= 4;
            EXPECT_EQ (arrival[j], 1 + table[j] + (moved ? limit + 1 - positionThen[j] : 0)) << "tap " << j;
        }
    }
}

TEST (DemoProgram, DisplayRegistersCarryTheTwelvePanelWords)
{
    auto raw = quietPanel();
    raw[engineParameter::tapTime + 2] = 333.325f;
    raw[engineParameter::slidePosition] = -12.5f;
    raw[engineParameter::slideAutoLimit] = 30.0f;
    raw[engineParameter::slideAutoRate] = 1234.0f;
    raw[engineParameter::echoTime] = 777.775f;
    FrameRunner m (raw);
    m.run();

    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (m.engine->getDisplayRegister (i), m.engine->core.ramWord (i)) << "display " << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ (decodeTimeWord (m.engine->getDisplayRegister (i)), i == 2 ? 333.325 : 125.0 * (i + 1))
            << "tap " << i + 1;
    EXPECT_DOUBLE_EQ (decodeSlideWord (m.engine->getDisplayRegister (8)), -12.5);
    EXPECT_DOUBLE_EQ (decodeTimeWord (m.engine->getDisplayRegister (9)), 30.0);
    EXPECT_EQ (m.engine->getDisplayRegister (10), encodeRateWord (1234.0));
    EXPECT_DOUBLE_EQ (decodeTimeWord (m.engine->getDisplayRegister (11)), 777.775);
    for (int i = 12; i < 16; ++i)
        EXPECT_EQ (m.engine->getDisplayRegister (i), 0) << "display " << i << " is not the program's";
}

TEST (DemoProgram, TimeEditsSweepMovesATapOneFramePerFrame)
{
    for (const bool sweep : { true, false })
    {
        auto raw = quietPanel();
        raw[engineParameter::timeEdits] = sweep ? 0.0f : 1.0f;
        FrameRunner m (raw);
        m.run();
        const uint16_t from = encodeTimeWord (125.0), to = encodeTimeWord (126.0); // 40 frames apart
        ASSERT_EQ (m.engine->getDisplayRegister (0), from);

        raw[engineParameter::tapTime] = 126.0f;
        setControlsFromParameters (m.engine->controls, raw.data());
        for (int k = 1; k <= 45; ++k)
        {
            m.run();
            const uint16_t expected = sweep ? (uint16_t) (k < 40 ? from - k : to) : to;
            ASSERT_EQ (m.engine->getDisplayRegister (0), expected) << (sweep ? "sweep" : "jump") << " frame " << k;
        }
    }
}

TEST (DemoProgram, SwitchingEchoOnAndOffKeepsBothFifosInStep)
{
    auto raw = quietPanel();
    raw[engineParameter::modeReverb] = 1.0f;
    FrameRunner m (raw);

    for (int f = 0; f < 200; ++f)
    {
        if (f % 3 == 0)
        {
            raw[engineParameter::modeEcho] = raw[engineParameter::modeEcho] > 0.5f ? 0.0f : 1.0f;
            setControlsFromParameters (m.engine->controls, raw.data());
        }
        m.run (f == 150 ? 0.5 : 0.0);
        for (int dac = 0; dac < 2; ++dac)
            ASSERT_EQ (m.engine->core.fifoRead[(size_t) dac], m.engine->core.fifoWrite[(size_t) dac]) << "frame " << f;
        ASSERT_EQ (m.engine->core.fifoWrite[0], 8u * (unsigned) (f + 1));
        ASSERT_EQ (m.engine->core.fifoWrite[1], 8u * (unsigned) (f + 1));
    }
}
} // namespace
} // namespace ostrel
