// Fuzzes the PROM image parser: arbitrary names and bytes through parsePromImage
// and acceptPromImage, then the status line of the resulting set.
//
// Input: the last byte picks the socket size the bytes are parsed for; the front
// gives a name of up to 64 characters (FuzzedDataProvider's backslash-ended
// string), and the rest are the image bytes. Besides memory safety the checks hold the parser's contract: a
// success gives exactly the socket's size, a failure leaves the image and the
// set alone and names one of the three errors, every acceptance appends exactly
// one report line, and a raw image of the right size is always taken unchanged.
// A second, deliberately plain model of the socket choice and the dump format
// (a character-by-character reading of the format's rules, sharing no code with
// the parser) must agree with the parser on every input.

#include "proms/PromImageParser.h"
#include "proms/PromSet.h"
#include "proms/PromSockets.h"
#include "proms/PromStatus.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FuzzCheck.h"

namespace ostrel
{
namespace
{
// ---------------------------------------------------------------- reference model
bool digit (char c) { return c >= '0' && c <= '9'; }
bool letter (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool space (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The value of a digit run, capped: any run of more than nine significant
// digits is far beyond every IC number and address.
long runValue (const std::string& text, size_t at)
{
    std::string digits;
    while (at < text.size() && digit (text[at]))
        digits += text[at++];
    digits.erase (0, std::min (digits.find_first_not_of ('0'), digits.size() - 1));
    return digits.size() > 9 ? 1000000000L : std::stol (digits);
}

int modelSocket (const std::string& name, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == '\\')
            start = i + 1;
    std::string base = name.substr (start);
    for (auto& c : base)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 32);

    long number = -1;
    for (size_t i = 0; i < base.size() && number < 0; ++i)
    {
        const size_t first = (i + 1 < base.size() && base[i + 1] == 'C') ? i + 2 : i + 1;
        if (base[i] == 'I' && first < base.size() && digit (base[first]) && (i == 0 || ! letter (base[i - 1])))
            number = runValue (base, first);
    }
    if (number < 0 && ! base.empty() && digit (base[0]))
        number = runValue (base, 0);

    for (const auto& socket : promSockets)
        if (number == socket.icNumber)
            return socket.index;
    if (length == timeDisplayPromSize)
        return promIC77;
    if (length == rateDisplayPromSize)
        return promIC101;
    if (length == bcdPromSize)
        return promIC81;
    return -1;
}

// Returns the error text, empty on success (then `image` holds the bytes).
std::string modelParse (const std::string& text, size_t socketSize, std::vector<uint8_t>& image)
{
    if (text.size() == socketSize)
    {
        image.assign (text.begin(), text.end());
        return {};
    }

    std::vector<int> table (socketSize, -1);
    int entries = 0;
    size_t pos = 0;
    const std::string marker = "Address:";

    while (true)
    {
        const size_t found = text.find (marker, pos);
        if (found == std::string::npos)
            break;

        size_t at = found + marker.size();
        while (at < text.size() && space (text[at]))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        if (at >= text.size() || ! digit (text[at]))
            break;
        const long address = negative ? -runValue (text, at) : runValue (text, at);

        const size_t open = text.find ('[', found + marker.size());
        if (open == std::string::npos)
            break;
        const size_t close = text.find (']', open + 1);
        if (close == std::string::npos)
            break;

        // Digit groups between the brackets: each group's first digit gives one bit.
        std::vector<int> bits;
        for (size_t i = open + 1; i < close; ++i)
            if (digit (text[i]) && ! digit (text[i - 1]))
                bits.push_back ((text[i] - '0') & 1);
        if (bits.size() < 8)
            return "malformed line in text dump";
        if (address < 0 || address >= (long) socketSize)
            return "malformed line in text dump";

        int value = 0;
        for (int k = 0; k < 8; ++k)
            value += bits[(size_t) k] << k;
        table[(size_t) address] = value;
        ++entries;
        pos = close;
    }

    if (entries == 0)
        return "size " + std::to_string (text.size()) + " bytes, expected " + std::to_string (socketSize);
    for (size_t a = 0; a < socketSize; ++a)
        if (table[a] < 0)
            return "text dump is missing address " + std::to_string (a);

    image.assign (table.begin(), table.end());
    return {};
}

// ---------------------------------------------------------------- checks
bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool isKnownError (const std::string& error)
{
    return error == "malformed line in text dump" || startsWith (error, "text dump is missing address ")
           || startsWith (error, "size ");
}

void checkParse (const uint8_t* bytes, size_t length, size_t socketSize)
{
    const std::vector<uint8_t> untouched { 0xA5 };
    std::vector<uint8_t> image = untouched;
    std::string error;

    const bool parsed = parsePromImage (bytes, length, socketSize, image, error);

    std::vector<uint8_t> modelImage;
    const std::string text = length > 0 ? std::string (reinterpret_cast<const char*> (bytes), length) : std::string();
    const std::string modelError = modelParse (text, socketSize, modelImage);
    FUZZ_CHECK (parsed == modelError.empty());
    FUZZ_CHECK (parsed ? image == modelImage : error == modelError);

    if (parsed)
    {
        FUZZ_CHECK (image.size() == socketSize);
        if (length == socketSize)
            FUZZ_CHECK (std::equal (image.begin(), image.end(), bytes));
    }
    else
    {
        FUZZ_CHECK (length != socketSize);
        FUZZ_CHECK (image == untouched);
        FUZZ_CHECK (isKnownError (error));
        if (startsWith (error, "size "))
            FUZZ_CHECK (error == "size " + std::to_string (length) + " bytes, expected " + std::to_string (socketSize));
    }
}

void checkAccept (const std::string& name, const uint8_t* bytes, size_t length)
{
    // A set that already holds an image in every socket, so a failure that
    // changed or dropped one would show.
    PromSet set;
    for (const auto& socket : promSockets)
        set.images[(size_t) socket.index].assign (socket.size, (uint8_t) socket.icNumber);
    const PromSet before = set;

    std::string report = "earlier line\n";
    int acceptedSocket = -1;
    const bool accepted = acceptPromImage (set, name, bytes, length, report, acceptedSocket);

    const int socketByModel = modelSocket (name, length);
    FUZZ_CHECK (socketForImage (name, length).value_or (-1) == socketByModel);
    if (accepted)
        FUZZ_CHECK (acceptedSocket == socketByModel);

    FUZZ_CHECK (startsWith (report, "earlier line\n" + name));
    FUZZ_CHECK (report.back() == '\n');

    if (accepted)
    {
        FUZZ_CHECK (acceptedSocket >= 0 && acceptedSocket < promSocketCount);
        const auto& socket = promSockets[(size_t) acceptedSocket];
        FUZZ_CHECK (report == "earlier line\n" + name + " -> " + socket.label + "\n");
        FUZZ_CHECK (set.images[(size_t) acceptedSocket].size() == socket.size);
        for (int i = 0; i < promSocketCount; ++i)
            if (i != acceptedSocket)
                FUZZ_CHECK (set.images[(size_t) i] == before.images[(size_t) i]);
    }
    else
    {
        FUZZ_CHECK (acceptedSocket == -1);
        FUZZ_CHECK (set.images == before.images);

        const std::string line = report.substr (std::string ("earlier line\n").size());
        const std::string noSocket =
            name + ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";
        const std::string prefix = name + ": ";
        FUZZ_CHECK (line == noSocket
                    || (startsWith (line, prefix)
                        && isKnownError (line.substr (prefix.size(), line.size() - prefix.size() - 1))));
    }

    // The status line decodes the control images whatever they hold.
    const auto status = promStatusText (set);
    FUZZ_CHECK (startsWith (status, "PROMs loaded  set "));
}
} // namespace
} // namespace ostrel

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    using namespace ostrel;

    FuzzedDataProvider data (bytes, size);

    static constexpr size_t socketSizes[] = { bcdPromSize, controlPromSize, rateDisplayPromSize, timeDisplayPromSize };
    const size_t socketSize = socketSizes[data.ConsumeIntegralInRange<size_t> (0, 3)];
    const std::string name = data.ConsumeRandomLengthString (64);
    const auto image = data.ConsumeRemainingBytes<uint8_t>();

    checkParse (image.data(), image.size(), socketSize);
    checkAccept (name, image.data(), image.size());
    return 0;
}
