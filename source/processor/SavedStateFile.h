#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{
// Reads the saved state blob from a file named on the command line: a file the
// standalone app's "Save current state..." wrote, or its settings file, whose
// "filterState" value holds the last state in JUCE's base-64 form. Refuses
// anything that is not a regular file and anything larger than a settings file
// can be, so a FIFO or /dev/zero is refused at once instead of hanging or
// reading until memory runs out. False with `problem` (a sentence fragment
// after the file's name) when no blob could be read; the blob itself is
// checked by readSavedState.
bool readSavedStateFile (const juce::File& file, juce::MemoryBlock& blob, juce::String& problem);
} // namespace ostrel
