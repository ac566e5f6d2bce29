#pragma once

#include "MachineUnits.h"

#include <cstdint>

namespace ostrel
{
// The unit's own encodings of its delay-time words. The engine writes them into
// the RAM row of the memory in use and the processor keeps its delay memories in
// the same form, so a memory holds exactly what the RAM row would hold.

// The words the panel sets, by their address in the RAM row (and their index in
// a delay memory); the unit's program shows word k on display register k.
namespace memoryWord
{
constexpr int tapTime = 0; // tapCount words, tap 1 first
constexpr int slidePosition = tapTime + tapCount;
constexpr int slideAutoLimit = slidePosition + 1;
constexpr int slideAutoRate = slideAutoLimit + 1;
constexpr int echoTime = slideAutoRate + 1;
} // namespace memoryWord

constexpr int memoryWordCount = memoryWord::echoTime + 1; // 12

// The unit's delay memories, 00-79 on the panel.
constexpr int delayMemoryCount = 80;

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

// Memory word k (0 .. memoryWordCount - 1) from its panel value (milliseconds, or
// the auto-slide rate), and back: the encoding its address calls for.
uint16_t encodeMemoryWord (int k, double value) noexcept;
double decodeMemoryWord (int k, uint16_t word) noexcept;

// RAM row of a delay memory: its number 0..79 as binary-coded decimal.
int ramRowForMemory (int memoryNumber) noexcept;
} // namespace ostrel
