#pragma once

#include "ResamplingKernel.h"

#include <cstdint>
#include <vector>

namespace ostrel
{
// The weight of the input sample g seconds away from an output time, interpolated
// linearly from the kernel table in single precision; false (no weight) at or
// beyond the kernel's end. Both converters weigh their taps with it.
inline bool tapWeight (const ResamplingKernel& kernel, double g, float inputRateAsFloat, float& weight) noexcept
{
    const int n = kernel.tableSize;
    const double j = g * n / kernel.halfWidth;
    if (j >= n)
        return false;
    const float* table = kernel.table.data();
    const auto index = (int) j;
    const auto fraction = (float) (j - index);
    weight = (table[index] + (table[index + 1] - table[index]) * fraction) / inputRateAsFloat;
    return true;
}

// The time base of a converter between two whole-number rates: output sample m
// sits at input position m * step / phases, with step = inputRate / d and
// phases = outputRate / d (d their greatest common divisor). Its fraction is one
// of `phases` values that repeat exactly, so each phase's weights can be made once.
struct PhaseGrid
{
    int64_t step = 0;
    int64_t phases = 0;

    bool isValid() const noexcept { return phases > 0; }
};

// The grid of two rates, or an invalid one when either is not a whole number
// of samples per second (or out of range).
PhaseGrid phaseGridFor (double inputRate, double outputRate) noexcept;

// The taps around one output time: input samples base + firstTap .. base +
// firstTap + taps - 1, where base is the whole part of its input position. The
// count is padded to a whole number of lanes; taps outside the kernel weigh 0.
struct TapWindow
{
    int firstTap = 0;
    int taps = 0;
};

// Width of the fixed-order dot product: lane l sums taps l, l + lanes, ...
constexpr int dotProductLanes = 8;

TapWindow tapWindowFor (const ResamplingKernel& kernel, double inputRate) noexcept;

// Writes the window's weights for phase p of the grid into weights[0 .. taps).
void makePhaseWeights (const ResamplingKernel& kernel, double inputRate, const PhaseGrid& grid, const TapWindow& window,
                       int64_t phase, float* weights) noexcept;

// Every phase's weights, phase after phase, made at prepare time; empty when
// the grid has more phases than are worth tabulating.
struct PolyphaseTable
{
    PhaseGrid grid;
    TapWindow window;
    std::vector<float> weights; // grid.phases * window.taps

    bool isTabulated() const noexcept { return ! weights.empty(); }
    const float* phaseWeights (int64_t phase) const noexcept { return weights.data() + phase * window.taps; }
};

// Largest number of phases tabulated; grids with more are weighed per sample.
constexpr int64_t maxTabulatedPhases = 4096;

PolyphaseTable buildPolyphaseTable (const ResamplingKernel& kernel, double inputRate, double outputRate,
                                    int64_t phaseLimit = maxTabulatedPhases);
} // namespace ostrel
