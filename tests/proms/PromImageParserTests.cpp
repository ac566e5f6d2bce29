/*
 * Tests the PROM image reader: `socketForImage` picks a socket from a file name or, failing that,
 * from its length, `parsePromImage` turns data into an image of the socket's size, either raw or
 * read from a text dump, and `acceptPromImage` combines both, placing the image in a `PromSet` and
 * appending one report line. The helpers build dumps whose expected bytes are known, so each
 * parsed byte can be checked against its formula.
 */
#include "proms/PromImageParser.h"
#include "proms/PromSockets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel
{
namespace
{
// The tail of every report line for a name that gives no socket and a length that places none.
const std::string notOneOf = ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";

const uint8_t* bytes (const std::string& text) { return reinterpret_cast<const uint8_t*> (text.data()); }

// One dump entry in the usual layout, bits least significant first.
std::string entry (int address, int value)
{
    // Bits are written least significant first, so entry (3, 5) yields "Address: 3 [1, 0, 1, 0, 0,
    // 0, 0, 0]".
    std::string line = "Address: " + std::to_string (address) + " [";

    for (int bit = 0; bit < 8; ++bit)
        line += std::string (bit > 0 ? ", " : "") + (((value >> bit) & 1) != 0 ? "1" : "0");

    return line + "]\n";
}

std::string dump (int firstAddress, int lastAddress)
{
    std::string text = "PROM dump\n";

    // Each address gets the byte (a * 37 + 11) & 0xff, e.g. address 7 gives 270 & 0xff = 14, so a
    // misplaced entry shows up as a wrong value.
    for (int a = firstAddress; a <= lastAddress; ++a)
        text += entry (a, (a * 37 + 11) & 0xff);

    return text;
}

struct ParseResult
{
    bool ok;
    std::vector<uint8_t> image;
    std::string error;
};

// socketSize is the length the image must have; the result keeps the flag, the image and the error
// text together.
ParseResult parse (const std::string& text, size_t socketSize)
{
    ParseResult r;
    r.ok = parsePromImage (bytes (text), text.size(), socketSize, r.image, r.error);
    return r;
}
} // namespace

TEST (PromImageNames, SocketFromNameOrLength)
{
    struct Case
    {
        const char* name;
        size_t length;
        std::optional<int> socket;
    };
    // Three rules are shown: a matching name decides over any length; only the first "I", "IC" or
    // digits match in the last path part counts; and lengths 8192, 4096 and 32 place IC77, IC101
    // and IC81 when the name gives nothing, while 256 never does.
    const Case cases[] = {
        { "IC72", 256, promIC72 },
        { "I72", 256, promIC72 },
        { "ic72", 256, promIC72 },
        { "x_IC72", 256, promIC72 },
        { "72.bin", 256, promIC72 },
        { "IC3.bin", 256, promIC3 },
        { "i4.rom", 256, promIC4 },
        { "IC101.bin", 4096, promIC101 },
        { "3IC4.bin", 256, promIC4 },        // a digit before the I is not a letter
        { "IC72.bin", 17, promIC72 },        // the name decides, whatever the length
        { "dumps/IC73.bin", 256, promIC73 }, // folders are cut off
        { "C:\\roms\\ic74.txt", 256, promIC74 },
        { "IC72/notes.bin", 256, std::nullopt }, // only the last part of the name counts
        { "PIC72_IC73.bin", 256, promIC73 },     // PIC72 fails there, the scan moves on
        { "PIC72", 256, std::nullopt },
        { "MIC72", 256, std::nullopt },
        { "IC5", 256, std::nullopt },
        { "IC7201", 256, std::nullopt },
        { "IC5_IC72.bin", 256, std::nullopt }, // only the first match counts
        { "IC5-72.bin", 256, std::nullopt },
        { "5.bin", 256, std::nullopt },
        { "IC 72.bin", 256, std::nullopt },
        { "ICX72.bin", 256, std::nullopt },
        { "x72.bin", 256, std::nullopt },
        { "IC99999999999999999999.bin", 256, std::nullopt },
        { "display.bin", 8192, promIC77 },
        { "rate.bin", 4096, promIC101 },
        { "bcd", 32, promIC81 },
        { "PIC72.bin", 32, promIC81 }, // no socket from the name: the length decides
        { "IC5.bin", 8192, promIC77 },
        { "control.bin", 256, std::nullopt }, // 256 bytes are never placed by length
        { "control.bin", 0, std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (socketForImage (c.name, c.length), c.socket) << c.name << " (" << c.length << " bytes)";
}

TEST (PromImageDumps, ParseResults)
{
    const auto tenGroups = std::string ("Address: 0 [1, 0, 1, 1, 0, 0, 0, 1, 1, 1]\n");
    const std::string letterOnly = "Address: x [1, 0, 1, 1, 0, 0, 0, 1]\n";
    const std::string unclosed = "Address: 0 [1, 0, 1";
    // The error expected when the text is judged as raw data, whose length then fails to match the
    // socket.
    const auto sizeError = [] (const std::string& text, size_t size) {
        return "size " + std::to_string (text.size()) + " bytes, expected " + std::to_string (size);
    };

    struct Case
    {
        const char* what;
        std::string text;
        size_t size;
        bool ok;
        std::string error;
    };
    // When no entry can be read at all (a letter for the address, no closing bracket), the data is
    // treated as raw and the size error appears. Once entries have been read, a broken one ends
    // the scan and the lowest missing address is reported. An address at or past the size is
    // malformed.
    const Case cases[] = {
        { "addresses 0-30 of 32", dump (0, 30), 32, false, "text dump is missing address 31" },
        { "address 32 of 32", dump (0, 32), 32, false, "malformed line in text dump" },
        { "address -1", entry (-1, 5) + dump (0, 31), 32, false, "malformed line in text dump" },
        { "lowest missing address", dump (0, 3) + dump (6, 31), 32, false, "text dump is missing address 4" },
        { "seven groups", dump (0, 30) + "Address: 31 [1, 0, 1, 1, 0, 0, 0]\n", 32, false,
          "malformed line in text dump" },
        { "empty brackets", "Address: 0 []\n", 32, false, "malformed line in text dump" },
        { "letter after Address:", letterOnly, 32, false, sizeError (letterOnly, 32) },
        { "no dump at all", std::string (40, 'a'), 256, false, "size 40 bytes, expected 256" },
        { "empty data", "", 256, false, "size 0 bytes, expected 256" },
        { "no closing bracket", unclosed, 32, false, sizeError (unclosed, 32) },
        { "entries then no bracket", dump (0, 9) + "Address: 10 [1, 0", 32, false, "text dump is missing address 10" },
        { "letter ends the scan", dump (0, 9) + "Address: y [0,0,0,0,0,0,0,0]\n" + dump (10, 31), 32, false,
          "text dump is missing address 10" },
        { "ten groups", tenGroups + dump (1, 31), 32, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = parse (c.text, c.size);
        EXPECT_EQ (r.ok, c.ok);
        EXPECT_EQ (r.error, c.error);
    }
}

TEST (PromImageDumps, FullDumpGivesTheListedBytes)
{
    const auto r = parse (dump (0, 31), 32);
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.image.size(), 32u);

    for (int a = 0; a < 32; ++a)
        EXPECT_EQ (r.image[(size_t) a], (a * 37 + 11) & 0xff) << "address " << a;
}

TEST (PromImageDumps, DigitGroupsAndLayout)
{
    // Each digit group's first digit decides its bit; groups past the eighth are ignored.
    const auto tail = dump (1, 31);
    // Returns -1 on a failed parse, so the value check fails as well instead of reading an empty
    // image.
    const auto value = [&] (const std::string& first) {
        const auto r = parse (first + tail, 32);
        EXPECT_TRUE (r.ok) << r.error << " for " << first;
        return r.ok ? (int) r.image[0] : -1;
    };

    // Bits 0, 2, 3 and 7 are set: 1 + 4 + 8 + 128 = 141, and the ninth and tenth groups change
    // nothing.
    EXPECT_EQ (value ("Address: 0 [1, 0, 1, 1, 0, 0, 0, 1, 1, 1]"), 141);
    // The first digits 1, 3, 5 and 7 set bits 0, 2, 4 and 6 while 2, 4, 6 and 8 clear theirs,
    // giving 0x55.
    EXPECT_EQ (value ("Address: 0 [10, 2, 3, 4, 5, 6, 7, 8]"), 0x55);
    EXPECT_EQ (value ("Address: 0 [1 1 1 1 1 1 1 1]"), 255);
    // Letters separate groups as commas do, so this reads as the same bits as the first case.
    EXPECT_EQ (value ("Address: 0 [a1b0c1d1e0f0g0h1]"), 141);
    // Text between the address and the bracket is passed over; only the eighth group is 1, so the
    // value is 128.
    EXPECT_EQ (value ("Address:+0 (bits follow) = [0,0,0,0,0,0,0,1]"), 128);
    EXPECT_EQ (value ("Address:\n\t 0[1,1,0,0,0,0,0,0]"), 3);

    // A later entry for the same address replaces the earlier one; lines need not be separate.
    const auto r =
        parse (entry (0, 1) + tail + " Address: 0 [0, 1, 0, 0, 0, 0, 0, 0] Address: 5 [1,1,1,1,1,1,1,1]", 32);
    ASSERT_TRUE (r.ok) << r.error;
    // The second entry for address 0 sets only bit 1, giving 2, and it replaces the first entry's
    // 1.
    EXPECT_EQ (r.image[0], 2);
    EXPECT_EQ (r.image[5], 255);
}

TEST (PromImageDumps, DataOfTheSocketSizeIsRaw)
{
    // Even a block that reads as a dump is raw when its length is the socket size.
    std::string text = entry (0, 7);
    // Padding to 64 bytes makes the length equal to the socket size, which takes precedence over
    // the dump layout.
    text.resize (64, ' ');
    const auto r = parse (text, 64);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.image, std::vector<uint8_t> (text.begin(), text.end()));
}

TEST (PromImageAccept, ReportLines)
{
    const std::vector<uint8_t> raw256 (256, 0x42);
    const std::vector<uint8_t> notes (40, 'n');

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>& data;
        bool ok;
        std::string line;
        int socket;
    };
    const Case cases[] = {
        { "IC72.bin", raw256, true, "IC72.bin -> IC72 control\n", promIC72 },
        { "IC73.txt", raw256, true, "IC73.txt -> IC73 control\n", promIC73 },
        { "sub/IC3.bin", raw256, true, "sub/IC3.bin -> IC3 reverb (high)\n", promIC3 },
        { "notes.txt", notes, false, "notes.txt" + notOneOf, -1 },
        { "IC5.bin", raw256, false, "IC5.bin" + notOneOf, -1 },
        { "PIC72.bin", raw256, false, "PIC72.bin" + notOneOf, -1 },
        { "IC77.bin", raw256, false, "IC77.bin: size 256 bytes, expected 8192\n", -1 },
        { "IC72.bin", notes, false, "IC72.bin: size 40 bytes, expected 256\n", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PromSet set;
        // The report must keep the earlier line and gain exactly one more line.
        std::string report = "earlier line\n";
        int socket = -1;
        EXPECT_EQ (acceptPromImage (set, c.name, c.data.data(), c.data.size(), report, socket), c.ok);
        EXPECT_EQ (report, "earlier line\n" + c.line);
        EXPECT_EQ (socket, c.socket);

        // Only the socket that was reported may hold an image; a failed case leaves all of them
        // empty.
        for (int i = 0; i < promSocketCount; ++i)
            EXPECT_EQ (set.images[(size_t) i].empty(), i != c.socket) << "socket " << i;
    }
}

TEST (PromImageAccept, EmptyFileAndDisplayByLength)
{
    PromSet set;
    std::string report;
    // A null pointer with zero length is reported as a size error, not read.
    EXPECT_FALSE (acceptPromImage (set, "IC72.bin", nullptr, 0, report));
    EXPECT_EQ (report, "IC72.bin: size 0 bytes, expected 256\n");

    const std::vector<uint8_t> display (8192, 0x0f);
    report.clear();
    EXPECT_TRUE (acceptPromImage (set, "display.bin", display.data(), display.size(), report));
    EXPECT_EQ (report, "display.bin -> IC77 display\n");
    EXPECT_EQ (set.images[promIC77], display);
}

TEST (PromImageAccept, FailedParseKeepsTheOldImage)
{
    PromSet set;
    const std::vector<uint8_t> old (32, 0x99);
    // A previous image in the socket checks that a failed parse does not touch it.
    set.images[promIC81] = old;

    const auto bad = dump (0, 30);
    std::string report;
    EXPECT_FALSE (acceptPromImage (set, "IC81.txt", bytes (bad), bad.size(), report));
    EXPECT_EQ (report, "IC81.txt: text dump is missing address 31\n");
    EXPECT_EQ (set.images[promIC81], old);

    const auto good = dump (0, 31);
    report.clear();
    EXPECT_TRUE (acceptPromImage (set, "IC81.txt", bytes (good), good.size(), report));
    EXPECT_EQ (report, "IC81.txt -> IC81 BCD->binary\n");
    // A successful parse of the full dump replaces the old bytes with 32 bytes from the formula.
    EXPECT_NE (set.images[promIC81], old);
    EXPECT_EQ (set.images[promIC81].size(), 32u);
}
} // namespace ostrel
