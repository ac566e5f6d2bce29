#pragma once

#include "PromImages.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ostrel
{
// Micro-steps in each of the two halves (programs) of the control PROMs: a half
// is one frame, addressed by the step counter; the address bit above it picks the half.
constexpr int stepsPerHalf = 128;

// Event kinds produced by decoding the five control PROMs.
enum class StepKind : uint8_t
{
    FrameStart = 0,
    AdcConvert = 1,
    BusTransfer = 2,
    RamWrite = 3,
    AddressClear = 4,
    AddressAdd = 5,
    ZeroTest = 6,
    Compare = 7,
    DramAccess = 8,
    DisplayWrite = 9,
    DemuxLatch = 10,
    CounterOp = 11,
    ModeLatch = 12
};

constexpr int stepKindCount = 13;

// The bits of a BusTransfer's select byte: the drivers of the data bus (at most
// one in a working program) and of the offset bus.
namespace busSelect
{
constexpr int ram = 1;
constexpr int reverb = 2;
constexpr int counter = 4;
constexpr int frameToOffset = 8;
constexpr int counterToOffset = 16;
} // namespace busSelect

// One decoded event: 5 packed bytes {step, kind, address, select, detail}.
#pragma pack(push, 1)
struct StepEvent
{
    uint8_t step;
    uint8_t kind;
    uint8_t address;
    uint8_t select;
    uint8_t detail;
};
#pragma pack(pop)

static_assert (sizeof (StepEvent) == 5, "StepEvent must stay 5 packed bytes");

// The decoded program of both PROM halves.
struct ControlProgram
{
    std::array<std::vector<StepEvent>, 2> events;
    int latchStep = stepsPerHalf - 1;
    int busConflicts = 0;
    std::array<std::vector<int>, 2> conflictSteps;
    std::array<int, 2> splitIndex {};
    std::array<std::array<int, 16>, 2> kindCounts {};

    // Fills the program from IC72-IC76; false (and nothing changed) when any of
    // the five is not exactly 256 bytes.
    bool decode (const PromImages& images);
};

// The pattern test used only by the status line.
bool checkExpectedSequence (const ControlProgram& program);
} // namespace ostrel
