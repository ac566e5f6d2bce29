/*
 * Turns a 16-bit display word into four digit codes and then into segment masks. deriveDigitCodes
 * picks the rate or time path; each path reads its display PROM when that image has exactly its
 * expected size, and otherwise computes the same figures with arithmetic. litSegments then applies
 * the sign place and blanks leading zeros.
 */
#include "editor/DisplayDigits.h"

#include "engine/MachineUnits.h"
#include "engine/MemoryWordCodec.h"

#include <cmath>

namespace ostrel
{
namespace
{
// A time display counts in steps of 32 frames (its 11-bit address is the word's
// top bits): 0.8 ms a step.
constexpr int framesPerDisplayStep = 32;
constexpr double msPerDisplayStep = framesPerDisplayStep / framesPerMs;

// The four decimal digits of n, thousands first.
std::array<int, 4> decimalDigits (long n)
{
    // For example, n = 1637 gives { 1, 6, 3, 7 }. Values of 10000 or more lose their top digits to
    // the % 10.
    return { (int) ((n / 1000) % 10), (int) ((n / 100) % 10), (int) ((n / 10) % 10), (int) (n % 10) };
}

DigitCodes timeDigits (uint16_t word, bool isSigned, const PromImage& ic77)
{
    DigitCodes digits;
    // Dividing by 32 keeps the word's top 11 bits, so c runs 0-2047 and bit 15 of the word is c's
    // top bit.
    const int c = word / framesPerDisplayStep; // the unit's 11-bit display address
    digits.minus = isSigned && (word & 0x8000) != 0;

    if (ic77.size() == timeDisplayPromSize)
    {
        // One byte per place, the places 2048 bytes apart; the low nibble serves the
        // unsigned displays, the high nibble the signed one.
        const int offsets[4] = { 6144, 4096, 2048, 0 };
        for (int i = 0; i < 4; ++i)
        {
            const int b = ic77[(size_t) (c + offsets[i])];
            digits.codes[(size_t) i] = isSigned ? (b >> 4) & 15 : b & 15;
        }
        return digits;
    }

    long n;
    if (isSigned)
    {
        // c above 1023 is the negative half, counted back from 2048: c = 2047 gives m = 1 and c =
        // 1000 gives m = 1000, or 800 ms.
        const int m = c > 1023 ? 2048 - c : c;
        // The 1e-9 keeps a product that should be a whole number from landing just below it and
        // flooring one digit low.
        n = (long) std::floor (m * msPerDisplayStep + 1e-9);
    }
    else
    {
        // Unsigned times count down from the top of the address range: c = 0 gives 2047 × 0.8 =
        // 1637.6, shown as 1637.
        n = (long) std::floor ((2047 - c) * msPerDisplayStep + 1e-9);
    }
    digits.codes = decimalDigits (n);
    return digits;
}

DigitCodes rateDigits (uint16_t word, const PromImage& ic101)
{
    DigitCodes digits;

    // Words above the 11-bit range show four dashes instead of a figure.
    if (word > 2047)
    {
        digits.codes = { dashCode, dashCode, dashCode, dashCode };
        return digits;
    }

    if (ic101.size() == rateDisplayPromSize)
    {
        // The byte at word + 2048 holds the left two digits as nibbles, and the byte at word holds
        // the right two.
        const int p = ic101[(size_t) word + 2048];
        const int q = ic101[(size_t) word];
        digits.codes = { p >> 4, p & 15, q >> 4, q & 15 };
        return digits;
    }

    digits.codes = decimalDigits ((long) decodeRateWord (word));
    return digits;
}
} // namespace

DigitCodes deriveDigitCodes (uint16_t word, DisplayKind kind, const PromImage& ic77, const PromImage& ic101)
{
    if (kind == DisplayKind::rate)
        return rateDigits (word, ic101);
    return timeDigits (word, kind == DisplayKind::signedTime, ic77);
}

uint8_t segmentsForCode (int code) noexcept
{
    static constexpr uint8_t table[11] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40 };
    return code >= 0 && code <= 10 ? table[code] : 0;
}

std::array<uint8_t, 4> litSegments (const DigitCodes& digits, DisplayKind kind) noexcept
{
    std::array<uint8_t, 4> lit {};
    bool blanking = true;

    for (int i = 0; i < 4; ++i)
    {
        const int code = digits.codes[(size_t) i];
        // Only the first three places can be blanked, and blanking stops at the first nonzero
        // code. So codes 0, 0, 4, 0 light only the last two places.
        const bool leadingZero = blanking && code == 0 && i < 3;
        blanking = leadingZero;

        // On a signed display the first place is the sign, but its code still counts toward
        // blanking the zeros that follow it.
        if (i == 0 && kind == DisplayKind::signedTime)
            lit[0] = digits.minus ? segmentsForCode (dashCode) : 0; // the sign place
        else
            lit[(size_t) i] = leadingZero ? 0 : segmentsForCode (code);
    }
    return lit;
}

std::array<uint8_t, 4> displaySegments (uint16_t word, DisplayKind kind, const PromImages& images)
{
    return litSegments (deriveDigitCodes (word, kind, images[promIC77], images[promIC101]), kind);
}
} // namespace ostrel
