#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace ostrel
{
// Writing the PROM cache without losing anything: several processors (plug-in
// instances, the app and a plug-in) keep their own PropertiesFile on the one
// cache file, and each would rewrite all of it with the keys it happens to hold.
namespace promCacheFile
{
// Copies a damaged cache file beside itself as "<name>.damaged" (the next free
// numbered name when a different damaged copy is already there, see
// DamagedCopies.h) and says so on stderr.
// Returns the copy, or a null File when nothing was copied.
juce::File setAsideDamagedCopy (const juce::File& cacheFile);

// Writes `changes` (key, value) to the cache file: under a lock on the file
// "<name>.lock" beside it, the file is read again, whatever other processors
// wrote meanwhile is merged into `cache`, the changes go on top and the whole
// is written. A damaged file on disk is set aside first. False, with the
// reason in `problem`, when the file cannot be written; never throws.
bool saveMerged (juce::PropertiesFile& cache, const juce::StringPairArray& changes, juce::String& problem);

// Prints `message` on stderr the first time it is called in this process.
void reportOnce (const juce::String& message);
} // namespace promCacheFile
} // namespace ostrel
