/*
 * Sets the high- and low-pass coefficients from a corner frequency and sample rate, already
 * divided by a0 = 1 + alpha; the state s1, s2 is left alone.
 */
#include "Biquad.h"

#include <cmath>

namespace ostrel
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
// This is sqrt 2 rounded, so sin w / qDivisor equals sin w / (2Q) for Q = 1/sqrt 2.
constexpr double qDivisor = 1.41421356; // Q = 1/sqrt 2, as a divisor of sin w
} // namespace

void Biquad::makeHighPass (double frequencyHz, double sampleRate) noexcept
{
    // The corner in radians per sample; for example, 1000 Hz at 40000 Hz gives w ≈ 0.157.
    const double w = twoPi * frequencyHz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / qDivisor;
    b0 = (1.0 + cosW) / 2.0 / (1.0 + alpha);
    b1 = -(1.0 + cosW) / (1.0 + alpha);
    b2 = b0;
    a1 = -2.0 * cosW / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
}

void Biquad::makeLowPass (double frequencyHz, double sampleRate) noexcept
{
    const double w = twoPi * frequencyHz / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / qDivisor;
    b0 = (1.0 - cosW) / 2.0 / (1.0 + alpha);
    b1 = (1.0 - cosW) / (1.0 + alpha);
    b2 = b0;
    a1 = -2.0 * cosW / (1.0 + alpha);
    a2 = (1.0 - alpha) / (1.0 + alpha);
}
} // namespace ostrel
