#include "editor/SyntheticWords.h"

#include <algorithm>
#include <cmath>

namespace ostrel
{
uint16_t syntheticWord (int displayIndex, float value) noexcept
{
    const double v = value;

    if (displayIndex == slidePositionDisplay)
    {
        // Signed frames, 40 per millisecond, saturating at the 16-bit limits.
        long frames;
        if (v < -819.2)
            frames = -32768;
        else if (v > 819.175)
            frames = 32767;
        else
            frames = std::lround (40.0 * v);
        return (uint16_t) (int16_t) frames;
    }

    if (displayIndex == slideRateDisplay)
    {
        // The rate counter counts down from 2047: one step per 1/1.024 of the value.
        const double t = v < 0.0 ? 0.0 : (v > 1999.0 ? 2046.976 : 1.024 * v);
        return (uint16_t) std::clamp (2047L - std::lround (t), 0L, 2047L);
    }

    // Delay times are shown as the complement of their length in frames.
    const double t = v < 0.0 ? 0.0 : (v > 1638.375 ? 65535.0 : 40.0 * v);
    return (uint16_t) ~(uint16_t) std::lround (t);
}
} // namespace ostrel
