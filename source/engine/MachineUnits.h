#pragma once

namespace ostrel
{
// The unit runs at a fixed 40000 frames per second; one frame is 25 microseconds
// and 128 micro-steps. Delay times inside the unit are counted in frames.
constexpr int MACHINE_RATE = 40000;
constexpr double framesPerMs = 40.0;
constexpr double maxTimeMs = 1638.375; // 65535 frames
constexpr double minSlideMs = -819.2;  // -32768 frames
constexpr double maxSlideMs = 819.175; //  32767 frames
} // namespace ostrel
