// Fuzzes the PROM loader with whatever a user might point it at: the input is
// written to a temporary file and loaded through PromLoader::loadPromFilesImpl
// into a fresh PromSet, with no PROM cache and no engine rebuild.
//
// Input: the first byte picks what the rest becomes.
//   bit 0-1 = 0: the bytes of an archive "fuzz.zip", chosen directly;
//   bit 0-1 = 1: a description of entries, which the harness writes as
//                "fuzz.zip" with its own small ZIP writer (stored or deflated,
//                some entries damaged on purpose, the archive perhaps cut short);
//   bit 0-1 = 2: a plain file named after a socket (bits 2-7 pick the name), chosen directly;
//   bit 0-1 = 3: the same file inside a chosen folder.
// Besides memory safety, leaks and hangs, each load must leave a report of
// newline-terminated lines, each naming its item, followed by the "still
// missing" line exactly when the set is incomplete; the result is true exactly
// when something was accepted. For archives the harness wrote itself it knows
// every entry's bytes and damage, so the whole report and the set must match
// a model built from those entries alone: the oracle for the entries' contents
// shares no code with the loader's ZIP reader (its own writer, its own CRC).
//
// Each input is written with plain stdio (no fsync) and read once, by the loader.
//
// Seeds: OSTREL_WRITE_SEEDS=<folder> ./PromArchiveFuzzer writes small valid
// inputs (archives built with juce::ZipFile::Builder, entry descriptions, raw
// images, a text dump) into the folder and exits; fuzz/corpus/PromArchiveFuzzer
// holds their output.

#include "proms/PromImageParser.h"
#include "proms/PromLoader.h"
#include "proms/PromSet.h"
#include "proms/PromSockets.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/FuzzCheck.h"

namespace ostrel
{
namespace
{
enum class Mode
{
    archive,
    builtArchive,
    file,
    fileInFolder
};

// Names a user might give single images: every socket, several extensions and
// cases, and names that only the length can place.
const char* const fileNames[] = { "IC72.bin", "IC73.BIN", "ic74.rom",  "IC75",        "IC76.txt",  "IC3.bin", "IC4.hex",
                                  "IC81.bin", "IC77.bin", "IC101.bin", "display.bin", "notes.txt", "IC5.bin" };
constexpr int fileNameCount = (int) (sizeof (fileNames) / sizeof (fileNames[0]));

// Stored names of the entries the harness writes: images and dumps, folders,
// names the loader passes over, a nested archive, a name with a newline.
const char* const entryNames[] = { "IC72.bin",      "roms/IC73.rom", "IC74",      "a/b/IC75.TXT", "IC76.txt",
                                   "IC3.Bin",       "IC4",           "IC81.txt",  "IC77.txt",     "IC101.bin",
                                   "display.bin",   "rate",          "readme.md", "roms/",        "inner.zip",
                                   "set/OTHER.ZIP", "IC7\n2.bin",    "IC5.bin",   "manual.pdf",   "notes" };
constexpr int entryNameCount = (int) (sizeof (entryNames) / sizeof (entryNames[0]));

// A scratch folder for the whole run, removed at exit: in memory (/dev/shm)
// where there is such a folder, so no input goes through a disk's journal.
// Its folder "chosen" holds one file at a time: the current input under its
// current name.
juce::File scratchParent()
{
    const juce::File shm ("/dev/shm");
    return shm.isDirectory() && shm.hasWriteAccess() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
}

struct Scratch
{
    Scratch()
        : root (scratchParent().getNonexistentChildFile ("ostrel-prom-fuzz", "", false)),
          chosen (root.getChildFile ("chosen"))
    {
        chosen.createDirectory();
    }

    ~Scratch() { root.deleteRecursively(); }

    // Rewrites the input in place; a file under another name is removed first.
    // Plain stdio: JUCE's FileOutputStream syncs the file to disk on every
    // flush, which cost more than the load itself.
    juce::File write (const juce::String& name, const uint8_t* data, size_t size)
    {
        const auto file = chosen.getChildFile (name);
        if (file != current)
            current.deleteFile();
        current = file;

        std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
        FUZZ_CHECK (out != nullptr);
        FUZZ_CHECK (size == 0 || std::fwrite (data, 1, size, out) == size);
        FUZZ_CHECK (std::fclose (out) == 0);
        return file;
    }

    const juce::File root, chosen;
    juce::File current;
};

Scratch& scratch()
{
    static Scratch instance;
    return instance;
}

std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find ('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back (text.substr (start, end - start));
    FUZZ_CHECK (start == text.size()); // the report ends with a newline
    return lines;
}

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool endsWith (const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare (text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string asciiLower (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return text;
}

// The socket whose label ends an acceptance line, or -1.
int socketOfAcceptedLine (const std::string& line)
{
    for (const auto& socket : promSockets)
        if (endsWith (line, std::string (" -> ") + socket.label))
            return socket.index;
    return -1;
}

//==============================================================================
// The harness's own ZIP writer: what it writes, it knows.

// The harness's own work is left out of the coverage the fuzzer steers by: its
// loops over every byte would only add noise and cost most of each run.
#define HARNESS_ONLY __attribute__ ((no_sanitize ("coverage")))

// CRC-32 of its own, on a table built here with the MSB-first shift register
// of the reversed polynomial (the loader builds its table another way).
HARNESS_ONLY uint32_t crcOf (const std::vector<uint8_t>& bytes)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();

    uint32_t c = ~0u;
    for (const auto b : bytes)
        c = (c >> 8) ^ table[(uint8_t) (c ^ b)];
    return ~c;
}

struct BitWriter
{
    std::vector<uint8_t> out;
    uint32_t pending = 0;
    int pendingBits = 0;

    HARNESS_ONLY void bitsLsbFirst (uint32_t value, int count)
    {
        pending |= (value & ((1u << count) - 1u)) << pendingBits;
        pendingBits += count;
        for (; pendingBits >= 8; pendingBits -= 8, pending >>= 8)
            out.push_back ((uint8_t) pending);
    }

    // Huffman codes go out most significant bit first.
    HARNESS_ONLY void codeMsbFirst (uint32_t code, int length)
    {
        uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        bitsLsbFirst (reversed, length);
    }

    HARNESS_ONLY std::vector<uint8_t> finish()
    {
        if (pendingBits > 0)
            out.push_back ((uint8_t) pending);
        return std::move (out);
    }
};

// Deflate with the fixed Huffman code, literals only.
HARNESS_ONLY std::vector<uint8_t> deflateFixed (const std::vector<uint8_t>& bytes)
{
    BitWriter w;
    w.bitsLsbFirst (1, 1); // last block
    w.bitsLsbFirst (1, 2); // fixed Huffman codes
    for (const auto b : bytes)
    {
        if (b < 144)
            w.codeMsbFirst (0x30u + b, 8);
        else
            w.codeMsbFirst (0x190u + (b - 144u), 9);
    }
    w.codeMsbFirst (0, 7); // end of block
    return w.finish();
}

// Deflate made of stored blocks.
HARNESS_ONLY std::vector<uint8_t> deflateStored (const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out;
    size_t pos = 0;
    do
    {
        const size_t n = std::min<size_t> (bytes.size() - pos, 65535);
        const bool last = pos + n == bytes.size();
        out.push_back (last ? 1 : 0);
        out.push_back ((uint8_t) n);
        out.push_back ((uint8_t) (n >> 8));
        out.push_back ((uint8_t) ~n);
        out.push_back ((uint8_t) (~n >> 8));
        out.insert (out.end(), bytes.begin() + (long) pos, bytes.begin() + (long) (pos + n));
        pos += n;
    } while (pos < bytes.size());
    return out;
}

enum class Damage
{
    none,
    flippedDataBit,
    wrongCrc,
    wrongSize
};

struct WrittenEntry
{
    std::string name;
    std::vector<uint8_t> bytes; // the entry's real contents
    int method = 0;             // 0 stored, 1 deflate (fixed codes), 2 deflate (stored blocks)
    Damage damage = Damage::none;
    uint32_t declaredSize = 0; // when not 0: the size the directory gives instead of the real one
};

// The uncompressed size the archive's directory gives for the entry.
uint32_t declaredSizeOf (const WrittenEntry& e)
{
    const auto size = e.declaredSize != 0 ? e.declaredSize : (uint32_t) e.bytes.size();
    return e.damage == Damage::wrongSize ? size + 1 : size;
}

void put16 (std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back ((uint8_t) v);
    out.push_back ((uint8_t) (v >> 8));
}
void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    put16 (out, v & 0xFFFF);
    put16 (out, v >> 16);
}

HARNESS_ONLY std::vector<uint8_t> writeZip (const std::vector<WrittenEntry>& entries)
{
    std::vector<uint8_t> out, directory;

    for (const auto& e : entries)
    {
        auto data = e.method == 0 ? e.bytes : e.method == 1 ? deflateFixed (e.bytes) : deflateStored (e.bytes);
        auto crc = crcOf (e.bytes);
        const auto size = declaredSizeOf (e);

        if (e.damage == Damage::flippedDataBit)
        {
            if (e.method == 0 && ! data.empty())
                data[data.size() / 2] ^= 0x04; // stored: the content itself
            else
                crc ^= 0x00010000u; // deflated: its CRC instead
        }
        else if (e.damage == Damage::wrongCrc)
        {
            crc ^= 1u;
        }

        const auto offset = (uint32_t) out.size();
        const uint16_t method = e.method == 0 ? 0 : 8;

        put32 (out, 0x04034b50);
        put16 (out, 20);
        put16 (out, 0);
        put16 (out, method);
        put16 (out, 0);
        put16 (out, 0x21);
        put32 (out, crc);
        put32 (out, (uint32_t) data.size());
        put32 (out, size);
        put16 (out, (uint32_t) e.name.size());
        put16 (out, 0);
        out.insert (out.end(), e.name.begin(), e.name.end());
        out.insert (out.end(), data.begin(), data.end());

        put32 (directory, 0x02014b50);
        put16 (directory, 20);
        put16 (directory, 20);
        put16 (directory, 0);
        put16 (directory, method);
        put16 (directory, 0);
        put16 (directory, 0x21);
        put32 (directory, crc);
        put32 (directory, (uint32_t) data.size());
        put32 (directory, size);
        put16 (directory, (uint32_t) e.name.size());
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put16 (directory, 0);
        put32 (directory, 0);
        put32 (directory, offset);
        directory.insert (directory.end(), e.name.begin(), e.name.end());
    }

    const auto directoryOffset = (uint32_t) out.size();
    out.insert (out.end(), directory.begin(), directory.end());
    put32 (out, 0x06054b50);
    put16 (out, 0);
    put16 (out, 0);
    put16 (out, (uint32_t) entries.size());
    put16 (out, (uint32_t) entries.size());
    put32 (out, (uint32_t) directory.size());
    put32 (out, directoryOffset);
    put16 (out, 0);
    return out;
}

// Reads up to eight entry descriptions from the input, five bytes each and then perhaps
// the contents: [flags][name][length low][length high][seed]. Flags: bit 0-1
// the method, bit 2-3 the damage, bit 4 the contents come from the input (else
// a pattern from the seed, at most 8448 bytes), bit 5 the directory gives a size of 65536 plus the
// length's low byte (just past the limit of a name that places no large
// socket; the loader must pass it over without reading it), bit 6 the contents
// are a text dump of a pattern image of `length` addresses (at most 300:
// longer dumps only cost time; the tests load whole display PROM dumps).
struct EntryPlan
{
    std::vector<WrittenEntry> entries;
    size_t cut = 0;          // bytes cut off the end of the archive
    bool inputBytes = false; // some contents came from the input (and could fake a ZIP record)
};

HARNESS_ONLY std::vector<uint8_t> dumpOf (const std::vector<uint8_t>& image);

HARNESS_ONLY EntryPlan planEntries (const uint8_t* data, size_t size)
{
    EntryPlan plan;
    size_t pos = 0;

    if (size > 0)
        plan.cut = (data[pos++] & 0x80) != 0 ? 1 + (size_t) (data[0] & 0x3F) : 0;

    while (size - pos >= 5 && plan.entries.size() < 8)
    {
        const auto flags = data[pos];
        WrittenEntry e;
        e.name = entryNames[data[pos + 1] % entryNameCount];
        size_t length = (size_t) data[pos + 2] | ((size_t) data[pos + 3] << 8);
        const auto seed = data[pos + 4];
        pos += 5;

        e.method = (flags & 3) % 3;
        e.damage = (Damage) ((flags >> 2) & 3);

        if ((flags & 0x20) != 0)
            e.declaredSize = 65536 + (uint32_t) (length & 0xFF);

        if ((flags & 0x40) != 0)
        {
            std::vector<uint8_t> image (std::min<size_t> (length, 300));
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = (uint8_t) (i * 13 + seed);
            e.bytes = dumpOf (image);
        }
        else if ((flags & 0x10) != 0)
        {
            length = std::min (length, size - pos);
            plan.inputBytes = true;
            e.bytes.assign (data + pos, data + pos + length);
            pos += length;
        }
        else
        {
            e.bytes.resize (std::min<size_t> (length, 8448)); // past the largest image, 8192
            for (size_t i = 0; i < e.bytes.size(); ++i)
                e.bytes[i] = (uint8_t) (i * 7 + seed);
        }

        plan.entries.push_back (std::move (e));
    }

    return plan;
}

// The loader's limit on an entry of this name: a raw image or a dump of every
// address of the socket the name places it in, at least 64 KiB.
size_t entryLimit (const std::string& name)
{
    const auto socket = socketForImage (name, 0);
    return socket.has_value() ? std::max<size_t> (65536, promSockets[(size_t) *socket].size * 128) : 65536;
}

// The report and set a load of the written archive must give, from the
// entries as written, in archive order.
std::string expectedArchiveReport (const EntryPlan& plan, PromSet& model)
{
    std::string report;

    if (plan.cut > 0)
        return "fuzz.zip: not a readable .zip archive (truncated or damaged)\n";

    for (const auto& e : plan.entries)
    {
        if (endsWith (e.name, "/"))
            continue;

        auto name = e.name.substr (e.name.find_last_of ('/') == std::string::npos ? 0 : e.name.find_last_of ('/') + 1);
        for (auto& c : name)
            if (c == '\n')
                c = '?';

        const auto lower = asciiLower (name);
        if (endsWith (lower, ".zip"))
        {
            report += "fuzz.zip:" + name + ": archive inside an archive, not opened\n";
            continue;
        }

        if (! (endsWith (lower, ".bin") || endsWith (lower, ".txt") || endsWith (lower, ".rom")
               || name.find ('.') == std::string::npos))
            continue;

        // The size the directory gives decides the limit, before any reading.
        const size_t declared = declaredSizeOf (e);
        if (declared > entryLimit (name))
            continue;

        if (e.damage != Damage::none || e.declaredSize != 0)
        {
            report += "fuzz.zip:" + name + ": damaged in the archive (CRC or size check failed)\n";
            continue;
        }

        std::string line;
        if (acceptPromImage (model, name, e.bytes.data(), e.bytes.size(), line))
            report += "fuzz.zip:" + line;
    }

    return report;
}

//==============================================================================
// Checks on any load's report.

bool isArchiveProblemLine (const std::string& line)
{
    return endsWith (line, ": damaged in the archive (CRC or size check failed)")
           || endsWith (line, ": encrypted (password-protected) in the archive; not read")
           || endsWith (line, ": archive inside an archive, not opened") || endsWith (line, " not supported")
           || line == "fuzz.zip: not a readable .zip archive (truncated or damaged)"
           || line == "fuzz.zip: archive larger than 8 MiB, not opened";
}

void checkReport (const PromSet& set, const std::string& report, bool result, Mode mode, const std::string& itemName)
{
    const auto lines = splitLines (report);
    const bool complete = set.hasRequiredProms();

    if (! complete)
    {
        FUZZ_CHECK (! lines.empty());
        FUZZ_CHECK (lines.back() == "still missing: " + set.listMissingProms());
    }

    const size_t itemLines = lines.size() - (complete ? 0 : 1);

    std::array<bool, promSocketCount> named {};
    int acceptances = 0;

    for (size_t i = 0; i < itemLines; ++i)
    {
        const auto& line = lines[i];
        const int socket = socketOfAcceptedLine (line);

        if (mode == Mode::archive || mode == Mode::builtArchive)
        {
            FUZZ_CHECK (startsWith (line, itemName + ":"));
            FUZZ_CHECK (socket >= 0 || isArchiveProblemLine (line)); // rejected entries leave no line
        }
        else
        {
            FUZZ_CHECK (startsWith (line, itemName));
        }

        if (socket >= 0)
        {
            named[(size_t) socket] = true;
            ++acceptances;
        }
    }

    if (mode == Mode::file)
        FUZZ_CHECK (itemLines == 1); // a file chosen directly always gets its line
    else if (mode == Mode::fileInFolder)
        FUZZ_CHECK (itemLines == (result ? 1u : 0u));

    FUZZ_CHECK (result == (acceptances > 0));

    // A fresh set holds an image exactly where some line placed one, of the socket's size.
    for (const auto& socket : promSockets)
    {
        FUZZ_CHECK (set.isLoaded (socket.index) == named[(size_t) socket.index]);
        const auto size = set.images[(size_t) socket.index].size();
        FUZZ_CHECK (size == 0 || size == socket.size);
    }
}

//==============================================================================
// Seeds.

std::vector<uint8_t> patternBytes (size_t size, int seed)
{
    std::vector<uint8_t> bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (uint8_t) (i * 7 + (size_t) seed * 31 + 1);
    return bytes;
}

HARNESS_ONLY std::vector<uint8_t> dumpOf (const std::vector<uint8_t>& image)
{
    std::vector<uint8_t> text;
    text.reserve (10 + image.size() * 40);
    const auto append = [&text] (const char* part, size_t n) { text.insert (text.end(), part, part + n); };
    append ("PROM dump\n", 10);
    char line[64];
    for (size_t address = 0; address < image.size(); ++address)
    {
        const auto v = image[address];
        const int n = std::snprintf (line, sizeof (line), "Address: %zu [%d, %d, %d, %d, %d, %d, %d, %d]\n", address,
                                     v & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1, (v >> 4) & 1, (v >> 5) & 1,
                                     (v >> 6) & 1, (v >> 7) & 1);
        append (line, (size_t) n);
    }
    return text;
}

std::vector<uint8_t> zipOf (const std::vector<std::pair<juce::String, std::vector<uint8_t>>>& entries)
{
    juce::ZipFile::Builder builder;
    int index = 0;
    for (const auto& [path, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), (index++ % 2) * 6, path,
                          juce::Time (2020, 0, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    const auto* data = static_cast<const uint8_t*> (out.getData());
    return { data, data + out.getDataSize() };
}

void writeSeed (const juce::File& folder, const char* name, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    juce::MemoryBlock seed;
    seed.append (&selector, 1);
    seed.append (bytes.data(), bytes.size());
    FUZZ_CHECK (folder.getChildFile (name).replaceWithData (seed.getData(), seed.getSize()));
}

uint8_t fileSelector (int nameIndex, bool inFolder) { return (uint8_t) ((nameIndex << 2) | (inFolder ? 3 : 2)); }

// One entry description of planEntries, with a pattern of `length` bytes.
void describe (std::vector<uint8_t>& plan, int flags, int nameIndex, size_t length, int seed)
{
    plan.insert (plan.end(),
                 { (uint8_t) flags, (uint8_t) nameIndex, (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) seed });
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const auto readme = std::string ("Images for the unit; see the manual.\n");

    writeSeed (folder, "zip-rom-folder", 0,
               zipOf ({ { "roms/", {} },
                        { "roms/IC72.bin", patternBytes (256, 1) },
                        { "roms/readme.md", { readme.begin(), readme.end() } } }));
    writeSeed (folder, "zip-dump-and-readme", 0,
               zipOf ({ { "IC81.txt", dumpOf (patternBytes (32, 2)) },
                        { "README", { readme.begin(), readme.end() } },
                        { "IC75", patternBytes (256, 3) } }));

    std::vector<std::pair<juce::String, std::vector<uint8_t>>> fullSet;
    for (const auto& socket : promSockets)
        if (socket.size <= 256)
            fullSet.push_back (
                { "set/IC" + juce::String (socket.icNumber) + ".rom", patternBytes (socket.size, socket.index) });
    writeSeed (folder, "zip-full-set", 0, zipOf (fullSet));

    // Written by the harness: the seven required images in the three methods,
    // with one damaged; a display dump, a nested archive and a cut archive.
    std::vector<uint8_t> built { 0 };
    const int required[] = { 0, 1, 2, 3, 4, 5, 6 };
    for (const int i : required)
        describe (built, i % 3, i, 256, i);
    writeSeed (folder, "built-required-set", 1, built);

    std::vector<uint8_t> mixed { 0 };
    describe (mixed, 1 | (1 << 2), 0, 256, 9); // IC72.bin, deflated, one data bit flipped
    describe (mixed, 0x40 | 2, 8, 300, 3);     // IC77.txt, a dump of 300 addresses
    describe (mixed, 0, 14, 40, 1);            // inner.zip
    describe (mixed, 0x20, 4, 9, 1);           // IC76.txt, said to be 65545 bytes: over its limit
    describe (mixed, 0x10, 7, 3, 0);           // IC81.txt, three bytes from the input
    mixed.insert (mixed.end(), { 'A', 'd', 'd' });
    writeSeed (folder, "built-damage-dump-nested", 1, mixed);

    std::vector<uint8_t> cut { 0x85 };
    describe (cut, 0, 5, 256, 4);
    writeSeed (folder, "built-cut-short", 1, cut);

    writeSeed (folder, "file-raw-ic73", fileSelector (1, false), patternBytes (256, 4));
    writeSeed (folder, "file-dump-ic81", fileSelector (7, false), dumpOf (patternBytes (32, 5)));
    writeSeed (folder, "folder-raw-ic4", fileSelector (6, true), patternBytes (256, 6));
}
} // namespace
} // namespace ostrel

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    using namespace ostrel;

    if (const char* seeds = std::getenv ("OSTREL_WRITE_SEEDS"))
    {
        writeSeeds (juce::File::getCurrentWorkingDirectory().getChildFile (seeds));
        std::exit (0);
    }

    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace ostrel;

    if (size == 0)
        return 0;

    const auto selector = data[0];
    const Mode modes[] = { Mode::archive, Mode::builtArchive, Mode::file, Mode::fileInFolder };
    const auto mode = modes[selector & 3];
    const bool isArchive = mode == Mode::archive || mode == Mode::builtArchive;
    const juce::String name =
        isArchive ? juce::String ("fuzz.zip") : juce::String (fileNames[(selector >> 2) % fileNameCount]);

    EntryPlan plan;
    std::vector<uint8_t> built;

    if (mode == Mode::builtArchive)
    {
        plan = planEntries (data + 1, size - 1);
        built = writeZip (plan.entries);
        built.resize (built.size() - std::min (plan.cut, built.size()));
    }

    const auto file = mode == Mode::builtArchive ? scratch().write (name, built.data(), built.size())
                                                 : scratch().write (name, data + 1, size - 1);
    const auto item = mode == Mode::fileInFolder ? scratch().chosen : file;

    PromSet set;
    PromLoader loader (set, {}, {});
    juce::String report = "left over from an earlier load\n";
    const bool result = loader.loadPromFilesImpl ({ item }, report);
    const auto text = report.toStdString();

    checkReport (set, text, result, mode, name.toStdString());

    // A cut archive whose entries hold input bytes may end in something that
    // looks like a ZIP end record: only the checks above apply to it.
    if (mode == Mode::builtArchive && built.size() <= 8388608 && ! (plan.cut > 0 && plan.inputBytes))
    {
        PromSet model;
        const auto expected = expectedArchiveReport (plan, model);
        const auto missing =
            model.hasRequiredProms() ? std::string() : "still missing: " + model.listMissingProms() + "\n";
        FUZZ_CHECK (text == expected + missing);
        FUZZ_CHECK (set.images == model.images);
    }

    return 0;
}
