// Inputs the fuzzers (fuzz/) found to break the JUCE-free code, kept so the
// faults stay fixed. Each test names what went wrong.
#include "assembler/MicroAssembler.h"

#include <gtest/gtest.h>

namespace ostrel
{
// A line made only of separators (commas, after the comment is cut) split into
// no words, and the assembler read the first word of an empty list.
TEST (FuzzRegression, AssemblerTakesALineOfOnlyCommasAsBlank)
{
    const auto withCommas = assembleMicroProgram ({ { "commas.ucode", "half 0\n,\n , ,\t,\n,# note\n5: convert\n" } });
    const auto plain = assembleMicroProgram ({ { "plain.ucode", "half 0\n5: convert\n" } });

    ASSERT_TRUE (withCommas.ok());
    ASSERT_TRUE (plain.ok());
    EXPECT_EQ (withCommas.images(), plain.images());
}
} // namespace ostrel
