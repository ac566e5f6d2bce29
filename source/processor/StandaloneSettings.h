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
//   - a saved state whose base-64 is unreadable, that the processor's restore
//     would not read (damaged XML, nested or sized past any state), or whose
//     text is not UTF-8, is copied aside as ".damaged" (the first two are then
//     dropped; the last is restored as far as it reads);
//   - damaged copies never replace older ones (see proms/DamagedCopies.h), and
//     a settings file that is a symbolic link is read and written through it;
//   - a file that cannot be written (read-only home, a config path that is a
//     file), at start or at any later save, is reported once.
// Each finding is one line on `messages` (the app passes stderr).
class StandaloneSettings : private juce::ChangeListener, private juce::Timer
{
public:
    StandaloneSettings (const juce::PropertiesFile::Options& options, std::ostream& messages);
    ~StandaloneSettings() override;

    // nullptr when a damaged file could not be moved aside: the app then runs
    // without a settings file rather than let JUCE read it.
    juce::PropertiesFile* get() const noexcept { return settings.get(); }

    // Writes pending changes; says once when the file cannot be written. Also
    // called on its own `millisecondsBeforeSaving` after each change, in place
    // of PropertiesFile's own timed save, which drops a failure unseen.
    void save();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void checkDamagedState();
    void checkWritable();
    void sayCannotWrite (const juce::String& why);

    std::ostream& messages;
    juce::File file;
    std::unique_ptr<juce::PropertiesFile> settings;
    int millisecondsBeforeSaving = 0;
    bool saidCannotWrite = false;
};
} // namespace ostrel
