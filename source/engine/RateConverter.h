#pragma once

#include "ConverterDotProducts.h"
#include "PolyphaseWeights.h"
#include "ResamplingKernel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel
{
// Band-limited rate conversion between two whole-number rates with an exact time
// base: output sample n sits at input position (n - offset) * step / phases,
// kept as a whole part and a phase counter, so the phases of the rate ratio
// repeat exactly and the two clocks never drift. The taps' weights come from a
// table made per phase at prepare time (or, for grids too fine to tabulate, are
// made for each sample the same way), and the sum over the taps runs in a fixed
// order of lanes (ConverterDotProducts.h): with AVX when the CPU has it, decided
// at prepare, else with the baseline's four-float vectors, to the same bits. It
// computes what ReferenceRateConverter computes, up to the rounding of the time
// and of the summation order.
// One channel (input side of the unit) or two (output side).
struct RateConverter
{
    double inputRate = 0.0;
    double outputRate = 0.0;
    double timeOffset = 0.0; // seconds: offsetSamples / outputRate
    const ResamplingKernel* kernel = nullptr;
    const PolyphaseTable* phases = nullptr;
    // Each ring holds ringSize samples twice over (slot and slot + ringSize), so
    // the taps of any window are contiguous.
    std::array<std::vector<float>, 2> rings;
    uint64_t written = 0;
    uint64_t produced = 0;
    int mask = 0;
    int channels = 1;

    // Sets the rates, kernel and weights, allocates zeroed rings of ringSize (a
    // power of two) and restarts the counters; output sample n is taken at
    // n - offsetSamples output samples. The rates must make a valid PhaseGrid.
    // Not for the audio thread.
    void prepare (double inRate, double outRate, int offsetSamples, const ResamplingKernel& kernelToUse,
                  const PolyphaseTable& weights, int numChannels, int ringSize);

    // The baseline dot products even on a CPU with AVX (the tests compare the
    // two forms); takes effect at once and stays through later prepares.
    void forceBaselineDotProducts (bool force) noexcept;
    bool usesAvxDotProducts() const noexcept { return avxDotProducts; }

    bool isPrepared() const noexcept { return kernel != nullptr && ! rings[0].empty(); }
    int ringSize() const noexcept { return mask + 1; }

    void write (float sample) noexcept
    {
        const auto slot = (size_t) (written & (uint64_t) mask);
        rings[0][slot] = rings[0][slot + (size_t) mask + 1] = sample;
        ++written;
        if (sample != 0.0f)
            silentFrom = (int64_t) written;
    }

    void write (float left, float right) noexcept
    {
        const auto slot = (size_t) (written & (uint64_t) mask);
        rings[0][slot] = rings[0][slot + (size_t) mask + 1] = left;
        rings[1][slot] = rings[1][slot + (size_t) mask + 1] = right;
        ++written;
        // Either is nonzero (a NaN counts as nonzero): its bits beside the sign.
        if (((bitsOf (left) | bitsOf (right)) & 0x7fffffffu) != 0)
            silentFrom = (int64_t) written;
    }

    // True when the newest input sample lies strictly after the end of the kernel
    // window of the next output sample (decided in the reference's arithmetic;
    // the counts stay far below 2^63, so converting them as signed is exact).
    bool canProduce() const noexcept { return (double) (int64_t) written - 1.0 > windowEnd; }

    // Computes the next output sample (one channel / two channels) and advances
    // the time base. Call only when canProduce() is true. Inline: the block
    // loop calls them for every frame and host sample.
    float produce() noexcept
    {
        float sum = 0.0f;
        if (! windowIsSilent())
        {
            const float* w = weightsNow();
            const float* samples = rings[0].data() + firstSlot();
            sum = avxDotProducts ? dotproduct::monoAvx (w, samples, taps) : dotproduct::mono (w, samples, taps);
        }
        advance();
        return sum;
    }

    void produce (float& left, float& right) noexcept
    {
        if (windowIsSilent())
        {
            left = right = 0.0f;
        }
        else
        {
            const float* w = weightsNow();
            const size_t first = firstSlot();
            if (avxDotProducts)
                dotproduct::stereoAvx (w, rings[0].data() + first, rings[1].data() + first, taps, left, right);
            else
                dotproduct::stereo (w, rings[0].data() + first, rings[1].data() + first, taps, left, right);
        }
        advance();
    }

private:
    static uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    const float* weightsNow() noexcept
    {
        return tabulatedWeights != nullptr ? tabulatedWeights + phase * taps : makeWeightsNow();
    }
    const float* makeWeightsNow() noexcept;

    size_t firstSlot() const noexcept { return (size_t) ((uint64_t) (base + firstTap) & (uint64_t) mask); }

    void advance() noexcept
    {
        ++produced;
        const int64_t nextPhase = phase + stepPhase;
        const bool wraps = nextPhase >= gridPhases;
        phase = wraps ? nextPhase - gridPhases : nextPhase;
        base += wraps ? stepWhole + 1 : stepWhole;
        // The same arithmetic as the reference converter's test, so both produce
        // on the same input sample.
        windowEnd = ((double) (int64_t) produced / outputRate - timeOffset + halfWidth) * inputRate;
    }

    // True when every tap of the next window is a zero: its sum is then +0 exactly
    // (the lanes start at +0, and +0 plus a zero of either sign is +0).
    bool windowIsSilent() const noexcept { return base + firstTap >= silentFrom; }

    int64_t silentFrom = 0; // every input sample from this index on is a zero
    int64_t base = 0;       // whole part of the input position
    int64_t phase = 0;      // its fraction, in 1 / gridPhases
    int64_t stepWhole = 0;  // whole and fractional advance per output sample
    int64_t stepPhase = 0;
    int64_t gridPhases = 1;
    double windowEnd = 0.0; // input position of the end of the next window
    // Copies of what the hot path reads from the kernel and the weights.
    double halfWidth = 0.0;
    int firstTap = 0;
    int taps = 0;
    const float* tabulatedWeights = nullptr; // phase after phase; null when weighed per sample
    std::vector<float> scratchWeights;       // the weights of grids that are not tabulated
    bool avxDotProducts = false;
    bool baselineForced = false;
};

// Smallest power of two not below n (n >= 1).
int nextPowerOfTwo (int n) noexcept;

// Ring sizes of the two converters at a host rate.
int inputRingSize (double hostRate) noexcept;
int outputRingSize (double hostRate) noexcept;
} // namespace ostrel
