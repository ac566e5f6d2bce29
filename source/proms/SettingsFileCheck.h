#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

#include <ostream>

namespace ostrel
{
// The per-user files that JUCE's PropertiesFile reads whole when it is created
// (the standalone app's settings file and the PROM cache). A file JUCE would
// choke on (deeply nested XML overflows its recursive reader) or that holds
// more than such a file ever does must be found before JUCE opens it.

// Empty when the text looks like a settings file JUCE wrote (UTF-8, well-formed
// XML of bounded nesting and size); otherwise what is wrong with it.
juce::String settingsTextProblem (const void* data, size_t size);

// Empty when the file is missing or looks like a settings file JUCE wrote;
// otherwise what is wrong with it, in a few words. Reads at most the size limit.
juce::String damagedSettingsFileProblem (const juce::File& file);

// Moves a damaged file aside as "<name>.damaged" (or the next free numbered
// name, see DamagedCopies.h; older copies are kept) and says so in one line on
// `messages`: "Ostrel: the <what> <path> <problem>; it was moved to <copy>;
// <consequence>". False when it could not be moved.
bool setAsideDamagedFile (const juce::File& file, const juce::String& what, const juce::String& problem,
                          const juce::String& consequence, std::ostream& messages);

// Opens `file` as a PropertiesFile after the check above: a damaged file is
// moved aside first (one line on `messages`); nullptr when it could not be
// moved, so that JUCE never reads it. A symbolic link is followed first, so the
// PropertiesFile reads and writes the link's target and the link stays.
std::unique_ptr<juce::PropertiesFile>
    openCheckedPropertiesFile (const juce::File& file, const juce::PropertiesFile::Options& options,
                               const juce::String& what, const juce::String& consequence, std::ostream& messages);
} // namespace ostrel
