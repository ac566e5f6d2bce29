#pragma once

#include "PolyphaseWeights.h"

#include <cstring>

namespace ostrel
{
// The rate converters' sums of weights[i] * samples[i] over `taps` taps (a
// multiple of dotProductLanes), in one fixed order: lane l sums taps l, l + 8,
// ...; then lanes l and l + 4 are added, and those four as (0 + 2) + (1 + 3).
// Each form below keeps that order and uses plain IEEE multiplies and adds (no
// fused multiply-add), so all of them give the same bits on every x86-64.
// GCC and Clang vector extensions: the engine is built with one of them.
namespace dotproduct
{
typedef float FourFloats __attribute__ ((vector_size (16)));

inline FourFloats loadFour (const float* p) noexcept
{
    FourFloats v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// Lanes 0-3 plus lanes 4-7, then (0 + 2) + (1 + 3).
inline float addLanes (FourFloats low, FourFloats high) noexcept
{
    const FourFloats s = low + high;
    return (s[0] + s[2]) + (s[1] + s[3]);
}

// The baseline form: two four-float vectors (SSE, present on every x86-64).
inline float mono (const float* weights, const float* samples, int taps) noexcept
{
    FourFloats low {}, high {};
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        low += loadFour (weights + i) * loadFour (samples + i);
        high += loadFour (weights + i + 4) * loadFour (samples + i + 4);
    }
    return addLanes (low, high);
}

inline void stereo (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                    float& sumRight) noexcept
{
    FourFloats lowL {}, highL {}, lowR {}, highR {};
    for (int i = 0; i < taps; i += dotProductLanes)
    {
        const FourFloats w0 = loadFour (weights + i), w1 = loadFour (weights + i + 4);
        lowL += w0 * loadFour (left + i);
        highL += w1 * loadFour (left + i + 4);
        lowR += w0 * loadFour (right + i);
        highR += w1 * loadFour (right + i + 4);
    }
    sumLeft = addLanes (lowL, highL);
    sumRight = addLanes (lowR, highR);
}

// The same sums with one eight-float vector per channel (AVX, no FMA): half the
// loads, multiplies and adds. Call them only where cpuHasAvx() is true.
float monoAvx (const float* weights, const float* samples, int taps) noexcept;
void stereoAvx (const float* weights, const float* left, const float* right, int taps, float& sumLeft,
                float& sumRight) noexcept;
} // namespace dotproduct
} // namespace ostrel
