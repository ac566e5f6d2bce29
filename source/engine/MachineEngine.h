#pragma once

#include "AnalogueStages.h"
#include "CompiledProgram.h"
#include "ControlProgram.h"
#include "EngineControls.h"
#include "MachineCore.h"
#include "PromImages.h"
#include "RateConverter.h"
#include "ResamplingKernel.h"

#include <cstdint>
#include <vector>

// The emulated unit as one object: a private copy of the PROM set, the decoded
// control program, the digital machine, the panel controls, the analogue stages
// and the two rate converters joining the host rate to the 40 kHz frame rate.
// Built and prepared on the message thread; runFrame and processChunk run on the
// audio thread and never allocate. Not copyable: the converters point at the
// engine's own kernels.
class MachineEngine
{
public:
    MachineEngine();
    MachineEngine (const MachineEngine&) = delete;
    MachineEngine& operator= (const MachineEngine&) = delete;

    // Copies the images, decodes the program when the seven required images are
    // 256 bytes each, and resets the machine.
    void loadProms (const PromImages& images);

    // Stores the host rate, sets the smoothing coefficients, restarts the filters,
    // compander and feedback loop, builds the kernels, converters, latency and the
    // dry delay. The machine state and the smoothed gains are kept.
    void prepare (double sampleRate);

    EngineControls controls;   // written by the processor before every block

    // Selects the RAM row of a delay memory (0..79, binary-coded decimal).
    void setMemoryNumber (int memoryNumber) noexcept;

    // Every smoothed gain to its target at once; filters follow moved controls.
    void applyControlsNow() noexcept;

    // Writes words 0-11 of the current RAM row from the controls (gliding unless
    // immediate or the time-edit glide is off), refreshes the slide-auto and echo
    // latches and the reverb page; returns the page.
    int writeMemoryRow (bool immediate) noexcept;

    // One machine frame on one down-converted input value; output is left, right.
    void runFrame (double input, float output[2]) noexcept;

    // Runs one chunk of mono host samples: host-rate gain smoothing, the dry path,
    // the input converter, every frame that can be produced, the output converter;
    // outL/outR = (unit output + dry * bypass gain) * trim.
    void processChunk (const float* monoInput, int numSamples, float* outL, float* outR) noexcept;

    bool isProgramValid() const noexcept { return programValid; }
    int getLatencySamples() const noexcept { return latencySamples; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Published outputs, read by the processor after each block.
    float getMeterDb() const noexcept { return meterDb; }
    bool getOverload() const noexcept { return overload; }
    int getStatusWord() const noexcept { return statusWord; }
    uint16_t getDisplayRegister (int index) const noexcept;

    const ControlProgram& getProgram() const noexcept { return program; }
    const CompiledProgram& getCompiledProgram() const noexcept { return compiledProgram; }
    const PromImages& getProms() const noexcept { return proms; }
    int getReverbPage() const noexcept { return core.reverbPage; }

    // Inspection of the analogue and conversion state (tests, tools).
    const AnalogueStages& getAnalogueStages() const noexcept { return analogue; }
    const RateConverter& getInputConverter() const noexcept { return inputConverter; }
    const RateConverter& getOutputConverter() const noexcept { return outputConverter; }
    const ResamplingKernel& getInputKernel() const noexcept { return inputKernel; }
    const ResamplingKernel& getOutputKernel() const noexcept { return outputKernel; }

    MachineCore core;   // public: tests, the trace tool and the reverb pointers

private:
    void resetMachine() noexcept;
    void writeRowWord (int address, uint16_t target, bool glide) noexcept;

    PromImages proms;
    ControlProgram program;
    CompiledProgram compiledProgram;   // what runFrame executes; `program` stays the reference
    bool programValid = false;

    double sampleRate = 48000.0;
    int latencySamples = 0;

    AnalogueStages analogue;

    ResamplingKernel inputKernel;
    ResamplingKernel outputKernel;
    RateConverter inputConverter;
    RateConverter outputConverter;
    std::vector<float> dryDelay;
    int dryIndex = 0;

    // Published outputs and their working values.
    float meterDb = -120.0f;
    bool overload = false;
    int statusWord = 0;
    float peak = 0.0f;
    int overloadHold = 0;
    int meterFrameCount = 0;
};
