// The factory presets: every file under resources/presets reads and fits the
// parameters, a preset sets exactly the panel (never the memories, the memory
// in use or the user's own controls), and each sounds as its name says when
// rendered through the demo PROM set: its taps where and on the side it names,
// its echo at its time with repeats falling away as its feedback says, its
// auto-slide sweeping as far and as fast as it says, its reverb decaying longer
// the larger the space.
#include "ProcessorTestSupport.h"
#include "engine/DemoImages.h"
#include "processor/FactoryPresets.h"
#include "processor/SavedStateReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace ostrel
{
namespace
{
using namespace processortest;

// Every render and every ms-to-sample conversion below uses this rate, so one millisecond is 48
// samples.
constexpr double rate = 48000.0;
// Slide offsets are read once per block, so the sweep timing can only be resolved to 512 / 48000,
// about 10.7 ms; the sweep test's tolerance adds two of these.
constexpr int blockSize = 512;

// Reads each entry of the source tree's resources/presets folder as a (file name, text) pair,
// sorted so that the i-th file can be set against the i-th built-in preset.
std::vector<std::pair<std::string, std::string>> presetSourceFiles()
{
    namespace fs = std::filesystem;
    std::vector<std::pair<std::string, std::string>> files;
    // std::filesystem::directory_iterator throws filesystem_error if the folder is missing, which
    // fails the test that calls this.
    for (const auto& entry : fs::directory_iterator (fs::path (OSTREL_SOURCE_DIR) / "resources" / "presets"))
    {
        std::ifstream in (entry.path());
        std::stringstream text;
        text << in.rdbuf();
        files.emplace_back (entry.path().filename().string(), text.str());
    }
    // The sort is needed because directory iteration order is unspecified; pairs sort by file name
    // first.
    std::sort (files.begin(), files.end());
    return files;
}

// The built-in list is compared against the source files by count and, index by index, by name.
// This only holds if the build keeps the presets in file-name order.
TEST (FactoryPresets, EveryFileReadsFitsTheParametersAndIsBuiltIn)
{
    const auto files = presetSourceFiles();
    const auto& builtIn = factoryPresets();
    ASSERT_FALSE (files.empty());
    ASSERT_EQ (builtIn.size(), files.size()) << "the build's presets differ from resources/presets";

    auto processor = makeProcessor();
    // Full names are compared lower-cased, so two names that differ only in case count as a
    // duplicate. Short names must also be unique, because findFactoryPreset looks presets up by
    // them.
    std::set<juce::String> names, shortNames;
    for (size_t i = 0; i < files.size(); ++i)
    {
        juce::String problem;
        const auto preset = parseFactoryPreset (files[i].second, files[i].first, problem);
        ASSERT_TRUE (preset.has_value()) << problem;
        EXPECT_TRUE (presetPlainValues (*preset, processor->getParameters(), problem).has_value()) << problem;
        EXPECT_FALSE (preset->category.isEmpty() || preset->about.isEmpty()) << files[i].first;
        EXPECT_EQ (builtIn[i].name, preset->name);
        EXPECT_TRUE (names.insert (preset->name.toLowerCase()).second) << "two presets named " << preset->name;
        EXPECT_TRUE (shortNames.insert (preset->shortName()).second) << files[i].first;
        // Lookup by short name and by the upper-cased full name must both find the same index.
        EXPECT_EQ (findFactoryPreset (preset->shortName()), (int) i);
        EXPECT_EQ (findFactoryPreset (preset->name.toUpperCase()), (int) i);
    }
    EXPECT_EQ (findFactoryPreset ("no such preset"), -1);
}

// Each bad text must be refused either by the parser or by presetPlainValues. Both write their
// reason into the same string, which must contain the case's fragment.
TEST (FactoryPresets, BadFilesAreRefusedWithTheReason)
{
    auto processor = makeProcessor();
    struct Case
    {
        const char* text;
        const char* problem; // part of the reason given
    };
    // clang-format off
    const Case cases[] = {
        { "category: Delay\nFeedback: 3\n",                    "no 'name:' line" },
        { "name: X\nFeedback 3\n",                             "line 2: expected 'key: value'" },
        { "name: X\nFeedback: 3\nFeedback: 4\n",               "'Feedback' is set twice" },
        { "name: X\nFeedback:\n",                              "'Feedback' has no value" },
        { "name: X\nFeedbak: 3\n",                             "no parameter is named 'Feedbak'" },
        { "name: X\nDelay Memory: 3\n",                        "leaves it alone" },
        { "name: X\nInput Level: -6\n",                        "leaves it alone" },
        { "name: X\nFeedback: 11\n",                           "'11' is not a value of Feedback" },
        { "name: X\nTap 1 Output: Left\n",                     "'Left' is not a value of Tap 1 Output" },
        { "name: X\nTap 1 Time: 12 ms\n",                      "'12 ms' is not a value of Tap 1 Time" },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        juce::String problem;
        const auto preset = parseFactoryPreset (c.text, "bad.preset", problem);
        // A text that parses must still fail the value check. Unknown names, values out of range
        // and controls a preset may not touch are caught there or in the parser.
        if (preset.has_value())
            EXPECT_FALSE (presetPlainValues (*preset, processor->getParameters(), problem).has_value()) << c.text;
        EXPECT_TRUE (problem.contains (c.problem)) << c.text << " gave: " << problem;
    }
}

// A user's unit: memory 12 in use, memories written, the user's own controls set.
struct UserUnit
{
    // A fresh processor for each unit, so every preset in the load test starts from the same user
    // state.
    std::unique_ptr<OstrelProcessor> processor = makeProcessor();
    // The whole memory table as it stood after setup; a preset load or a host restore must leave
    // it unchanged.
    std::array<MemoryWords, 80> memories {};

    // Delay Memory is set to 40 without a recall, so the memory in use stays 12. The tests then
    // expect the control to read 40 while latchedMemory still reads 12.
    UserUnit()
    {
        // Sets up the state before the user controls below are set, so those values are the last
        // ones written.
        restoreState (*processor, editedState()); // memory 12 in use
        setPlain (*processor, ids::tapTime (1), 432.1f);
        setPlain (*processor, ids::delayMemory, 40.0f);
        setPlain (*processor, ids::inputLevel, -6.0f);
        setPlain (*processor, ids::outputTrim, 3.0f);
        setPlain (*processor, ids::bypass, 1.0f);
        setPlain (*processor, ids::timeEdits, 1.0f);
        // The copy is taken after all the sets, so it is the table a later load must leave alone.
        for (int m = 0; m < 80; ++m)
            memories[(size_t) m] = processor->memoryBank.getMemory (m);
    }
};

// Each preset is loaded into its own fresh user unit and checked on three counts: it sets every
// value it names, it changes none of the user's controls, and it changes no memory.
TEST (FactoryPresets, ALoadSetsThePanelAndLeavesMemoriesAndTheUsersControls)
{
    for (int index = 0; index < (int) factoryPresets().size(); ++index)
    {
        const auto& preset = factoryPresets()[(size_t) index];
        SCOPED_TRACE (preset.name.toStdString());
        UserUnit unit;
        auto& processor = *unit.processor;

        // loadFactoryPreset reports success as a bool; out-of-range indices return false, as
        // checked at the end.
        ASSERT_TRUE (processor.loadFactoryPreset (index));

        juce::String problem;
        const auto values = presetPlainValues (preset, processor.getParameters(), problem);
        ASSERT_TRUE (values.has_value()) << problem;
        for (const auto& value : *values)
        {
            // A stored value snaps to its parameter's step, so it may lie up to half an interval
            // from the preset's text. For example, an interval of 1 allows 0.5001.
            const float interval = parameter (processor, value.id).getNormalisableRange().interval;
            EXPECT_NEAR (plainValue (processor, value.id), value.plainValue, interval / 2 + 1e-4f) << value.id;
        }

        // These are exactly the values UserUnit set, so any drift means the preset reached a
        // control it must leave alone.
        EXPECT_EQ (plainValue (processor, ids::delayMemory), 40.0f);
        EXPECT_EQ (plainValue (processor, ids::inputLevel), -6.0f);
        EXPECT_EQ (plainValue (processor, ids::outputTrim), 3.0f);
        EXPECT_EQ (plainValue (processor, ids::bypass), 1.0f);
        EXPECT_EQ (plainValue (processor, ids::timeEdits), 1.0f);
        EXPECT_EQ (processor.memoryBank.latchedMemory.load(), 12);
        for (int m = 0; m < 80; ++m)
            EXPECT_EQ (processor.memoryBank.getMemory (m), unit.memories[(size_t) m]) << "memory " << m;
    }
    // Indices one past the end and below zero are both refused.
    EXPECT_FALSE (makeProcessor()->loadFactoryPreset ((int) factoryPresets().size()));
    EXPECT_FALSE (makeProcessor()->loadFactoryPreset (-1));
}

TEST (FactoryPresets, TheHostsStateNamesThePresetAndCarriesNoMemories)
{
    auto processor = makeProcessor();
    // The index is used unchecked, so this test relies on the first test having found "ping-pong".
    const auto& preset = factoryPresets()[(size_t) findFactoryPreset ("ping-pong")];
    const auto state = factoryPresetState (preset, processor->getParameters());
    // The state is read back with the processor's parameter ids, the same way a restore would
    // interpret it.
    const auto saved = readSavedState (state.getData(), state.getSize(), parameterIdsOf (processor->getParameters()));
    ASSERT_TRUE (saved.has_value());
    // value_or turns a missing name into a readable failure message instead of an empty optional.
    EXPECT_EQ (saved->presetName.value_or ("(none)"), "Ping-Pong");
    // Because the state has no memories and no memory in use, a restore of it must keep the user's
    // table and latched memory.
    EXPECT_FALSE (saved->memories.has_value());
    EXPECT_FALSE (saved->latchedMemory.has_value());

    // A host restores it with setStateInformation, as the LV2 and VST3 wrappers do.
    UserUnit unit;
    // Goes through the same entry point the plug-in wrappers call, not loadFactoryPreset.
    unit.processor->setStateInformation (state.getData(), (int) state.getSize());
    // Tap 2 takes the preset's value, while memory 12 and its contents stay the user's.
    EXPECT_EQ (plainValue (*unit.processor, ids::tapTime (2)), 500.0f);
    EXPECT_EQ (unit.processor->memoryBank.latchedMemory.load(), 12);
    EXPECT_EQ (unit.processor->memoryBank.getMemory (12), unit.memories[12]);
}

//==============================================================================
// Renders through the demo set.
struct Render
{
    std::vector<float> left, right;
    // The low 16 bits of the panel status word, read as signed, after each block; one sample per
    // block, not per frame.
    std::vector<int> slideOffsets; // the auto-slide offset after each block, in frames
};

// EXPECT_GE rather than ASSERT lets a missing name be reported while the call goes on.
// loadFactoryPreset(-1) then returns false and leaves the default panel.
std::unique_ptr<OstrelProcessor> demoProcessorWithPreset (const juce::String& name)
{
    auto processor = makeProcessor();
    installImages (*processor, enginetest::demoImages());
    const int index = findFactoryPreset (name);
    EXPECT_GE (index, 0) << name;
    processor->loadFactoryPreset (index);
    // Impulse responses are taken with the compander out of the path: it follows
    // the signal's envelope and would bury a lone click. The direct sound is off,
    // so only the unit is heard.
    setPlain (*processor, ids::compander, 1.0f);
    // Set after the preset load, because a preset may set these controls itself.
    setPlain (*processor, ids::bypassLevel, -60.0f);
    return processor;
}

// Feeds a 0.5 click into both channels at the first sample and records the output with the
// reported latency trimmed off. Index 0 of the render is therefore the click's own time.
Render renderImpulse (OstrelProcessor& processor, double seconds)
{
    processor.prepareToPlay (rate, blockSize);
    const int latency = processor.getLatencySamples();
    // The loop runs in whole blocks, so the render can run up to one block past this. For example,
    // 1.7 s with latency L gives 81600 + L samples, rounded up to a multiple of 512.
    const int total = (int) (seconds * rate) + latency;

    Render render;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int position = 0; position < total; position += blockSize)
    {
        buffer.clear();
        if (position == 0)
        {
            buffer.setSample (0, 0, 0.5f);
            buffer.setSample (1, 0, 0.5f);
        }
        runBlock (processor, buffer);
        for (int i = 0; i < blockSize; ++i)
            if (position + i >= latency)
            {
                render.left.push_back (buffer.getSample (0, i));
                render.right.push_back (buffer.getSample (1, i));
            }
        // The int16_t cast keeps only the low 16 bits and reads them as signed, so offsets below
        // zero come out negative.
        render.slideOffsets.push_back ((int16_t) processor.panelFeed.statusWord.load());
    }
    // Releasing resources lets the same processor be prepared again for a second render.
    processor.releaseResources();
    return render;
}

// Rounds to the nearest sample: 110 ms gives 5280 and 0.01 ms gives 0.
int sampleAt (double ms) { return (int) std::lround (ms * rate / 1000.0); }

// Largest absolute sample in the half-open window [from, to), clamped to the vector; an empty
// window gives 0.
float peakIn (const std::vector<float>& x, double fromMs, double toMs)
{
    float peak = 0.0f;
    for (int i = std::max (0, sampleAt (fromMs)); i < std::min ((int) x.size(), sampleAt (toMs)); ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    return peak;
}

// Time of the largest absolute sample in the window. The strict > means the earliest sample wins a
// tie.
double peakTimeMs (const std::vector<float>& x, double fromMs, double toMs)
{
    int best = sampleAt (fromMs);
    for (int i = best; i < std::min ((int) x.size(), sampleAt (toMs)); ++i)
        if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) best]))
            best = i;
    return best * 1000.0 / rate;
}

struct Tap
{
    double ms;
    // For 'B', timing is measured on the left channel and both channels must be close in level.
    char side; // 'L', 'R' or 'B' (both)
};

struct TapCase
{
    const char* preset;
    std::vector<Tap> taps;
    // levelsFall and levelsRise demand strictly monotonic tap levels; onlyTheseTaps demands near
    // silence away from the taps.
    bool levelsFall, levelsRise, onlyTheseTaps;
};

TEST (FactoryPresetSound, TapsSoundWhenAndWhereThePresetSays)
{
    // clang-format off
    const TapCase cases[] = {
        { "Slapback",          { { 110, 'B' } },                                                 false, false, true },
        { "Haas Widener",      { { 15, 'R' } },                                                  false, false, true },
        { "Ping-Pong",         { { 250, 'L' }, { 500, 'R' }, { 750, 'L' }, { 1000, 'R' }, { 1250, 'L' }, { 1500, 'R' } },
                                                                                                 true,  false, true },
        { "Tresillo",          { { 375, 'L' }, { 750, 'R' }, { 1000, 'B' }, { 1375, 'L' } },    false, false, true },
        { "Sixteenth Cascade", { { 125, 'L' }, { 250, 'R' }, { 375, 'L' }, { 500, 'R' }, { 625, 'L' }, { 750, 'R' },
                                 { 875, 'L' }, { 1000, 'R' } },                                  true,  false, true },
        { "Swell",             { { 60, 'B' }, { 120, 'B' }, { 180, 'B' }, { 240, 'B' }, { 300, 'B' }, { 360, 'B' },
                                 { 420, 'B' }, { 480, 'B' } },                                   false, true,  true },
        { "Dotted Eighths",    { { 375, 'B' } },                                                 false, false, false },
        { "Slapback Room",     { { 110, 'B' } },                                                 false, false, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = demoProcessorWithPreset (c.preset);
        const auto render = renderImpulse (*processor, 1.7);

        std::vector<float> levels;
        for (const auto& tap : c.taps)
        {
            SCOPED_TRACE (tap.ms);
            // Peak within ±1 ms of the tap time, that is ±48 samples, on each channel.
            const float left = peakIn (render.left, tap.ms - 1, tap.ms + 1);
            const float right = peakIn (render.right, tap.ms - 1, tap.ms + 1);
            const auto& heard = tap.side == 'R' ? render.right : render.left;
            const float level = std::max (left, right);
            EXPECT_GT (level, 0.01f);
            // 0.2 ms is about 10 samples at 48 kHz.
            EXPECT_NEAR (peakTimeMs (heard, tap.ms - 1, tap.ms + 1), tap.ms, 0.2);
            // A one-sided tap needs the other channel more than 40 dB down (below 1 %); a 'B' tap
            // needs both channels within 5 % of the louder one.
            if (tap.side == 'L')
                EXPECT_LT (right, 0.01f * left);
            if (tap.side == 'R')
                EXPECT_LT (left, 0.01f * right);
            if (tap.side == 'B')
                EXPECT_NEAR (left, right, 0.05f * level);
            levels.push_back (level);
        }
        for (size_t i = 1; i < levels.size(); ++i)
        {
            if (c.levelsFall)
                EXPECT_LT (levels[i], levels[i - 1]) << "tap " << i + 1;
            if (c.levelsRise)
                EXPECT_GT (levels[i], levels[i - 1]) << "tap " << i + 1;
        }

        if (c.onlyTheseTaps)
        {
            // Nothing else: no feedback, no other tap, no reverb.
            const float loudest = *std::max_element (levels.begin(), levels.end());
            float elsewhere = 0.0f;
            // Starts 2 ms in so that the click itself, at index 0, is not counted.
            for (int i = sampleAt (2.0); i < (int) render.left.size(); ++i)
            {
                const double ms = i * 1000.0 / rate;
                // Anything within 2 ms of a listed tap belongs to that tap; everything else must
                // stay 40 dB below the loudest tap.
                const bool nearTap = std::any_of (c.taps.begin(), c.taps.end(),
                                                  [ms] (const Tap& t) { return std::abs (ms - t.ms) < 2.0; });
                if (! nearTap)
                    elsewhere = std::max (
                        { elsewhere, std::abs (render.left[(size_t) i]), std::abs (render.right[(size_t) i]) });
            }
            EXPECT_LT (elsewhere, 0.01f * loudest);
        }
    }
}

TEST (FactoryPresetSound, DottedEighthsRepeatEvery375MsAndFadeAway)
{
    auto processor = demoProcessorWithPreset ("Dotted Eighths");
    const auto render = renderImpulse (*processor, 1.7);
    // The first repeat is at 375 ms; its window leans late, from 374 to 377 ms.
    float previous = peakIn (render.left, 374, 377);
    for (int k = 2; k <= 4; ++k)
    {
        // The k-th repeat is at 375·k ms with a ±3 ms window. It must fall from the last repeat
        // but keep more than a tenth of it.
        const float repeat = peakIn (render.left, 375.0 * k - 3, 375.0 * k + 3);
        EXPECT_GT (repeat, 0.1f * previous) << "repeat " << k;
        EXPECT_LT (repeat, 0.9f * previous) << "repeat " << k;
        previous = repeat;
    }
}

// The root-mean-square level of x over a window, in samples from..to.
double rmsIn (const std::vector<float>& x, double fromMs, double toMs)
{
    double sum = 0.0;
    const int from = std::max (0, sampleAt (fromMs)), to = std::min ((int) x.size(), sampleAt (toMs));
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    // max(1, …) keeps an empty window from dividing by zero; such a window gives 0.
    return std::sqrt (sum / std::max (1, to - from));
}

// Echo presets: the delay taps are off, the echo comes at its time, and from one
// repeat to the next the level falls by the loop gain the preset's feedback sets
// (1.1 x feedback / 10 before the HF and LF filters, which take a little more).
// The first repeat is left out of the ratio: the filters take most from the
// still unfiltered first echo.
TEST (FactoryPresetSound, EchoesRepeatAtTheirTimeAndFadeAsTheirFeedbackSays)
{
    struct EchoCase
    {
        const char* preset;
        double ms, feedback;
    };
    const EchoCase cases[] = { { "Short Echo", 180, 4 }, { "Tape Echo", 330, 6 }, { "Dub Echo", 500, 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = demoProcessorWithPreset (c.preset);
        // Renders 3.5 echo periods plus 0.1 s, enough to cover the third repeat's window, which
        // ends at 3.4 periods.
        const auto render = renderImpulse (*processor, 3.5 * c.ms / 1000.0 + 0.1);

        // Averaging the channels makes the check independent of where the echo is panned.
        std::vector<float> mono (render.left.size());
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = 0.5f * (render.left[i] + render.right[i]);

        const float first = peakIn (mono, c.ms - 1, c.ms + 1);
        EXPECT_GT (first, 0.01f);
        EXPECT_NEAR (peakTimeMs (mono, c.ms - 1, c.ms + 1), c.ms, 0.2);
        // From 2 ms to just before the echo, the output must stay 40 dB below the first echo.
        EXPECT_LT (peakIn (mono, 2, c.ms - 2), 0.01f * first) << "something sounds before the echo";

        // An RMS window of ±0.4 period around the k-th repeat; for Tape Echo, k = 2 covers 528–792
        // ms.
        const auto repeat = [&] (int k) { return rmsIn (mono, (k - 0.4) * c.ms, (k + 0.4) * c.ms); };
        // Feedback 6 gives 0.66, so the ratio must fall between 0.462 and 0.66, with the filters
        // taking their share below the loop gain.
        const double loopGain = 1.1 * c.feedback / 10.0;
        const double ratio = repeat (3) / repeat (2);
        EXPECT_GT (ratio, 0.7 * loopGain);
        EXPECT_LT (ratio, loopGain);
    }
}

// Modulation presets: the auto-slide sweeps the taps as far (peak to peak) and
// as fast (one frame every rate word + 1 frames) as the preset's LIMIT and RATE say.
TEST (FactoryPresetSound, TheAutoSlideSweepsAsFarAndAsFastAsThePresetSays)
{
    struct SweepCase
    {
        const char* preset;
        double limitMs;
        // With 40 frames per ms, Chorus has 160 frames × 301 / 40000, which is about 1.2 s.
        double halfPeriodSeconds; // limit frames * (rate word + 1) / 40000
    };
    const SweepCase cases[] = {
        { "Chorus", 4.0, 160 * 301 / 40000.0 },
        { "Doubler", 1.5, 60 * 601 / 40000.0 },
        { "Flanger", 4.0, 160 * 451 / 40000.0 },
        { "Vibrato", 3.0, 120 * 150 / 40000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        auto processor = demoProcessorWithPreset (c.preset);
        // Two and a half full sweeps, so that a top always follows the first bottom.
        const auto render = renderImpulse (*processor, 2.5 * 2 * c.halfPeriodSeconds);
        const auto& offsets = render.slideOffsets;

        const auto [low, high] = std::minmax_element (offsets.begin(), offsets.end());
        // The limit in ms times 40 gives frames; 4 ms should sweep 160 frames, give or take 3.
        EXPECT_NEAR (*high - *low, c.limitMs * 40.0, 3.0) << "peak-to-peak sweep in frames";

        // From a turning point at the bottom to the next at the top.
        const auto bottom = std::find (offsets.begin(), offsets.end(), *low);
        // Searches from the first bottom onward, so the span measured runs upward only.
        const auto top = std::find (bottom, offsets.end(), *high);
        ASSERT_NE (top, offsets.end());
        const double seconds = (double) (top - bottom) * blockSize / rate;
        // Allows 10 % plus two blocks, because each offset is sampled only at a block's end.
        EXPECT_NEAR (seconds, c.halfPeriodSeconds, 0.1 * c.halfPeriodSeconds + 2.0 * blockSize / rate);
    }
}

// The time for the energy still to come (Schroeder's backward integral) to fall
// from -5 dB to -25 dB, times three: the reverb time the decay points to.
double reverbSeconds (const Render& render)
{
    // remaining[i] is the energy of both channels from sample i to the end; the extra last entry
    // stays 0 so the sum has a base.
    std::vector<double> remaining (render.left.size() + 1, 0.0);
    for (size_t i = render.left.size(); i-- > 0;)
        remaining[i] =
            remaining[i + 1] + (double) render.left[i] * render.left[i] + (double) render.right[i] * render.right[i];
    const double total = remaining[0];
    size_t start = 0, end = 0;
    // −5 dB is an energy factor of 10^-0.5, about 0.316; −25 dB is 10^-2.5, about 0.00316.
    while (start < remaining.size() && remaining[start] > total * std::pow (10.0, -0.5))
        ++start;
    end = start;
    while (end < remaining.size() && remaining[end] > total * std::pow (10.0, -2.5))
        ++end;
    // The 20 dB span times 3 gives the 60 dB decay time; 0.4 s between the two points gives 1.2 s.
    return 3.0 * (double) (end - start) / rate;
}

TEST (FactoryPresetSound, ReverbsDecayLongerTheLargerTheSpace)
{
    const char* const bySize[] = { "Small Room", "Large Room", "Concert Hall", "Cathedral" };
    double previous = 0.0;
    for (const auto* name : bySize)
    {
        SCOPED_TRACE (name);
        auto processor = demoProcessorWithPreset (name);
        // Each of these presets must be reverb alone, so only the reverb sets the decay.
        EXPECT_EQ (plainValue (*processor, ids::modeReverb), 1.0f);
        EXPECT_EQ (plainValue (*processor, ids::modeDelay), 0.0f);
        EXPECT_EQ (plainValue (*processor, ids::modeEcho), 0.0f);

        const auto render = renderImpulse (*processor, 6.0);
        const double seconds = reverbSeconds (render);
        // Strictly longer than the previous, smaller space; the first one only needs to be above
        // 0.
        EXPECT_GT (seconds, previous);
        previous = seconds;
    }

    // A gated reverb stops well before a hall has faded.
    auto gated = demoProcessorWithPreset ("Gated");
    auto hall = demoProcessorWithPreset ("Concert Hall");
    // Both are rendered for 3 s, and the gated time must be under half the hall's.
    EXPECT_LT (reverbSeconds (renderImpulse (*gated, 3.0)), 0.5 * reverbSeconds (renderImpulse (*hall, 3.0)));
}
} // namespace
} // namespace ostrel
