/*
 * Finds a ZIP archive's end record in a caller-owned byte buffer, follows it (through the zip64
 * records when marked) to the central directory, and lists each entry's name, method, sizes, CRC
 * and local header offset. The buffer is not copied: open only stores the pointer, and each later
 * read resolves the entry's local header and data in that same buffer, so the bytes must outlive
 * every read. Each entry's bytes are then copied or inflated and accepted only when both size and
 * CRC-32 match the directory. Every offset and length taken from the archive is range-checked
 * before use.
 */
#include "ZipArchiveReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

namespace ostrel
{
namespace
{
// Signatures and fixed record sizes of the ZIP format; directory records and local headers are
// followed by variable-length name, extra and comment fields.
constexpr uint32_t endOfDirectorySignature = 0x06054b50;
constexpr uint32_t zip64EndOfDirectorySignature = 0x06064b50;
constexpr uint32_t zip64LocatorSignature = 0x07064b50;
constexpr uint16_t zip64ExtraFieldId = 0x0001;
constexpr size_t zip64LocatorSize = 20;
constexpr size_t zip64EndOfDirectorySize = 56;
constexpr uint16_t encryptedFlag = 0x0001;
constexpr uint32_t directoryEntrySignature = 0x02014b50;
constexpr uint32_t localHeaderSignature = 0x04034b50;
constexpr size_t endOfDirectorySize = 22;
constexpr size_t directoryEntrySize = 46;
constexpr size_t localHeaderSize = 30;
constexpr size_t longestComment = 65535;

// The byte-wise CRC-32 table for the reflected polynomial, built once on first use; a
// function-local static is initialised exactly once even across threads.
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
uint64_t littleEndian64 (const uint8_t* p) noexcept { return juce::ByteOrder::littleEndianInt64 (p); }

// Where the central directory is and how many entries it holds.
struct Directory
{
    uint64_t count = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
};

// A value of all ones in the classic end record means "see the zip64 record";
// `zip -fz` writes the zip64 record for every archive. The locator sits just
// before the classic end record and gives the zip64 record's offset.
bool readZip64Directory (const uint8_t* data, size_t endRecord, Directory& directory)
{
    // The 20-byte locator must fit in front of the end record.
    if (endRecord < zip64LocatorSize)
        return false;

    const auto* locator = data + endRecord - zip64LocatorSize;
    if (juce::ByteOrder::littleEndianInt (locator) != zip64LocatorSignature)
        return false;

    const auto offset = littleEndian64 (locator + 8);
    // The 56-byte zip64 record must lie wholly before the locator. Comparing against the space
    // left rather than adding to the offset keeps a huge offset from wrapping around.
    if (offset > endRecord - zip64LocatorSize || endRecord - zip64LocatorSize - offset < zip64EndOfDirectorySize)
        return false;

    const auto* record = data + offset;
    if (juce::ByteOrder::littleEndianInt (record) != zip64EndOfDirectorySignature)
        return false;

    // Offsets 32, 40 and 48 of the zip64 end record hold the entry count, directory size and
    // directory offset.
    directory.count = littleEndian64 (record + 32);
    directory.size = littleEndian64 (record + 40);
    directory.offset = littleEndian64 (record + 48);
    return true;
}

// Replaces the sizes and offset that a directory entry marks as all ones with
// the values of its zip64 extra field, which holds exactly those, in this
// order. False when a marked value is missing from the field.
bool readZip64Fields (const uint8_t* extra, size_t length, ZipArchiveReader::Entry& entry)
{
    const bool wantUncompressed = entry.uncompressedSize == 0xFFFFFFFFu;
    const bool wantCompressed = entry.compressedSize == 0xFFFFFFFFu;
    const bool wantOffset = entry.localHeaderOffset == 0xFFFFFFFFu;
    // An entry with no value marked needs no extra field at all.
    if (! wantUncompressed && ! wantCompressed && ! wantOffset)
        return true;

    // Each extra block is a 2-byte id, a 2-byte length and that many bytes. The loop stops once
    // fewer than 4 bytes remain, and the length check below keeps pos from passing length.
    for (size_t pos = 0; length - pos >= 4;)
    {
        const auto id = juce::ByteOrder::littleEndianShort (extra + pos);
        const size_t size = juce::ByteOrder::littleEndianShort (extra + pos + 2);
        if (length - pos - 4 < size)
            return false;

        if (id == zip64ExtraFieldId)
        {
            const auto* field = extra + pos + 4;
            size_t used = 0;
            // Only the marked values are present, each 8 bytes, in the fixed order uncompressed,
            // compressed, offset. An entry marking only its offset reads it from the field's first
            // 8 bytes.
            for (auto* value :
                 { wantUncompressed ? &entry.uncompressedSize : nullptr,
                   wantCompressed ? &entry.compressedSize : nullptr, wantOffset ? &entry.localHeaderOffset : nullptr })
            {
                if (value == nullptr)
                    continue;
                if (size - used < 8)
                    return false;
                *value = littleEndian64 (field + used);
                used += 8;
            }
            return true;
        }

        pos += 4 + size;
    }

    // Marked values with no zip64 block are an error.
    return false;
}
} // namespace

uint32_t zipCrc32 (const uint8_t* data, size_t size) noexcept
{
    const auto& table = crcTable();
    // Starts from all ones and inverts at the end, as ZIP's CRC-32 does.
    uint32_t c = 0xFFFFFFFFu;

    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);

    return c ^ 0xFFFFFFFFu;
}

bool ZipArchiveReader::open (const uint8_t* data, size_t size)
{
    archive = data;
    archiveSize = size;
    // Whatever fails below, entries() is then empty, since the list is cleared here and again
    // wherever an entry fails.
    list.clear();

    if (size < endOfDirectorySize)
        return false;

    // The end record sits at the very end, behind a comment of up to 64 KiB;
    // the last one whose comment reaches exactly to the end is taken.
    const size_t lowest = size - endOfDirectorySize > longestComment ? size - endOfDirectorySize - longestComment : 0;
    // Scans backward from the latest possible start. With size 100 the positions are 78 down to 0.
    // With size 100000 they are 99978 down to 34443, which leaves room for a 65535-byte comment.
    // Taking the last match lets a comment contain the signature bytes without being mistaken for
    // the record.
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
    Directory directory;
    directory.count = juce::ByteOrder::littleEndianShort (record + 10);
    directory.size = juce::ByteOrder::littleEndianInt (record + 12);
    directory.offset = juce::ByteOrder::littleEndianInt (record + 16);

    // Only the marked fields need zip64; if any is marked, all three are taken from the zip64
    // record.
    if (directory.count == 0xFFFF || directory.size == 0xFFFFFFFFu || directory.offset == 0xFFFFFFFFu)
        if (! readZip64Directory (data, end, directory))
            return false;

    // The directory must end at or before the end record that points to it.
    if (directory.offset > end || directory.size > end - directory.offset)
        return false;

    // Each entry takes at least a directory record: a larger count is damage.
    if (directory.count > directory.size / directoryEntrySize)
        return false;

    // Both casts are safe here: the check above bounds offset and size by end, which is a size_t.
    size_t pos = (size_t) directory.offset;
    const size_t directoryEnd = (size_t) (directory.offset + directory.size);

    for (uint64_t i = 0; i < directory.count; ++i)
    {
        // Each record is checked for room and signature before any of its fields is read.
        if (directoryEnd - pos < directoryEntrySize
            || juce::ByteOrder::littleEndianInt (data + pos) != directoryEntrySignature)
            return list.clear(), false;

        const auto* p = data + pos;
        const size_t nameLength = juce::ByteOrder::littleEndianShort (p + 28);
        // The comment length is added only to step over it; just the extra length goes to
        // readZip64Fields.
        const size_t extra =
            (size_t) juce::ByteOrder::littleEndianShort (p + 30) + juce::ByteOrder::littleEndianShort (p + 32);

        // Name, extra field and comment must all fit inside the directory.
        if (directoryEnd - pos - directoryEntrySize < nameLength + extra)
            return list.clear(), false;

        Entry entry;
        entry.encrypted = (juce::ByteOrder::littleEndianShort (p + 8) & encryptedFlag) != 0;
        entry.method = juce::ByteOrder::littleEndianShort (p + 10);
        entry.crc = juce::ByteOrder::littleEndianInt (p + 16);
        entry.compressedSize = juce::ByteOrder::littleEndianInt (p + 20);
        entry.uncompressedSize = juce::ByteOrder::littleEndianInt (p + 24);
        entry.localHeaderOffset = juce::ByteOrder::littleEndianInt (p + 42);
        entry.storedName.assign (reinterpret_cast<const char*> (p + directoryEntrySize), nameLength);

        if (! readZip64Fields (p + directoryEntrySize + nameLength, juce::ByteOrder::littleEndianShort (p + 30), entry))
            return list.clear(), false;

        list.push_back (std::move (entry));

        pos += directoryEntrySize + nameLength + extra;
    }

    return true;
}

// Every result other than ok leaves bytes empty.
ZipArchiveReader::ReadResult ZipArchiveReader::read (const Entry& entry, size_t limit,
                                                     std::vector<uint8_t>& bytes) const
{
    bytes.clear();

    // Checked first, so a huge claimed size is refused before any work or allocation.
    if (entry.uncompressedSize > limit)
        return ReadResult::tooLarge;

    if (entry.encrypted)
        return ReadResult::encrypted;

    if (entry.method != 0 && entry.method != 8)
        return ReadResult::unsupportedMethod;

    // Compared while still 64-bit, so the cast below cannot drop high bits on a platform with a
    // 32-bit size_t.
    if (entry.localHeaderOffset > archiveSize)
        return ReadResult::damaged;

    const auto header = (size_t) entry.localHeaderOffset;

    if (header > archiveSize || archiveSize - header < localHeaderSize
        || juce::ByteOrder::littleEndianInt (archive + header) != localHeaderSignature)
        return ReadResult::damaged;

    // The local header's own name and extra lengths, at offsets 26 and 28, place the data; they
    // may differ from the directory's.
    const size_t start = header + localHeaderSize + juce::ByteOrder::littleEndianShort (archive + header + 26)
                         + juce::ByteOrder::littleEndianShort (archive + header + 28);

    if (start > archiveSize || archiveSize - start < entry.compressedSize)
        return ReadResult::damaged;

    const auto* compressed = archive + start;

    if (entry.method == 0)
    {
        // A stored entry's two sizes must agree, since its bytes are copied as they are.
        if (entry.compressedSize != entry.uncompressedSize)
            return ReadResult::damaged;

        bytes.assign (compressed, compressed + entry.compressedSize);
    }
    else
    {
        // One byte more than the directory promises tells a longer stream.
        juce::GZIPDecompressorInputStream inflater (
            new juce::MemoryInputStream (compressed, (size_t) entry.compressedSize, false), true,
            juce::GZIPDecompressorInputStream::deflateFormat);
        // Room for one byte beyond the promise. For an entry claiming 1000 bytes whose stream
        // inflates to 5000, reading stops at 1001, and the size check below reports damaged.
        // Because the claimed size was already checked against limit, the buffer never exceeds
        // limit + 1.
        bytes.resize ((size_t) entry.uncompressedSize + 1);
        size_t filled = 0;

        while (filled < bytes.size())
        {
            // Reads in chunks of at most 1 MiB so the count fits the int that JUCE's read takes.
            const auto got =
                inflater.read (bytes.data() + filled, (int) std::min<size_t> (bytes.size() - filled, 1 << 20));
            // Zero or a negative count ends the stream or reports an error; the size check below
            // catches either.
            if (got <= 0)
                break;
            filled += (size_t) got;
        }

        bytes.resize (filled);
    }

    // Inflated data shorter than claimed, longer than claimed, or with a wrong checksum is all
    // reported as damaged.
    if (bytes.size() != entry.uncompressedSize || zipCrc32 (bytes.data(), bytes.size()) != entry.crc)
        return bytes.clear(), ReadResult::damaged;

    return ReadResult::ok;
}
} // namespace ostrel
