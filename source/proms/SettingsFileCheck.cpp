#include "SettingsFileCheck.h"

#include "BoundedFileRead.h"
#include "DamagedCopies.h"
#include "LinkTarget.h"
#include "XmlShape.h"
#include "proms/WellFormedUtf8.h"

namespace ostrel
{
namespace
{
// Generous for the app's settings (a saved state, the audio set-up, a few
// keys) and for the PROM cache (ten images in hexadecimal, their names).
constexpr juce::int64 maxSettingsFileBytes = 1 << 20;
constexpr int maxSettingsDepth = 8;       // PROPERTIES, VALUE, an XML value and its children
constexpr int maxSettingsElements = 4096; // JUCE's property set is looked up linearly per key
} // namespace

juce::String settingsTextProblem (const void* data, size_t size)
{
    if (size > (size_t) maxSettingsFileBytes)
        return "is larger than " + juce::String (maxSettingsFileBytes) + " bytes";

    // JUCE steps through text by lead bytes alone, past the end of a cut sequence.
    if (! isWellFormedUtf8 (static_cast<const char*> (data), size))
        return "is not UTF-8 text";

    XmlShapeLimits limits;
    limits.maxDepth = maxSettingsDepth;
    limits.maxElements = maxSettingsElements;

    switch (checkXmlShape (static_cast<const char*> (data), size, limits))
    {
        case XmlShape::fine: return {};
        case XmlShape::tooDeep: return "is nested deeper than " + juce::String (maxSettingsDepth) + " levels";
        case XmlShape::tooManyElements: return "holds more than " + juce::String (maxSettingsElements) + " elements";
        case XmlShape::malformed: break;
    }
    return "is not well-formed XML";
}

juce::String damagedSettingsFileProblem (const juce::File& file)
{
    if (! file.exists())
        return {};

    juce::MemoryBlock data;
    juce::String problem;
    if (! readBoundedRegularFile (file, maxSettingsFileBytes, data, problem))
        return problem == "cannot be read" ? juce::String() : problem; // unreadable: JUCE reads nothing either

    return settingsTextProblem (data.getData(), data.getSize());
}

bool setAsideDamagedFile (const juce::File& file, const juce::String& what, const juce::String& problem,
                          const juce::String& consequence, std::ostream& messages)
{
    const auto slot = takeDamagedCopySlot (file);
    const bool moved = slot.file != juce::File() && (slot.existing ? file.deleteFile() : file.moveFileTo (slot.file));

    messages << "Ostrel: the " << what << " " << file.getFullPathName() << " " << problem << "; "
             << (moved ? "it was moved to " + slot.file.getFullPathName() + describeRemovedCopy (slot)
                       : juce::String ("it could not be moved aside"))
             << "; " << consequence << "\n";
    return moved;
}

std::unique_ptr<juce::PropertiesFile>
    openCheckedPropertiesFile (const juce::File& file, const juce::PropertiesFile::Options& options,
                               const juce::String& what, const juce::String& consequence, std::ostream& messages)
{
    const auto target = followLinks (file);

    if (const auto problem = damagedSettingsFileProblem (target); problem.isNotEmpty())
        if (! setAsideDamagedFile (target, what, problem, consequence, messages))
            return nullptr;

    return std::make_unique<juce::PropertiesFile> (target, options);
}
} // namespace ostrel
