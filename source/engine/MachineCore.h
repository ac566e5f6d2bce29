#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel
{
// The digital side of the unit: registers, RAM, delay memory, converter FIFOs,
// demultiplexer outputs and display registers. The micro-step executor works on
// this record only; MachineEngine owns one and wraps the analogue side around it.
struct MachineCore
{
    static constexpr int ramRows = 128;
    static constexpr int ramRowMask = ramRows - 1; // the row number's seven address lines
    static constexpr int ramWordsPerRow = 16;
    static constexpr int dramWords = 65536;
    static constexpr int fifoDepth = 16;
    static constexpr int demuxChannels = 8; // outputs of each DAC's demultiplexer
    static constexpr int displayRegisterCount = 16;
    static constexpr int reverbPages = 32; // of the reverb PROM pair, selected by the page number's five bits
    static constexpr int reverbWordsPerPage = 8;

    // RAM: 128 rows x 16 words. The engine is touched by one thread at a time
    // (under the processor's engine lock), so its words are plain.
    std::array<uint16_t, ramRows * ramWordsPerRow> ram {};

    int ramRow = 0;     // BCD row of the memory in use; masked with ramRowMask when indexing
    int reverbPage = 0; // 0 .. reverbPages - 1
    bool slideAutoLatch = false;
    int echoLatch = 0;   // 0 or 1
    int currentHalf = 0; // 0 or 1

    uint16_t frameCounter = 0;
    uint16_t addressAccumulator = 0;
    int16_t counter = 0;
    uint16_t bus = 0;
    uint16_t offsetRegister = 0;
    uint8_t zeroFlag = 0;
    uint8_t compareFlag = 1;

    std::array<uint16_t, dramWords> dram {};

    int16_t adcWord = 0;
    double analogueHold = 0.0;

    // FIFOs of DAC1 (index 0) and DAC2 (index 1); counts are 32-bit and wrap.
    std::array<std::array<uint16_t, fifoDepth>, 2> dacFifo {};
    std::array<uint32_t, 2> fifoRead {};
    std::array<uint32_t, 2> fifoWrite {};

    // Held output words of the two demultiplexers: [0] = DAC1 channels 0..7, [1] = DAC2.
    std::array<std::array<int16_t, demuxChannels>, 2> demuxOutputs {};

    std::array<uint16_t, displayRegisterCount> displayRegisters {};

    bool adcClipped = false;

    // Reverb PROM images (IC3 high byte, IC4 low byte); each 256 bytes when the
    // program runs. Point into the engine's private PROM copy.
    const uint8_t* reverbHigh = nullptr;
    const uint8_t* reverbLow = nullptr;

    uint16_t ramWord (int address) const noexcept
    {
        return ram[(size_t) (((ramRow & ramRowMask) * ramWordsPerRow) + (address & (ramWordsPerRow - 1)))];
    }

    void setRamWord (int address, uint16_t value) noexcept
    {
        ram[(size_t) (((ramRow & ramRowMask) * ramWordsPerRow) + (address & (ramWordsPerRow - 1)))] = value;
    }
};
} // namespace ostrel
