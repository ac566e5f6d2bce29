#pragma once

namespace ostrel
{
// One second-order section in transposed direct form II, with the 2nd-order
// Butterworth (Q = 1/sqrt 2) high- and low-pass designs the feedback path uses.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void resetState() noexcept { s1 = s2 = 0.0; }

    // Coefficients for a corner at frequencyHz when run at sampleRate; the state is kept.
    void makeHighPass (double frequencyHz, double sampleRate) noexcept;
    void makeLowPass (double frequencyHz, double sampleRate) noexcept;
};
} // namespace ostrel
