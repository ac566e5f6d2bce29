// Holds the whole digital machine to recorded results: the demo set in the
// delay, echo, reverb and auto-slide settings and generated programs full of bus
// conflicts and FIFO over- and underruns, several thousand frames each of an
// input that clips. Every frame's registers, outputs, display, RAM row and
// status, and at the end DRAM and the FIFOs, go into one 64-bit FNV-1a hash per
// case. A changed hash means the machine computes something else: find out why
// before recording a new value. (tests/e2e/trace_golden.sh holds the printed
// `ostrel trace` text to its SHA-256 the same way.)

#include "engine/DemoImages.h"
#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

namespace ostrel
{
namespace
{
using namespace enginetest;

struct Fnv1a
{
    uint64_t value = 14695981039346656037ull;

    void bytes (const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*> (data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211ull;
    }

    template <typename T>
    void add (T v)
    {
        bytes (&v, sizeof (v));
    }
};

// Raw mt19937 words only: the standard fixes them, unlike its distributions.
PromImages generatedImages (uint32_t seed, bool fifoHeavy)
{
    std::mt19937 random (seed);
    PromImages images;
    for (int socket = promIC72; socket <= promIC4; ++socket)
    {
        images[(size_t) socket].resize (256);
        for (auto& byte : images[(size_t) socket])
            byte = (uint8_t) random();
    }

    for (int i = 0; i < 256; ++i)
    {
        images[promIC72][(size_t) i] &= (uint8_t) ~0x20; // latch marker at step 70 only
        if (! fifoHeavy)
            continue;

        // Mostly DRAM reads into DAC1, few DAC1 strobes and many DAC2 ones:
        // DAC1's FIFO overruns, DAC2's runs dry.
        const uint32_t r = random();
        images[promIC73][(size_t) i] |= 0x40; // no DRAM writes ...
        if (i % 128 == 3)
            images[promIC73][(size_t) i] &= (uint8_t) ~0x40; // ... but one a frame
        images[promIC74][(size_t) i] =
            (uint8_t) ((images[promIC74][(size_t) i] & ~0x20) | ((r & 1) && i % 128 != 3 ? 0x20 : 0));
        images[promIC75][(size_t) i] = (uint8_t) ((r & 6) != 0 ? images[promIC75][(size_t) i] & ~0x01
                                                               : (images[promIC75][(size_t) i] | 0x01) & ~0x08);
        images[promIC76][(size_t) i] =
            (uint8_t) ((images[promIC76][(size_t) i] & ~0x06) | ((r & 0x70) != 0 ? 0x02 : 0) | ((i & 1) ? 0x04 : 0));
    }
    images[promIC72][70] |= 0x20;
    return images;
}

// What a case went through, so that a fixture that stops exercising what its
// name says is noticed.
struct Seen
{
    int busConflicts = 0;
    bool clipped = false, overrun = false, ranDry = false, statusMoved = false, bothHalves = false;
};

uint64_t runCase (const PromImages& images, const RawValues& raw, int memory, int frames, Seen& seen)
{
    const auto engine = buildEngine (images, 48000.0, raw, memory);
    EXPECT_TRUE (engine->isProgramValid());
    const auto& core = engine->core;

    seen.busConflicts = engine->getProgram().busConflicts;
    const int firstStatus = engine->getStatusWord();
    const int firstHalf = core.currentHalf;

    Fnv1a hash;
    uint64_t noise = 56;
    for (int frame = 0; frame < frames; ++frame)
    {
        // An input that passes full scale both ways, with a silent stretch.
        noise = noise * 6364136223846793005ull + 1442695040888963407ull;
        const double input = (frame / 500) % 4 == 2 ? 0.0 : (double) ((int) ((noise >> 33) % 3201) - 1600) / 1000.0;

        float output[2] {};
        engine->runFrame (input, output);

        hash.add (core.currentHalf);
        hash.add (core.frameCounter);
        hash.add (core.addressAccumulator);
        hash.add (core.offsetRegister);
        hash.add (core.counter);
        hash.add (core.bus);
        hash.add (core.zeroFlag);
        hash.add (core.compareFlag);
        hash.add (core.adcWord);
        hash.bytes (core.demuxOutputs.data(), sizeof (core.demuxOutputs));
        for (int i = 0; i < 16; ++i)
        {
            hash.add (engine->getDisplayRegister (i));
            hash.add (core.ramWord (i));
        }
        hash.add (engine->getStatusWord());
        hash.add (engine->getOverload());
        hash.bytes (output, sizeof (output));

        seen.clipped = seen.clipped || engine->getOverload();
        seen.overrun = seen.overrun || core.fifoWrite[0] - core.fifoRead[0] > 16;
        seen.ranDry = seen.ranDry || core.fifoWrite[1] == core.fifoRead[1];
        seen.statusMoved = seen.statusMoved || engine->getStatusWord() != firstStatus;
        seen.bothHalves = seen.bothHalves || core.currentHalf != firstHalf;
    }

    hash.bytes (core.dram.data(), sizeof (core.dram));
    hash.bytes (core.dacFifo.data(), sizeof (core.dacFifo));
    hash.bytes (core.fifoRead.data(), sizeof (core.fifoRead));
    hash.bytes (core.fifoWrite.data(), sizeof (core.fifoWrite));
    return hash.value;
}
} // namespace

TEST (MachineGolden, EveryCaseComputesItsRecordedResult)
{
    using namespace engineParameter;
    struct Case
    {
        const char* name;
        std::function<PromImages()> images;
        std::function<void (RawValues&)> panel;
        int memory;
        uint64_t golden;
    };

    const auto demo = [] { return demoImages(); };
    const Case cases[] = {
        { "demo delay", demo, [] (RawValues&) {}, 0, 0xf9c0d33adbee8733ull },
        { "demo echo and auto slide", demo,
          [] (RawValues& raw) {
              raw[modeEcho] = 1.0f;
              raw[slideAuto] = 1.0f;
              raw[slideAutoRate] = 1999.0f;
              raw[slideAutoLimit] = 20.0f;
              raw[feedback] = 8.0f;
          },
          37, 0x207dbd5ceab4c26bull },
        { "demo reverb 23", demo,
          [] (RawValues& raw) {
              raw[modeReverb] = 1.0f;
              raw[reverbMemory] = 23.0f;
              raw[slidePosition] = -3.5f;
              raw[feedback] = 9.0f;
          },
          0, 0x311c8007a207c48full },
        { "demo reverb 31, compander off", demo,
          [] (RawValues& raw) {
              raw[modeReverb] = 1.0f;
              raw[reverbMemory] = 31.0f;
              raw[compander] = 1.0f;
          },
          79, 0x538c53a67f8473caull },
        { "conflicts", [] { return generatedImages (12, false); }, [] (RawValues&) {}, 0, 0xd95b5819531de786ull },
        { "conflicts, echo and auto slide", [] { return generatedImages (12, false); },
          [] (RawValues& raw) {
              raw[modeEcho] = 1.0f;
              raw[slideAuto] = 1.0f;
              raw[reverbMemory] = 9.0f;
          },
          0, 0x2fba2935ec2d6023ull },
        { "FIFO over- and underruns", [] { return generatedImages (34, true); },
          [] (RawValues& raw) { raw[modeEcho] = 1.0f; }, 12, 0xd5307f04d1636812ull },
    };

    for (const auto& c : cases)
    {
        auto raw = defaultRawValues();
        c.panel (raw);
        Seen seen;
        const uint64_t hash = runCase (c.images(), raw, c.memory, 6000, seen);
        char text[32];
        std::snprintf (text, sizeof (text), "0x%016" PRIx64 "ull", hash);
        EXPECT_EQ (hash, c.golden) << c.name << ": now " << text;

        SCOPED_TRACE (c.name);
        EXPECT_TRUE (seen.clipped);
        if (std::strncmp (c.name, "demo", 4) != 0)
            EXPECT_GT (seen.busConflicts, 20);
        if (std::strstr (c.name, "echo") != nullptr)
            EXPECT_TRUE (seen.bothHalves);
        if (std::strstr (c.name, "demo echo and auto slide") != nullptr)
            EXPECT_TRUE (seen.statusMoved);
        if (std::strstr (c.name, "FIFO") != nullptr)
            EXPECT_TRUE (seen.overrun && seen.ranDry);
    }
}
} // namespace ostrel
