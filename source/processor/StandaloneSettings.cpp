#include "StandaloneSettings.h"

#include "SavedBase64.h"
#include "SavedStateReader.h"
#include "proms/SettingsFileCheck.h"
#include "proms/WellFormedUtf8.h"

namespace ostrel
{
namespace
{
constexpr const char* stateKey = "filterState";

// True when the saved state's XML text (inside JUCE's binary form) is not UTF-8.
bool stateTextIsNotUtf8 (const juce::MemoryBlock& blob)
{
    const auto wrapped = savedStateText (blob.getData(), blob.getSize());
    return wrapped.text != nullptr && ! isWellFormedUtf8 (wrapped.text, wrapped.length);
}
} // namespace

StandaloneSettings::StandaloneSettings (const juce::PropertiesFile::Options& options, std::ostream& out)
    : messages (out),
      file (options.getDefaultFile())
{
    settings = openCheckedPropertiesFile (file, options, "settings file", "the app starts from its defaults", messages);
    if (settings == nullptr)
        return; // JUCE must not read it: the app runs without a settings file

    checkDamagedState();
    checkWritable();
}

void StandaloneSettings::checkDamagedState()
{
    if (! settings->containsKey (stateKey))
        return;

    const auto copy = file.getSiblingFile (file.getFileName() + ".damaged");
    const auto copied = [&] {
        return file.copyFileTo (copy) ? "the file was copied to " + copy.getFullPathName() + "; " : juce::String();
    };

    juce::MemoryBlock blob;
    if (hasUnreadableStandaloneState (*settings))
    {
        // JUCE's wrapper decodes it unchecked before the window opens.
        messages << "Ostrel: the saved state in " << file.getFullPathName() << " is unreadable; " << copied()
                 << "the app starts from its defaults\n";
        settings->removeValue (stateKey);
    }
    else if (decodeSavedBase64 (settings->getValue (stateKey), blob) && stateTextIsNotUtf8 (blob))
    {
        messages << "Ostrel: the saved state in " << file.getFullPathName() << " is not UTF-8 text; " << copied()
                 << "what reads of it is restored\n";
    }
}

void StandaloneSettings::checkWritable()
{
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        sayCannotWrite ("its folder cannot be made (" + made.getErrorMessage() + ")");
    else if (file.exists() ? ! file.hasWriteAccess() : ! folder.hasWriteAccess())
        sayCannotWrite ("it is not writable");
}

void StandaloneSettings::save()
{
    if (settings != nullptr && ! settings->saveIfNeeded())
        sayCannotWrite ("saving it failed");
}

void StandaloneSettings::sayCannotWrite (const juce::String& why)
{
    if (saidCannotWrite)
        return;
    saidCannotWrite = true;
    messages << "Ostrel: the settings file " << file.getFullPathName() << " cannot be written: " << why
             << "; the settings and the last state are not kept\n";
}
} // namespace ostrel
