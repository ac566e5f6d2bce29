#pragma once

#include <vector>

namespace ostrel
{
// A tabulated, Kaiser-windowed sinc low-pass, symmetric in time and evaluated by
// linear interpolation at any offset: the interpolation kernel of a RateConverter.
struct ResamplingKernel
{
    double cutoff = 0.0; // fc in Hz
    int zeroCrossings = 24;
    double halfWidth = 0.0; // seconds; the kernel is zero beyond +-halfWidth
    int tableSize = 8192;
    std::vector<float> table; // tableSize + 2 values at offsets i * halfWidth / tableSize
};

// Cutoff shared by both kernels at a host rate: 0.45 * rate, at most 17500 Hz.
double resamplingCutoff (double hostRate) noexcept;

// Half-width in seconds of the prototype: 24 zero crossings of a sinc at cutoff.
double resamplingHalfWidth (double cutoff) noexcept;

// Half of one machine frame, the widening of the output kernel by the frame average.
constexpr double halfFrameSeconds = 12.5e-6;

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0 (double y) noexcept;

// The windowed-sinc prototype at offset tau >= 0 seconds.
double resamplingPrototype (double tau, double cutoff, double halfWidth) noexcept;

// Host -> machine kernel: the prototype itself.
void buildInputKernel (ResamplingKernel& kernel, double hostRate);

// Machine -> host kernel: the prototype averaged over one machine frame (the
// unit's sample-and-hold output followed by the reconstruction low-pass).
// Its halfWidth is the prototype's plus half a frame.
void buildOutputKernel (ResamplingKernel& kernel, double hostRate);

// Delay in host samples through both converters, rounded up, with a margin that
// guarantees the output converter always finds its frames.
int converterLatencySamples (double hostRate) noexcept;
} // namespace ostrel
