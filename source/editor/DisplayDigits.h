#pragma once

#include "engine/PromImages.h"

#include <array>
#include <cstdint>

// How a four-digit display turns the unit's 16-bit display word into lit segments:
// through the display PROMs IC77 (time displays) and IC101 (rate display) when they
// are loaded, otherwise by arithmetic that gives the same figures.
namespace ostrel
{
enum class DisplayKind : int
{
    time = 0,       // a delay time in frames, shown in milliseconds
    signedTime = 1, // the slide position, with a minus sign in the first place
    rate = 2        // the auto-slide rate
};

// Digit codes 0-9 are figures, 10 a dash, 11-15 light nothing.
constexpr int dashCode = 10;

struct DigitCodes
{
    std::array<int, 4> codes {}; // left to right
    bool minus = false;          // signed time only: the value is negative
};

DigitCodes deriveDigitCodes (uint16_t word, DisplayKind kind, const PromImage& ic77, const PromImage& ic101);

// Segment mask of one digit code: bit 0 = a ... bit 6 = g.
uint8_t segmentsForCode (int code) noexcept;

// The segments lit in each place after the sign and leading-blank rules.
std::array<uint8_t, 4> litSegments (const DigitCodes& digits, DisplayKind kind) noexcept;

// Word to lit segments in one step, reading IC77 and IC101 from the image set.
std::array<uint8_t, 4> displaySegments (uint16_t word, DisplayKind kind, const PromImages& images);
} // namespace ostrel
