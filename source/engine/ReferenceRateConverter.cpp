/*
 * The direct converter. It keeps rings of ringSize samples per channel and computes each output as
 * the weighted sum of every stored input within halfWidth of its time. The weights come from
 * tapWeight at distances computed in doubles. canProduce and interpolate both derive the output
 * time from the produced count, so a call to produce must follow a true canProduce. The count
 * advances only after the sum.
 */
#include "ReferenceRateConverter.h"

#include "PolyphaseWeights.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
void ReferenceRateConverter::prepare (double inRate, double outRate, double offsetSeconds,
                                      const ResamplingKernel& kernelToUse, int numChannels, int ringSize)
{
    inputRate = inRate;
    outputRate = outRate;
    timeOffset = offsetSeconds;
    kernel = &kernelToUse;
    channels = numChannels < 2 ? 1 : 2;
    for (int ch = 0; ch < 2; ++ch)
        rings[(size_t) ch].assign (ch < channels ? (size_t) ringSize : 0, 0.0f);
    written = 0;
    produced = 0;
    // ringSize must be a power of two for the mask to select a slot.
    mask = ringSize - 1;
}

void ReferenceRateConverter::write (float sample) noexcept
{
    rings[0][(size_t) (written & (uint64_t) mask)] = sample;
    ++written;
}

void ReferenceRateConverter::write (float left, float right) noexcept
{
    const auto index = (size_t) (written & (uint64_t) mask);
    rings[0][index] = left;
    rings[1][index] = right;
    ++written;
}

bool ReferenceRateConverter::canProduce() const noexcept
{
    const double t = (double) produced / outputRate - timeOffset;
    // Example: with produced 0, no offset, hw 0.0007 s and 40000 Hz, the window ends at input 28,
    // so written must reach 30.
    return (double) written - 1.0 > (t + kernel->halfWidth) * inputRate;
}

float ReferenceRateConverter::produce() noexcept
{
    // Zeroed so that the mono form leaves the second sum at 0.
    float sums[2] {};
    interpolate (sums);
    ++produced;
    return sums[0];
}

void ReferenceRateConverter::produce (float& left, float& right) noexcept
{
    float sums[2] {};
    interpolate (sums);
    ++produced;
    left = sums[0];
    right = sums[1];
}

void ReferenceRateConverter::interpolate (float* sums) const noexcept
{
    const double hw = kernel->halfWidth;
    const double t = (double) produced / outputRate - timeOffset;
    // Fractional input position of the output time, from which each tap's distance is taken.
    const double c = t * inputRate;
    const float rateAsFloat = (float) inputRate;

    const int64_t newest = (int64_t) written - 1;
    // Samples older than ringSize writes back are overwritten; with written 600 and mask 511 the
    // oldest kept is 88.
    const int64_t oldestKept = (int64_t) written - (int64_t) mask - 1;
    // The window is clamped to kept samples and to index 0, since nothing was written before it.
    const int64_t first = std::max ({ (int64_t) std::ceil ((t - hw) * inputRate), oldestKept, (int64_t) 0 });
    // canProduce guarantees newest lies past the window's end, so this clamp cuts taps only when
    // produce is called too early.
    const int64_t last = std::min ((int64_t) std::floor ((t + hw) * inputRate), newest);

    const float* left = rings[0].data();
    const float* right = channels > 1 ? rings[1].data() : nullptr;
    float sumLeft = 0.0f, sumRight = 0.0f;

    for (int64_t k = first; k <= last; ++k)
    {
        float weight = 0.0f;
        // A tap exactly at the kernel's edge weighs nothing and is skipped.
        if (! tapWeight (*kernel, std::abs (c - (double) k) / inputRate, rateAsFloat, weight))
            continue;
        const auto slot = (size_t) ((uint64_t) k & (uint64_t) mask);
        sumLeft += weight * left[slot];
        if (right != nullptr)
            sumRight += weight * right[slot];
    }

    sums[0] = sumLeft;
    sums[1] = sumRight;
}
} // namespace ostrel
