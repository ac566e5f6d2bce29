// Real-time factor of the whole processor (seconds of audio per CPU second,
// the counter "realtime_factor") at
// common host rates, stereo 512-sample blocks, with a complete PROM set whose
// control program keeps the machine busy on every step.
#include "processor/OstrelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace ostrel
{
namespace
{
// Program 0: seven 256-byte images of 0x00: every step of both halves enables
// every bus driver, writes RAM and accesses DRAM, the heaviest program there is.
// Program 1: the demo PROM set assembled by the build, a realistic program.
bool installPromSet (OstrelProcessor& processor, int program)
{
    if (program == 0)
    {
        for (int i = promIC72; i <= promIC4; ++i)
            processor.promSet.images[(size_t) i].assign (256, 0x00);

        processor.installPromSet();
        return true;
    }

    juce::String report;
    processor.loadPromFiles ({ juce::File (OSTREL_DEMO_PROM_DIR) }, report);
    return processor.hasRequiredProms();
}

void processBlockAtRate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = (double) state.range (0);
    const int program = (int) state.range (1);
    constexpr int blockSize = 512;

    ProcessorOptions options;
    options.usePromCache = false;
    options.runStartupSearch = false;
    OstrelProcessor processor (options);
    if (! installPromSet (processor, program))
    {
        state.SkipWithError ("the demo PROM set was not found; build the ostrel_demo_prom_images target");
        return;
    }

    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int s = 0; s < blockSize; ++s)
        {
            const auto v = (float) (0.25 * std::sin (phase));
            phase += 2.0 * 3.141592653589793 * 440.0 / rate;
            buffer.setSample (0, s, v);
            buffer.setSample (1, s, v);
        }
        state.ResumeTiming();

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockAtRate)
    ->ArgNames ({ "rate", "demo" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
} // namespace ostrel

BENCHMARK_MAIN();
