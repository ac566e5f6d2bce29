#include "RateConverter.h"

#include <algorithm>
#include <cmath>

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

void RateConverter::prepare (double inRate, double outRate, double offsetSeconds,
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
    mask = ringSize - 1;
}

void RateConverter::write (float sample) noexcept
{
    rings[0][(size_t) (written & (uint64_t) mask)] = sample;
    ++written;
}

void RateConverter::write (float left, float right) noexcept
{
    const auto index = (size_t) (written & (uint64_t) mask);
    rings[0][index] = left;
    rings[1][index] = right;
    ++written;
}

bool RateConverter::canProduce() const noexcept
{
    const double t = (double) produced / outputRate - timeOffset;
    return (double) written - 1.0 > (t + kernel->halfWidth) * inputRate;
}

float RateConverter::produce() noexcept
{
    float sums[2] {};
    interpolate (sums);
    ++produced;
    return sums[0];
}

void RateConverter::produce (float& left, float& right) noexcept
{
    float sums[2] {};
    interpolate (sums);
    ++produced;
    left = sums[0];
    right = sums[1];
}

void RateConverter::interpolate (float* sums) const noexcept
{
    const double hw = kernel->halfWidth;
    const int n = kernel->tableSize;
    const float* table = kernel->table.data();
    const double t = (double) produced / outputRate - timeOffset;
    const double c = t * inputRate;
    const float rateAsFloat = (float) inputRate;

    const int64_t newest = (int64_t) written - 1;
    const int64_t oldestKept = (int64_t) written - (int64_t) mask - 1;
    const int64_t first = std::max ({ (int64_t) std::ceil ((t - hw) * inputRate), oldestKept, (int64_t) 0 });
    const int64_t last = std::min ((int64_t) std::floor ((t + hw) * inputRate), newest);

    const float* left = rings[0].data();
    const float* right = channels > 1 ? rings[1].data() : nullptr;
    float sumLeft = 0.0f, sumRight = 0.0f;

    for (int64_t k = first; k <= last; ++k)
    {
        const double g = std::abs (c - (double) k) / inputRate;
        const double j = g * n / hw;
        if (j >= n)
            continue;
        const auto index = (int) j;
        const auto fraction = (float) (j - index);
        const float weight = (table[index] + (table[index + 1] - table[index]) * fraction) / rateAsFloat;
        const auto slot = (size_t) ((uint64_t) k & (uint64_t) mask);
        sumLeft += weight * left[slot];
        if (right != nullptr)
            sumRight += weight * right[slot];
    }

    sums[0] = sumLeft;
    sums[1] = sumRight;
}
