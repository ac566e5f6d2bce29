/*
 * Builds both kernel tables from one Kaiser-windowed sinc prototype and derives the converter
 * latency. The input kernel samples the prototype directly. The output kernel samples it on a
 * finer table, then stores at each offset its average over one machine frame. Both tables hold
 * tableSize + 2 values, so tapWeight can read index + 1 for any index below tableSize. The entries
 * at and past halfWidth are zero.
 */
#include "ResamplingKernel.h"

#include "MachineUnits.h"

#include <cmath>

namespace ostrel
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double kaiserBeta = 9.0;
constexpr int kernelTableSize = 8192;
constexpr int prototypeTableSize = 16384; // finer table the frame average is taken from
constexpr int simpsonIntervals = 64;
constexpr double frameSeconds = 1.0 / MACHINE_RATE;

double sinc (double u) noexcept
{
    // Returns the limit at 0 instead of dividing 0 by 0.
    if (std::abs (u) < 1e-12)
        return 1.0;
    return std::sin (pi * u) / (pi * u);
}

double kaiserWindow (double x) noexcept
{
    // Zero at and beyond the edge; the negated test also sends a NaN to 0.
    if (! (x < 1.0))
        return 0.0;
    return besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / besselI0 (kaiserBeta);
}
} // namespace

double resamplingCutoff (double hostRate) noexcept
{
    // At 48000 Hz, 0.45 * rate is 21600, capped to 17500; at 32000 Hz it stays 14400.
    const double fc = 0.45 * hostRate;
    return fc < 17500.0 ? fc : 17500.0;
}

double resamplingHalfWidth (double cutoff) noexcept { return 24.0 / (2.0 * cutoff); }

double besselI0 (double y) noexcept
{
    // 1 + sum of ((y/2)^k / k!)^2, until a term is negligible or after order 39.
    double sum = 1.0;
    double power = 1.0; // (y/2)^k / k!
    for (int k = 1; k <= 39; ++k)
    {
        power *= (y * 0.5) / k;
        const double term = power * power;
        sum += term;
        // Stops once a term adds less than 1e-12 of the sum; otherwise 39 orders are taken.
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

double resamplingPrototype (double tau, double cutoff, double halfWidth) noexcept
{
    // Scaled by 2 * cutoff so the unwindowed low-pass has unit gain at DC.
    return 2.0 * cutoff * sinc (2.0 * cutoff * tau) * kaiserWindow (tau / halfWidth);
}

void buildInputKernel (ResamplingKernel& kernel, double hostRate)
{
    kernel.cutoff = resamplingCutoff (hostRate);
    kernel.zeroCrossings = 24;
    kernel.halfWidth = resamplingHalfWidth (kernel.cutoff);
    kernel.tableSize = kernelTableSize;
    kernel.table.assign ((size_t) kernelTableSize + 2, 0.0f);

    for (int i = 0; i <= kernelTableSize + 1; ++i)
        kernel.table[(size_t) i] =
            (float) resamplingPrototype (i * kernel.halfWidth / kernelTableSize, kernel.cutoff, kernel.halfWidth);
}

void buildOutputKernel (ResamplingKernel& kernel, double hostRate)
{
    const double fc = resamplingCutoff (hostRate);
    const double hw = resamplingHalfWidth (fc);

    std::vector<double> prototype ((size_t) prototypeTableSize + 2);
    for (int i = 0; i <= prototypeTableSize + 1; ++i)
        prototype[(size_t) i] = resamplingPrototype (i * hw / prototypeTableSize, fc, hw);

    // Linear interpolation in the fine table, 0 at or past hw, like tapWeight.
    auto prototypeAt = [&] (double g) {
        const double x = g * prototypeTableSize / hw;
        if (x >= prototypeTableSize)
            return 0.0;
        const auto i = (size_t) x;
        return prototype[i] + (prototype[i + 1] - prototype[i]) * (x - (double) i);
    };

    kernel.cutoff = fc;
    kernel.zeroCrossings = 24;
    kernel.halfWidth = hw + halfFrameSeconds;
    kernel.tableSize = kernelTableSize;
    kernel.table.assign ((size_t) kernelTableSize + 2, 0.0f);

    // Average of the prototype over the frame centred on each offset, by Simpson's rule.
    for (int i = 0; i <= kernelTableSize + 1; ++i)
    {
        // Integration runs from tau over one frame, so it is centred on the table offset i *
        // halfWidth / tableSize.
        const double tau = i * kernel.halfWidth / kernelTableSize - halfFrameSeconds;
        double sum = 0.0;
        for (int j = 0; j <= simpsonIntervals; ++j)
        {
            const double weight = (j == 0 || j == simpsonIntervals) ? 1.0 : ((j & 1) ? 4.0 : 2.0);
            // The prototype is symmetric, so negative offsets near 0 use their magnitude.
            sum += weight * prototypeAt (std::abs (tau + j * frameSeconds / simpsonIntervals));
        }
        // Simpson gives an integral of h/3 times the sum with h = frame / 64; dividing by the
        // frame length leaves sum / 192.
        kernel.table[(size_t) i] = (float) ((1.0 / 192.0) * sum);
    }
}

int converterLatencySamples (double hostRate) noexcept
{
    const double hw = resamplingHalfWidth (resamplingCutoff (hostRate));
    const double hwB = hw + halfFrameSeconds;
    // At 48000 Hz: (685.7 + 700.7 + 25) us times 48000 is 67.75; adding 2 gives 69.75, rounded up
    // to 70.
    return (int) std::ceil (hostRate * (hw + hwB + frameSeconds) + 2.0);
}
} // namespace ostrel
