#include "ZipArchiveReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace ostrel
{
namespace
{
constexpr uint32_t endOfDirectorySignature = 0x06054b50;
constexpr uint32_t directoryEntrySignature = 0x02014b50;
constexpr uint32_t localHeaderSignature = 0x04034b50;
constexpr size_t endOfDirectorySize = 22;
constexpr size_t directoryEntrySize = 46;
constexpr size_t localHeaderSize = 30;
constexpr size_t longestComment = 65535;

const std::array<uint32_t, 256>& crcTable()
{
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}
} // namespace

uint32_t zipCrc32 (const uint8_t* data, size_t size) noexcept
{
    const auto& table = crcTable();
    uint32_t c = 0xFFFFFFFFu;

    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);

    return c ^ 0xFFFFFFFFu;
}

bool ZipArchiveReader::open (const uint8_t* data, size_t size)
{
    archive = data;
    archiveSize = size;
    list.clear();

    if (size < endOfDirectorySize)
        return false;

    // The end record sits at the very end, behind a comment of up to 64 KiB;
    // the last one whose comment reaches exactly to the end is taken.
    const size_t lowest = size - endOfDirectorySize > longestComment ? size - endOfDirectorySize - longestComment : 0;
    size_t end = size - endOfDirectorySize + 1;
    bool found = false;

    while (end-- > lowest)
    {
        const auto* p = data + end;
        if (juce::ByteOrder::littleEndianInt (p) == endOfDirectorySignature
            && end + endOfDirectorySize + juce::ByteOrder::littleEndianShort (p + 20) == size)
        {
            found = true;
            break;
        }
    }

    if (! found)
        return false;

    const auto* record = data + end;
    const size_t count = juce::ByteOrder::littleEndianShort (record + 10);
    const size_t directorySize = juce::ByteOrder::littleEndianInt (record + 12);
    const size_t directoryOffset = juce::ByteOrder::littleEndianInt (record + 16);

    if (directoryOffset > end || directorySize > end - directoryOffset)
        return false;

    size_t pos = directoryOffset;
    const size_t directoryEnd = directoryOffset + directorySize;

    for (size_t i = 0; i < count; ++i)
    {
        if (directoryEnd - pos < directoryEntrySize
            || juce::ByteOrder::littleEndianInt (data + pos) != directoryEntrySignature)
            return list.clear(), false;

        const auto* p = data + pos;
        const size_t nameLength = juce::ByteOrder::littleEndianShort (p + 28);
        const size_t extra =
            (size_t) juce::ByteOrder::littleEndianShort (p + 30) + juce::ByteOrder::littleEndianShort (p + 32);

        if (directoryEnd - pos - directoryEntrySize < nameLength + extra)
            return list.clear(), false;

        Entry entry;
        entry.method = juce::ByteOrder::littleEndianShort (p + 10);
        entry.crc = juce::ByteOrder::littleEndianInt (p + 16);
        entry.compressedSize = juce::ByteOrder::littleEndianInt (p + 20);
        entry.uncompressedSize = juce::ByteOrder::littleEndianInt (p + 24);
        entry.localHeaderOffset = juce::ByteOrder::littleEndianInt (p + 42);
        entry.storedName.assign (reinterpret_cast<const char*> (p + directoryEntrySize), nameLength);
        list.push_back (std::move (entry));

        pos += directoryEntrySize + nameLength + extra;
    }

    return true;
}

ZipArchiveReader::ReadResult ZipArchiveReader::read (const Entry& entry, size_t limit,
                                                     std::vector<uint8_t>& bytes) const
{
    bytes.clear();

    if (entry.uncompressedSize > limit)
        return ReadResult::tooLarge;

    if (entry.method != 0 && entry.method != 8)
        return ReadResult::unsupportedMethod;

    const size_t header = entry.localHeaderOffset;

    if (header > archiveSize || archiveSize - header < localHeaderSize
        || juce::ByteOrder::littleEndianInt (archive + header) != localHeaderSignature)
        return ReadResult::damaged;

    const size_t start = header + localHeaderSize + juce::ByteOrder::littleEndianShort (archive + header + 26)
                         + juce::ByteOrder::littleEndianShort (archive + header + 28);

    if (start > archiveSize || archiveSize - start < entry.compressedSize)
        return ReadResult::damaged;

    const auto* compressed = archive + start;

    if (entry.method == 0)
    {
        if (entry.compressedSize != entry.uncompressedSize)
            return ReadResult::damaged;

        bytes.assign (compressed, compressed + entry.compressedSize);
    }
    else
    {
        // One byte more than the directory promises tells a longer stream.
        juce::GZIPDecompressorInputStream inflater (
            new juce::MemoryInputStream (compressed, entry.compressedSize, false), true,
            juce::GZIPDecompressorInputStream::deflateFormat);
        bytes.resize ((size_t) entry.uncompressedSize + 1);
        size_t filled = 0;

        while (filled < bytes.size())
        {
            const auto got =
                inflater.read (bytes.data() + filled, (int) std::min<size_t> (bytes.size() - filled, 1 << 20));
            if (got <= 0)
                break;
            filled += (size_t) got;
        }

        bytes.resize (filled);
    }

    if (bytes.size() != entry.uncompressedSize || zipCrc32 (bytes.data(), bytes.size()) != entry.crc)
        return bytes.clear(), ReadResult::damaged;

    return ReadResult::ok;
}
} // namespace ostrel
