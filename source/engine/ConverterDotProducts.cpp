#include "ConverterDotProducts.h"

#include "CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
#endif

namespace ostrel
{
namespace dotproduct
{
#if defined(__x86_64__) || defined(__i386__)
// Lane l of an eight-float accumulator sums taps l, l + 8, ..., as lane l of
// `low` (l < 4) or lane l - 4 of `high` does in the baseline form; its two
// halves are then reduced by the baseline's own addLanes. These functions alone
// are compiled for AVX (OSTREL_TARGET_AVX); the converters call them only when
// cpuHasAvx() said yes at prepare.

// sum + weights[0..7] * samples[0..7], lane by lane.
OSTREL_TARGET_AVX inline __m256 addProducts (__m256 sum, const float* weights, const float* samples) noexcept
{
    return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (weights), _mm256_loadu_ps (samples)));
}

OSTREL_TARGET_AVX inline float reduceLanes (__m256 sum) noexcept
{
    return addLanes ((FourFloats) _mm256_castps256_ps128 (sum), (FourFloats) _mm256_extractf128_ps (sum, 1));
}

// The loops are unrolled four times (the compiler enters the unrolled body at
// the right place for any count): the same additions in the same order, with a
// quarter of the loop's own instructions.
OSTREL_TARGET_AVX float monoAvx (const float* weights, const float* samples, int taps) noexcept
{
    __m256 sum = _mm256_setzero_ps();
    #pragma GCC unroll 4
    for (int i = 0; i < taps; i += dotProductLanes)
        sum = addProducts (sum, weights + i, samples + i);
    return reduceLanes (sum);
}

OSTREL_TARGET_AVX void stereoAvx (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                                  float& sumRight) noexcept
{
    __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
    #pragma GCC unroll 4
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        sumL = addProducts (sumL, weights + i, left + i);
        sumR = addProducts (sumR, weights + i, right + i);
    }
    sumLeft = reduceLanes (sumL);
    sumRight = reduceLanes (sumR);
}
#else
// No AVX off x86: cpuHasAvx() is false and these are never chosen.
float monoAvx (const float* weights, const float* samples, int taps) noexcept { return mono (weights, samples, taps); }

void stereoAvx (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                float& sumRight) noexcept
{
    stereo (weights, left, right, taps, sumLeft, sumRight);
}
#endif
} // namespace dotproduct
} // namespace ostrel
