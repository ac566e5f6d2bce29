// The compiled executor against the reference walk of the decoded events:
// random programs, extreme ones and the demo set, frame by frame, with the
// latches, reverb page, RAM row and converter input changing between frames.

#include "engine/CompiledProgram.h"
#include "engine/DemoImages.h"
#include "engine/EngineTestSupport.h"
#include "engine/MachineCoreDiff.h"
#include "engine/MicroStepExecutor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace ostrel
{
namespace
{
using namespace enginetest;

// The same program run on two machines that start alike: `reference` walks the
// events, `fast` runs the compiled operations.
struct Pair
{
    ControlProgram program;
    CompiledProgram compiled;
    std::unique_ptr<MachineCore> reference = std::make_unique<MachineCore>();
    std::unique_ptr<MachineCore> fast = std::make_unique<MachineCore>();

    Pair (const PromImages& images, bool withReverb)
    {
        EXPECT_TRUE (program.decode (images));
        const uint8_t* high = withReverb ? images[promIC3].data() : nullptr;
        const uint8_t* low = withReverb ? images[promIC4].data() : nullptr;
        compiled.compile (program, high, low);
        for (auto* core : { reference.get(), fast.get() })
        {
            core->reverbHigh = high;
            core->reverbLow = low;
        }
    }

    template <typename Change>
    void both (Change&& change)
    {
        change (*reference);
        change (*fast);
    }

    // One frame on each; true while they agree. All of RAM and DRAM are compared when asked.
    bool frame (bool withMemories, std::string& difference)
    {
        executeFrameEvents (*reference, program);
        runCompiledFrame (*fast, compiled);
        const char* field = firstMachineDifference (*reference, *fast, withMemories);
        difference = field != nullptr ? field : "";
        return field == nullptr;
    }
};

PromImages randomImages (std::mt19937& random, double zeroBias)
{
    // Each bit is 0 with probability zeroBias: low biases enable every active-low
    // line at once (bus conflicts, DRAM traffic), high ones leave steps idle.
    std::bernoulli_distribution zero (zeroBias);
    PromImages images;
    for (int socket = promIC72; socket <= promIC76; ++socket)
    {
        images[(size_t) socket].resize (256);
        for (auto& byte : images[(size_t) socket])
        {
            byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                byte = (uint8_t) (byte | (zero (random) ? 0 : 1 << bit));
        }
    }

    // Most programs get one latch marker somewhere in half 0, so the halves split mid-frame.
    const int latchStep = (int) (random() % 160);
    if (latchStep < 128)
    {
        for (int s = 0; s < 128; ++s)
            images[promIC72][(size_t) s] &= (uint8_t) ~0x20;
        images[promIC72][(size_t) latchStep] |= 0x20;
    }

    for (int socket : { promIC3, promIC4 })
    {
        images[(size_t) socket].resize (256);
        for (auto& byte : images[(size_t) socket])
            byte = (uint8_t) random();
    }
    return images;
}

// Random registers, RAM and FIFO counts close to their 32-bit wrap.
void randomiseState (MachineCore& core, std::mt19937 random)
{
    core.ramRow = (int) (random() % 256);
    core.reverbPage = (int) (random() % 40);
    core.slideAutoLatch = (random() & 1) != 0;
    core.echoLatch = (int) (random() & 1);
    core.currentHalf = (int) (random() & 1);
    core.frameCounter = (uint16_t) random();
    core.addressAccumulator = (uint16_t) random();
    core.counter = (int16_t) random();
    core.bus = (uint16_t) random();
    core.offsetRegister = (uint16_t) random();
    core.zeroFlag = (uint8_t) (random() & 1);
    core.compareFlag = (uint8_t) (random() & 1);
    for (auto& word : core.ram)
        word = (uint16_t) random();
    for (size_t n = 0; n < 2; ++n)
        core.fifoRead[n] = core.fifoWrite[n] = 0xFFFFFFF0u + (uint32_t) (random() % 8);
}

// Between frames: a new converter input (beyond full scale at times, NaN
// rarely) and now and then a flipped latch, another page or RAM row.
void perturb (Pair& pair, std::mt19937& random)
{
    std::uniform_real_distribution<double> level (-1.6, 1.6);
    double hold = level (random);
    if (random() % 97 == 0)
        hold = std::numeric_limits<double>::quiet_NaN();

    const unsigned roll = random() % 64;
    const int value = (int) (random() % 256);
    pair.both ([&] (MachineCore& core) {
        core.analogueHold = hold;
        core.adcClipped = false;
        if (roll == 0)
            core.echoLatch ^= 1;
        if (roll == 1)
            core.slideAutoLatch = ! core.slideAutoLatch;
        if (roll == 2)
            core.reverbPage = value % 40;
        if (roll == 3)
            core.ramRow = value;
    });
}
} // namespace

TEST (CompiledProgram, RandomProgramsMatchTheReferenceFrameByFrame)
{
    std::mt19937 random (20261216);
    const double biases[] = { 0.5, 0.5, 0.2, 0.8, 0.05, 0.95, 0.0, 1.0 };
    constexpr int programs = 240;
    constexpr int frames = 48;

    for (int p = 0; p < programs; ++p)
    {
        const double bias = biases[(size_t) p % (sizeof (biases) / sizeof (biases[0]))];
        const auto images = randomImages (random, bias);
        Pair pair (images, p % 5 != 4);

        const auto seed = random();
        randomiseState (*pair.reference, std::mt19937 (seed));
        randomiseState (*pair.fast, std::mt19937 (seed));

        for (int f = 0; f < frames; ++f)
        {
            perturb (pair, random);
            std::string difference;
            if (! pair.frame (f % 8 == 7 || f == frames - 1, difference))
                FAIL() << "program " << p << " (bias " << bias << "), frame " << f << ": " << difference << " differs";
        }
    }
}

TEST (CompiledProgram, DemoSetMatchesTheReferenceInEverySetting)
{
    using namespace engineParameter;
    struct Setting
    {
        const char* name;
        std::function<void (RawValues&)> change;
        int memory;
    };
    const Setting settings[] = {
        { "delay", [] (RawValues&) {}, 0 },
        { "echo",
          [] (RawValues& raw) {
              raw[modeEcho] = 1.0f;
              raw[echoTime] = 37.0f;
          },
          5 },
        { "reverb",
          [] (RawValues& raw) {
              raw[modeReverb] = 1.0f;
              raw[reverbMemory] = 23.0f;
          },
          41 },
        { "auto slide",
          [] (RawValues& raw) {
              raw[slideAuto] = 1.0f;
              raw[slideAutoRate] = 1999.0f;
              raw[slideAutoLimit] = 5.0f;
              raw[slidePosition] = -2.0f;
          },
          79 },
    };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (setting.name);
        auto raw = defaultRawValues();
        setting.change (raw);
        const auto engine = buildEngine (demoImages(), 48000.0, raw, setting.memory);

        Pair pair (demoImages(), true);
        pair.both ([&engine] (MachineCore& core) {
            for (size_t i = 0; i < core.ram.size(); ++i)
                core.ram[i] = engine->core.ram[i];
            core.ramRow = engine->core.ramRow;
            core.reverbPage = engine->core.reverbPage;
            core.slideAutoLatch = engine->core.slideAutoLatch;
            core.echoLatch = engine->core.echoLatch;
            core.currentHalf = engine->core.currentHalf;
        });

        std::mt19937 random (7);
        std::uniform_real_distribution<double> level (-1.3, 1.3);
        for (int f = 0; f < 3000; ++f)
        {
            // Echo switched on and off part way, the way a player flips the switch.
            const double hold = level (random);
            pair.both ([f, hold] (MachineCore& core) {
                core.analogueHold = hold;
                if (f == 1000 || f == 2000)
                    core.echoLatch ^= 1;
            });

            std::string difference;
            if (! pair.frame (f % 64 == 63, difference))
                FAIL() << "frame " << f << ": " << difference << " differs";
        }
    }
}

namespace
{
// Tap reads of the kinds a working program makes: a word onto the bus, the
// counter onto the offset bus, a DRAM read, and in the same step a display
// write, a demultiplexer strobe or a counter load; and RAM words loaded into
// the counter or shown on a display. Their fused operations are rare in random
// programs.
PromImages tapReadImages()
{
    ControlImageBuilder b;
    b.inBothHalves (0, [] (ControlImageBuilder::Step& s) { s.adcStrobe(); });
    b.inBothHalves (1, [] (ControlImageBuilder::Step& s) { s.frameCounterToOffset().addressClear().dramWrite(); });
    for (int tap = 0; tap < 4; ++tap)
    {
        const int at = 4 + 8 * tap;
        b.inBothHalves (at, [tap] (ControlImageBuilder::Step& s) {
            s.reverbToBus().counterToOffset().dramRead (2).dac2Strobe (tap).address (tap);
        });
        b.inBothHalves (at + 1, [] (ControlImageBuilder::Step& s) { s.counterStep (2); });
        b.inBothHalves (at + 2, [tap] (ControlImageBuilder::Step& s) {
            s.reverbToBus().counterToOffset().dramRead (2).counterLoad().address (tap + 4);
        });
        b.inBothHalves (at + 4, [tap] (ControlImageBuilder::Step& s) {
            s.ramToBus().counterToOffset().displayWrite().dramRead (1).address (tap);
        });
        b.inBothHalves (at + 5, [tap] (ControlImageBuilder::Step& s) { s.dac1Strobe (tap); });
        b.inBothHalves (at + 6, [tap] (ControlImageBuilder::Step& s) { s.ramToBus().counterLoad().address (tap + 8); });
        b.inBothHalves (at + 7,
                        [tap] (ControlImageBuilder::Step& s) { s.ramToBus().displayWrite().address (tap + 12); });
    }
    b.at (0, 60).latchMarker();
    return withReverbImages (b.images());
}

// The operation codes of the parts a frame ran: the head of the half it began
// in and the tail of the half the latch left it in.
void noteOperations (const CompiledOpList& list, int firstHalf, int secondHalf, std::vector<bool>& reached)
{
    for (auto i = (size_t) list.headStart[(size_t) firstHalf]; list.ops[i].code != CompiledOpCode::HeadEnd; ++i)
        reached[(size_t) list.ops[i].code] = true;
    reached[(size_t) CompiledOpCode::HeadEnd] = true;
    for (auto i = (size_t) list.tailStart[(size_t) secondHalf]; list.ops[i].code != CompiledOpCode::TailEnd; ++i)
        reached[(size_t) list.ops[i].code] = true;
    reached[(size_t) CompiledOpCode::TailEnd] = true;
}

bool onlyAtRest (CompiledOpCode code)
{
    return code == CompiledOpCode::FifoTraffic1 || code == CompiledOpCode::FifoTraffic2;
}
} // namespace

// Every operation the compiler can emit, fused or not, runs in some frame that
// is compared with the reference: a mistake in any one of them is seen here,
// not only by a PROM set that happens to use it.
TEST (CompiledProgram, EveryOperationIsReachedAndCompared)
{
    std::vector<bool> reached ((size_t) CompiledOpCode::Count, false);
    std::mt19937 random (23);
    const double biases[] = { 0.5, 0.2, 0.8, 0.05, 0.95 };

    for (int p = 0; p < 41; ++p)
    {
        const bool tapReads = p == 0;
        const auto images = tapReads ? tapReadImages() : randomImages (random, biases[(size_t) p % 5]);
        Pair pair (images, true);
        const auto seed = random();
        randomiseState (*pair.reference, std::mt19937 (seed));
        randomiseState (*pair.fast, std::mt19937 (seed));

        for (int f = 0; f < 64; ++f)
        {
            perturb (pair, random);
            pair.both ([f] (MachineCore& core) {
                // Both latches in both states, so every head and tail runs.
                core.echoLatch = (f >> 1) & 1;
                core.slideAutoLatch = (f & 1) != 0;
            });
            const int firstHalf = pair.fast->currentHalf & 1;
            std::string difference;
            if (! pair.frame (f % 16 == 15, difference))
                FAIL() << "program " << p << ", frame " << f << ": " << difference << " differs";
            noteOperations (pair.compiled.frame, firstHalf, pair.fast->currentHalf & 1, reached);
        }
    }

    for (size_t code = 0; code < reached.size(); ++code)
        if (! onlyAtRest ((CompiledOpCode) code))
            EXPECT_TRUE (reached[code]) << "compiled operation " << code << " never ran";
}

// Frames at rest (zeros in DRAM, the FIFOs, the outputs and the converter):
// the rest form against the reference walk, with the FIFOs holding from none
// to many words, the latches flipping, and counts so close to their 32-bit
// wrap that the full form has to stand in.
TEST (CompiledProgram, TheRestFormMatchesTheReferenceInFramesAtRest)
{
    std::vector<bool> reached ((size_t) CompiledOpCode::Count, false), emitted ((size_t) CompiledOpCode::Count, false);
    std::mt19937 random (1217);
    const double biases[] = { 0.5, 0.2, 0.8, 0.05, 0.95 };
    const uint32_t heldWords[] = { 0, 1, 3, 9, 40, 0x7FFFFFFFu };

    for (int p = 0; p < 121; ++p)
    {
        const auto images = p == 0   ? tapReadImages()
                            : p == 1 ? demoImages()
                                     : randomImages (random, biases[(size_t) p % 5]);
        Pair pair (images, p % 7 != 6);
        for (const auto& op : pair.compiled.rest.ops)
            emitted[(size_t) op.code] = true;

        const auto seed = random();
        const bool nearTheWrap = p % 10 == 9;
        const uint32_t held = nearTheWrap ? UINT32_MAX - (uint32_t) (random() % 40) : heldWords[(size_t) p % 6];
        const uint32_t start = (uint32_t) random();
        pair.both ([&] (MachineCore& core) {
            randomiseState (core, std::mt19937 (seed));
            core.analogueHold = 0.0;
            core.fifoRead = { start, start + 5 };
            core.fifoWrite = { start + held, start + 5 + held / 2 };
        });

        for (int f = 0; f < 40; ++f)
        {
            const unsigned roll = random() % 8;
            const int value = (int) (random() % 256);
            pair.both ([&] (MachineCore& core) {
                core.echoLatch = (f >> 1) & 1;
                core.slideAutoLatch = (f & 1) != 0;
                if (roll == 0)
                    core.reverbPage = value % 40;
                if (roll == 1)
                    core.ramRow = value;
            });
            const int firstHalf = pair.fast->currentHalf & 1;
            executeFrameEvents (*pair.reference, pair.program);
            runCompiledFrameAtRest (*pair.fast, pair.compiled);
            const char* field = firstMachineDifference (*pair.reference, *pair.fast, f % 8 == 7);
            if (field != nullptr)
                FAIL() << "program " << p << " (" << held << " words held), frame " << f << ": " << field << " differs";
            if (! nearTheWrap)
                noteOperations (pair.compiled.rest, firstHalf, pair.fast->currentHalf & 1, reached);
        }
    }

    // The rest form's own operations, and every operation it kept, ran and were compared.
    EXPECT_TRUE (emitted[(size_t) CompiledOpCode::FifoTraffic1] && emitted[(size_t) CompiledOpCode::FifoTraffic2]);
    for (size_t code = 0; code < reached.size(); ++code)
        if (emitted[code])
            EXPECT_TRUE (reached[code]) << "operation " << code << " of the rest form never ran";
}

TEST (CompiledProgram, AnEmptyProgramLeavesTheMachineAlone)
{
    CompiledProgram never;
    auto core = std::make_unique<MachineCore>();
    core->frameCounter = 41;
    runCompiledFrame (*core, never);
    EXPECT_EQ (core->frameCounter, 41);
}
} // namespace ostrel
