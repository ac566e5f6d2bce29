#include "PolyphaseWeights.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace ostrel
{
PhaseGrid phaseGridFor (double inputRate, double outputRate) noexcept
{
    auto whole = [] (double rate) { return rate >= 1.0 && rate <= 1.0e7 && rate == std::floor (rate); };
    if (! whole (inputRate) || ! whole (outputRate))
        return {};

    const auto in = (int64_t) inputRate;
    const auto out = (int64_t) outputRate;
    const int64_t d = std::gcd (in, out);
    return { in / d, out / d };
}

TapWindow tapWindowFor (const ResamplingKernel& kernel, double inputRate) noexcept
{
    // A tap k weighs something only when |position - k| < halfWidth * inputRate,
    // and the position's fraction lies in [0, 1): one sample of margin each side.
    const double reach = kernel.halfWidth * inputRate;
    const int first = (int) std::floor (-reach);
    const int last = (int) std::ceil (1.0 + reach);
    const int count = last - first + 1;
    return { first, (count + dotProductLanes - 1) / dotProductLanes * dotProductLanes };
}

void makePhaseWeights (const ResamplingKernel& kernel, double inputRate, const PhaseGrid& grid, const TapWindow& window,
                       int64_t phase, float* weights) noexcept
{
    const auto rateAsFloat = (float) inputRate;
    for (int i = 0; i < window.taps; ++i)
    {
        // Distance from the output time to tap (firstTap + i), in input samples:
        // |phase / phases - tap|, exact as a ratio of integers until this division.
        const int64_t tap = window.firstTap + i;
        const double distance = (double) std::llabs (phase - tap * grid.phases) / (double) grid.phases;
        float w = 0.0f;
        tapWeight (kernel, distance / inputRate, rateAsFloat, w);
        weights[i] = w;
    }
}

PolyphaseTable buildPolyphaseTable (const ResamplingKernel& kernel, double inputRate, double outputRate,
                                    int64_t phaseLimit)
{
    PolyphaseTable table;
    table.grid = phaseGridFor (inputRate, outputRate);
    table.window = tapWindowFor (kernel, inputRate);
    if (! table.grid.isValid() || table.grid.phases > phaseLimit)
        return table;

    table.weights.resize ((size_t) (table.grid.phases * table.window.taps));
    for (int64_t p = 0; p < table.grid.phases; ++p)
        makePhaseWeights (kernel, inputRate, table.grid, table.window, p, table.weights.data() + p * table.window.taps);
    return table;
}
} // namespace ostrel
