#pragma once

#include <cstdint>

// The display word the unit would show for a panel value, used while no live
// words arrive (audio stopped) or no complete PROM set is loaded.
namespace ostrel
{
constexpr int slidePositionDisplay = 8;
constexpr int slideRateDisplay = 10;

// value: the display's parameter value in its own units (ms, or rate steps).
uint16_t syntheticWord (int displayIndex, float value) noexcept;
} // namespace ostrel
