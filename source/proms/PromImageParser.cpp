#include "PromImageParser.h"

#include "PromSockets.h"

namespace ostrel
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isWhiteSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Value of the digit run starting at `pos`, saturated well above any IC number or
// address so that long runs cannot overflow.
long readDigitRun (const std::string& text, size_t pos)
{
    constexpr long ceiling = 1000000000L;
    long value = 0;

    for (; pos < text.size() && isDigit (text[pos]); ++pos)
        value = value >= ceiling ? ceiling : value * 10 + (text[pos] - '0');

    return value;
}

// The IC number a name carries: the first "IC<digits>" or "I<digits>" that does not
// follow a letter, else the digits the name starts with. Only the first match counts.
std::optional<long> icNumberInName (const std::string& name)
{
    const auto slash = name.find_last_of ("/\\");
    std::string base = slash == std::string::npos ? name : name.substr (slash + 1);

    for (auto& c : base)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');

    for (size_t i = 0; i < base.size(); ++i)
    {
        if (base[i] != 'I')
            continue;

        const size_t firstDigit = (i + 1 < base.size() && base[i + 1] == 'C') ? i + 2 : i + 1;

        if (firstDigit >= base.size() || ! isDigit (base[firstDigit]))
            continue;

        // PIC72 or MIC72 name another part, not a socket.
        if (i > 0 && isAsciiLetter (base[i - 1]))
            continue;

        return readDigitRun (base, firstDigit);
    }

    if (! base.empty() && isDigit (base[0]))
        return readDigitRun (base, 0);

    return std::nullopt;
}

// One "Address:" entry's address: white space, an optional sign, then digits.
bool readAddress (const std::string& text, size_t pos, long& address)
{
    while (pos < text.size() && isWhiteSpace (text[pos]))
        ++pos;

    bool negative = false;

    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';

    if (pos >= text.size() || ! isDigit (text[pos]))
        return false;

    const long magnitude = readDigitRun (text, pos);
    address = negative ? -magnitude : magnitude;
    return true;
}

// Reads the eight bits between the brackets, least significant first: each run of
// digits is one bit, set when its first digit is odd. False with fewer than eight.
bool readBits (const std::string& text, size_t open, size_t close, int& value)
{
    value = 0;
    int groups = 0;
    size_t pos = open + 1;

    while (pos < close && groups < 8)
    {
        if (! isDigit (text[pos]))
        {
            ++pos;
            continue;
        }

        if ((text[pos] - '0') % 2 == 1)
            value |= 1 << groups;

        ++groups;

        while (pos < close && isDigit (text[pos]))
            ++pos;
    }

    return groups == 8;
}

const char* const malformedDump = "malformed line in text dump";
} // namespace

std::optional<int> socketForImage (const std::string& name, size_t length)
{
    if (const auto number = icNumberInName (name))
        if (*number <= 1000)
            if (const auto socket = socketForIcNumber ((int) *number))
                return socket;

    // Only the optional PROMs have sizes of their own; a 256-byte image needs a name.
    switch (length)
    {
        case timeDisplayPromSize: return (int) promIC77;
        case rateDisplayPromSize: return (int) promIC101;
        case bcdPromSize: return (int) promIC81;
        default: return std::nullopt;
    }
}

bool parsePromImage (const uint8_t* data, size_t length, size_t socketSize, std::vector<uint8_t>& image,
                     std::string& error)
{
    if (length == socketSize)
    {
        image.assign (data, data + length);
        return true;
    }

    const std::string text = length > 0 ? std::string (reinterpret_cast<const char*> (data), length) : std::string();
    const std::string marker = "Address:";
    std::vector<int> table (socketSize, -1);
    size_t entries = 0;
    size_t pos = 0;

    for (;;)
    {
        const auto found = text.find (marker, pos);

        if (found == std::string::npos)
            break;

        long address = 0;

        if (! readAddress (text, found + marker.size(), address))
            break;

        const auto open = text.find ('[', found + marker.size());

        if (open == std::string::npos)
            break;

        const auto close = text.find (']', open + 1);

        if (close == std::string::npos)
            break;

        int value = 0;

        if (! readBits (text, open, close, value))
        {
            error = malformedDump;
            return false;
        }

        if (address < 0 || (size_t) address >= socketSize)
        {
            error = malformedDump;
            return false;
        }

        table[(size_t) address] = value;
        ++entries;
        pos = close;
    }

    if (entries == 0)
    {
        error = "size " + std::to_string (length) + " bytes, expected " + std::to_string (socketSize);
        return false;
    }

    for (size_t address = 0; address < socketSize; ++address)
    {
        if (table[address] < 0)
        {
            error = "text dump is missing address " + std::to_string (address);
            return false;
        }
    }

    image.assign (table.begin(), table.end());
    return true;
}

bool acceptPromImage (PromSet& set, const std::string& name, const uint8_t* data, size_t length, std::string& report,
                      int& acceptedSocket)
{
    const auto socket = socketForImage (name, length);

    if (! socket)
    {
        report += name + ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";
        return false;
    }

    const auto& row = promSockets[(size_t) *socket];
    std::vector<uint8_t> image;
    std::string error;

    if (! parsePromImage (data, length, row.size, image, error))
    {
        report += name + ": " + error + "\n";
        return false;
    }

    set.images[(size_t) *socket] = std::move (image);
    acceptedSocket = *socket;
    report += name + " -> " + row.label + "\n";
    return true;
}

bool acceptPromImage (PromSet& set, const std::string& name, const uint8_t* data, size_t length, std::string& report)
{
    int acceptedSocket = -1;
    return acceptPromImage (set, name, data, length, report, acceptedSocket);
}
} // namespace ostrel
