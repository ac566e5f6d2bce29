// Fuzzes the PROM loader with whatever a user might point it at: the input is
// written to a temporary file and loaded through PromLoader::loadPromFilesImpl
// into a fresh PromSet, with no PROM cache and no engine rebuild.
//
// Input: the first byte picks what the rest becomes.
//   bit 0-1 = 0 or 1: an archive "fuzz.zip", chosen directly;
//   bit 0-1 = 2: a plain file named after a socket (bits 2-7 pick the name), chosen directly;
//   bit 0-1 = 3: the same file inside a chosen folder.
// Besides memory safety, leaks and hangs, each load must leave a report of one
// newline-terminated line per accepted archive entry (and, for a file chosen
// directly, one line for that file), each naming the socket that holds the
// image, followed by the "still missing" line exactly when the set is
// incomplete; the result is true exactly when something was accepted. For
// archives a second, independent walk of the same archive through JUCE's
// ZipFile (entry names taken as raw bytes) counts the entries the loader
// should accept.
//
// Seeds: OSTREL_WRITE_SEEDS=<folder> ./PromArchiveFuzzer writes small valid
// inputs (archives built with juce::ZipFile::Builder, raw images, a text dump)
// into the folder and exits; fuzz/corpus/PromArchiveFuzzer holds their output.

#include "proms/PromImageParser.h"
#include "proms/PromLoader.h"
#include "proms/PromSet.h"
#include "proms/PromSockets.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/FuzzCheck.h"

namespace
{
constexpr juce::int64 maxImageBytes = 65536;

enum class Mode { archive, file, fileInFolder };

// Names a user might give single images: every socket, several extensions and
// cases, and names that only the length can place.
const char* const fileNames[] = { "IC72.bin", "IC73.BIN", "ic74.rom", "IC75", "IC76.txt", "IC3.bin", "IC4.hex",
                                  "IC81.bin", "IC77.bin", "IC101.bin", "display.bin", "notes.txt", "IC5.bin" };
constexpr int fileNameCount = (int) (sizeof (fileNames) / sizeof (fileNames[0]));

// A scratch folder for the whole run, removed at exit. Its folder "chosen"
// holds one file at a time: the current input under its current name.
struct Scratch
{
    Scratch()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getNonexistentChildFile ("ostrel-prom-fuzz", "", false)),
          chosen (root.getChildFile ("chosen"))
    {
        chosen.createDirectory();
    }

    ~Scratch() { root.deleteRecursively(); }

    // Rewrites the input in place; a file under another name is removed first.
    // (Fewer file-system operations per run than a fresh folder each time.)
    juce::File write (const juce::String& name, const uint8_t* data, size_t size)
    {
        const auto file = chosen.getChildFile (name);
        if (file != current)
            current.deleteFile();
        current = file;

        juce::FileOutputStream out (file);
        FUZZ_CHECK (out.openedOk());
        FUZZ_CHECK (out.setPosition (0));
        FUZZ_CHECK (out.truncate().wasOk());
        if (size > 0)
            FUZZ_CHECK (out.write (data, size));
        out.flush();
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
    FUZZ_CHECK (start == text.size());   // the report ends with a newline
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

// How many entries of the archive an acceptance should take, walked again
// through JUCE's ZipFile: entries of at most 64 KiB, not folders, named like an
// image or a dump, whose bytes the parser accepts in a set of their own.
int acceptableEntries (const juce::File& archive)
{
    juce::ZipFile zip (archive);
    PromSet model;
    int accepted = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // The stored name is taken as raw bytes: JUCE's string functions are
        // not safe on names that are not UTF-8.
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            continue;

        const std::string stored = entry->filename.toRawUTF8();
        if (entry->uncompressedSize > maxImageBytes || endsWith (stored, "/"))
            continue;

        const auto slash = stored.find_last_of ('/');
        const auto name = slash == std::string::npos ? stored : stored.substr (slash + 1);
        const auto lower = asciiLower (name);
        if (! (endsWith (lower, ".bin") || endsWith (lower, ".txt") || endsWith (lower, ".rom")
               || name.find ('.') == std::string::npos))
            continue;

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        if (stream == nullptr)
            continue;

        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes, (ssize_t) maxImageBytes);
        std::string line;
        if (acceptPromImage (model, name, static_cast<const uint8_t*> (bytes.getData()),
                             bytes.getSize(), line))
            ++accepted;
    }

    return accepted;
}

void checkReport (const PromSet& set, const std::string& report, bool result, Mode mode,
                  const std::string& itemName, int expectedAcceptances)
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

        if (mode == Mode::archive)
        {
            FUZZ_CHECK (startsWith (line, itemName + ":"));
            FUZZ_CHECK (socket >= 0);   // rejected entries leave no line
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

    if (mode == Mode::archive)
        FUZZ_CHECK ((int) itemLines == expectedAcceptances);
    else if (mode == Mode::file)
        FUZZ_CHECK (itemLines == 1);   // a file chosen directly always gets its line
    else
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

std::vector<uint8_t> dumpOf (const std::vector<uint8_t>& image)
{
    std::string text = "PROM dump\n";
    for (size_t address = 0; address < image.size(); ++address)
    {
        text += "Address: " + std::to_string (address) + " [";
        for (int bit = 0; bit < 8; ++bit)
            text += std::string (bit > 0 ? ", " : "") + (((image[address] >> bit) & 1) != 0 ? "1" : "0");
        text += "]\n";
    }
    return { text.begin(), text.end() };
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

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const auto readme = std::string ("Images for the unit; see the manual.\n");

    writeSeed (folder, "zip-rom-folder", 0,
               zipOf ({ { "roms/", {} }, { "roms/IC72.bin", patternBytes (256, 1) },
                        { "roms/readme.md", { readme.begin(), readme.end() } } }));
    writeSeed (folder, "zip-dump-and-readme", 1,
               zipOf ({ { "IC81.txt", dumpOf (patternBytes (32, 2)) }, { "README", { readme.begin(), readme.end() } },
                        { "IC75", patternBytes (256, 3) } }));

    std::vector<std::pair<juce::String, std::vector<uint8_t>>> fullSet;
    for (const auto& socket : promSockets)
        if (socket.size <= 256)
            fullSet.push_back ({ "set/IC" + juce::String (socket.icNumber) + ".rom",
                                 patternBytes (socket.size, socket.index) });
    writeSeed (folder, "zip-full-set", 0, zipOf (fullSet));

    writeSeed (folder, "file-raw-ic73", fileSelector (1, false), patternBytes (256, 4));
    writeSeed (folder, "file-dump-ic81", fileSelector (7, false), dumpOf (patternBytes (32, 5)));
    writeSeed (folder, "folder-raw-ic4", fileSelector (6, true), patternBytes (256, 6));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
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
    if (size == 0)
        return 0;

    const auto selector = data[0];
    const auto mode = (selector & 3) < 2 ? Mode::archive : ((selector & 3) == 2 ? Mode::file : Mode::fileInFolder);
    const juce::String name = mode == Mode::archive ? juce::String ("fuzz.zip")
                                                    : juce::String (fileNames[(selector >> 2) % fileNameCount]);

    const auto file = scratch().write (name, data + 1, size - 1);
    const auto item = mode == Mode::fileInFolder ? scratch().chosen : file;

    PromSet set;
    PromLoader loader (set, {}, {});
    juce::String report = "left over from an earlier load\n";
    const bool result = loader.loadPromFilesImpl ({ item }, report);

    const int expected = mode == Mode::archive ? acceptableEntries (file) : -1;
    checkReport (set, report.toStdString(), result, mode, name.toStdString(), expected);
    return 0;
}
