#pragma once

#include <cmath>

// The unit's 2:1 compander. Both halves share one envelope follower (10 ms at the
// machine rate) and gain law around a reference level; the compressor's envelope
// follows its output, the expander's follows its input, so the two are inverses.
namespace compander
{
    constexpr double reference = 0.14;
    constexpr double floorLevel = 0.0014;                          // reference * 0.01
    constexpr double envelopeCoefficient = 0.0024968776025399153;  // 1 - e^(-1/400)
    constexpr double compressorLimit = 2.0;
}

struct Compressor
{
    double envelope = compander::reference;
    double coefficient = compander::envelopeCoefficient;
    double reference = compander::reference;
    double floor = compander::floorLevel;
    double limit = compander::compressorLimit;

    void reset() noexcept
    {
        envelope = compander::reference;
        coefficient = compander::envelopeCoefficient;
        reference = compander::reference;
        floor = compander::floorLevel;
    }

    double process (double v) noexcept
    {
        double out = v * reference / (envelope > floor ? envelope : floor);
        out = out < -limit ? -limit : (out > limit ? limit : out);
        envelope += coefficient * (std::abs (out) - envelope);
        return out;
    }
};

struct Expander
{
    double envelope = compander::reference;
    double coefficient = compander::envelopeCoefficient;
    double reference = compander::reference;
    double floor = compander::floorLevel;

    void reset() noexcept
    {
        envelope = compander::reference;
        coefficient = compander::envelopeCoefficient;
        reference = compander::reference;
        floor = compander::floorLevel;
    }

    double process (double u) noexcept
    {
        const double out = u * (envelope > floor ? envelope : floor) / reference;
        envelope += coefficient * (std::abs (u) - envelope);
        return out;
    }
};
