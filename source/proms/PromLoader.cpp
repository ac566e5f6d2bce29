#include "PromLoader.h"

#include "FileSystemItems.h"
#include "PromCacheFile.h"
#include "PromImageParser.h"
#include "PromSockets.h"
#include "PromStatus.h"
#include "WellFormedUtf8.h"
#include "ZipArchiveReader.h"

#include <algorithm>
#include <set>
#include <string>

namespace ostrel
{
namespace
{
constexpr int64_t maxArchiveBytes = 8388608; // larger archives are never opened
constexpr int64_t minImageLimit = 65536;     // any image file or entry of this size is read
constexpr int64_t dumpBytesPerAddress = 128; // room for one "Address:" line and its comment
constexpr int deepestOpenedFolder = 2;       // folders at depth 0-2 are listed, files at depth 3 read

juce::String cacheKey (const PromSocket& socket) { return "promIC" + juce::String (socket.icNumber); }

// A file or entry name as the report, the cache and the socket choice see it.
// Each item takes one line of the report, so control characters (a newline in
// a name) become '?'; so do bytes that are not UTF-8 (an archive written with
// another code page), which JUCE's string functions cannot read safely. Neither
// kind is a letter or a digit, so the socket chosen from the name stays the same.
juce::String printableName (std::string text)
{
    repairUtf8 (text.data(), text.size());

    for (auto& c : text)
        if ((unsigned char) c < 0x20 || c == 0x7F)
            c = '?';

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Archive entries worth reading: image and dump extensions, or no extension at all.
bool isImageEntryName (const juce::String& name)
{
    return name.endsWithIgnoreCase (".bin") || name.endsWithIgnoreCase (".txt") || name.endsWithIgnoreCase (".rom")
           || ! name.containsChar ('.');
}

// The most bytes an image of this name can take: a raw image, or a text dump
// of every address of its socket. Names that place no socket are placed by a
// raw image's length (at most 8192), so the smallest limit is plenty for them.
int64_t largestImageInput (const juce::String& name)
{
    const auto socket = socketForImage (name.toStdString(), 0);

    if (! socket.has_value())
        return minImageLimit;

    return std::max (minImageLimit, (int64_t) promSockets[(size_t) *socket].size * dumpBytesPerAddress);
}
} // namespace

// One chosen folder's walk: the real folders seen so far and the tree it must stay in.
struct PromLoader::FolderWalk
{
    std::string root;              // canonical path of the chosen folder
    std::set<std::string> visited; // canonical paths of the folders already listed
};

struct PromLoader::LoadState
{
    explicit LoadState (juce::String& r)
        : report (r)
    {
    }

    juce::String& report;
    int acceptedCount = 0;
    std::array<bool, promSocketCount> received {};
    std::array<juce::String, promSocketCount> acceptedNames;
    std::array<bool, promSocketCount> kept {}; // sockets this load must not change
};

PromLoader::PromLoader (PromSet& set, std::function<juce::PropertiesFile*()> cacheGetter, std::function<void()> install)
    : promSet (set),
      getCache (std::move (cacheGetter)),
      installPromSet (std::move (install))
{
}

bool PromLoader::loadPromFiles (const juce::Array<juce::File>& items, juce::String& report)
{
    const auto previousImages = promSet.images;

    try
    {
        return loadPromFilesImpl (items, report);
    }
    catch (...)
    {
        // The cache is written only after the engine was rebuilt, so a failure
        // anywhere before leaves it as it was; the set goes back to match it.
        promSet.images = previousImages;
        updatePromStatus (promSet);
        report << "error while reading the files; PROMs unchanged\n";
        return false;
    }
}

bool PromLoader::loadPromFilesImpl (const juce::Array<juce::File>& items, juce::String& report)
{
    return load (items, report, {});
}

bool PromLoader::load (const juce::Array<juce::File>& items, juce::String& report,
                       const std::array<bool, promSocketCount>& keptSockets)
{
    report.clear();
    LoadState state (report);
    state.kept = keptSockets;

    for (const auto& item : items)
        visitChosen (item, state);

    updatePromStatus (promSet);

    // The engine is rebuilt after every load, whether or not an image changed.
    if (installPromSet)
        installPromSet();

    // Last, so that a failure anywhere before leaves the cache as the report
    // says ("PROMs unchanged"); writing it never throws.
    writeCache (state);

    if (! promSet.hasRequiredProms())
        report << "still missing: " << juce::String::fromUTF8 (promSet.listMissingProms().c_str()) << "\n";

    return state.acceptedCount > 0;
}

void PromLoader::visitChosen (const juce::File& item, LoadState& state)
{
    // Raw bytes from here on: names on disk need not be UTF-8.
    const std::string path = item.getFullPathName().toRawUTF8();
    FolderWalk walk; // a chosen folder sets its root
    visit (path, 0, walk, state);
}

void PromLoader::visit (const std::string& path, int depth, FolderWalk& walk, LoadState& state)
{
    const auto status = fileSystemItems::statusOf (path);
    const auto name = printableName (fileSystemItems::lastComponent (path));
    const bool chosen = depth == 0;

    switch (status.kind)
    {
        case fileSystemItems::Kind::folder: visitFolder (path, depth, walk, state); return;
        case fileSystemItems::Kind::regularFile: break;

        // Inside folders anything else (a FIFO, a device, a socket) is passed
        // over without being opened: reading it could block or never end.
        case fileSystemItems::Kind::other:
            if (chosen)
                state.report << name << ": not a regular file\n";
            return;

        // A file that is not there (a link to nowhere) cannot be read, at any depth.
        case fileSystemItems::Kind::missing: state.report << name << ": cannot read\n"; return;
    }

    const bool isArchive = fileSystemItems::hasExtension (fileSystemItems::lastComponent (path), ".zip");
    const auto limit = isArchive ? maxArchiveBytes : largestImageInput (name);

    if (status.size > limit)
    {
        if (chosen)
            state.report << name
                         << (isArchive ? juce::String (": archive larger than 8 MiB, not opened\n")
                                       : ": too large for a PROM image (" + juce::String (status.size) + " bytes)\n");
        return;
    }

    if (beforeReadingFile)
        beforeReadingFile (juce::File (juce::String::fromUTF8 (path.data(), (int) path.size())));

    std::vector<uint8_t> bytes;
    const auto result = fileSystemItems::readRegularFile (path, (size_t) limit, bytes);

    if (result == fileSystemItems::ReadResult::tooLarge)
        return; // grew after it was measured: no better than one that was too large

    if (result == fileSystemItems::ReadResult::notRegularFile)
    {
        if (chosen)
            state.report << name << ": not a regular file\n";
        return;
    }

    if (result != fileSystemItems::ReadResult::ok)
    {
        state.report << name << ": cannot read\n";
        return;
    }

    if (isArchive)
        visitArchive (name, bytes, chosen, state);
    else
        accept (name, bytes.data(), bytes.size(), {}, chosen, state);
}

void PromLoader::visitFolder (const std::string& path, int depth, FolderWalk& walk, LoadState& state)
{
    const bool chosen = depth == 0;

    // Each real folder is listed once, and links never lead out of the chosen
    // folder's tree (a ".." link would pull in the parent's files).
    if (depth > deepestOpenedFolder)
        return;

    const auto real = fileSystemItems::realPathOf (path);

    if (chosen)
        walk.root = real;

    if (real.empty() || ! fileSystemItems::isInside (real, walk.root) || ! walk.visited.insert (real).second)
        return;

    std::vector<std::string> names;

    if (! fileSystemItems::listFolder (path, names))
    {
        if (chosen)
            state.report << printableName (fileSystemItems::lastComponent (path)) << ": cannot list the folder\n";
        return;
    }

    for (const auto& child : names)
        visit (path + "/" + child, depth + 1, walk, state);
}

void PromLoader::visitArchive (const juce::String& archiveName, const std::vector<uint8_t>& bytes, bool chosen,
                               LoadState& state)
{
    // Entries are only ever read into memory; nothing is extracted to disk.
    ZipArchiveReader zip;
    const auto prefix = archiveName + ":";

    if (! zip.open (bytes.data(), bytes.size()))
    {
        if (chosen)
            state.report << archiveName << ": not a readable .zip archive (truncated or damaged)\n";
        return;
    }

    for (const auto& entry : zip.entries())
    {
        // The stored name is only read byte by byte until it is made printable.
        const auto storedName = printableName (entry.storedName);

        if (storedName.endsWithChar ('/'))
            continue;

        const auto name = storedName.fromLastOccurrenceOf ("/", false, false);

        if (name.endsWithIgnoreCase (".zip"))
        {
            if (chosen)
                state.report << prefix << name << ": archive inside an archive, not opened\n";
            continue;
        }

        const auto limit = largestImageInput (name);

        if (entry.uncompressedSize > (uint64_t) limit || ! isImageEntryName (name))
            continue;

        std::vector<uint8_t> data;
        const auto result = zip.read (entry, (size_t) limit, data);

        if (result == ZipArchiveReader::ReadResult::ok)
        {
            // Unsuitable entries are passed over silently, whatever the depth.
            accept (name, data.data(), data.size(), prefix, false, state);
        }
        else if (chosen && result == ZipArchiveReader::ReadResult::unsupportedMethod)
        {
            state.report << prefix << name << ": compression method " << (int) entry.method << " not supported\n";
        }
        else if (chosen && result == ZipArchiveReader::ReadResult::encrypted)
        {
            state.report << prefix << name << ": encrypted (password-protected) in the archive; not read\n";
        }
        else if (chosen && result == ZipArchiveReader::ReadResult::damaged)
        {
            state.report << prefix << name << ": damaged in the archive (CRC or size check failed)\n";
        }
    }
}

void PromLoader::accept (const juce::String& name, const uint8_t* data, size_t size, const juce::String& prefix,
                         bool alwaysReport, LoadState& state)
{
    const auto stdName = name.toStdString();

    // The start-up search never changes an image the user loaded.
    if (const auto target = socketForImage (stdName, size); target.has_value() && state.kept[(size_t) *target])
        return;

    std::string line;
    int socket = -1;
    const auto accepted = acceptPromImage (promSet, stdName, data, size, line, socket);

    if (accepted)
    {
        ++state.acceptedCount;
        state.received[(size_t) socket] = true;
        state.acceptedNames[(size_t) socket] = name;
    }

    if (accepted || alwaysReport)
        state.report << prefix << juce::String::fromUTF8 (line.c_str());
}

void PromLoader::writeCache (const LoadState& state)
{
    auto* cache = getCache ? getCache() : nullptr;

    if (cache == nullptr)
        return;

    juce::StringPairArray changes (false);

    for (const auto& socket : promSockets)
    {
        if (! state.received[(size_t) socket.index])
            continue;

        // The set holds the last accepted image of the socket: a later failed
        // parse never replaces it.
        const auto& image = promSet.images[(size_t) socket.index];
        changes.set (cacheKey (socket), juce::String::toHexString (image.data(), (int) image.size(), 0));
        changes.set (cacheKey (socket) + "Name", state.acceptedNames[(size_t) socket.index]);
    }

    if (changes.size() == 0)
        return;

    juce::String problem;

    if (! promCacheFile::saveMerged (*cache, changes, problem))
    {
        const auto message = "PROMs not saved in the cache (" + problem + "); they stay loaded until Ostrel quits";
        promCacheFile::reportOnce (message);
        state.report << message << "\n";
    }
}

void PromLoader::restoreFromCache()
{
    auto* cache = getCache ? getCache() : nullptr;

    if (cache == nullptr)
        return;

    bool damaged = ! cache->isValidFile();

    for (const auto& socket : promSockets)
    {
        const auto value = cache->getValue (cacheKey (socket));
        juce::MemoryBlock block;
        block.loadFromHexString (value);

        // A value of any other length is ignored and the socket stays as it was.
        if (block.getSize() == socket.size)
        {
            const auto* bytes = static_cast<const uint8_t*> (block.getData());
            promSet.images[(size_t) socket.index].assign (bytes, bytes + block.getSize());
        }
        else if (value.isNotEmpty())
        {
            damaged = true;
        }
    }

    // Kept as it is before the start-up search or a load writes over it.
    if (damaged)
        promCacheFile::setAsideDamagedCopy (cache->getFile());
}

juce::Array<juce::File> PromLoader::startupSearchFolders (const juce::File& moduleFile)
{
    const auto moduleFolder = moduleFile.getParentDirectory();

    for (auto folder = moduleFolder; folder.getParentDirectory() != folder; folder = folder.getParentDirectory())
        if (folder.hasFileExtension ("vst3"))
            return { moduleFolder, folder, folder.getParentDirectory() };

    return { moduleFolder };
}

void PromLoader::restorePromSet (const juce::File& moduleFile)
{
    restoreFromCache();

    if (! promSet.hasRequiredProms())
    {
        // What the cache gave is the user's: the search fills only the sockets
        // still empty. Every candidate is loaded on its own, even after the set
        // is complete, so a later one replaces an earlier one's images; the
        // reports are not shown.
        std::array<bool, promSocketCount> userImages {};

        for (const auto& socket : promSockets)
            userImages[(size_t) socket.index] = promSet.isLoaded (socket.index);

        for (const auto& folder : startupSearchFolders (moduleFile))
        {
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "Ostrel*",
                                                            juce::File::FollowSymlinks::yes))
            {
                if (child.isDirectory() || child.hasFileExtension ("zip"))
                {
                    juce::String scratchReport;
                    load ({ child }, scratchReport, userImages);
                }
            }
        }
    }

    updatePromStatus (promSet);
}
} // namespace ostrel
