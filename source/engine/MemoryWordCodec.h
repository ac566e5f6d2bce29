#pragma once

#include <cstdint>

namespace ostrel
{
// The unit's own encodings of its delay-time words. The engine writes them into
// the RAM row of the memory in use and the processor keeps its delay memories in
// the same form, so a memory holds exactly what the RAM row would hold.

// Tap, echo and auto-limit times: one's complement of the time in frames,
// round(40 * ms) with ms limited to 0 .. 1638.375 (below 0 -> 0xFFFF, above -> 0).
uint16_t encodeTimeWord (double ms) noexcept;

// Slide position: signed frame count round(40 * ms); below -819.2 ms -> 0x8000,
// above 819.175 ms -> 0x7FFF.
uint16_t encodeSlideWord (double ms) noexcept;

// Auto-slide rate: 2047 - round(1.024 * rate) with rate limited to 0 .. 1999,
// clamped to 0 .. 2047.
uint16_t encodeRateWord (double rate) noexcept;

double decodeTimeWord (uint16_t word) noexcept;  // (word ^ 0xFFFF) / 40 ms
double decodeSlideWord (uint16_t word) noexcept; // int16 (word) / 40 ms
double decodeRateWord (uint16_t word) noexcept;  // round ((2047 - min (word, 2047)) * 1000 / 1024)

// RAM row of a delay memory: its number 0..79 as binary-coded decimal.
int ramRowForMemory (int memoryNumber) noexcept;
} // namespace ostrel
