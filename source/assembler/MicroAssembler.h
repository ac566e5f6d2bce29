#pragma once

#include "engine/ControlProgram.h"
#include "engine/MachineCore.h"
#include "engine/PromImages.h"

#include <array>
#include <string>
#include <vector>

namespace ostrel
{
// Assembler for the unit's micro-programs. A source names, step by step, the
// control lines that are active; the assembler turns that into the five control
// PROM images (IC72-IC76), a reverb table into the two reverb PROMs (IC3 high
// byte, IC4 low byte) and always produces the BCD-to-binary translation PROM
// (IC81). The format is described in docs/program-format.md.
//
// A tool for writing programs, not part of the running machine: the engine never
// includes it. Plain C++ on purpose: the engine tests assemble the demo program
// and run it.

// One source text and the name its messages carry (usually the file path).
struct MicroSource
{
    std::string name;
    std::string text;
};

// A mistake in a source. line is 1-based; 0 when the message concerns the
// source as a whole (a missing reverb page).
struct MicroAssemblyError
{
    std::string file;
    int line = 0;
    std::string message;

    // "FILE:LINE: message", or "FILE: message" without a line.
    std::string text() const;
};

struct MicroAssembly
{
    bool hasControl = false; // some source has a "half" section
    bool hasReverb = false;  // some source has a "reverb" line

    std::array<PromImage, 5> control; // IC72, IC73, IC74, IC75, IC76 (256 bytes each when hasControl)
    PromImage reverbHigh;             // IC3 (256 bytes when hasReverb)
    PromImage reverbLow;              // IC4
    PromImage bcd;                    // IC81 (32 bytes, always)

    std::vector<MicroAssemblyError> errors;

    bool ok() const noexcept { return errors.empty(); }

    // The images in socket order; sockets this assembly did not produce stay empty.
    PromImages images() const;
};

// Assembles the sources in order as one program (names defined in one source
// are known in the later ones). Every error found is reported, not only the first.
MicroAssembly assembleMicroProgram (const std::vector<MicroSource>& sources);

// The IC81 image: byte (T & 3) * 8 + (U >> 1) holds the binary number of the
// program pair (T*10 + U) >> 1, so that the engine's translation of tens T and
// units U gives the page T*10 + U for every program 00-31.
PromImage bcdTranslationImage();

// Idle byte of each control PROM: every level line at its inactive level, every
// strobe at rest, no DAC selected, address 0.
namespace microcode
{
constexpr uint8_t idle72 = 0x1F;
constexpr uint8_t idle73 = 0xD4;
constexpr uint8_t idle74 = 0x20;
constexpr uint8_t idle75 = 0x09;
constexpr uint8_t idle76 = 0x06;

// A reverb program's eight tap times fill one page of the reverb PROM pair.
constexpr int reverbPages = MachineCore::reverbPages;
constexpr int tapsPerPage = MachineCore::reverbWordsPerPage;
} // namespace microcode
} // namespace ostrel
