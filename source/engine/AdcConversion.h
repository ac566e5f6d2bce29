#pragma once

#include <cmath>
#include <cstdint>

namespace ostrel
{
// The unit's 12-bit converter: v = floor(2048 x + 0.5), clipped to -2048..2047
// with the clip reported. A NaN input converts to silence rather than to an
// undefined word.
inline int16_t convertToAdcWord (double analogue, bool& clipped) noexcept
{
    const double v = std::floor (2048.0 * analogue + 0.5);

    if (v > 2047.0)
    {
        clipped = true;
        return 2047;
    }
    if (v < -2048.0)
    {
        clipped = true;
        return -2048;
    }
    return v == v ? (int16_t) v : (int16_t) 0;
}
} // namespace ostrel
