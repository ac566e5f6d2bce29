#pragma once

#include "Biquad.h"
#include "Compander.h"
#include "CpuFeatures.h"
#include "EngineControls.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ostrel
{
// Gain targets of the analogue controls.
namespace analogue
{
constexpr double machineSmoothing = 0.9983347214509387; // e^(-1/600): 15 ms at 40 kHz
constexpr double demuxScale = 0.00048828125;            // 2^-11: converter word to full scale 1.0
constexpr double feedbackLimit = 4.0;

// The rails of the output amplifier. The mix passes untouched up to +4 dBFS
// (railKnee): the unit's analogue side has headroom over the converters' full
// scale, and the expander's restored transients use some of it. Beyond the knee
// the mix bends over smoothly (tanh: value, slope and curvature join at the knee,
// so the harmonics of a railed wave fall off fast) toward +5.2 dBFS, which only
// a huge input reaches, by rounding. The host-rate output (the up-converted mix
// plus the direct signal, times the trim) goes through the same rails, which also
// catch the converter's overshoot of a railed wave between machine frames, so no
// output sample reaches outputCeiling (+6 dBFS), the documented limit.
constexpr double railKnee = 1.5848931924611136;      // 10^(4/20)
constexpr double railSwing = 0.23480766614886983;    // 10^(5.2/20) - railKnee
constexpr double outputCeiling = 1.9952623149688795; // 10^(6/20): +6 dBFS

double tapGainTarget (float tapLevel) noexcept;      // level squared
double feedbackGainTarget (float feedback) noexcept; // 1.1 * feedback
double levelGain (float levelDb) noexcept;           // 0 at or below -60 dB, else 10^(dB/20)
double wetGainTarget (bool bypass) noexcept;         // 0 when bypassed, else 1
double trimGain (float trimDb) noexcept;             // 10^(dB/20), no floor
double hostSmoothing (double hostRate) noexcept;     // e^(-1/(0.015 * rate))
double lfCornerHz (double lfResponse) noexcept;      // 1000 * 0.02^v: 1000 Hz .. 20 Hz
double hfCornerHz (double hfResponse) noexcept;      // 1000 * 16^v: 1000 Hz .. 16000 Hz

// x itself while |x| <= railKnee, else the soft rail above: |rail (x)| <= railKnee + railSwing.
inline double rail (double x) noexcept
{
    const double a = std::abs (x);
    if (! (a > railKnee))
        return x;
    const double y = railKnee + railSwing * std::tanh ((a - railKnee) / railSwing);
    return x < 0.0 ? -y : y;
}

} // namespace analogue

// The analogue circuitry around the digital core: smoothed gains, the compressor
// before the converter, the sixteen expanders after the demultiplexers, the output
// mix and the feedback path with its LF (high-pass) and HF (low-pass) sections.
struct AnalogueStages
{
    std::array<double, 8> tapGains {};
    double feedbackGain = 0.0;
    double inputGain = 0.0;
    double bypassGain = 0.0;
    double wetGain = 0.0;

    double machineCoefficient = analogue::machineSmoothing;
    double hostCoefficient = 0.0;

    double lastHf = -1.0;
    double lastLf = -1.0;

    Compressor compressor;
    ExpanderBank expanders;

    Biquad lfSection;
    Biquad hfSection;

    double previousMono = 0.0;
    double feedbackValue = 0.0;

    // Targets of the smoothed gains (8 taps, feedback, wet; input, bypass) and
    // whether the last step of each group changed nothing.
    std::array<double, 10> machineTargets {};
    std::array<double, 2> hostTargets {};
    bool machineGainsSettled = false;
    bool hostGainsSettled = false;

    // Sets both smoothing coefficients, restarts the compander, the filters and the
    // feedback loop, and rebuilds both filter sections from the controls. Gains are kept.
    void prepare (double hostRate, const EngineControls& controls) noexcept;

    // Every smoothed gain jumps to its target; filters follow moved controls.
    void applyControlsNow (const EngineControls& controls) noexcept;

    // One machine-rate smoothing step of the tap, feedback and wet gains:
    // setMachineTargets, then stepMachineGains.
    void smoothMachineGains (const EngineControls& controls) noexcept;

    // Takes the targets of the machine-rate gains from the controls.
    void setMachineTargets (const EngineControls& controls) noexcept;

    // One smoothing step toward the targets. Once a step left every gain exactly
    // as it was, the next ones would too: they are skipped until a target moves.
    void stepMachineGains() noexcept;

    // Takes the targets of the host-rate input and bypass gains.
    void setHostTargets (double inputTarget, double bypassTarget) noexcept;

    // One host-rate smoothing step of the input and bypass gains, skipped like
    // the machine-rate step once it changes nothing.
    void stepHostGains() noexcept
    {
        if (hostGainsSettled)
            return;
        const double nextInput = hostCoefficient * inputGain + (1.0 - hostCoefficient) * hostTargets[0];
        const double nextBypass = hostCoefficient * bypassGain + (1.0 - hostCoefficient) * hostTargets[1];
        hostGainsSettled = sameBits (nextInput, inputGain) && sameBits (nextBypass, bypassGain);
        inputGain = nextInput;
        bypassGain = nextBypass;
    }

    // Equal to the bit, so that a skipped step is exactly the step it stands for
    // (keeps the sign of a zero; a NaN never settles).
    static bool sameBits (double a, double b) noexcept;

    // Rebuilds a filter section whose control moved by more than 1e-6 since it was made.
    void updateFilters (const EngineControls& controls) noexcept;

    // The unit's analogue input: the frame's input plus last frame's feedback,
    // through the compressor when the compander is engaged.
    double inputStage (double x, bool companderEngaged) noexcept
    {
        const double v = x + feedbackValue;
        return companderEngaged ? compressor.process (v) : v;
    }

    // Expands and mixes the sixteen held demultiplexer words into left and right,
    // puts both through the output rails, runs the feedback path from the railed
    // mix and writes (wet * left, wet * right).
    void outputStage (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs, const EngineControls& controls,
                      float output[2]) noexcept;

    // outputStage for sixteen demultiplexer words that are all 0: every
    // expanded word and both sums are then +0, so only the expander envelopes
    // and the feedback path (which still rings out) move. The same arithmetic
    // as outputStage, so every output bit and every state match it.
    void outputStageAtRest (const EngineControls& controls, float output[2]) noexcept;

    // The output stage in its baseline form even on a CPU with AVX (the tests
    // compare the two forms, which give the same bits).
    void forceBaselineVectors (bool force) noexcept;
    bool usesAvxVectors() const noexcept { return avxVectors; }

private:
    // The feedback path from the mix's mono sum, shared by both forms above.
    inline void feedbackPath (double mono) noexcept;

    // outputStage's body after the words are scaled (into z), compiled twice:
    // for the baseline and for AVX.
    inline void expandAndMix (std::array<double, 16>& z, const EngineControls& controls, float output[2]) noexcept;
    void outputStageBaseline (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs, const EngineControls& controls,
                              float output[2]) noexcept;
    void outputStageAtRestAvx (const EngineControls& controls, float output[2]) noexcept;
    inline void restStage (float output[2]) noexcept;
    void outputStageAvx (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs, const EngineControls& controls,
                         float output[2]) noexcept;

    // The delay mode's routing of the eight taps, made from the tap output
    // switches (`routedOutputs`) whenever they differ from the last: the taps
    // each side sums, in tap order, at the end of the list (the first
    // 8 - count entries are unused). Made for a value no switch has, so that
    // both lists start empty and true to it.
    void routeTaps (const std::array<int, 8>& tapOutput) noexcept;
    std::array<int, 8> routedOutputs { -1, -1, -1, -1, -1, -1, -1, -1 };
    std::array<uint8_t, 8> leftTaps {}, rightTaps {};
    int leftTapCount = 0, rightTapCount = 0;

    bool avxVectors = cpuHasAvx();
};
} // namespace ostrel
