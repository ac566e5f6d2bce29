#pragma once

// Complete PROM sets whose five control images hold one byte value throughout,
// beside zero reverb images. 0xFF sets every field of every decoded step; 0x00
// makes every step drive every bus, write RAM and reach the delay memory (the
// heaviest program). For tests that need a unit that runs, not a useful one.

#include "engine/PromImages.h"

#include <cstdint>

namespace ostrel
{
inline PromImages uniformProgramImages (uint8_t controlByte)
{
    PromImages images;
    for (int socket = promIC72; socket <= promIC76; ++socket)
        images[(size_t) socket].assign (controlPromSize, controlByte);
    images[promIC3].assign (reverbPromSize, 0);
    images[promIC4].assign (reverbPromSize, 0);
    return images;
}
} // namespace ostrel
