#pragma once

#include <cstdint>

// The display word the unit would show for a panel value, used while no live
// words arrive (audio stopped) or no complete PROM set is loaded.
namespace ostrel
{
// displayIndex: the display register, which the unit's program loads from the RAM
// word of the same address; value: that word's panel value in its own units (ms,
// or rate steps).
uint16_t syntheticWord (int displayIndex, float value) noexcept;
} // namespace ostrel
