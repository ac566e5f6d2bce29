#pragma once

#include "engine/PromImages.h"

#include <array>
#include <cstdint>

// The reverb program page selected by the two-digit reverb memory switch, and the
// eight reverb tap words that page holds in the reverb PROMs IC3 (high byte) and
// IC4 (low byte). The engine computes the same page from its own controls.
namespace ostrel
{
// memoryValue: the switch value 0..31 (tens and units digits).
inline int reverbProgramPage (int memoryValue, const PromImage& ic81) noexcept
{
    const int tens = memoryValue / 10;
    const int units = memoryValue % 10;

    // IC81 turns the two-digit number into binary, one byte per pair of numbers.
    if (ic81.size() == bcdPromSize)
    {
        const int address = (((tens & 3) << 4) | (units & 15)) >> 1;
        return (((ic81[(size_t) address] & 31) << 1) | (units & 1)) & 31;
    }
    return (tens * 10 + units) & 31;
}

// The complemented tap words of one page: word / 40 is the tap time in ms.
// Both images must hold 256 bytes.
inline std::array<uint16_t, 8> reverbTapWords (int page, const PromImage& ic3, const PromImage& ic4) noexcept
{
    std::array<uint16_t, 8> words {};
    for (size_t j = 0; j < 8; ++j)
    {
        const size_t address = (size_t) page * 8 + j;
        words[j] = (uint16_t) ~(uint16_t) ((ic3[address] << 8) | ic4[address]);
    }
    return words;
}
} // namespace ostrel
