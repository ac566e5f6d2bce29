#include "StandaloneSettings.h"

#include "LayoutParameters.h"
#include "SavedBase64.h"
#include "SavedStateReader.h"
#include "proms/DamagedCopies.h"
#include "proms/LinkTarget.h"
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

// True when the processor's restore would take something from the state: the
// same reader, with the IDs of the real parameter layout.
bool stateReads (const juce::MemoryBlock& blob)
{
    const LayoutParameters layout;
    return readSavedState (blob.getData(), blob.getSize(), parameterIdsOf (layout.all())).has_value();
}
} // namespace

StandaloneSettings::StandaloneSettings (const juce::PropertiesFile::Options& options, std::ostream& out)
    : messages (out),
      file (followLinks (options.getDefaultFile()))
{
    // JUCE's own timed save ignores its result; this class saves on that timer instead.
    auto quiet = options;
    quiet.millisecondsBeforeSaving = -1;
    millisecondsBeforeSaving = options.millisecondsBeforeSaving;

    settings = openCheckedPropertiesFile (file, quiet, "settings file", "the app starts from its defaults", messages);
    if (settings == nullptr)
        return; // JUCE must not read it: the app runs without a settings file

    checkDamagedState();
    checkWritable();
    settings->addChangeListener (this);
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
    if (settings != nullptr)
        settings->removeChangeListener (this);
}

void StandaloneSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        save();
}

void StandaloneSettings::timerCallback()
{
    stopTimer();
    save();
}

void StandaloneSettings::checkDamagedState()
{
    if (! settings->containsKey (stateKey))
        return;

    // Every copy is kept (see DamagedCopies.h): an earlier one may be the owner's only good state.
    const auto copied = [&] {
        const auto slot = takeDamagedCopySlot (file);
        if (slot.file == juce::File() || ! (slot.existing || file.copyFileTo (slot.file)))
            return juce::String();
        return "the file was copied to " + slot.file.getFullPathName() + describeRemovedCopy (slot) + "; ";
    };

    juce::MemoryBlock blob;
    if (hasUnreadableStandaloneState (*settings))
    {
        // JUCE's wrapper decodes it unchecked before the window opens.
        messages << "Ostrel: the saved state in " << file.getFullPathName() << " is unreadable; " << copied()
                 << "the app starts from its defaults\n";
        settings->removeValue (stateKey);
    }
    else if (decodeSavedBase64 (settings->getValue (stateKey), blob) && ! stateReads (blob))
    {
        // The processor would ignore it and the app would overwrite it at exit.
        messages << "Ostrel: the saved state in " << file.getFullPathName()
                 << " does not read as an Ostrel state (damaged, or deeper or larger than any state); " << copied()
                 << "the app starts from its defaults\n";
        settings->removeValue (stateKey);
    }
    else if (stateTextIsNotUtf8 (blob))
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
