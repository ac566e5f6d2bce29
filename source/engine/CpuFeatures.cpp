#include "CpuFeatures.h"

namespace ostrel
{
bool cpuHasAvx() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's check covers both the CPU's flag and the operating system's
    // saving of the 256-bit registers (XGETBV).
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx");
#else
    return false;
#endif
}
} // namespace ostrel
