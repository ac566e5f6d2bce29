#pragma once

namespace ostrel
{
// The few hot loops that have an AVX form (the converters' dot products, the
// expansion and mix of the output stage) are compiled for it one function at a
// time with OSTREL_TARGET_AVX; the rest of the engine stays at the x86-64
// baseline. Which form runs is decided once, at prepare or construction, from
// cpuHasAvx(). Both forms do the same IEEE operations in the same order (AVX
// brings no fused multiply-add), so they give the same bits.
#if defined(__x86_64__) || defined(__i386__)
    #define OSTREL_TARGET_AVX __attribute__ ((target ("avx")))
#else
    #define OSTREL_TARGET_AVX
#endif

// True when the CPU has AVX and the operating system saves its registers;
// always false off x86.
bool cpuHasAvx() noexcept;
} // namespace ostrel
