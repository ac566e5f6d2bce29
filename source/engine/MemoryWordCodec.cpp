/*
 * Converts panel values to and from the unit's 16-bit RAM-row words and maps a delay memory number
 * to its RAM row. Each encoder clamps out-of-range and NaN input before rounding; encodeMemoryWord
 * and decodeMemoryWord choose the slide, rate or time encoding from the word's address.
 */
#include "MemoryWordCodec.h"

#include <cmath>

namespace ostrel
{
uint16_t encodeTimeWord (double ms) noexcept
{
    double frames = 0.0; // below 0 (and NaN) count as 0 ms
    if (ms > maxTimeMs)
        frames = 65535.0;
    else if (ms >= 0.0)
        frames = ms * framesPerMs;
    // Example: 10 ms gives 400 frames and stores 65535 - 400 = 65135; decodeTimeWord flips it back
    // to 400 frames, 10 ms.
    return (uint16_t) (65535 - std::lround (frames));
}

uint16_t encodeSlideWord (double ms) noexcept
{
    long frames = 0;
    if (ms < minSlideMs)
        frames = -32768;
    else if (ms > maxSlideMs)
        frames = 32767;
    else if (std::isfinite (ms))
        frames = std::lround (ms * framesPerMs);
    frames = frames < -32768 ? -32768 : (frames > 32767 ? 32767 : frames);
    // Example: -1 ms gives -40 frames, stored as 0xFFD8.
    return (uint16_t) (int16_t) frames;
}

uint16_t encodeRateWord (double rate) noexcept
{
    double scaled = 0.0; // below 0 (and NaN) count as rate 0
    if (rate > maxAutoSlideRate)
        scaled = 2046.976; // 1.024 x the top rate
    else if (rate >= 0.0)
        scaled = rate * 1.024;
    // Example: rate 1000 scales to 1024 and stores 1023; the top rate rounds to 2047 and stores 0.
    const long word = 2047 - std::lround (scaled);
    return (uint16_t) (word < 0 ? 0 : (word > 2047 ? 2047 : word));
}

double decodeTimeWord (uint16_t word) noexcept { return (double) (uint16_t) (word ^ 0xFFFF) / framesPerMs; }

double decodeSlideWord (uint16_t word) noexcept { return (double) (int16_t) word / framesPerMs; }

double decodeRateWord (uint16_t word) noexcept
{
    const int steps = 2047 - (word < 2047 ? (int) word : 2047);
    // Example: word 1023 gives 1024 steps, so 1000, the rate it was encoded from.
    return (double) std::lround (steps * 1000.0 / 1024.0);
}

uint16_t encodeMemoryWord (int k, double value) noexcept
{
    if (k == memoryWord::slidePosition)
        return encodeSlideWord (value);
    if (k == memoryWord::slideAutoRate)
        return encodeRateWord (value);
    return encodeTimeWord (value);
}

double decodeMemoryWord (int k, uint16_t word) noexcept
{
    if (k == memoryWord::slidePosition)
        return decodeSlideWord (word);
    if (k == memoryWord::slideAutoRate)
        return decodeRateWord (word);
    return decodeTimeWord (word);
}

int ramRowForMemory (int memoryNumber) noexcept
{
    constexpr int last = delayMemoryCount - 1;
    const int m = memoryNumber < 0 ? 0 : (memoryNumber > last ? last : memoryNumber);
    // Example: memory 37 maps to row 3 * 16 + 7 = 55, the same digits read as hexadecimal.
    return (m / 10) * 16 + m % 10;
}
} // namespace ostrel
