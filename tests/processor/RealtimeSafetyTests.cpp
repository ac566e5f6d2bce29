// The audio thread's promises: once prepared, processBlock and processBlockBypassed
// never touch the heap, at any host rate, block size and input layout, with a
// running program, automated parameters and a pending restore and recall; and a
// block never waits for the engine lock.

#include "ProcessorTestSupport.h"
#include "UniformProgramImages.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace ostrel
{
namespace
{
using namespace processortest;
using testsupport::ScopedAllocationCount;

// Keeps the compiler from dropping an allocation whose result is unused.
void keep (void* pointer) { asm volatile("" : : "g"(pointer) : "memory"); }

TEST (AllocationCounter, CountsOnlyTheArmedThread)
{
    {
        ScopedAllocationCount count;
        auto* single = new int (3);
        keep (single);
        delete single;
        auto* many = new double[17];
        keep (many);
        delete[] many;
        struct alignas (64) Wide
        {
            float lanes[16];
        };
        auto* wide = new Wide();
        keep (wide);
        delete wide;
        std::vector<int> grown;
        grown.reserve (100);
        keep (grown.data());
        EXPECT_EQ (count.allocations(), 4u);
        EXPECT_EQ (count.releases(), 3u);
        EXPECT_EQ (count.firstAllocationSize(), sizeof (int));
    }

    if (testsupport::countsCAllocator())
    {
        // JUCE's buffers allocate with malloc, not operator new.
        juce::AudioBuffer<float> buffer (2, 16);
        ScopedAllocationCount count;
        buffer.setSize (2, 4096);
        EXPECT_GE (count.allocations(), 1u);
    }

    // Another thread's allocations are not counted.
    std::atomic<bool> go { false }, done { false };
    std::thread other ([&] {
        while (! go.load())
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
        {
            auto* bytes = new char[64];
            keep (bytes);
            delete[] bytes;
        }
        done = true;
    });
    {
        ScopedAllocationCount count;
        go = true;
        while (! done.load())
            std::this_thread::yield();
        EXPECT_EQ (count.allocations(), 0u);
        EXPECT_EQ (count.releases(), 0u);
    }
    other.join();
}

//==============================================================================
// Complete PROM sets for a running unit: all-ones and all-zero control images,
// and the pass-through program.
enum class Program
{
    allOnes,
    allZeros,
    passThrough
};

struct RealtimeCase
{
    double rate;
    bool monoInput;
    Program program;
};

std::string caseName (const testing::TestParamInfo<RealtimeCase>& info)
{
    const char* program = info.param.program == Program::allOnes    ? "allOnes"
                          : info.param.program == Program::allZeros ? "allZeros"
                                                                    : "passThrough";
    return std::to_string ((int) info.param.rate) + (info.param.monoInput ? "_mono_" : "_stereo_") + program;
}

// A saved state with memory 12 in use and times unlike the defaults, in "Sweep" mode,
// so that only an immediate write puts them into the RAM row within one block.
juce::MemoryBlock stateWithMemory12()
{
    auto source = makeProcessor();
    setPlain (*source, ids::delayMemory, 12.0f);
    source->recallDelayMemory();
    const float times[8] { 40.0f, 80.0f, 120.0f, 160.0f, 200.0f, 240.0f, 280.0f, 320.0f };
    for (int n = 1; n <= 8; ++n)
        setPlain (*source, ids::tapTime (n), times[n - 1]);
    setPlain (*source, ids::echoTime, 450.0f);
    setPlain (*source, ids::timeEdits, 0.0f);
    return saveState (*source);
}

// Every host-visible parameter to a random value, as automation between blocks would.
void automateEverything (OstrelProcessor& processor, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (unit (random));
}

void fillSignal (juce::AudioBuffer<float>& buffer, int numSamples, int& phase)
{
    for (int s = 0; s < numSamples; ++s, ++phase)
    {
        buffer.setSample (0, s, 0.5f * std::sin (0.013f * (float) phase));
        buffer.setSample (1, s, 0.25f * std::sin (0.029f * (float) phase + 0.5f));
    }
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int s = 0; s < numSamples; ++s)
            if (! std::isfinite (buffer.getSample (ch, s)))
                return false;
    return true;
}

bool rowHolds (OstrelProcessor& processor, int memoryNumber, const MemoryWords& words)
{
    const auto row = engineRamRow (processor, memoryNumber);
    for (int k = 0; k < MemoryWords::count; ++k)
        if (row[(size_t) k] != words[k])
            return false;
    return true;
}

class RealtimeSafety : public testing::TestWithParam<RealtimeCase>
{
};

TEST_P (RealtimeSafety, PreparedBlocksNeverTouchTheHeap)
{
    const auto& param = GetParam();
    constexpr int preparedBlockSize = 512;
    constexpr int largestBlock = 4096;
    const int blockSizes[] { 1, 64, 512, largestBlock, 1000, 3 };

    const auto savedState = stateWithMemory12();

    auto processor = makeProcessor();
    if (param.monoInput)
    {
        juce::AudioProcessor::BusesLayout monoIn;
        monoIn.inputBuses.add (juce::AudioChannelSet::mono());
        monoIn.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (processor->setBusesLayout (monoIn));
    }
    installImages (*processor, param.program == Program::allOnes    ? uniformProgramImages (0xFF)
                               : param.program == Program::allZeros ? uniformProgramImages (0x00)
                                                                    : enginetest::passThroughProgramImages());
    processor->prepareToPlay (param.rate, preparedBlockSize);

    bool programValid = false;
    processor->inspectEngine (
        [&] (const MachineEngine* engine) { programValid = engine != nullptr && engine->isProgramValid(); });
    ASSERT_TRUE (programValid);

    // Everything a block uses is made here, before any counting.
    juce::AudioBuffer<float> storage (2, largestBlock);
    juce::MidiBuffer midi;
    std::mt19937 random (11);
    int phase = 0;
    std::size_t allocations = 0, releases = 0, firstSize = 0;

    auto countedBlock = [&] (int numSamples, bool bypassed) {
        fillSignal (storage, numSamples, phase);
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, numSamples);
        {
            ScopedAllocationCount count;
            if (bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
            allocations += count.allocations();
            releases += count.releases();
            if (firstSize == 0)
                firstSize = count.firstAllocationSize();
        }
        EXPECT_TRUE (allFinite (block, numSamples)) << numSamples << " samples";
    };

    // The first block after prepareToPlay consumes a pending restore: the RAM row of
    // memory 12 holds the restored words at once.
    processor->setStateInformation (savedState.getData(), (int) savedState.getSize());
    ASSERT_EQ (processor->memoryBank.latchedMemory.load(), 12);
    // (The all-zero program writes RAM on every step, so its rows prove nothing.)
    const bool rowsStayPut = param.program != Program::allZeros;
    countedBlock (1, false);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 1);
    if (rowsStayPut)
        EXPECT_TRUE (rowHolds (*processor, 12, processor->memoryBank.getMemory (12)));

    // A recall, consumed by the next block: memory 30's row is written at once.
    setPlain (*processor, ids::timeEdits, 0.0f);
    setPlain (*processor, ids::delayMemory, 30.0f);
    processor->recallDelayMemory();
    countedBlock (64, false);
    if (rowsStayPut)
        EXPECT_TRUE (rowHolds (*processor, 30, processor->memoryBank.getMemory (30)));

    // Automated parameters before every block, block sizes up to eight times the prepared one.
    for (int i = 0; i < 30; ++i)
    {
        automateEverything (*processor, random);
        if (i % 10 == 9)
        {
            processor->setStateInformation (savedState.getData(), (int) savedState.getSize());
            processor->recallDelayMemory();
        }
        countedBlock (blockSizes[i % std::size (blockSizes)], false);
    }

    for (int size : blockSizes)
        countedBlock (size, true);

    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 32);
    EXPECT_EQ (allocations, 0u) << "first allocation: " << firstSize << " bytes";
    EXPECT_EQ (releases, 0u);
}

INSTANTIATE_TEST_SUITE_P (RatesLayoutsPrograms, RealtimeSafety,
                          testing::Values (RealtimeCase { 44100.0, false, Program::allOnes },
                                           RealtimeCase { 44100.0, true, Program::passThrough },
                                           RealtimeCase { 48000.0, false, Program::passThrough },
                                           RealtimeCase { 48000.0, true, Program::allOnes },
                                           RealtimeCase { 48000.0, false, Program::allZeros },
                                           RealtimeCase { 96000.0, false, Program::allOnes },
                                           RealtimeCase { 96000.0, true, Program::allZeros },
                                           RealtimeCase { 96000.0, false, Program::passThrough }),
                          caseName);

//==============================================================================
// The engine lock held elsewhere (as while a new PROM set is swapped in): the
// block returns at once, silent, while the lock is still held.

TEST (RealtimeLock, ABlockNeverWaitsForTheEngineLock)
{
    auto processor = makeRunningProcessor();
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> held { false }, blockDone { false }, released { false };
    std::thread holder ([&] {
        processor->inspectEngine ([&] (const MachineEngine*) {
            held = true;
            // Hold the lock until the block has returned, or for ten seconds at most.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (! blockDone.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            released = true;
        });
    });

    while (! held.load())
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 512; ++s)
            buffer.setSample (ch, s, 0.5f);
    juce::MidiBuffer midi;

    const auto start = std::chrono::steady_clock::now();
    std::size_t allocations = 0;
    {
        ScopedAllocationCount count;
        processor->processBlock (buffer, midi);
        allocations = count.allocations();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool lockWasStillHeld = ! released.load();
    blockDone = true;
    holder.join();

    EXPECT_TRUE (lockWasStillHeld);
    EXPECT_LT (elapsed, std::chrono::seconds (5));
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 0);
    EXPECT_EQ (allocations, 0u);

    // With the lock free again the next block is processed.
    for (int s = 0; s < 512; ++s)
        buffer.setSample (0, s, 0.5f);
    processor->processBlock (buffer, midi);
    EXPECT_EQ (processor->panelFeed.blockCounter.load(), 1);
}
} // namespace
} // namespace ostrel
