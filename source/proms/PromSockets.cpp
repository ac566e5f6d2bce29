#include "PromSockets.h"

namespace ostrel
{
const std::array<PromSocket, promSocketCount> promSockets { {
    { promIC72, 72, "IC72 control", 256, true },
    { promIC73, 73, "IC73 control", 256, true },
    { promIC74, 74, "IC74 control", 256, true },
    { promIC75, 75, "IC75 control", 256, true },
    { promIC76, 76, "IC76 control", 256, true },
    { promIC3, 3, "IC3 reverb (high)", 256, true },
    { promIC4, 4, "IC4 reverb (low)", 256, true },
    { promIC81, 81, "IC81 BCD->binary", 32, false },
    { promIC77, 77, "IC77 display", 8192, false },
    { promIC101, 101, "IC101 rate display", 4096, false },
} };

std::optional<int> socketForIcNumber (int icNumber)
{
    for (const auto& socket : promSockets)
        if (socket.icNumber == icNumber)
            return socket.index;

    return std::nullopt;
}
} // namespace ostrel
