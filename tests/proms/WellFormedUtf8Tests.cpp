// The UTF-8 check and repair that guard names and saved states before JUCE reads them.
#include "proms/WellFormedUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel
{
TEST (WellFormedUtf8, SequencesAtTheEdgesOfTheEncoding)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string repaired;
    };
    // Each case pairs an input with its expected repair. Every byte of an ill-formed sequence
    // becomes one question mark, so the length never changes. Well-formed input, embedded zero
    // bytes included, stays as it is.
    const Case cases[] = {
        { "ASCII and zero bytes", std::string ("IC72.bin\0x", 10), std::string ("IC72.bin\0x", 10) },
        { "two bytes, lowest", "\xc2\x80", "\xc2\x80" },
        { "overlong two bytes",
          "\xc0\xaf"
          "a",
          "??a" },
        { "overlong two bytes, highest", "\xc1\xbf", "??" },
        { "three bytes, lowest", "\xe0\xa0\x80", "\xe0\xa0\x80" },
        { "overlong three bytes", "\xe0\x9f\xbf", "???" },
        { "last before the surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf" },
        { "a surrogate", "\xed\xa0\x80", "???" },
        { "four bytes, highest", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
        { "past U+10FFFF", "\xf4\x90\x80\x80", "????" },
        { "no lead byte above F4", "\xf5\x80\x80\x80", "????" },
        { "a stray continuation byte",
          "a\x80"
          "b",
          "a?b" },
        { "a lead byte before ASCII",
          "\xe6"
          "IC73",
          "?IC73" },
        { "a lead byte before a zero byte", std::string ("\xe2\0", 2), std::string ("?\0", 2) },
        { "cut short at the end", "ab\xf0\x9f\x98", "ab???" },
    };

    for (const auto& c : cases)
    {
        auto text = c.bytes;
        // A case counts as well-formed exactly when its repair equals its input.
        EXPECT_EQ (isWellFormedUtf8 (text.data(), text.size()), c.bytes == c.repaired) << c.what;
        // repairUtf8 returns zero only when it changed nothing. Its non-zero result is not checked
        // further.
        EXPECT_EQ (repairUtf8 (text.data(), text.size()) == 0, c.bytes == c.repaired) << c.what;
        EXPECT_EQ (text, c.repaired) << c.what;
        // Repair must always leave well-formed text, whether or not the input needed it.
        EXPECT_TRUE (isWellFormedUtf8 (text.data(), text.size())) << c.what;
    }
}

TEST (WellFormedUtf8, OnlyTheGivenLengthIsRead)
{
    // A sequence that the length cuts short is not well-formed, whatever follows.
    const std::string text = "ok\xe2\x80\x93";
    EXPECT_TRUE (isWellFormedUtf8 (text.data(), text.size()));
    // A length of four ends inside the three-byte sequence, so the check fails even though the
    // full string passes. A length of zero passes.
    EXPECT_FALSE (isWellFormedUtf8 (text.data(), 4));
    EXPECT_TRUE (isWellFormedUtf8 (text.data(), 2));
    EXPECT_TRUE (isWellFormedUtf8 (text.data(), 0));
}
} // namespace ostrel
