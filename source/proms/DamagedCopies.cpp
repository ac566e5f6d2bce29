#include "DamagedCopies.h"

#include <sys/stat.h>

namespace ostrel
{
namespace
{
juce::File copyName (const juce::File& damaged, int number)
{
    const auto name = damaged.getFileName() + ".damaged";
    return damaged.getSiblingFile (number == 1 ? name : name + "." + juce::String (number));
}

// Nanoseconds since the epoch of the last change, so copies made within the
// same millisecond still sort; 0 when it cannot be read.
int64_t changeTime (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (int64_t) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
}
} // namespace

DamagedCopySlot takeDamagedCopySlot (const juce::File& damaged)
{
    DamagedCopySlot slot;
    int oldest = 0;
    int64_t oldestTime = 0;

    for (int number = 1; number <= maxDamagedCopies; ++number)
    {
        const auto copy = copyName (damaged, number);

        if (! copy.exists())
        {
            if (slot.file == juce::File())
                slot.file = copy;
            continue;
        }

        if (! copy.existsAsFile())
            continue; // not ours to replace

        if (copy.hasIdenticalContentTo (damaged))
        {
            slot.file = copy; // kept at an earlier start already
            slot.existing = true;
            return slot;
        }

        if (const auto time = changeTime (copy); oldest == 0 || time < oldestTime)
        {
            oldest = number;
            oldestTime = time;
        }
    }

    if (slot.file != juce::File() || oldest == 0)
        return slot;

    // A copy that cannot be deleted leaves no place: nothing is copied then.
    if (const auto oldestCopy = copyName (damaged, oldest); oldestCopy.deleteFile())
        slot.file = slot.removed = oldestCopy;
    return slot;
}

juce::String describeRemovedCopy (const DamagedCopySlot& slot)
{
    if (slot.removed == juce::File())
        return {};
    return "; the oldest of the " + juce::String (maxDamagedCopies) + " kept copies, " + slot.removed.getFullPathName()
           + ", was deleted to make room";
}
} // namespace ostrel
