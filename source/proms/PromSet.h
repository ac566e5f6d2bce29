#pragma once

#include "engine/PromImages.h"

#include <cstdint>
#include <string>

namespace ostrel
{
// The PROM images the user has loaded, with the status line that describes them.
// Written and read on the message thread only; the engine runs on its own copy.
struct PromSet
{
    PromImages images; // one vector per socket; loaded exactly when size == socket size
    std::string statusLine;

    bool isLoaded (int socketIndex) const;

    // True when the seven required sockets (IC72-IC76, IC3, IC4) are loaded.
    bool hasRequiredProms() const;

    // Labels of the required sockets that are not loaded, in socket order, joined by ", ".
    std::string listMissingProms() const;

    // Identity of the seven required images (FNV-1a per image, folded in socket order).
    uint32_t promSetHash() const;

    // Number of loaded sockets, required and optional (0 to 10).
    int loadedCount() const;
};

std::string hashText (uint32_t hash); // 8 lower-case hex digits
} // namespace ostrel
