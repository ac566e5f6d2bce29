#pragma once

#include "engine/PromImages.h"

#include <array>
#include <cstddef>
#include <optional>

namespace ostrel
{
// One PROM socket of the circuit board: where an image belongs and how large it is.
struct PromSocket
{
    int index;         // position in every image array (PromIndex order)
    int icNumber;      // the number printed on the board, e.g. 72 for IC72
    const char* label; // the text shown to the user
    size_t size;       // exact image size in bytes
    bool required;     // the seven PROMs without which the unit cannot run
};

// The ten sockets in index order: IC72-IC76, IC3, IC4, IC81, IC77, IC101.
extern const std::array<PromSocket, promSocketCount> promSockets;

// Index of the socket with this IC number, or nothing when no socket has it.
std::optional<int> socketForIcNumber (int icNumber);
} // namespace ostrel
