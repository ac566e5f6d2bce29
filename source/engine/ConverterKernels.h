#pragma once

#include "PolyphaseWeights.h"
#include "ResamplingKernel.h"

#include <memory>

namespace ostrel
{
// Everything the two converters read at one host rate: both kernels and, for
// whole-number rates, their per-phase weights. Immutable once built, so engines
// at the same rate share one.
struct ConverterKernels
{
    double hostRate = 0.0;
    ResamplingKernel inputKernel;
    ResamplingKernel outputKernel;
    PolyphaseTable inputPhases;  // host rate -> machine rate
    PolyphaseTable outputPhases; // machine rate -> host rate
};

// Builds the kernels of a host rate (about 35 M instructions). Not for the audio thread.
std::shared_ptr<const ConverterKernels> buildConverterKernels (double hostRate);

// How many kernel sets this process has built: tests and the instantiation
// benchmark check that opening an instance builds no more than it needs.
int converterKernelsBuilt() noexcept;

// The kernels of a host rate, built on first request and kept for the rest of
// the program, so instances and rate changes reuse them. Thread-safe; it may
// build, so call it off the audio thread.
std::shared_ptr<const ConverterKernels> sharedConverterKernels (double hostRate);
} // namespace ostrel
