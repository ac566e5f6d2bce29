#include "engine/ConverterDotProducts.h"
#include "engine/ConverterKernels.h"
#include "engine/CpuFeatures.h"
#include "engine/MachineUnits.h"
#include "engine/RateConverter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace ostrel
{
namespace
{
uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Values of widely spread magnitudes and both signs, so that summing them in
// another order changes the rounding.
std::vector<float> spreadValues (size_t count, uint32_t seed)
{
    std::vector<float> values (count);
    for (auto& v : values)
    {
        seed = seed * 1664525u + 1013904223u;
        const double unit = (double) (seed >> 8) / 8388608.0 - 1.0;
        seed = seed * 1664525u + 1013904223u;
        v = (float) std::ldexp (unit, (int) (seed >> 28) - 8);
    }
    return values;
}

// The documented order written out plainly: lane l sums taps l, l + 8, ...;
// lanes l and l + 4 are added; then (0 + 2) + (1 + 3).
float laneOrderModel (const float* w, const float* s, int taps)
{
    std::array<float, 8> lanes {};
    for (int i = 0; i < taps; ++i)
        lanes[(size_t) (i % 8)] += w[i] * s[i];
    std::array<float, 4> pairs {};
    for (size_t l = 0; l < 4; ++l)
        pairs[l] = lanes[l] + lanes[l + 4];
    return (pairs[0] + pairs[2]) + (pairs[1] + pairs[3]);
}

float sequentialSum (const float* w, const float* s, int taps)
{
    float sum = 0.0f;
    for (int i = 0; i < taps; ++i)
        sum += w[i] * s[i];
    return sum;
}
} // namespace

TEST (ConverterDotProducts, EveryFormKeepsTheLaneOrderOnAnyTapCountAndAlignment)
{
    const bool avx = cpuHasAvx();
    if (! avx)
        std::printf ("[ this CPU has no AVX: only the baseline form is checked ]\n");

    // Tap counts of odd and even multiples of the lanes, on samples starting at
    // every float offset within a vector (the ring's windows start anywhere).
    const auto weights = spreadValues (256, 11u);
    const auto samples = spreadValues (264, 29u);
    const auto right = spreadValues (264, 47u);
    int orderSensitive = 0;
    for (int taps : { 8, 16, 24, 56, 64, 72, 120, 248 })
    {
        for (int offset = 0; offset < 8; ++offset)
        {
            SCOPED_TRACE (testing::Message() << taps << " taps at offset " << offset);
            const float* w = weights.data() + (taps % 16 == 8 ? 1 : 0); // weights unaligned too
            const float* l = samples.data() + offset;
            const float* r = right.data() + 7 - offset;
            const float modelLeft = laneOrderModel (w, l, taps);
            const float modelRight = laneOrderModel (w, r, taps);
            orderSensitive += bitsOf (modelLeft) != bitsOf (sequentialSum (w, l, taps)) ? 1 : 0;

            EXPECT_EQ (bitsOf (dotproduct::mono (w, l, taps)), bitsOf (modelLeft));
            float sumLeft = 0.0f, sumRight = 0.0f;
            dotproduct::stereo (w, l, r, taps, sumLeft, sumRight);
            EXPECT_EQ (bitsOf (sumLeft), bitsOf (modelLeft));
            EXPECT_EQ (bitsOf (sumRight), bitsOf (modelRight));

            if (avx)
            {
                EXPECT_EQ (bitsOf (dotproduct::monoAvx (w, l, taps)), bitsOf (modelLeft));
                dotproduct::stereoAvx (w, l, r, taps, sumLeft, sumRight);
                EXPECT_EQ (bitsOf (sumLeft), bitsOf (modelLeft));
                EXPECT_EQ (bitsOf (sumRight), bitsOf (modelRight));
            }
        }
    }
    // The data can tell summation orders apart, so the comparisons above mean something.
    EXPECT_GT (orderSensitive, 16);
}

TEST (ConverterDotProducts, ConvertersWithAndWithoutAvxGiveTheSameBits)
{
    if (! cpuHasAvx())
        GTEST_SKIP() << "this CPU has no AVX";

    // Whole host rates of both kinds: tabulated phases, and a grid too fine to
    // tabulate (weights made per sample).
    for (double rate : { 44100.0, 48000.0, 96000.0, 44101.0 })
    {
        SCOPED_TRACE (rate);
        const auto kernels = buildConverterKernels (rate);
        EXPECT_EQ (kernels->inputPhases.isTabulated(), rate != 44101.0);
        const int latency = converterLatencySamples (rate);

        std::array<RateConverter, 2> down, up;
        for (size_t k = 0; k < 2; ++k)
        {
            // The baseline is forced before prepare on one, after it on the
            // other: either way it must hold.
            if (k == 0)
                down[k].forceBaselineDotProducts (true);
            down[k].prepare (rate, MACHINE_RATE, 0, kernels->inputKernel, kernels->inputPhases, 1,
                             inputRingSize (rate));
            up[k].prepare (MACHINE_RATE, rate, latency, kernels->outputKernel, kernels->outputPhases, 2,
                           outputRingSize (rate));
            if (k == 0)
                up[k].forceBaselineDotProducts (true);
        }
        ASSERT_FALSE (down[0].usesAvxDotProducts());
        ASSERT_FALSE (up[0].usesAvxDotProducts());
        ASSERT_TRUE (down[1].usesAvxDotProducts());
        ASSERT_TRUE (up[1].usesAvxDotProducts());

        // Noise in, with stretches of silence (where the converters skip their
        // sums); the two output channels differ.
        uint32_t lcg = 99u;
        int64_t compared = 0;
        for (int m = 0; m < (int) rate / 4; ++m)
        {
            lcg = lcg * 1664525u + 1013904223u;
            const bool silent = (m / 2000) % 3 == 2;
            const float x = silent ? 0.0f : (float) ((double) (lcg >> 8) / 8388608.0 - 1.0);
            std::array<std::array<float, 2>, 2> out {};
            std::array<bool, 2> made {};
            for (size_t k = 0; k < 2; ++k)
            {
                down[k].write (x);
                while (down[k].canProduce())
                {
                    const float frame = down[k].produce();
                    up[k].write (frame, -0.5f * frame);
                }
                made[k] = up[k].canProduce();
                if (made[k])
                    up[k].produce (out[k][0], out[k][1]);
            }
            ASSERT_EQ (made[0], made[1]);
            ASSERT_EQ (bitsOf (out[0][0]), bitsOf (out[1][0])) << "left, at host sample " << m;
            ASSERT_EQ (bitsOf (out[0][1]), bitsOf (out[1][1])) << "right, at host sample " << m;
            compared += made[0] ? 1 : 0;
        }
        EXPECT_GT (compared, (int64_t) rate / 5);
    }
}
} // namespace ostrel
