// What opening an instance costs: constructing the processor with a complete
// PROM set, preparing it at the host's rate and destroying it, the way a host
// opens a session or a scanning host probes the plug-in. "first" builds the
// rate's converter kernels (a rate no instance of this process has used);
// "again" finds them built, as every later instance does. The counter
// "kernel_builds" is the kernel sets built per instance.
#include "engine/ConverterKernels.h"
#include "processor/OstrelProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace ostrel
{
namespace
{
// A PROM cache holding the demo set, as a user's cache holds theirs: written
// once by a processor that loads the set.
ProcessorOptions demoOptions()
{
    static const juce::File cacheFile = [] {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("ostrel-instantiation", ".settings", false);
        ProcessorOptions options;
        options.promCacheFile = file;
        options.runStartupSearch = false;
        OstrelProcessor loader (options);
        juce::String report;
        loader.loadPromFiles ({ juce::File (OSTREL_DEMO_PROM_DIR) }, report);
        return file;
    }();
    ProcessorOptions options;
    options.promCacheFile = cacheFile;
    options.runStartupSearch = false;
    return options;
}

bool openInstance (double rate)
{
    OstrelProcessor processor (demoOptions());
    processor.prepareToPlay (rate, 512);
    return processor.hasRequiredProms();
}

void instanceFirst (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // A fresh rate for every iteration: each one builds its kernels, as the
    // first instance of a process does.
    double rate = (double) state.range (0);
    const int before = converterKernelsBuilt();
    for (auto _ : state)
    {
        if (! openInstance (rate))
        {
            state.SkipWithError ("the demo PROM set was not found beside the build's tool");
            return;
        }
        rate += 1.0;
    }
    state.counters["kernel_builds"] = (double) (converterKernelsBuilt() - before) / (double) state.iterations();
}

void instanceAgain (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double rate = (double) state.range (0);
    openInstance (rate);
    const int before = converterKernelsBuilt();
    for (auto _ : state)
        if (! openInstance (rate))
        {
            state.SkipWithError ("the demo PROM set was not found beside the build's tool");
            return;
        }
    state.counters["kernel_builds"] = (double) (converterKernelsBuilt() - before) / (double) state.iterations();
}
} // namespace

BENCHMARK (instanceFirst)->ArgName ("rate")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->Iterations (4);
BENCHMARK (instanceAgain)->ArgName ("rate")->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
} // namespace ostrel

BENCHMARK_MAIN();
