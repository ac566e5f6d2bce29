#pragma once

#include "MachineCore.h"
#include "PromImages.h"

#include <array>
#include <cstdint>

namespace ostrel
{
// The panel's reverb programs, 00-31 on its two number wheels.
constexpr int reverbProgramCount = 32;

// The reverb program page selected by the two-digit reverb program number
// (tens, units), and the eight tap words that page holds in the reverb PROMs.
// The engine uses the page to address IC3/IC4; the panel's tap strip reads the
// same page to draw the reverb taps.
inline int reverbProgramPage (int tens, int units, const PromImage& ic81) noexcept
{
    constexpr int pageMask = MachineCore::reverbPages - 1;

    // IC81 turns the binary-coded-decimal number into binary, one byte per pair of numbers.
    if (ic81.size() == bcdPromSize)
    {
        const int b = ((tens & 3) << 4) | (units & 15);
        return (((ic81[(size_t) (b >> 1)] & 0x1F) << 1) | (b & 1)) & pageMask;
    }
    return (units + 10 * tens) & pageMask;
}

// The complemented tap words of one page (word / 40 is the tap time in ms), IC3
// the high byte and IC4 the low byte. Both images must hold 256 bytes.
inline std::array<uint16_t, MachineCore::reverbWordsPerPage> reverbTapWords (int page, const PromImage& ic3,
                                                                             const PromImage& ic4) noexcept
{
    std::array<uint16_t, MachineCore::reverbWordsPerPage> words {};
    for (size_t j = 0; j < words.size(); ++j)
    {
        const size_t address = (size_t) page * words.size() + j;
        words[j] = (uint16_t) ~(uint16_t) ((ic3[address] << 8) | ic4[address]);
    }
    return words;
}
} // namespace ostrel
