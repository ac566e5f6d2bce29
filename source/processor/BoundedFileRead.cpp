/*
 * Reads a file whole only when it is a regular file no larger than maxBytes. On failure data is
 * left empty and problem gets a short phrase. stat checks type and size before opening, and the
 * read then asks for one byte past the limit.
 */
#include "BoundedFileRead.h"

#include <sys/stat.h>

namespace ostrel
{
bool readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data,
                             juce::String& problem)
{
    // Cleared first so every failing return leaves data empty.
    data.reset();

    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        problem = "does not exist";
        return false;
    }
    if (! S_ISREG (info.st_mode))
    {
        problem = S_ISDIR (info.st_mode) ? "is a folder" : "is not a regular file";
        return false;
    }
    // Rejects on the measured size before any bytes are read.
    if ((juce::int64) info.st_size > maxBytes)
    {
        problem = "is larger than " + juce::String (maxBytes) + " bytes";
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        problem = "cannot be read";
        return false;
    }

    // One byte past the limit tells a file that grew since it was measured.
    const auto read = in.readIntoMemoryBlock (data, (juce::int64) maxBytes + 1);
    if ((juce::int64) read > maxBytes)
    {
        // The partial content is dropped, so the caller never sees a truncated file.
        data.reset();
        problem = "is larger than " + juce::String (maxBytes) + " bytes";
        return false;
    }

    return true;
}
} // namespace ostrel
