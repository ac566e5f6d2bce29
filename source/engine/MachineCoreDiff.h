#pragma once

#include "MachineCore.h"

namespace ostrel
{
// Compares two machines field by field: registers, FIFOs, outputs, display
// registers and the RAM row in use; with `withMemories` all of RAM and DRAM
// too (they are large: compare them once in a while). Returns the name of the
// first field that differs, or nullptr when they are the same. Used to hold
// the compiled executor to the reference one.
const char* firstMachineDifference (const MachineCore& a, const MachineCore& b, bool withMemories) noexcept;
} // namespace ostrel
