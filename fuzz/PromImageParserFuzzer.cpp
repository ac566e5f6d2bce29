// Fuzzes the PROM image parser: arbitrary names and bytes through parsePromImage
// and acceptPromImage, then the status line of the resulting set.
//
// Input: the last byte picks the socket size the bytes are parsed for; the front
// gives a name of up to 64 characters (FuzzedDataProvider's backslash-ended
// string), and the rest are the image bytes. Besides memory safety the checks hold the parser's contract: a
// success gives exactly the socket's size, a failure leaves the image and the
// set alone and names one of the three errors, every acceptance appends exactly
// one report line, and a raw image of the right size is always taken unchanged.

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

namespace
{
#define FUZZ_CHECK(condition)                                                        \
    do                                                                               \
    {                                                                                \
        if (! (condition))                                                           \
        {                                                                            \
            std::fprintf (stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                            \
        }                                                                            \
    } while (false)

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool isKnownError (const std::string& error)
{
    return error == "malformed line in text dump"
        || startsWith (error, "text dump is missing address ")
        || startsWith (error, "size ");
}

void checkParse (const uint8_t* bytes, size_t length, size_t socketSize)
{
    const std::vector<uint8_t> untouched { 0xA5 };
    std::vector<uint8_t> image = untouched;
    std::string error;

    if (parsePromImage (bytes, length, socketSize, image, error))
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
        const std::string noSocket = name + ": not one of IC3 IC4 IC72-IC76 IC77 IC81 IC101 (name the file after its socket)\n";
        const std::string prefix = name + ": ";
        FUZZ_CHECK (line == noSocket
                    || (startsWith (line, prefix) && isKnownError (line.substr (prefix.size(), line.size() - prefix.size() - 1))));
    }

    // The status line decodes the control images whatever they hold.
    const auto status = promStatusText (set);
    FUZZ_CHECK (startsWith (status, "PROMs loaded  set "));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data (bytes, size);

    static constexpr size_t socketSizes[] = { 32, 256, 4096, 8192 };
    const size_t socketSize = socketSizes[data.ConsumeIntegralInRange<size_t> (0, 3)];
    const std::string name = data.ConsumeRandomLengthString (64);
    const auto image = data.ConsumeRemainingBytes<uint8_t>();

    checkParse (image.data(), image.size(), socketSize);
    checkAccept (name, image.data(), image.size());
    return 0;
}
