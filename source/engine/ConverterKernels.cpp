#include "ConverterKernels.h"

#include "MachineUnits.h"

#include <atomic>
#include <map>
#include <mutex>

namespace ostrel
{
namespace
{
std::atomic<int> kernelBuilds { 0 };
}

int converterKernelsBuilt() noexcept { return kernelBuilds.load(); }

std::shared_ptr<const ConverterKernels> buildConverterKernels (double hostRate)
{
    ++kernelBuilds;
    auto kernels = std::make_shared<ConverterKernels>();
    kernels->hostRate = hostRate;
    buildInputKernel (kernels->inputKernel, hostRate);
    buildOutputKernel (kernels->outputKernel, hostRate);
    kernels->inputPhases = buildPolyphaseTable (kernels->inputKernel, hostRate, MACHINE_RATE);
    kernels->outputPhases = buildPolyphaseTable (kernels->outputKernel, MACHINE_RATE, hostRate);
    return kernels;
}

std::shared_ptr<const ConverterKernels> sharedConverterKernels (double hostRate)
{
    // A host uses a handful of rates in a session: keeping each one's kernels
    // (a few hundred kilobytes) costs less than building them again. Past that
    // handful the lowest rate makes room; engines using it keep their copy.
    constexpr size_t ratesKept = 8;
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const ConverterKernels>> cache;

    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = cache.find (hostRate);
    if (found != cache.end())
        return found->second;
    if (cache.size() >= ratesKept)
        cache.erase (cache.begin());
    auto kernels = buildConverterKernels (hostRate);
    cache.emplace (hostRate, kernels);
    return kernels;
}
} // namespace ostrel
