// Cost of the two rate converters alone: host -> 40 kHz -> host on a sine, with
// no machine between them, reported as seconds of audio per CPU second.
#include "engine/ConverterKernels.h"
#include "engine/MachineUnits.h"
#include "engine/RateConverter.h"
#include "engine/ResamplingKernel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ostrel
{
namespace
{
void convertersAtRate (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    // Builds this rate's kernel set; both converters take their kernels and phase counts from it.
    const auto kernels = buildConverterKernels (rate);
    const int latency = converterLatencySamples (rate);

    RateConverter down, up;
    // The down converter is mono (one channel), from the host rate to MACHINE_RATE, with zero
    // latency.
    down.prepare (rate, (double) MACHINE_RATE, 0, kernels->inputKernel, kernels->inputPhases, 1, inputRingSize (rate));
    // The up converter returns the machine rate to the host rate on two channels, prepared with
    // the latency for this rate.
    up.prepare ((double) MACHINE_RATE, rate, latency, kernels->outputKernel, kernels->outputPhases, 2,
                outputRingSize (rate));

    constexpr int blockSize = 512;
    std::vector<float> input (blockSize);
    double phase = 0.0;
    // One half-scale 1 kHz sine block, reused every iteration; at 44100 Hz the phase step is
    // 2π·1000/44100 ≈ 0.1425 rad.
    for (auto& x : input)
    {
        x = (float) (0.5 * std::sin (phase));
        phase += 2.0 * 3.141592653589793 * 1000.0 / rate;
    }

    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int s = 0; s < blockSize; ++s)
        {
            down.write (input[(size_t) s]);

            // Each machine-rate sample drained here feeds both channels of the up converter before
            // the next host sample is written.
            while (down.canProduce())
            {
                const float y = down.produce();
                up.write (y, y);
            }

            if (up.canProduce())
            {
                float l = 0.0f, r = 0.0f;
                up.produce (l, r);
                // The sum goes to DoNotOptimize, so the compiler cannot drop the converters' work.
                sink += l + r;
            }
        }
        benchmark::DoNotOptimize (sink);
    }

    // With kIsRate, audio seconds are divided by elapsed time; for example, 1000 iterations at
    // 48000 Hz are 10.67 s of audio.
    const double audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_factor"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (convertersAtRate)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
} // namespace ostrel

BENCHMARK_MAIN();
