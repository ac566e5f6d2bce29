/*
 * Loads a state file into a processor: the bytes are read, trial-parsed against the processor's
 * parameter ids, and only then handed over.
 */
#include "StateFileLoad.h"

#include "SavedStateFile.h"
#include "SavedStateReader.h"

namespace ostrel
{
bool loadStateFile (juce::AudioProcessor& processor, const juce::File& file, juce::String& problem)
{
    juce::MemoryBlock blob;
    if (! readSavedStateFile (file, blob, problem))
        return false;

    const auto ids = parameterIdsOf (processor.getParameters());
    if (! readSavedState (blob.getData(), blob.getSize(), ids).has_value())
    {
        problem = "holds no Ostrel state that could be restored";
        return false;
    }

    // Reached only after the trial parse succeeded, so a failing file never touches the processor.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    return true;
}
} // namespace ostrel
