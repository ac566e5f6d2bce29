#pragma once

#include <array>
#include <cmath>
#include <cstddef>

namespace ostrel
{
// The unit's 2:1 compander. Both halves share one envelope follower (10 ms at the
// machine rate) and gain law around a reference level; the compressor's envelope
// follows its output, the expander's follows its input, so the two are inverses.
namespace companderLaw
{
constexpr double reference = 0.14;
constexpr double floorLevel = 0.0014;                         // reference * 0.01
constexpr double envelopeCoefficient = 0.0024968776025399153; // 1 - e^(-1/400)
constexpr double compressorLimit = 2.0;
} // namespace companderLaw

struct Compressor
{
    double envelope = companderLaw::reference;
    double coefficient = companderLaw::envelopeCoefficient;
    double reference = companderLaw::reference;
    double floor = companderLaw::floorLevel;
    double limit = companderLaw::compressorLimit;

    void reset() noexcept
    {
        envelope = companderLaw::reference;
        coefficient = companderLaw::envelopeCoefficient;
        reference = companderLaw::reference;
        floor = companderLaw::floorLevel;
    }

    double process (double v) noexcept
    {
        double out = v * reference / (envelope > floor ? envelope : floor);
        out = out < -limit ? -limit : (out > limit ? limit : out);
        envelope += coefficient * (std::abs (out) - envelope);
        return out;
    }
};

// One expander step: the gain follows the envelope before its update, and the
// envelope follows the input.
inline double expandStep (double u, double& envelope, double floor, double reference, double coefficient) noexcept
{
    const double out = u * (envelope > floor ? envelope : floor) / reference;
    envelope += coefficient * (std::abs (u) - envelope);
    return out;
}

struct Expander
{
    double envelope = companderLaw::reference;
    double coefficient = companderLaw::envelopeCoefficient;
    double reference = companderLaw::reference;
    double floor = companderLaw::floorLevel;

    void reset() noexcept
    {
        envelope = companderLaw::reference;
        coefficient = companderLaw::envelopeCoefficient;
        reference = companderLaw::reference;
        floor = companderLaw::floorLevel;
    }

    double process (double u) noexcept { return expandStep (u, envelope, floor, reference, coefficient); }
};

// The sixteen expanders after the demultiplexers, one envelope each, sharing the
// law's constants; their envelopes side by side so one loop serves all sixteen.
struct ExpanderBank
{
    static constexpr int size = 16;
    std::array<double, size> envelopes {};
    double coefficient = companderLaw::envelopeCoefficient;
    double reference = companderLaw::reference;
    double floor = companderLaw::floorLevel;

    // True once a decay step left every envelope as it was: the next ones would too.
    bool settled = false;

    ExpanderBank() noexcept { reset(); }

    void reset() noexcept
    {
        envelopes.fill (companderLaw::reference);
        settled = false;
    }

    // Expands u[0..15] in place, each by its own envelope.
    void process (double* u) noexcept
    {
        for (size_t k = 0; k < (size_t) size; ++k)
            u[k] = expandStep (u[k], envelopes[k], floor, reference, coefficient);
        settled = false;
    }

    // What process does to the envelopes when every input is zero (the outputs
    // are then zero too), as the same arithmetic; skipped once settled.
    void decay() noexcept
    {
        if (settled)
            return;
        // One plain loop with an integer reduction, so that the compiler
        // vectorises it; the output stage's AVX form has its own copy
        // (decayEnvelopesAvx in AnalogueStages.cpp), four lanes wide.
        int moved = 0;
        for (size_t k = 0; k < (size_t) size; ++k)
        {
            const double next = envelopes[k] + coefficient * (0.0 - envelopes[k]);
            moved |= next != envelopes[k] ? 1 : 0;
            envelopes[k] = next;
        }
        settled = moved == 0;
    }
};
} // namespace ostrel
