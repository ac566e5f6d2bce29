/*
 * Thin POSIX wrappers that work on raw path bytes. statusOf classifies a path through stat.
 * readRegularFile runs that check before opening and repeats it on the open descriptor. The other
 * helpers list, canonicalise, compare and split paths without decoding them.
 */
#include "FileSystemItems.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
namespace fileSystemItems
{
namespace
{
// Closes a descriptor on every way out.
struct Descriptor
{
    explicit Descriptor (int d)
        : fd (d)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;
    const int fd;
};

// Lower-cases only A-Z, so bytes of non-ASCII names pass through unchanged and compare byte for
// byte.
char lowerAscii (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }
} // namespace

Status statusOf (const std::string& path)
{
    struct stat info
    {
    };

    // stat follows links, so a dangling link reports missing, as an absent path does. Any other
    // stat failure also yields the default missing status.
    if (::stat (path.c_str(), &info) != 0)
        return {};

    if (S_ISDIR (info.st_mode))
        return { Kind::folder, 0 };

    if (S_ISREG (info.st_mode))
        return { Kind::regularFile, (int64_t) info.st_size };

    return { Kind::other, 0 };
}

ReadResult readRegularFile (const std::string& path, size_t limit, std::vector<uint8_t>& bytes)
{
    bytes.clear();

    // Opening a device can itself do something (a tape rewinds), so only what
    // looks like a regular file is opened at all.
    if (const auto kind = statusOf (path).kind; kind != Kind::regularFile)
        return kind == Kind::missing ? ReadResult::cannotOpen : ReadResult::notRegularFile;

    const Descriptor file (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (file.fd < 0)
        return ReadResult::cannotOpen;

    struct stat info
    {
    };

    if (::fstat (file.fd, &info) != 0)
        return ReadResult::readError;

    if (! S_ISREG (info.st_mode))
        return ReadResult::notRegularFile;

    // Checked before allocating, so a file already above the limit costs no memory.
    if (info.st_size > (off_t) limit)
        return ReadResult::tooLarge;

    // One byte beyond the stated size, so end of file shows up as a read of 0 with no resize. For
    // example, a 100-byte file gets a 101-byte buffer, fills 100 and then reads 0.
    bytes.resize ((size_t) info.st_size + 1);
    size_t filled = 0;

    for (;;)
    {
        if (filled == bytes.size())
        {
            // Longer than it said it was (a growing file, or /proc): still bounded.
            if (bytes.size() > limit)
                return bytes.clear(), ReadResult::tooLarge;

            // Doubles, but never past limit + 1. With limit 1000, a full 600-byte buffer grows to
            // 1001, and once 1001 bytes are filled the check above returns tooLarge.
            bytes.resize (std::min (limit + 1, bytes.size() * 2));
        }

        const auto got = ::read (file.fd, bytes.data() + filled, bytes.size() - filled);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return bytes.clear(), ReadResult::readError;

        if (got == 0)
            break;

        filled += (size_t) got;
    }

    // The check at the top of the loop keeps filled within the limit.
    bytes.resize (filled);
    return ReadResult::ok;
}

bool listFolder (const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    DIR* folder = ::opendir (path.c_str());

    if (folder == nullptr)
        return false;

    while (const auto* entry = ::readdir (folder))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);

    ::closedir (folder);
    return true;
}

std::string realPathOf (const std::string& path)
{
    char* resolved = ::realpath (path.c_str(), nullptr);

    if (resolved == nullptr)
        return {};

    std::string result (resolved);
    // realpath with a null buffer allocates the result with malloc, so it is freed after being
    // copied.
    std::free (resolved);
    return result;
}

bool isInside (const std::string& path, const std::string& root)
{
    // A byte prefix test comes first. Root /a and path /ab match here but are rejected below,
    // because the next byte is not '/'.
    if (path.compare (0, root.size(), root) != 0)
        return false;

    // Root "/" is special-cased because paths under it have no further slash after the prefix.
    return path.size() == root.size() || root == "/" || path[root.size()] == '/';
}

std::string lastComponent (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    // A path with no slash is its own last component; a trailing slash gives an empty string.
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

bool hasExtension (const std::string& name, const char* extension)
{
    const auto length = std::strlen (extension);

    if (name.size() < length)
        return false;

    for (size_t i = 0; i < length; ++i)
        if (lowerAscii (name[name.size() - length + i]) != lowerAscii (extension[i]))
            return false;

    return true;
}
} // namespace fileSystemItems
} // namespace ostrel
