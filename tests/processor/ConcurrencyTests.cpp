// The processor under its three kinds of threads at once, for a bounded time:
// an audio thread running blocks and, between them, re-preparing at another
// sample rate as a host restarting its device does, the message thread installing PROM sets,
// recalling memories, restoring and saving states, and a host thread saving
// states. Built also under ThreadSanitizer (scripts/tsan.sh), which checks that
// nothing here is a data race.

#include "ProcessorTestSupport.h"
#include "UniformProgramImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel
{
namespace
{
using namespace processortest;
using Clock = std::chrono::steady_clock;

constexpr int memoryA = 3;
constexpr int memoryB = 47;

// Panel times held by memories A and B (taps 1-8, slide, auto limit, auto rate, echo).
const std::array<float, 12> timesA { 10, 20, 30, 40, 50, 60, 70, 80, 12.5f, 35, 1200, 90 };
const std::array<float, 12> timesB { 900, 800, 700, 600, 500, 400, 300, 200, -40, 5, 500, 1500 };

void setTimes (OstrelProcessor& processor, const std::array<float, 12>& times)
{
    for (int k = 0; k < MemoryWords::count; ++k)
        setPlain (processor, memoryWordParameterId (k), times[(size_t) k]);
}

void recall (OstrelProcessor& processor, int memoryNumber)
{
    setPlain (processor, ids::delayMemory, (float) memoryNumber);
    processor.recallDelayMemory();
}

// What every saved blob must show: the memory table never changes in this test
// (each recall loads exactly what the memory holds, each restore brings back the
// same table), and the memory in use is A or B.
struct BlobCheck
{
    DelayMemories expected {};
    std::atomic<int> checked { 0 };
    std::mutex faultMutex;
    std::vector<std::string> faults;

    void check (const juce::MemoryBlock& blob, const char* who)
    {
        ++checked;
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        std::string fault;
        DelayMemories memories {};
        juce::MemoryBlock block;
        if (xml == nullptr)
            fault = "no XML";
        else if (const int latched = xml->getIntAttribute ("latchedMemory", -1);
                 latched != memoryA && latched != memoryB)
            fault = "memory in use " + std::to_string (latched);
        else if (! block.fromBase64Encoding (xml->getStringAttribute ("memories"))
                 || ! memoriesFromBlock (block, memories))
            fault = "unreadable memories";
        else
            for (int m = 0; m < delayMemoryCount && fault.empty(); ++m)
                if (memories[(size_t) m] != expected[(size_t) m])
                    fault =
                        "memory " + std::to_string (m) + " differs (memory in use " + std::to_string (latched) + ")";

        if (! fault.empty())
        {
            const std::lock_guard<std::mutex> lock (faultMutex);
            faults.push_back (std::string (who) + ": " + fault);
        }
    }
};

TEST (Concurrency, AudioMessageAndHostThreadsTogether)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 256);

    // Memory B, then memory A, hold their own times; memory A is in use.
    recall (*processor, memoryB);
    setTimes (*processor, timesB);
    recall (*processor, memoryA);
    setTimes (*processor, timesA);
    const auto stateWithA = saveState (*processor);

    BlobCheck blobs;
    for (int m = 0; m < delayMemoryCount; ++m)
        blobs.expected[(size_t) m] = processor->memoryBank.getMemory (m);
    ASSERT_NE (blobs.expected[memoryA], blobs.expected[memoryB]);
    ASSERT_NE (blobs.expected[memoryA], blobs.expected[0]);

    const std::array<PromImages, 3> promSets { uniformProgramImages (0xFF), enginetest::passThroughProgramImages(),
                                               PromImages {} };

    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 }, silent { 0 }, bypassed { 0 }, wrongBlocks { 0 }, nonFinite { 0 };
    std::atomic<int> prepares { 0 }, wrongRate { 0 };

    std::thread audio ([&] {
        constexpr int blockSize = 256;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int phase = 0;

        for (int block = 0; ! stop.load(); ++block)
        {
            for (int s = 0; s < blockSize; ++s, ++phase)
            {
                buffer.setSample (0, s, 0.5f * std::sin (0.011f * (float) phase));
                buffer.setSample (1, s, 0.5f * std::sin (0.023f * (float) phase));
            }

            if (block % 16 == 15)
            {
                // The host's thread changes the rate while the message thread may be
                // installing an engine: the engine in place must run at the new rate,
                // with the latency the processor reports.
                const double rate = (block / 16) % 2 == 0 ? 44100.0 : 48000.0;
                processor->prepareToPlay (rate, blockSize);
                ++prepares;
                processor->inspectEngine ([&] (const MachineEngine* engine) {
                    if (engine == nullptr || engine->getSampleRate() != rate
                        || engine->getLatencySamples() != processor->getLatencySamplesValue())
                        ++wrongRate;
                });
            }

            if (block % 8 == 7)
            {
                processor->processBlockBypassed (buffer, midi);
                ++bypassed;
            }
            else
            {
                const int before = processor->panelFeed.blockCounter.load();
                processor->processBlock (buffer, midi);
                const int advance = processor->panelFeed.blockCounter.load() - before;
                if (advance == 1)
                    ++processed;
                else if (advance == 0 && buffer.getMagnitude (0, blockSize) == 0.0f)
                    ++silent; // the engine lock was busy
                else
                    ++wrongBlocks;
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < blockSize; ++s)
                    if (! std::isfinite (buffer.getSample (ch, s)))
                    {
                        ++nonFinite;
                        s = blockSize;
                    }

            // A device leaves the audio thread idle between callbacks; without a pause
            // the message thread would hardly ever find the engine lock free.
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::atomic<int> hostSaves { 0 };
    std::thread host ([&] {
        while (! stop.load())
        {
            blobs.check (saveState (*processor), "host save");
            ++hostSaves;
        }
    });

    // The message thread: PROM sets, recalls, restores and saves in turn.
    int installs = 0, recalls = 0, restores = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds (2500);
    for (int step = 0; Clock::now() < deadline; ++step)
    {
        switch (step % 4)
        {
            case 0: installImages (*processor, promSets[(size_t) (installs++ % 3)]); break;
            case 1:
                recall (*processor, processor->memoryBank.latchedMemory.load() == memoryA ? memoryB : memoryA);
                ++recalls;
                break;
            case 2:
                restoreState (*processor, stateWithA);
                ++restores;
                break;
            default: blobs.check (saveState (*processor), "message save"); break;
        }
    }

    stop = true;
    audio.join();
    host.join();

    EXPECT_GT (processed.load(), 0);
    EXPECT_EQ (wrongBlocks.load(), 0) << "blocks that were neither processed nor silent";
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GT (prepares.load(), 2);
    EXPECT_EQ (wrongRate.load(), 0) << "engines running at another rate than the last prepared one";
    EXPECT_GT (installs, 2);
    EXPECT_GT (recalls, 2);
    EXPECT_GT (restores, 2);
    EXPECT_GT (hostSaves.load(), 2);

    const std::lock_guard<std::mutex> lock (blobs.faultMutex);
    EXPECT_TRUE (blobs.faults.empty()) << blobs.faults.size() << " of " << blobs.checked.load()
                                       << " saved blobs mixed memories, first: " << blobs.faults.front();

    std::cout << "[ figures  ] " << processed.load() << " blocks processed, " << silent.load()
              << " silent (lock busy), " << bypassed.load() << " bypassed, " << prepares.load() << " rate changes; "
              << installs << " installs, " << recalls << " recalls, " << restores << " restores; "
              << blobs.checked.load() << " blobs checked\n";
}
} // namespace
} // namespace ostrel
