// The fuzz build's resampling-kernel builders: the real ones, computed once per
// host rate and then copied. A kernel depends on the rate alone, and building
// the output kernel costs far more than the few hundred frames a fuzz input
// runs, so without this every input would mostly measure the kernel builder.
// ResamplingKernelUncached.cpp compiles the real builders under the *Uncached
// names; the engine's calls land here.
#include "engine/ResamplingKernel.h"

#include <map>

namespace ostrel
{
void buildInputKernelUncached (ResamplingKernel& kernel, double hostRate);
void buildOutputKernelUncached (ResamplingKernel& kernel, double hostRate);

namespace
{
using Builder = void (*) (ResamplingKernel&, double);

void buildCached (std::map<double, ResamplingKernel>& cache, Builder build, ResamplingKernel& kernel, double hostRate)
{
    auto found = cache.find (hostRate);
    if (found == cache.end())
    {
        ResamplingKernel fresh;
        build (fresh, hostRate);
        found = cache.emplace (hostRate, std::move (fresh)).first;
    }
    kernel = found->second;
}
} // namespace

void buildInputKernel (ResamplingKernel& kernel, double hostRate)
{
    static std::map<double, ResamplingKernel> cache;
    buildCached (cache, buildInputKernelUncached, kernel, hostRate);
}

void buildOutputKernel (ResamplingKernel& kernel, double hostRate)
{
    static std::map<double, ResamplingKernel> cache;
    buildCached (cache, buildOutputKernelUncached, kernel, hostRate);
}
} // namespace ostrel
