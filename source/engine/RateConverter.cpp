#include "RateConverter.h"

#include <cmath>
#include <cstring>

namespace ostrel
{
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
    const double span = 4.0 * hostRate / 40000.0 + 2.0 * hw * hostRate + 64.0;
    return nextPowerOfTwo (2 * (int) std::ceil (span));
}

int outputRingSize (double hostRate) noexcept
{
    const double hwB = resamplingHalfWidth (resamplingCutoff (hostRate)) + halfFrameSeconds;
    const double span = 2.0 * hwB * 40000.0 + 4.0 * 40000.0 / hostRate + 64.0;
    return nextPowerOfTwo (2 * (int) std::ceil (span));
}

namespace
{
int64_t floorDivide (int64_t a, int64_t b) noexcept
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Sums weights[i] * samples[i] over taps (a multiple of the lane count) in
// eight lanes: lane l sums taps l, l + 8, ...; then lanes l and l + 4 are
// added, and those four as (0 + 2) + (1 + 3). The order is fixed by this
// code: the same on every x86-64 (four-float vectors are baseline). GCC and
// Clang vector extensions: the engine is built with one of them.
typedef float FourFloats __attribute__ ((vector_size (16)));

inline FourFloats loadFour (const float* p) noexcept
{
    FourFloats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline float addLanes (FourFloats low, FourFloats high) noexcept
{
    const FourFloats s = low + high;
    return (s[0] + s[2]) + (s[1] + s[3]);
}

inline float dotProduct (const float* weights, const float* samples, int taps) noexcept
{
    FourFloats low {}, high {};
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        low += loadFour (weights + i) * loadFour (samples + i);
        high += loadFour (weights + i + 4) * loadFour (samples + i + 4);
    }
    return addLanes (low, high);
}

inline void dotProduct2 (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                         float& sumRight) noexcept
{
    FourFloats lowL {}, highL {}, lowR {}, highR {};
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        const FourFloats w0 = loadFour (weights + i), w1 = loadFour (weights + i + 4);
        lowL += w0 * loadFour (left + i);
        highL += w1 * loadFour (left + i + 4);
        lowR += w0 * loadFour (right + i);
        highR += w1 * loadFour (right + i + 4);
    }
    sumLeft = addLanes (lowL, highL);
    sumRight = addLanes (lowR, highR);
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
    const int64_t position = -(int64_t) offsetSamples * grid.step;
    base = floorDivide (position, grid.phases);
    phase = position - base * grid.phases;
    stepWhole = grid.step / grid.phases;
    stepPhase = grid.step % grid.phases;
    scratchWeights.assign (weights.isTabulated() ? 0 : (size_t) weights.window.taps, 0.0f);
    windowEnd = (-timeOffset + kernel->halfWidth) * inputRate;
}

const float* RateConverter::weightsNow() noexcept
{
    if (phases->isTabulated())
        return phases->phaseWeights (phase);
    makePhaseWeights (*kernel, inputRate, phases->grid, phases->window, phase, scratchWeights.data());
    return scratchWeights.data();
}

void RateConverter::advance() noexcept
{
    ++produced;
    base += stepWhole;
    phase += stepPhase;
    if (phase >= phases->grid.phases)
    {
        phase -= phases->grid.phases;
        ++base;
    }
    // The same arithmetic as the reference converter's test, so both produce on
    // the same input sample.
    windowEnd = ((double) produced / outputRate - timeOffset + kernel->halfWidth) * inputRate;
}

float RateConverter::produce() noexcept
{
    if (windowIsSilent())
    {
        advance();
        return 0.0f;
    }
    const float* w = weightsNow();
    const auto first = (size_t) ((uint64_t) (base + phases->window.firstTap) & (uint64_t) mask);
    const float sum = dotProduct (w, rings[0].data() + first, phases->window.taps);
    advance();
    return sum;
}

void RateConverter::produce (float& left, float& right) noexcept
{
    if (windowIsSilent())
    {
        left = right = 0.0f;
        advance();
        return;
    }
    const float* w = weightsNow();
    const auto first = (size_t) ((uint64_t) (base + phases->window.firstTap) & (uint64_t) mask);
    dotProduct2 (w, rings[0].data() + first, rings[1].data() + first, phases->window.taps, left, right);
    advance();
}
} // namespace ostrel
