/*
 * Validates and patches UTF-8 by walking the bytes one sequence at a time with a single decoder,
 * sequenceLength, so the check and the repair reject exactly the same bytes.
 */
#include "WellFormedUtf8.h"

#include <cstdint>

namespace ostrel
{
namespace
{
// Length of the well-formed sequence at the start of s (1 to 4 bytes, at most
// `available`), or 0 when the bytes there are not one.
size_t sequenceLength (const unsigned char* s, size_t available) noexcept
{
    if (s[0] < 0x80)
        return 1;

    size_t length = 0;
    // C0 and C1 are left out because they could only start an overlong two-byte form; F5 and above
    // would start values past U+10FFFF.
    if (s[0] >= 0xC2 && s[0] <= 0xDF)
        length = 2;
    else if (s[0] >= 0xE0 && s[0] <= 0xEF)
        length = 3;
    else if (s[0] >= 0xF0 && s[0] <= 0xF4)
        length = 4;
    else
        return 0;

    if (length > available)
        return 0;

    // The lead byte keeps 7 minus length payload bits; e.g. E0 80 80 decodes to 0, under 0x800, so
    // it counts as overlong.
    uint32_t c = s[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[i] & 0x3Fu);
    }

    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool notACharacter = c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
    return overlong || notACharacter ? 0 : length;
}
} // namespace

bool isWellFormedUtf8 (const char* text, size_t length) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t at = 0; at < length;)
    {
        const auto sequence = sequenceLength (bytes + at, length - at);
        if (sequence == 0)
            return false;
        at += sequence;
    }

    return true;
}

size_t repairUtf8 (char* text, size_t length) noexcept
{
    auto* bytes = reinterpret_cast<unsigned char*> (text);
    size_t replaced = 0;

    for (size_t at = 0; at < length;)
    {
        if (const auto sequence = sequenceLength (bytes + at, length - at))
        {
            at += sequence;
        }
        else
        {
            // Only the failing byte is replaced and the scan resumes at the next one, so C3 28
            // becomes '?' followed by the untouched 0x28.
            bytes[at++] = '?';
            ++replaced;
        }
    }

    return replaced;
}
} // namespace ostrel
