#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace ostrel
{
// Reads a whole file that a user or the system hands over, refusing what could
// hang or exhaust memory: anything that is not a regular file (a FIFO blocks
// forever, /dev/zero never ends) and anything larger than `maxBytes`. On a
// refusal `problem` says why in a few words ("is not a regular file", ...).
bool readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data,
                             juce::String& problem);

// The same, by the path's raw bytes: a path given on the command line need not
// be UTF-8, and is then never decoded.
bool readBoundedRegularFile (const std::string& path, juce::int64 maxBytes, juce::MemoryBlock& data,
                             juce::String& problem);
} // namespace ostrel
