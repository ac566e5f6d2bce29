#pragma once

#include <cstdio>
#include <cstdlib>

namespace ostrel
{
// An assertion that stays on in release fuzz builds: a failed check aborts, which
// libFuzzer reports as a crash and keeps the input as a reproducer.
#define FUZZ_CHECK(condition)                                                                    \
    do                                                                                           \
    {                                                                                            \
        if (! (condition))                                                                       \
        {                                                                                        \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (false)
} // namespace ostrel
