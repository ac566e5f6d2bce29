// The engine's kernel builders under the names KernelCache.cpp wraps; the rest of
// the file is compiled unchanged.
#define buildInputKernel buildInputKernelUncached
#define buildOutputKernel buildOutputKernelUncached
#include "engine/ResamplingKernel.cpp"

namespace ostrel
{

} // namespace ostrel
