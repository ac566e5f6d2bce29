/*
 * Reads a state file in one bounded read, then keeps the bytes if they start as JUCE's binary XML,
 * or else treats them as settings text and takes the decoded "filterState" value instead.
 */
#include "SavedStateFile.h"

#include "SavedBase64.h"
#include "SavedStateReader.h"
#include "proms/BoundedFileRead.h"
#include "proms/SettingsFileCheck.h"

namespace ostrel
{
namespace
{
// 1 MiB bounds the read, and so also the settings text parsed below.
constexpr juce::int64 maxStateFileBytes = 1 << 20;

// The "filterState" value of a settings file's text, decoded; empty when there is none.
juce::MemoryBlock stateInSettingsText (const juce::MemoryBlock& text)
{
    juce::MemoryBlock blob;
    // Text that settingsTextProblem objects to is never handed to parseXML; no state is found in
    // it.
    if (settingsTextProblem (text.getData(), text.getSize()).isNotEmpty())
        return blob;

    const auto settings =
        juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize()));
    if (settings != nullptr && settings->hasTagName ("PROPERTIES"))
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "filterState")
            {
                decodeSavedBase64 (value->getStringAttribute ("val"), blob); // empties it when damaged
                // Only the first "filterState" VALUE is read; later ones are ignored.
                break;
            }

    return blob;
}
} // namespace

bool readSavedStateFile (const juce::File& file, juce::MemoryBlock& blob, juce::String& problem)
{
    if (! readBoundedRegularFile (file, maxStateFileBytes, blob, problem))
        return false;

    // Only the header is tested here: the magic and a positive length keep the blob as it is, and
    // anything else is tried as settings text.
    if (savedStateText (blob.getData(), blob.getSize()).text == nullptr)
    {
        blob = stateInSettingsText (blob);
        // Empty covers text that is not a settings file, one without "filterState", and a value
        // decodeSavedBase64 refused.
        if (blob.isEmpty())
        {
            problem = "is not a saved Ostrel state";
            return false;
        }
    }

    return true;
}
} // namespace ostrel
