#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel
{
// Reads the entries of a .zip archive held in memory: the central directory,
// each entry's local header and its bytes, stored or deflated, checked against
// the entry's CRC-32 and size. The loader uses it instead of JUCE's ZipFile,
// which neither checks CRCs nor tells a damaged archive from an empty one.
class ZipArchiveReader
{
public:
    struct Entry
    {
        std::string storedName; // raw bytes, as stored
        uint16_t method = 0;    // 0 stored, 8 deflated
        bool encrypted = false; // password-protected: its bytes cannot be read
        uint32_t crc = 0;
        uint64_t compressedSize = 0;
        uint64_t uncompressedSize = 0;
        uint64_t localHeaderOffset = 0;
    };

    // False when the bytes hold no readable central directory: a truncated or
    // corrupt archive, or no archive at all. Archives in the zip64 form (which
    // `zip -fz` writes, and any tool writes past 4 GiB or 65535 entries) are
    // read through their zip64 end record and the entries' zip64 fields.
    bool open (const uint8_t* data, size_t size);

    const std::vector<Entry>& entries() const noexcept { return list; }

    enum class ReadResult
    {
        ok,
        tooLarge,
        damaged,
        unsupportedMethod,
        encrypted
    };

    // The entry's bytes, if the directory gives it at most `limit` bytes:
    // `damaged` when its data lies outside the archive, does not inflate, or
    // differs in size or CRC from what the directory says. Never holds more
    // than limit + 1 bytes, whatever the deflated stream would expand to.
    ReadResult read (const Entry& entry, size_t limit, std::vector<uint8_t>& bytes) const;

private:
    const uint8_t* archive = nullptr;
    size_t archiveSize = 0;
    std::vector<Entry> list;
};

// CRC-32 of ZIP and gzip (reflected polynomial 0xEDB88320).
uint32_t zipCrc32 (const uint8_t* data, size_t size) noexcept;
} // namespace ostrel
