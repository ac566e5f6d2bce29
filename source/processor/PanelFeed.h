#pragma once

#include "engine/MachineEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace ostrel
{
// What the audio thread hands to the panel: after every processed block the
// engine's display registers, input level, overload flag and status word, and a
// block count that tells the panel the audio is running. Plain atomics, written
// only by the audio thread and read by the panel's timer without a lock.
class PanelFeed
{
public:
    // After a processed block: counts the block first, then copies the engine's
    // outputs, so a panel that sees the new count reads this block's words.
    void publish (const MachineEngine& unit) noexcept;

    // After a bypassed block: the unit is not heard, so the level falls to the
    // bottom of the meter and the overload lamp goes out. The words stay.
    void publishBypassed() noexcept;

    static constexpr int displayWordCount = MachineCore::displayRegisterCount;
    std::array<std::atomic<int16_t>, displayWordCount> displayWords {}; // value-initialised: all 0
    std::atomic<float> meterDb { -120.0f };
    std::atomic<bool> overload { false };
    std::atomic<int> statusWord { 0 };
    std::atomic<int> blockCounter { 0 };
};
} // namespace ostrel
