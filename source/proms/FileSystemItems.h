#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel
{
// What the PROM loader reads from disk, by raw path bytes (POSIX). Names on disk
// need not be UTF-8, and JUCE's path functions step through such names by
// their lead bytes; these functions never decode a path at all.
namespace fileSystemItems
{
enum class Kind
{
    missing,
    folder,
    regularFile,
    other
};

struct Status
{
    Kind kind = Kind::missing;
    int64_t size = 0; // regular files only
};

// What the path names, symbolic links followed. A FIFO, a device or a socket is `other`.
Status statusOf (const std::string& path);

enum class ReadResult
{
    ok,
    cannotOpen,
    notRegularFile,
    tooLarge,
    readError
};

// Reads a regular file of at most `limit` bytes. Anything that is not a regular
// file (a FIFO, /dev/zero, a folder) is refused without blocking: the file is
// opened non-blocking and checked again on the open descriptor, so swapping a
// FIFO in after statusOf cannot hang the caller. A file that grows past `limit`
// while it is read counts as tooLarge; at most limit + 1 bytes are ever held.
ReadResult readRegularFile (const std::string& path, size_t limit, std::vector<uint8_t>& bytes);

// The names in a folder (not "." or ".."), in the order the system lists them.
// False when the folder cannot be listed.
bool listFolder (const std::string& path, std::vector<std::string>& names);

// The canonical path of a folder (links resolved), or empty when there is none.
std::string realPathOf (const std::string& path);

// True when `path` is `root` or lies inside it (both canonical).
bool isInside (const std::string& path, const std::string& root);

// The part after the last '/', bytes unchanged.
std::string lastComponent (const std::string& path);

// True when `name` ends in `extension` (with its dot), ASCII letters in any case.
bool hasExtension (const std::string& name, const char* extension);
} // namespace fileSystemItems
} // namespace ostrel
