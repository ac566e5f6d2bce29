// The demo set's reverb tables, checked as tables (no audio). A reverb program
// is eight taps of one delay line, summed at equal level and fed back; two pairs
// of taps the same distance apart make a period, and the loop rings at it and
// its harmonics. So every program's 28 tap-to-tap differences must be distinct
// by a margin, and no frequency in the audio band may find all eight taps in
// step (which equal or nearly equal spacing would do).

#include "engine/DemoImages.h"
#include "engine/MachineUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace ostrel
{
namespace
{
using namespace enginetest;

constexpr int differenceMargin = 4; // frames (0.1 ms)

std::array<int, 8> tapFrames (const PromImages& images, int program)
{
    std::array<int, 8> frames {};
    for (size_t j = 0; j < 8; ++j)
    {
        const size_t i = (size_t) program * 8 + j;
        frames[j] = (uint16_t) ~(uint16_t) ((images[promIC3][i] << 8) | images[promIC4][i]);
    }
    return frames;
}

// The smallest gap between two of the sorted tap-to-tap differences (0: two
// pairs share a difference), and the smallest difference itself.
int smallestDifferenceGap (const std::array<int, 8>& taps)
{
    std::vector<int> d;
    for (size_t a = 0; a < 8; ++a)
        for (size_t b = a + 1; b < 8; ++b)
            d.push_back (std::abs (taps[a] - taps[b]));
    std::sort (d.begin(), d.end());
    int gap = d.front();
    for (size_t k = 1; k < d.size(); ++k)
        gap = std::min (gap, d[k] - d[k - 1]);
    return gap;
}

// The largest |sum of the eight taps' phasors| / 8 from 40 Hz to 14 kHz: 1 when
// some frequency finds every tap in step.
double largestCoherence (const std::array<int, 8>& taps)
{
    constexpr double pi = 3.14159265358979323846;
    double largest = 0.0;
    for (double f = 40.0; f <= 14000.0; f += 0.25)
    {
        std::complex<double> s;
        for (const int t : taps)
            s += std::polar (1.0, -2.0 * pi * f * t / MACHINE_RATE);
        largest = std::max (largest, std::abs (s) / 8.0);
    }
    return largest;
}
} // namespace

TEST (DemoReverbTable, TapDifferencesAreDistinctAndNoFrequencyLinesUpAllEightTaps)
{
    const auto& images = demoImages();
    for (int p = 0; p < 32; ++p)
    {
        SCOPED_TRACE ("program " + std::to_string (p));
        const auto taps = tapFrames (images, p);
        EXPECT_GE (smallestDifferenceGap (taps), differenceMargin);
        EXPECT_LT (largestCoherence (taps), 0.96);
    }
}

TEST (DemoReverbTable, TheChecksCatchTheTablesThatRing)
{
    // Evenly spaced taps (a gate made of one period), the same with a little
    // jitter (still one period, give or take a frame: it flutters), and a table
    // whose differences are all distinct but for one repeated pair.
    const std::array<int, 8> even { 439, 887, 1335, 1783, 2231, 2679, 3127, 3575 };
    const std::array<int, 8> jittered { 439, 889, 1334, 1783, 2233, 2678, 3127, 3574 };
    const std::array<int, 8> repeated { 100, 173, 260, 333, 531, 747, 1011, 1402 };
    EXPECT_GT (largestCoherence (even), 0.99);
    EXPECT_GT (largestCoherence (jittered), 0.96);
    EXPECT_EQ (smallestDifferenceGap (repeated), 0);
}
} // namespace ostrel
