#pragma once

#include "AnalogueStages.h"
#include "CompiledProgram.h"
#include "ControlProgram.h"
#include "ConverterKernels.h"
#include "EngineControls.h"
#include "MachineCore.h"
#include "MemoryWordCodec.h"
#include "PromImages.h"
#include "RateConverter.h"
#include "ReferenceRateConverter.h"
#include "ResamplingKernel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel
{
// The emulated unit as one object: a private copy of the PROM set, the decoded
// control program, the digital machine, the panel controls, the analogue stages
// and the two rate converters joining the host rate to the 40 kHz frame rate.
// Built and prepared on the message thread; runFrame and processChunk run on the
// audio thread and never allocate. Not copyable: the converters point at the
// kernels the engine holds.
class MachineEngine
{
public:
    MachineEngine();
    MachineEngine (const MachineEngine&) = delete;

    // How many engines this process has constructed: building one is not free,
    // and tests check that a processor builds no more than it needs.
    static int constructedCount() noexcept { return constructions.load(); }
    MachineEngine& operator= (const MachineEngine&) = delete;

    // Copies the images, decodes the program when the seven required images are
    // 256 bytes each, and resets the machine.
    void loadProms (const PromImages& images);

    // Stores the host rate, sets the smoothing coefficients, restarts the filters,
    // compander and feedback loop, fetches the rate's kernels (shared, built on
    // first use), and builds the converters, latency and the dry delay. The
    // machine state and the smoothed gains are kept.
    void prepare (double sampleRate);

    // Converts with ReferenceRateConverter from the next prepare on (tests compare
    // the two). Rates that are not whole numbers always use it.
    void useReferenceConverters (bool useReference) noexcept { referenceRequested = useReference; }
    bool isUsingReferenceConverters() const noexcept { return referenceInUse; }

    // Runs the frames with the interpreted executor (executeFrameEvents on the
    // decoded program) instead of the compiled one. Both leave the machine in
    // the same state; the interpreted form is the reference a user or a test
    // can compare the fast path with. Takes effect at the next frame.
    void useReferenceExecutor (bool useReference) noexcept { referenceExecutor = useReference; }
    bool isUsingReferenceExecutor() const noexcept { return referenceExecutor; }

    // Remembers the host rate and its latency without preparing: no kernels are
    // fetched and processChunk outputs silence until prepare. For an engine built
    // before the host has said which rate it runs at.
    void setRateUnprepared (double newSampleRate) noexcept;
    bool isPrepared() const noexcept { return ! dryDelay.empty(); }

    EngineControls controls; // written by the processor before every block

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

    // The rest gate: in a frame that starts with DRAM, the DAC FIFOs, the
    // demultiplexer outputs and the converter word all 0, and whose conversions
    // give 0, the program can only move zeros to the outputs: the expansion and
    // the mix are skipped, and the program runs in its rest form (no data
    // moves; registers, RAM and displays as ever; see CompiledProgram); the
    // input stage and the feedback path ringing out run as ever. The output and
    // the machine's state are the same to the bit. The count of frames run at rest
    // tells when it engages; disabling the gate is for the tests that compare.
    int64_t getFramesAtRest() const noexcept { return framesAtRest; }
    void useRestGate (bool enabled) noexcept
    {
        restGateEnabled = enabled;
        restContinues = false;
    }

    const ControlProgram& getProgram() const noexcept { return program; }
    const CompiledProgram& getCompiledProgram() const noexcept { return compiledProgram; }
    const PromImages& getProms() const noexcept { return proms; }
    int getReverbPage() const noexcept { return core.reverbPage; }

    // Inspection of the analogue and conversion state (tests, tools).
    const AnalogueStages& getAnalogueStages() const noexcept { return analogue; }
    const RateConverter& getInputConverter() const noexcept { return inputConverter; }
    const RateConverter& getOutputConverter() const noexcept { return outputConverter; }
    const std::shared_ptr<const ConverterKernels>& getConverterKernels() const noexcept { return kernels; }

    MachineCore core; // public: tests, the trace tool and the reverb pointers

private:
    void resetMachine() noexcept;
    void refreshRowTargets() noexcept;
    int writeRowWords (bool immediate) noexcept;
    void takeControls() noexcept;
    bool dataPathAtRest() noexcept;
    bool mayBeAtRest() noexcept
    {
        // The converter word is nonzero in almost every busy frame: decided here, inline.
        if (core.adcWord == 0)
            return restGateEnabled && dataPathAtRest();
        dramClear = false;
        restContinues = false;
        return false;
    }

    template <typename Converter>
    void convertChunk (Converter& down, Converter& up, const float* monoInput, int numSamples, float* outL,
                       float* outR) noexcept;

    static std::atomic<int> constructions;

    PromImages proms;
    ControlProgram program;
    CompiledProgram compiledProgram; // what runFrame executes; `program` stays the reference
    bool programValid = false;
    bool referenceExecutor = false;

    // The rest gate. `dramClear`: every DRAM word is known to be 0 (found by a
    // scan, kept while only zeros can be written); a failed scan waits
    // dramScanInterval frames before the next.
    static constexpr int dramScanInterval = 4096;
    bool restGateEnabled = true;
    bool dramClear = false;
    bool restContinues = false; // the last frame ran at rest: FIFOs and outputs hold zeros
    int dramScanWait = 0;
    int64_t framesAtRest = 0;

    double sampleRate = 48000.0;
    int latencySamples = 0;

    // The words 0-11 of the RAM row and the reverb page, made from the controls,
    // with the control values they were made from.
    struct RowTargets
    {
        std::array<double, tapCount> tapTimeMs {};
        double slidePositionMs = 0, slideAutoLimitMs = 0, slideAutoRate = 0, echoTimeMs = 0;
        std::array<uint16_t, memoryWordCount> words {};
        int reverbTens = 0, reverbUnits = 0, reverbPage = 0;
        bool encoded = false;
    };
    RowTargets rowTargets;

    // True while processChunk runs frames, and once its first frame has taken
    // the controls (targets, filters, row words) for the rest of the chunk.
    bool chunkRunning = false;
    bool controlsTaken = false;

    AnalogueStages analogue;

    std::shared_ptr<const ConverterKernels> kernels;
    RateConverter inputConverter;
    RateConverter outputConverter;
    ReferenceRateConverter referenceInput;
    ReferenceRateConverter referenceOutput;
    bool referenceRequested = false;
    bool referenceInUse = false;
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
} // namespace ostrel
