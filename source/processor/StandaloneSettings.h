#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <ostream>

namespace ostrel
{
// The standalone app's settings file as the app opens it at start and saves it
// at exit. JUCE's PropertiesFile reads the file whole when it is created and
// drops what it cannot read, to overwrite it at exit; here a damaged file is
// found first and kept:
//   - a file JUCE would choke on or lose (not UTF-8, not well-formed XML, nested
//     too deep, too large, not a regular file) is moved aside as ".damaged";
//   - a saved state whose base-64 is unreadable, or whose text is not UTF-8, is
//     copied aside as ".damaged" (the unreadable one is then dropped; the other
//     is restored as far as it reads);
//   - a file that cannot be written (read-only home, a config path that is a
//     file) is reported once.
// Each finding is one line on `messages` (the app passes stderr).
class StandaloneSettings
{
public:
    StandaloneSettings (const juce::PropertiesFile::Options& options, std::ostream& messages);

    // nullptr when a damaged file could not be moved aside: the app then runs
    // without a settings file rather than let JUCE read it.
    juce::PropertiesFile* get() const noexcept { return settings.get(); }

    // Writes pending changes; says once when the file cannot be written.
    void save();

private:
    void checkDamagedState();
    void checkWritable();
    void sayCannotWrite (const juce::String& why);

    std::ostream& messages;
    juce::File file;
    std::unique_ptr<juce::PropertiesFile> settings;
    bool saidCannotWrite = false;
};
} // namespace ostrel
