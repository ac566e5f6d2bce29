#pragma once

#include <cmath>
#include <cstdint>

namespace ostrel
{
// The range of the unit's 12-bit converter words.
constexpr int adcWordMin = -2048;
constexpr int adcWordMax = 2047;

// v = floor(2048 x + 0.5), clipped to -2048..2047 with the clip reported. A NaN
// input converts to silence rather than to an undefined word.
inline int16_t convertToAdcWord (double analogue, bool& clipped) noexcept
{
    const double v = std::floor (2048.0 * analogue + 0.5);

    if (v > adcWordMax)
    {
        clipped = true;
        return (int16_t) adcWordMax;
    }
    if (v < adcWordMin)
    {
        clipped = true;
        return (int16_t) adcWordMin;
    }
    return v == v ? (int16_t) v : (int16_t) 0;
}
} // namespace ostrel
