/*
 * Sizes the rings of both converters from the host rate and sets up a RateConverter's exact time
 * base. prepare turns the output offset into a starting input position counted in 1/phases of a
 * sample. It splits that into a whole part and a phase, and copies what the hot path reads from
 * the kernel and the weight table. makeWeightsNow covers grids whose weights were not tabulated.
 */
#include "RateConverter.h"

#include "CpuFeatures.h"

#include <cmath>

namespace ostrel
{
// Doubles from 1 until it reaches n, so n <= 1 gives 1; for example 5 gives 1, 2, 4, 8, which is
// 8.
int nextPowerOfTwo (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

int inputRingSize (double hostRate) noexcept
{
    const double hw = resamplingHalfWidth (resamplingCutoff (hostRate));
    // The kernel window plus four machine frames of host samples and a margin; at 48000 Hz the
    // cutoff is capped at 17500, hw is about 685.7 us, and the span is 65.83 + 4.8 + 64, ceiled to
    // 135. Doubling gives 270, which rounds up to 512.
    const double span = 4.0 * hostRate / 40000.0 + 2.0 * hw * hostRate + 64.0;
    return nextPowerOfTwo (2 * (int) std::ceil (span));
}

int outputRingSize (double hostRate) noexcept
{
    const double hwB = resamplingHalfWidth (resamplingCutoff (hostRate)) + halfFrameSeconds;
    // The same sum on the machine side at 40000 per second; at a 48000 Hz host it is 56.06 + 3.33
    // + 64, ceiled to 124, doubled to 248, giving 256.
    const double span = 2.0 * hwB * 40000.0 + 4.0 * 40000.0 / hostRate + 64.0;
    return nextPowerOfTwo (2 * (int) std::ceil (span));
}

namespace
{
int64_t floorDivide (int64_t a, int64_t b) noexcept
{
    const int64_t q = a / b;
    // C++ division truncates toward zero, so a negative quotient with a remainder is lowered by
    // one; -7 / 3 gives -3, not -2.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
} // namespace

void RateConverter::prepare (double inRate, double outRate, int offsetSamples, const ResamplingKernel& kernelToUse,
                             const PolyphaseTable& weights, int numChannels, int ringSize)
{
    inputRate = inRate;
    outputRate = outRate;
    timeOffset = offsetSamples / outRate;
    kernel = &kernelToUse;
    phases = &weights;
    channels = numChannels < 2 ? 1 : 2;
    for (int ch = 0; ch < 2; ++ch)
        rings[(size_t) ch].assign (ch < channels ? 2 * (size_t) ringSize : 0, 0.0f);
    written = 0;
    produced = 0;
    silentFrom = 0;
    mask = ringSize - 1;

    const auto& grid = weights.grid;
    // Output sample 0 sits offsetSamples before input 0. With 40000 -> 48000 the grid is step 5,
    // phases 6; offset 3 gives -15, base -3 and phase 3. The floor keeps the phase in [0, phases).
    const int64_t position = -(int64_t) offsetSamples * grid.step;
    base = floorDivide (position, grid.phases);
    phase = position - base * grid.phases;
    stepWhole = grid.step / grid.phases;
    stepPhase = grid.step % grid.phases;
    gridPhases = grid.phases;
    // Scratch is sized only when no table exists, so produce never allocates.
    scratchWeights.assign (weights.isTabulated() ? 0 : (size_t) weights.window.taps, 0.0f);
    tabulatedWeights = weights.isTabulated() ? weights.weights.data() : nullptr;
    halfWidth = kernel->halfWidth;
    firstTap = weights.window.firstTap;
    taps = weights.window.taps;
    // Matches advance's formula at produced = 0, so the first canProduce agrees with the
    // reference's test.
    windowEnd = (-timeOffset + halfWidth) * inputRate;
    avxDotProducts = ! baselineForced && cpuHasAvx();
}

void RateConverter::forceBaselineDotProducts (bool force) noexcept
{
    baselineForced = force;
    avxDotProducts = ! force && cpuHasAvx();
}

const float* RateConverter::makeWeightsNow() noexcept
{
    makePhaseWeights (*kernel, inputRate, phases->grid, phases->window, phase, scratchWeights.data());
    return scratchWeights.data();
}
} // namespace ostrel
