#pragma once

#include "MachineCore.h"

// Compares two machines field by field, RAM and display registers included;
// DRAM only when asked (it is large). Returns the name of the first field that
// differs, or nullptr when they are the same. Used to hold the compiled
// executor to the reference one.
const char* firstMachineDifference (const MachineCore& a, const MachineCore& b, bool withDram) noexcept;
