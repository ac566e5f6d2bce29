/*
 * Wraps the fileSystemItems reader for JUCE callers. The item's kind is checked first, then the
 * file is read up to a limit, and each ReadResult becomes a short problem phrase.
 */
#include "BoundedFileRead.h"

#include "proms/FileSystemItems.h"

namespace ostrel
{
bool readBoundedRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data,
                             juce::String& problem)
{
    // Passes the full path as a UTF-8 std::string to the raw-path overload.
    return readBoundedRegularFile (file.getFullPathName().toStdString(), maxBytes, data, problem);
}

bool readBoundedRegularFile (const std::string& path, juce::int64 maxBytes, juce::MemoryBlock& data,
                             juce::String& problem)
{
    // Emptied first so that a refused file never leaves earlier bytes in `data`.
    data.reset();

    switch (fileSystemItems::statusOf (path).kind)
    {
        case fileSystemItems::Kind::missing: problem = "does not exist"; return false;
        case fileSystemItems::Kind::folder: problem = "is a folder"; return false;
        case fileSystemItems::Kind::other: problem = "is not a regular file"; return false;
        case fileSystemItems::Kind::regularFile: break;
    }

    // The PROM loader's reader: opened non-blocking and checked again once open,
    // so a FIFO swapped in after the check above cannot hang the caller.
    std::vector<uint8_t> bytes;
    switch (fileSystemItems::readRegularFile (path, (size_t) maxBytes, bytes))
    {
        case fileSystemItems::ReadResult::ok: data.replaceAll (bytes.data(), bytes.size()); return true;
        case fileSystemItems::ReadResult::tooLarge:
            // maxBytes is printed as given: for example, 1048576 gives "is larger than 1048576
            // bytes".
            problem = "is larger than " + juce::String (maxBytes) + " bytes";
            return false;
        case fileSystemItems::ReadResult::notRegularFile: problem = "is not a regular file"; return false;
        case fileSystemItems::ReadResult::cannotOpen:
        // Both open and read failures share the generic phrase below.
        case fileSystemItems::ReadResult::readError: break;
    }
    problem = "cannot be read";
    return false;
}
} // namespace ostrel
