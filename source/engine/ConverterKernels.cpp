#include "ConverterKernels.h"

#include "MachineUnits.h"

#include <map>
#include <mutex>

std::shared_ptr<const ConverterKernels> buildConverterKernels (double hostRate)
{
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
    // (a few hundred kilobytes) costs less than building them again.
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const ConverterKernels>> cache;

    const std::lock_guard<std::mutex> lock (mutex);
    auto& entry = cache[hostRate];
    if (entry == nullptr)
        entry = buildConverterKernels (hostRate);
    return entry;
}
