#pragma once

// Small fixtures for the PROM tests: a private temporary folder, image bytes,
// files and ZIP archives built in it.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ostrel
{
namespace promtest
{
// A fresh folder under the system's temp folder, deleted with the object.
class TempFolder
{
public:
    TempFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ostrel-prom-test", "", false))
    {
        root.createDirectory();
    }

    ~TempFolder() { root.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File file (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    const juce::File root;
};

// An image whose bytes differ from socket to socket and from seed to seed.
inline std::vector<uint8_t> pattern (size_t size, int seed)
{
    std::vector<uint8_t> bytes (size);

    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) (i * 7 + (size_t) seed * 31 + 1);

    return bytes;
}

inline juce::File writeBytes (const juce::File& file, const std::vector<uint8_t>& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    // replaceWithData deletes the file when there are no bytes: an empty file is created instead.
    if (bytes.empty())
        file.create();
    else
        file.replaceWithData (bytes.data(), bytes.size());

    return file;
}

inline juce::File writeText (const juce::File& file, const std::string& text)
{
    return writeBytes (file, std::vector<uint8_t> (text.begin(), text.end()));
}

// Writes a ZIP archive of the given entries (stored path, bytes), uncompressed
// or deflated, in the given order.
inline juce::File writeZip (const juce::File& file,
                            const std::vector<std::pair<juce::String, std::vector<uint8_t>>>& entries,
                            int compressionLevel = 6)
{
    juce::ZipFile::Builder builder;

    for (const auto& [path, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), compressionLevel, path,
                          juce::Time::getCurrentTime());

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    builder.writeToStream (out, nullptr);
    return file;
}

inline std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}
} // namespace promtest
} // namespace ostrel
