#pragma once

namespace ostrel
{
// The unit runs at a fixed 40000 frames per second; one frame is 25 microseconds
// and 128 micro-steps. Delay times inside the unit are counted in frames.
constexpr int MACHINE_RATE = 40000;
constexpr double framesPerMs = MACHINE_RATE / 1000.0;
constexpr double msPerFrame = 1.0 / framesPerMs; // 0.025 ms: the finest step of every time
constexpr double maxTimeMs = 1638.375;           // 65535 frames
constexpr double minSlideMs = -819.2;            // -32768 frames
constexpr double maxSlideMs = 819.175;           //  32767 frames

// The auto-slide rate as the panel sets it: 0 .. 1999, the top one step every frame.
constexpr double maxAutoSlideRate = 1999.0;

// The unit's delay taps, each with its time, level and output.
constexpr int tapCount = 8;
} // namespace ostrel
