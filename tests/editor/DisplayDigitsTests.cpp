// Display words to lit segments: arithmetic digits, the display PROM paths, the
// sign place and the leading-blank rule.
#include "editor/DisplayDigits.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel
{
namespace
{
// Reads the four places back as characters: a figure, '-' for a dash, ' ' for a
// dark place and '?' for any other pattern.
std::string shown (const std::array<uint8_t, 4>& lit)
{
    std::string text;
    for (auto segments : lit)
    {
        char c = '?';
        if (segments == 0)
            c = ' ';
        else if (segments == 0x40)
            c = '-';
        else
            for (int d = 0; d <= 9; ++d)
                if (segments == ostrel::segmentsForCode (d))
                    c = (char) ('0' + d);
        text += c;
    }
    return text;
}

std::string shown (uint16_t word, DisplayKind kind, const PromImages& images)
{
    return shown (ostrel::displaySegments (word, kind, images));
}

// An overload rather than a default argument: clang 14 leaves the vectors'
// constructor of a braced default argument undefined at link time.
std::string shown (uint16_t word, DisplayKind kind) { return shown (word, kind, PromImages {}); }

struct DigitCase
{
    uint16_t word;
    DisplayKind kind;
    const char* expected;
};
} // namespace

TEST (DisplayDigits, SegmentTableFollowsTheSevenSegmentLetters)
{
    const uint8_t expected[16] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f, 0x40, 0, 0, 0, 0, 0 };
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ (ostrel::segmentsForCode (code), expected[code]) << "code " << code;
}

TEST (DisplayDigits, ArithmeticFiguresWithoutDisplayProms)
{
    const DigitCase cases[] = {
        { 65535, DisplayKind::time, "   0" },         // c = 2047: zero shows as a single 0
        { 0, DisplayKind::time, "1637" },             // c = 0: floor (2047 * 0.8)
        { 0xffff - 5000, DisplayKind::time, " 124" }, // 125 ms: c = 1891, floor (156 * 0.8)
        { 0xffff - 400, DisplayKind::time, "   9" },  // 10 ms: c = 2035, floor (12 * 0.8)
        { (uint16_t) -4000, DisplayKind::signedTime, "-100" },
        { 4000, DisplayKind::signedTime, " 100" },
        { 0, DisplayKind::signedTime, "   0" },
        { 0x8000, DisplayKind::signedTime, "-819" },         // c = 1024: m = 1024
        { 0x7fff, DisplayKind::signedTime, " 818" },         // c = 1023
        { 31, DisplayKind::signedTime, "   0" },             // the five low bits are below the display
        { (uint16_t) -40, DisplayKind::signedTime, "-  1" }, // -1 ms: c = 2046, m = 2, floor (1.6)
        { 2047, DisplayKind::rate, "   0" },
        { 0, DisplayKind::rate, "1999" }, // nearest integer to 2047 / 1.024
        { 1023, DisplayKind::rate, "1000" },
        { 2048, DisplayKind::rate, "----" },
        { 65535, DisplayKind::rate, "----" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (shown (c.word, c.kind), c.expected) << "word " << c.word << " kind " << (int) c.kind;
}

TEST (DisplayDigits, LeadingBlanksStopAtTheFirstNonZeroCode)
{
    // Inner zeros stay lit; only zeros left of every figure go dark.
    ostrel::DigitCodes codes;
    codes.codes = { 0, 1, 0, 0 };
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::time)), " 100");

    codes.codes = { 0, 0, 0, 0 };
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::rate)), "   0");

    // A dash or a code that lights nothing also ends the blanking.
    codes.codes = { 10, 0, 0, 5 };
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::time)), "-005");
    codes.codes = { 12, 0, 0, 5 };
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::time)), " 005");

    // The sign place ignores its own code but passes the blanking on only after a 0.
    codes.codes = { 7, 0, 4, 2 };
    codes.minus = false;
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::signedTime)), " 042");
    codes.codes = { 0, 0, 4, 2 };
    codes.minus = true;
    EXPECT_EQ (shown (ostrel::litSegments (codes, DisplayKind::signedTime)), "- 42");
}

TEST (DisplayDigits, TimeDisplaysReadIc77WhenLoaded)
{
    // Place j (counted from the right) of address c holds (j << 4) | ((c + j) % 10):
    // the low nibble serves the unsigned displays, the high nibble the signed one.
    PromImages images;
    images[promIC77].resize (8192);
    for (int j = 0; j < 4; ++j)
        for (int c = 0; c < 2048; ++c)
            images[promIC77][(size_t) (c + 2048 * j)] = (uint8_t) ((j << 4) | ((c + j) % 10));

    EXPECT_EQ (shown ((uint16_t) (100 << 5), DisplayKind::time, images), "3210");
    EXPECT_EQ (shown ((uint16_t) (97 << 5), DisplayKind::time, images), " 987"); // code 0 in front
    EXPECT_EQ (shown ((uint16_t) (100 << 5), DisplayKind::signedTime, images), " 210");
    EXPECT_EQ (shown ((uint16_t) (0x8000 | (100 << 5)), DisplayKind::signedTime, images), "-210");

    // An image of the wrong size counts as missing: the arithmetic figures return.
    images[promIC77].resize (8191);
    EXPECT_EQ (shown (0, DisplayKind::time, images), "1637");
}

TEST (DisplayDigits, RateDisplayReadsIc101WhenLoaded)
{
    PromImages images;
    images[promIC101].assign (4096, 0);
    images[promIC101][2048 + 300] = 0x12; // p: the two left places
    images[promIC101][300] = 0x3b;        // q: 3, then code 11 which lights nothing
    images[promIC101][2048 + 5] = 0x00;
    images[promIC101][5] = 0x07;

    EXPECT_EQ (shown (300, DisplayKind::rate, images), "123 ");
    EXPECT_EQ (shown (5, DisplayKind::rate, images), "   7");
    EXPECT_EQ (shown (2048, DisplayKind::rate, images), "----"); // out of range even with the PROM

    images[promIC101].resize (2048);
    EXPECT_EQ (shown (0, DisplayKind::rate, images), "1999");
}
} // namespace ostrel
