// The rest gate against the full frame: a run of signal, a silence long enough
// for the unit to come to rest, signal again, with the panel moving during the
// silence; every output bit and the whole machine must match, at several block
// sizes and rates, and the gate must have engaged.

#include "engine/DemoImages.h"
#include "engine/EngineTestSupport.h"
#include "engine/MachineCoreDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace ostrel
{
namespace
{
using namespace enginetest;

// 0.2 s of noise, 2.5 s of silence (the demo program clears all of DRAM in
// 1.64 s once its converter is quiet), 50 ms of noise, 0.3 s of silence.
std::vector<float> burstsAndSilence (double rate)
{
    const auto at = [rate] (double seconds) { return (size_t) (seconds * rate); };
    std::vector<float> input (at (3.05), 0.0f);
    uint32_t state = 99;
    for (size_t i = 0; i < input.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const bool loud = i < at (0.2) || (i >= at (2.7) && i < at (2.75));
        input[i] = loud ? 0.6f * ((float) (state >> 8) / 8388608.0f - 1.0f) : 0.0f;
    }
    return input;
}

struct Setting
{
    const char* name;
    std::function<void (RawValues&)> panel;
};

// Runs the input in blocks of blockSize, moving the panel at fixed points of
// the silence, and returns the output as bytes (so a zero's sign counts).
std::vector<uint8_t> render (MachineEngine& engine, const std::vector<float>& input, double rate, int blockSize,
                             RawValues raw)
{
    using namespace engineParameter;
    const std::vector<std::pair<size_t, std::function<void (RawValues&)>>> moves {
        { (size_t) (0.5 * rate), [] (RawValues& r) { r[lfResponse] = 9.0f; } },
        { (size_t) (2.3 * rate), [] (RawValues& r) { r[outputTrim] = -3.0f; } },
        { (size_t) (2.4 * rate), [] (RawValues& r) { r[tapLevel + 2] = 2.0f; } },
        { (size_t) (2.5 * rate), [] (RawValues& r) { r[hfResponse] = 2.0f; } },
        { (size_t) (2.6 * rate), [] (RawValues& r) { r[tapTime] = 41.0f; } },
    };

    std::vector<float> left (input.size()), right (input.size());
    size_t next = 0;
    for (size_t offset = 0; offset < input.size();)
    {
        while (next < moves.size() && moves[next].first <= offset)
            moves[next++].second (raw);
        size_t end = std::min (input.size(), offset + (size_t) blockSize);
        if (next < moves.size())
            end = std::min (end, moves[next].first);
        setControlsFromParameters (engine.controls, raw.data());
        engine.processChunk (input.data() + offset, (int) (end - offset), left.data() + offset, right.data() + offset);
        offset = end;
    }

    std::vector<uint8_t> bytes (input.size() * 2 * sizeof (float));
    std::memcpy (bytes.data(), left.data(), input.size() * sizeof (float));
    std::memcpy (bytes.data() + input.size() * sizeof (float), right.data(), input.size() * sizeof (float));
    return bytes;
}
} // namespace

TEST (RestGate, MatchesTheFullFrameBitForBitAndEngages)
{
    using namespace engineParameter;
    // (Enough feedback keeps the loop's own noise going, the more so with the
    // compressor's gain of up to 100: such a unit never comes to rest.)
    const Setting delay { "delay", [] (RawValues&) {} };
    const Setting echo { "echo, compander off", [] (RawValues& r) {
                            r[modeEcho] = 1.0f;
                            r[echoTime] = 20.0f;
                            r[compander] = 1.0f;
                        } };
    const Setting reverb { "reverb 23", [] (RawValues& r) {
                              r[modeReverb] = 1.0f;
                              r[reverbMemory] = 23.0f;
                          } };
    struct Case
    {
        const Setting& setting;
        double rate;
        int blockSize;
    };
    const Case cases[] = {
        { delay, 48000.0, 1 }, { delay, 48000.0, 7 },  { delay, 48000.0, 65536 },
        { echo, 44100.0, 7 },  { reverb, 96000.0, 7 }, { reverb, 48000.0, 513 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.setting.name) + " at " + std::to_string ((int) c.rate) + " Hz, blocks of "
                      + std::to_string (c.blockSize));
        auto raw = defaultRawValues();
        c.setting.panel (raw);
        const auto input = burstsAndSilence (c.rate);

        auto gated = buildEngine (demoImages(), c.rate, raw);
        auto full = buildEngine (demoImages(), c.rate, raw);
        full->useRestGate (false);

        const auto a = render (*gated, input, c.rate, c.blockSize, raw);
        const auto b = render (*full, input, c.rate, c.blockSize, raw);
        ASSERT_EQ (a.size(), b.size());
        const auto mismatch = std::mismatch (a.begin(), a.end(), b.begin());
        EXPECT_TRUE (mismatch.first == a.end())
            << "output differs from byte " << (mismatch.first - a.begin()) << " of " << a.size();

        const char* difference = firstMachineDifference (gated->core, full->core, true);
        EXPECT_EQ (difference, nullptr) << difference;
        const auto& ga = gated->getAnalogueStages();
        const auto& fa = full->getAnalogueStages();
        EXPECT_EQ (ga.expanders.envelopes, fa.expanders.envelopes);
        EXPECT_EQ (ga.compressor.envelope, fa.compressor.envelope);
        EXPECT_EQ (gated->getMeterDb(), full->getMeterDb());

        // At rest for most of the silence between the two bursts (and not during them).
        EXPECT_GT (gated->getFramesAtRest(), 8000);
        EXPECT_LT (gated->getFramesAtRest(), (int64_t) (1.1 * 40000));
        EXPECT_EQ (full->getFramesAtRest(), 0);
    }
}

TEST (RestGate, StaysOffWhileDramHoldsAnything)
{
    // Silence from the start, but one DRAM word that the pass-through program
    // never overwrites (it writes and reads DRAM word 0 only).
    auto engine = buildEngine (passThroughProgramImages(), 48000.0);
    const std::vector<float> silence (48000, 0.0f);
    std::vector<float> left (silence.size()), right (silence.size());
    engine->processChunk (silence.data(), (int) silence.size(), left.data(), right.data());
    EXPECT_GT (engine->getFramesAtRest(), 30000);

    auto held = buildEngine (passThroughProgramImages(), 48000.0);
    held->core.dram[40000] = 1;
    held->processChunk (silence.data(), (int) silence.size(), left.data(), right.data());
    EXPECT_EQ (held->getFramesAtRest(), 0);
}
} // namespace ostrel
