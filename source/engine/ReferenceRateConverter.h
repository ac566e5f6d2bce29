#pragma once

#include "ResamplingKernel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel
{
// The straightforward band-limited rate converter: output sample n sits at
// n / outputRate - timeOffset seconds and each tap's weight is interpolated from
// the kernel table at that time. RateConverter computes the same sums faster;
// this one is kept as the reference it is tested against, and it serves rates
// that are not whole numbers of samples per second.
// One channel (input side of the unit) or two (output side).
struct ReferenceRateConverter
{
    double inputRate = 0.0;
    double outputRate = 0.0;
    double timeOffset = 0.0;
    const ResamplingKernel* kernel = nullptr;
    std::array<std::vector<float>, 2> rings;
    uint64_t written = 0;
    uint64_t produced = 0;
    int mask = 0;
    int channels = 1;

    // Sets the rates and kernel, allocates zeroed rings of ringSize (a power of
    // two) and restarts both counters. Not for the audio thread.
    void prepare (double inRate, double outRate, double offsetSeconds, const ResamplingKernel& kernelToUse,
                  int numChannels, int ringSize);

    bool isPrepared() const noexcept { return kernel != nullptr && ! rings[0].empty(); }

    void write (float sample) noexcept;
    void write (float left, float right) noexcept;

    // True when the newest input sample lies strictly after the end of the kernel
    // window of the next output sample.
    bool canProduce() const noexcept;

    // Computes the next output sample (one channel / two channels) and advances
    // the produced count. Call only when canProduce() is true.
    float produce() noexcept;
    void produce (float& left, float& right) noexcept;

private:
    void interpolate (float* sums) const noexcept;
};
} // namespace ostrel
