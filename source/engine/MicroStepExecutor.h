#pragma once

#include "ControlProgram.h"
#include "MachineCore.h"

namespace ostrel
{
// Applies one decoded event to the machine.
void applyStepEvent (MachineCore& core, const StepEvent& event) noexcept;

// The walk of one frame: events [0, splitIndex) of the half current at the start
// of the frame, then events [splitIndex, end) of the half current after them
// (a ModeLatch may have switched it).
void executeFrameEvents (MachineCore& core, const ControlProgram& program) noexcept;
} // namespace ostrel
