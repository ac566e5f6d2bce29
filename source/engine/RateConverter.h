#pragma once

#include "ResamplingKernel.h"

#include <array>
#include <cstdint>
#include <vector>

// Band-limited rate conversion with an explicit time base: output sample n sits at
// n / outputRate - timeOffset seconds and is interpolated from the input history
// with the kernel. Each output time comes from the produced count, so the two
// clocks never drift. One channel (input side of the unit) or two (output side).
struct RateConverter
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
    void prepare (double inRate, double outRate, double offsetSeconds,
                  const ResamplingKernel& kernelToUse, int numChannels, int ringSize);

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

// Smallest power of two not below n (n >= 1).
int nextPowerOfTwo (int n) noexcept;

// Ring sizes of the two converters at a host rate.
int inputRingSize (double hostRate) noexcept;
int outputRingSize (double hostRate) noexcept;
