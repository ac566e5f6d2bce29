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
// Lane l of the eight-float accumulator sums taps l, l + 8, ..., as lane l of
// `low` (l < 4) or lane l - 4 of `high` does in the baseline form; its two
// halves are then reduced by the baseline's own addLanes.
OSTREL_TARGET_AVX float monoAvx (const float* weights, const float* samples, int taps) noexcept
{
    __m256 sum = _mm256_setzero_ps();
    for (int i = 0; i < taps; i += dotProductLanes)
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (weights + i), _mm256_loadu_ps (samples + i)));
    return addLanes ((FourFloats) _mm256_castps256_ps128 (sum), (FourFloats) _mm256_extractf128_ps (sum, 1));
}

OSTREL_TARGET_AVX void stereoAvx (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                                  float& sumRight) noexcept
{
    __m256 sumL = _mm256_setzero_ps(), sumR = _mm256_setzero_ps();
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        const __m256 w = _mm256_loadu_ps (weights + i);
        sumL = _mm256_add_ps (sumL, _mm256_mul_ps (w, _mm256_loadu_ps (left + i)));
        sumR = _mm256_add_ps (sumR, _mm256_mul_ps (w, _mm256_loadu_ps (right + i)));
    }
    sumLeft = addLanes ((FourFloats) _mm256_castps256_ps128 (sumL), (FourFloats) _mm256_extractf128_ps (sumL, 1));
    sumRight = addLanes ((FourFloats) _mm256_castps256_ps128 (sumR), (FourFloats) _mm256_extractf128_ps (sumR, 1));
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
