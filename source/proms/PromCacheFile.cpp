#include "PromCacheFile.h"

#include "DamagedCopies.h"
#include "SettingsFileCheck.h"

#include <cerrno>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel
{
namespace promCacheFile
{
namespace
{
// An exclusive flock on the lock file, held while it lives. A lock that cannot
// be had within a couple of seconds (a stuck process) is given up rather than
// hanging the message thread; the write then goes ahead unguarded.
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile)
        : fd (::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (fd < 0)
            return;

        for (int attempt = 0; attempt < 200; ++attempt)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
                return;

            if (errno != EWOULDBLOCK && errno != EINTR)
                break;

            juce::Thread::sleep (10);
        }
    }

    ~FileLock()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

private:
    const int fd;
};

juce::PropertiesFile::Options readOnlyOptions()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1; // never writes on its own
    return options;
}
} // namespace

void reportOnce (const juce::String& message)
{
    static bool reported = false;

    if (! reported)
        std::cerr << "Ostrel: " << message << "\n";

    reported = true;
}

juce::File setAsideDamagedCopy (const juce::File& cacheFile)
{
    if (! cacheFile.existsAsFile())
        return {};

    const auto slot = takeDamagedCopySlot (cacheFile);
    if (slot.existing)
        return slot.file; // kept at an earlier start already

    if (slot.file == juce::File() || ! cacheFile.copyFileTo (slot.file))
    {
        std::cerr << "Ostrel: the PROM cache " << cacheFile.getFullPathName()
                  << " is damaged and no copy of it could be made\n";
        return {};
    }

    std::cerr << "Ostrel: the PROM cache " << cacheFile.getFullPathName() << " is damaged; it was copied to "
              << slot.file.getFullPathName() << describeRemovedCopy (slot) << "\n";
    return slot.file;
}

bool saveMerged (juce::PropertiesFile& cache, const juce::StringPairArray& changes, juce::String& problem)
{
    const auto file = cache.getFile();

    try
    {
        file.getParentDirectory().createDirectory();
        const FileLock lock (file.getSiblingFile (file.getFileName() + ".lock"));

        // Another instance may have written the file since this cache read it.
        // JUCE reads it whole and recursively, so it is checked first, as when
        // the cache was opened; a damaged file is copied aside and not merged.
        if (damagedSettingsFileProblem (file).isNotEmpty())
        {
            setAsideDamagedCopy (file);
        }
        else
        {
            juce::PropertiesFile onDisk (file, readOnlyOptions());

            if (! onDisk.isValidFile())
                setAsideDamagedCopy (file);

            const auto& written = onDisk.getAllProperties();

            for (int i = 0; i < written.size(); ++i)
            {
                const auto key = written.getAllKeys()[i];

                if (! changes.containsKey (key))
                    cache.setValue (key, written.getAllValues()[i]);
            }
        }

        for (int i = 0; i < changes.size(); ++i)
            cache.setValue (changes.getAllKeys()[i], changes.getAllValues()[i]);

        if (cache.save())
            return true;
    }
    catch (...)
    {
    }

    problem = "cannot write " + file.getFullPathName();
    return false;
}
} // namespace promCacheFile
} // namespace ostrel
