#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ostrel
{
// Restores `processor` from a state file a user picked (the standalone app's
// "Load a saved state..."): read through the same bounded, checked reader as
// every other state file (no FIFO, device or oversized file is read, a settings
// file gives its saved state), and handed to the processor only when it holds an
// Ostrel state that can be restored. False with `problem` (a sentence fragment
// after the file's name) when nothing was restored; the processor is then as it was.
bool loadStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& problem);
} // namespace ostrel
