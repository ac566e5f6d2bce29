#include "PromLoader.h"

#include "PromImageParser.h"
#include "PromSockets.h"
#include "PromStatus.h"
#include "WellFormedUtf8.h"

#include <string>

namespace
{
constexpr juce::int64 maxFileBytes = 8388608;    // larger files are never opened
constexpr juce::int64 maxImageBytes = 65536;     // largest file or archive entry read as an image
constexpr int deepestOpenedFolder = 2;           // folders at depth 0-2 are listed, files at depth 3 read

juce::String cacheKey (const PromSocket& socket)
{
    return "promIC" + juce::String (socket.icNumber);
}

// A file or entry name as the report, the cache and the socket choice see it.
// Each item takes one line of the report, so control characters (a newline in
// a name) become '?'; so do bytes that are not UTF-8 (an archive written with
// another code page), which JUCE's string functions cannot read safely. Neither
// kind is a letter or a digit, so the socket chosen from the name stays the same.
juce::String printableName (const char* rawUtf8)
{
    std::string text (rawUtf8);
    repairUtf8 (text.data(), text.size());

    for (auto& c : text)
        if ((unsigned char) c < 0x20 || c == 0x7F)
            c = '?';

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Archive entries worth reading: image and dump extensions, or no extension at all.
bool isImageEntryName (const juce::String& name)
{
    return name.endsWithIgnoreCase (".bin") || name.endsWithIgnoreCase (".txt")
        || name.endsWithIgnoreCase (".rom") || ! name.containsChar ('.');
}
} // namespace

struct PromLoader::LoadState
{
    explicit LoadState (juce::String& r) : report (r) {}

    juce::String& report;
    int acceptedCount = 0;
    std::array<bool, promSocketCount> received {};
    std::array<juce::String, promSocketCount> acceptedNames;
};

PromLoader::PromLoader (PromSet& set, std::function<juce::PropertiesFile*()> cacheGetter, std::function<void()> install)
    : promSet (set), getCache (std::move (cacheGetter)), installPromSet (std::move (install))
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
        // The cache is written only after every item was visited, so a failure
        // while reading leaves it as it was; the set goes back to match it.
        promSet.images = previousImages;
        updatePromStatus (promSet);
        report << "error while reading the files; PROMs unchanged\n";
        return false;
    }
}

bool PromLoader::loadPromFilesImpl (const juce::Array<juce::File>& items, juce::String& report)
{
    report.clear();
    LoadState state (report);

    for (const auto& item : items)
        visit (item, 0, state);

    writeCache (state);
    updatePromStatus (promSet);

    // The engine is rebuilt after every load, whether or not an image changed.
    if (installPromSet)
        installPromSet();

    if (! promSet.hasRequiredProms())
        report << "still missing: " << juce::String::fromUTF8 (promSet.listMissingProms().c_str()) << "\n";

    return state.acceptedCount > 0;
}

void PromLoader::visit (const juce::File& item, int depth, LoadState& state)
{
    if (item.isDirectory())
    {
        // isDirectory follows symbolic links, so the depth limit also ends link loops.
        if (depth <= deepestOpenedFolder)
            for (const auto& child : item.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                          juce::File::FollowSymlinks::yes))
                visit (child, depth + 1, state);

        return;
    }

    const auto size = item.getSize();

    if (size > maxFileBytes)
        return;

    if (item.hasFileExtension ("zip"))
        visitArchive (item, state);
    else if (size <= maxImageBytes)
        visitFile (item, depth, state);
}

void PromLoader::visitArchive (const juce::File& archive, LoadState& state)
{
    if (beforeReadingFile)
        beforeReadingFile (archive);

    // Entries are only ever read into memory; nothing is extracted to disk.
    juce::ZipFile zip (archive);
    const auto prefix = printableName (archive.getFileName().toRawUTF8()) + ":";

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            continue;

        // The stored name is only read byte by byte until it is made printable.
        const auto storedName = printableName (entry->filename.toRawUTF8());

        if (entry->uncompressedSize > maxImageBytes || storedName.endsWithChar ('/'))
            continue;

        const auto name = storedName.fromLastOccurrenceOf ("/", false, false);

        if (! isImageEntryName (name))
            continue;

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

        if (stream == nullptr)
            continue;

        juce::MemoryBlock data;
        stream->readIntoMemoryBlock (data, (ssize_t) maxImageBytes);

        // Unsuitable entries are passed over silently, whatever the depth.
        accept (name, data, prefix, false, state);
    }
}

void PromLoader::visitFile (const juce::File& file, int depth, LoadState& state)
{
    if (beforeReadingFile)
        beforeReadingFile (file);

    juce::MemoryBlock data;
    juce::FileInputStream in (file);
    bool readOk = in.openedOk();

    if (readOk)
    {
        // One byte more than the limit tells a file that grew (or a device that
        // never ends) from one that fits.
        in.readIntoMemoryBlock (data, (ssize_t) maxImageBytes + 1);
        readOk = in.getStatus().wasOk();
    }

    if (! readOk)
    {
        state.report << printableName (file.getFileName().toRawUTF8()) << ": cannot read\n";
        return;
    }

    if ((juce::int64) data.getSize() > maxImageBytes)
        return;

    // Files chosen directly always get a line; inside folders only accepted ones do.
    accept (file.getFileName(), data, {}, depth == 0, state);
}

void PromLoader::accept (const juce::String& itemName, const juce::MemoryBlock& data, const juce::String& prefix,
                         bool alwaysReport, LoadState& state)
{
    const auto name = printableName (itemName.toRawUTF8());
    std::string line;
    int socket = -1;
    const auto accepted = acceptPromImage (promSet, name.toStdString(), static_cast<const uint8_t*> (data.getData()),
                                           data.getSize(), line, socket);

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

    for (const auto& socket : promSockets)
    {
        if (! state.received[(size_t) socket.index])
            continue;

        // The set holds the last accepted image of the socket: a later failed
        // parse never replaces it.
        const auto& image = promSet.images[(size_t) socket.index];
        cache->setValue (cacheKey (socket), juce::String::toHexString (image.data(), (int) image.size(), 0));
        cache->setValue (cacheKey (socket) + "Name", state.acceptedNames[(size_t) socket.index]);
    }

    cache->saveIfNeeded();
}

void PromLoader::restoreFromCache()
{
    auto* cache = getCache ? getCache() : nullptr;

    if (cache == nullptr)
        return;

    for (const auto& socket : promSockets)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (cache->getValue (cacheKey (socket)));

        // A value of any other length is ignored and the socket stays as it was.
        if (block.getSize() == socket.size)
        {
            const auto* bytes = static_cast<const uint8_t*> (block.getData());
            promSet.images[(size_t) socket.index].assign (bytes, bytes + block.getSize());
        }
    }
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
        // Every candidate is loaded on its own, even after the set is complete, so
        // a later one replaces an earlier one's images; the reports are not shown.
        for (const auto& folder : startupSearchFolders (moduleFile))
        {
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "Ostrel*",
                                                            juce::File::FollowSymlinks::yes))
            {
                if (child.isDirectory() || child.hasFileExtension ("zip"))
                {
                    juce::String scratchReport;
                    loadPromFilesImpl ({ child }, scratchReport);
                }
            }
        }
    }

    updatePromStatus (promSet);
}
