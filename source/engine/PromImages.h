#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel
{
// The ten PROM images of the unit, in socket order. Every image array in the
// program uses this index order; an empty vector means "no image".
enum PromIndex : int
{
    promIC72 = 0,
    promIC73,
    promIC74,
    promIC75,
    promIC76,
    promIC3,
    promIC4,
    promIC81,
    promIC77,
    promIC101,
    promSocketCount
};

using PromImage = std::vector<uint8_t>;
using PromImages = std::array<PromImage, promSocketCount>;

// Exact sizes of the images: those the engine reads, and the two display PROMs
// the panel reads.
constexpr size_t controlPromSize = 256;
constexpr size_t reverbPromSize = 256;
constexpr size_t bcdPromSize = 32;
constexpr size_t timeDisplayPromSize = 8192; // IC77
constexpr size_t rateDisplayPromSize = 4096; // IC101

// True when the seven required images (IC72-IC76, IC3, IC4) each hold exactly 256 bytes.
inline bool requiredImagesPresent (const PromImages& images)
{
    for (int i = promIC72; i <= promIC76; ++i)
        if (images[(size_t) i].size() != controlPromSize)
            return false;
    return images[promIC3].size() == reverbPromSize && images[promIC4].size() == reverbPromSize;
}
} // namespace ostrel
