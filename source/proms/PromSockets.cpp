/*
 * Defines the fixed socket table that every PROM lookup walks, and maps a board IC number to its
 * socket index by a linear search.
 */
#include "PromSockets.h"

namespace ostrel
{
const std::array<PromSocket, promSocketCount> promSockets { {
    { promIC72, 72, "IC72 control", controlPromSize, true },
    { promIC73, 73, "IC73 control", controlPromSize, true },
    { promIC74, 74, "IC74 control", controlPromSize, true },
    { promIC75, 75, "IC75 control", controlPromSize, true },
    { promIC76, 76, "IC76 control", controlPromSize, true },
    { promIC3, 3, "IC3 reverb (high)", reverbPromSize, true },
    { promIC4, 4, "IC4 reverb (low)", reverbPromSize, true },
    { promIC81, 81, "IC81 BCD->binary", bcdPromSize, false },
    { promIC77, 77, "IC77 display", timeDisplayPromSize, false },
    { promIC101, 101, "IC101 rate display", rateDisplayPromSize, false },
} };

// Returns the first match; the IC numbers in the table are all distinct, so 3 gives the IC3 socket
// and 5 gives nothing.
std::optional<int> socketForIcNumber (int icNumber)
{
    for (const auto& socket : promSockets)
        if (socket.icNumber == icNumber)
            return socket.index;

    return std::nullopt;
}
} // namespace ostrel
