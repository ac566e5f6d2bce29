#include "AnalogueStages.h"

#include "MachineUnits.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
    #include <immintrin.h>
#endif

namespace ostrel
{
namespace analogue
{
double tapGainTarget (float tapLevel) noexcept
{
    const double level = tapLevel;
    return level * level;
}

double feedbackGainTarget (float feedback) noexcept { return 1.1 * (double) feedback; }

double levelGain (float levelDb) noexcept { return levelDb <= -60.0f ? 0.0 : std::pow (10.0, (double) levelDb / 20.0); }

double wetGainTarget (bool bypass) noexcept { return bypass ? 0.0 : 1.0; }

double trimGain (float trimDb) noexcept { return std::pow (10.0, (double) trimDb / 20.0); }

double hostSmoothing (double hostRate) noexcept { return std::exp (-1.0 / (0.015 * hostRate)); }

double lfCornerHz (double lfResponse) noexcept { return 1000.0 * std::pow (0.02, lfResponse); }

double hfCornerHz (double hfResponse) noexcept { return 1000.0 * std::pow (16.0, hfResponse); }
} // namespace analogue

namespace
{
constexpr double filterTolerance = 1e-6;

double smoothStep (double value, double target, double coefficient) noexcept
{
    return value * coefficient + target * (1.0 - coefficient);
}
} // namespace

void AnalogueStages::prepare (double hostRate, const EngineControls& controls) noexcept
{
    machineCoefficient = analogue::machineSmoothing;
    hostCoefficient = analogue::hostSmoothing (hostRate);
    machineGainsSettled = false;
    hostGainsSettled = false;

    compressor.reset();
    expanders.reset();

    lfSection.resetState();
    hfSection.resetState();
    previousMono = 0.0;
    feedbackValue = 0.0;

    lastHf = -1.0;
    lastLf = -1.0;
    updateFilters (controls);
}

void AnalogueStages::applyControlsNow (const EngineControls& controls) noexcept
{
    for (size_t i = 0; i < tapGains.size(); ++i)
        tapGains[i] = analogue::tapGainTarget (controls.tapLevel[i]);
    feedbackGain = analogue::feedbackGainTarget (controls.feedback);
    inputGain = analogue::levelGain (controls.inputLevelDb);
    bypassGain = analogue::levelGain (controls.bypassLevelDb);
    wetGain = analogue::wetGainTarget (controls.bypass);
    machineGainsSettled = false;
    hostGainsSettled = false;
    updateFilters (controls);
}

void AnalogueStages::smoothMachineGains (const EngineControls& controls) noexcept
{
    setMachineTargets (controls);
    stepMachineGains();
}

bool AnalogueStages::sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

void AnalogueStages::setMachineTargets (const EngineControls& controls) noexcept
{
    std::array<double, 10> targets;
    for (size_t i = 0; i < tapGains.size(); ++i)
        targets[i] = analogue::tapGainTarget (controls.tapLevel[i]);
    targets[8] = analogue::feedbackGainTarget (controls.feedback);
    targets[9] = analogue::wetGainTarget (controls.bypass);
    if (std::memcmp (targets.data(), machineTargets.data(), sizeof (targets)) != 0)
    {
        machineTargets = targets;
        machineGainsSettled = false;
    }
}

void AnalogueStages::stepMachineGains() noexcept
{
    if (machineGainsSettled)
        return;

    bool unchanged = true;
    auto step = [&] (double& gain, double target) {
        const double next = smoothStep (gain, target, machineCoefficient);
        unchanged = unchanged && sameBits (next, gain);
        gain = next;
    };
    for (size_t i = 0; i < tapGains.size(); ++i)
        step (tapGains[i], machineTargets[i]);
    step (feedbackGain, machineTargets[8]);
    step (wetGain, machineTargets[9]);
    machineGainsSettled = unchanged;
}

void AnalogueStages::setHostTargets (double inputTarget, double bypassTarget) noexcept
{
    const std::array<double, 2> targets { inputTarget, bypassTarget };
    if (std::memcmp (targets.data(), hostTargets.data(), sizeof (targets)) != 0)
    {
        hostTargets = targets;
        hostGainsSettled = false;
    }
}

void AnalogueStages::updateFilters (const EngineControls& controls) noexcept
{
    const double lf = controls.lfResponse;
    if (std::abs (lf - lastLf) > filterTolerance)
    {
        lfSection.makeHighPass (analogue::lfCornerHz (lf), MACHINE_RATE);
        lastLf = lf;
    }

    const double hf = controls.hfResponse;
    if (std::abs (hf - lastHf) > filterTolerance)
    {
        hfSection.makeLowPass (analogue::hfCornerHz (hf), MACHINE_RATE);
        lastHf = hf;
    }
}

// Feedback path: a gentle one-pole averaging of the mono sum, then the LF
// high-pass and the HF low-pass, limited so the loop cannot run away.
__attribute__ ((always_inline)) inline void AnalogueStages::feedbackPath (double mono) noexcept
{
    const double h = 0.1367 * previousMono + 0.8633 * mono;
    previousMono = mono;
    const double y = hfSection.process (lfSection.process (h));
    const double fed = feedbackGain * y;
    feedbackValue = fed < -analogue::feedbackLimit ? -analogue::feedbackLimit
                                                   : (fed > analogue::feedbackLimit ? analogue::feedbackLimit : fed);
}

void AnalogueStages::routeTaps (const std::array<int, 8>& tapOutput) noexcept
{
    // 0 left, 1 both, 2 right; any other value: neither.
    auto route = [&] (std::array<uint8_t, 8>& taps, int& count, int first, int second) {
        std::array<uint8_t, 8> inOrder {};
        count = 0;
        for (size_t i = 0; i < 8; ++i)
            if (tapOutput[i] == first || tapOutput[i] == second)
                inOrder[(size_t) count++] = (uint8_t) i;
        taps.fill (0);
        for (int n = 0; n < count; ++n)
            taps[(size_t) (8 - count + n)] = inOrder[(size_t) n];
    };
    route (leftTaps, leftTapCount, 0, 1);
    route (rightTaps, rightTapCount, 1, 2);
    routedOutputs = tapOutput;
}

namespace
{
// Adds the products of the routed taps to sum, in tap order. The taps sit at
// the end of the list, so the count chooses where in the unrolled run to begin:
// no test per tap.
inline double sumRoutedTaps (double sum, const double* products, const uint8_t* taps, int count) noexcept
{
    switch (count)
    {
        case 8: sum += products[taps[0]]; [[fallthrough]];
        case 7: sum += products[taps[1]]; [[fallthrough]];
        case 6: sum += products[taps[2]]; [[fallthrough]];
        case 5: sum += products[taps[3]]; [[fallthrough]];
        case 4: sum += products[taps[4]]; [[fallthrough]];
        case 3: sum += products[taps[5]]; [[fallthrough]];
        case 2: sum += products[taps[6]]; [[fallthrough]];
        case 1: sum += products[taps[7]]; [[fallthrough]];
        default: break;
    }
    return sum;
}

// The sixteen held words (DAC1's eight, then DAC2's) to full scale: word * 2^-11, exact.
inline void scaleDemuxWords (const std::array<std::array<int16_t, 8>, 2>& words, double* z) noexcept
{
    for (size_t k = 0; k < 8; ++k)
    {
        z[k] = words[0][k] * analogue::demuxScale;
        z[k + 8] = words[1][k] * analogue::demuxScale;
    }
}

// The same, four words to a vector: the compiler's own vectorising of the loop
// above stays at two doubles a vector even for AVX.
OSTREL_TARGET_AVX inline void scaleDemuxWordsAvx (const std::array<std::array<int16_t, 8>, 2>& words,
                                                  double* z) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    static_assert (sizeof (words) == 16 * sizeof (int16_t), "DAC1's eight words, then DAC2's");
    const __m256d scale = _mm256_set1_pd (analogue::demuxScale);
    for (size_t dac = 0; dac < 2; ++dac)
    {
        const __m128i eight = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (words[dac].data()));
        const __m128i low = _mm_cvtepi16_epi32 (eight);
        const __m128i high = _mm_cvtepi16_epi32 (_mm_unpackhi_epi64 (eight, eight));
        _mm256_storeu_pd (z + 8 * dac, _mm256_mul_pd (_mm256_cvtepi32_pd (low), scale));
        _mm256_storeu_pd (z + 8 * dac + 4, _mm256_mul_pd (_mm256_cvtepi32_pd (high), scale));
    }
#else
    scaleDemuxWords (words, z);
#endif
}
// ExpanderBank::decay four envelopes to a vector (GCC keeps its own vectorising
// of that loop at two): the same operations in each lane, the same `!=`
// (unordered, as for a NaN) deciding whether anything moved.
OSTREL_TARGET_AVX inline void decayEnvelopesAvx (ExpanderBank& bank) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (bank.settled)
        return;
    static_assert (ExpanderBank::size % 4 == 0, "whole vectors");
    const __m256d coefficient = _mm256_set1_pd (bank.coefficient);
    const __m256d zero = _mm256_setzero_pd();
    __m256d moved = zero;
    for (size_t k = 0; k < (size_t) ExpanderBank::size; k += 4)
    {
        double* const at = bank.envelopes.data() + k;
        const __m256d envelope = _mm256_loadu_pd (at);
        const __m256d next = _mm256_add_pd (envelope, _mm256_mul_pd (coefficient, _mm256_sub_pd (zero, envelope)));
        moved = _mm256_or_pd (moved, _mm256_cmp_pd (next, envelope, _CMP_NEQ_UQ));
        _mm256_storeu_pd (at, next);
    }
    bank.settled = _mm256_movemask_pd (moved) == 0;
#else
    bank.decay();
#endif
}
} // namespace

__attribute__ ((always_inline)) inline void
    AnalogueStages::expandAndMix (std::array<double, 16>& z, const EngineControls& controls, float output[2]) noexcept
{
    if (controls.companderEngaged)
        expanders.process (z.data());

    double left = 0.0, right = 0.0;

    if (controls.modeDelay)
    {
        // Each side adds its taps' products in tap order, as a switch per tap
        // would: the two sums are independent, so taking one side at a time
        // does the same additions in the same order (and a tap that goes to a
        // side is added there, never a zero in its place).
        if (std::memcmp (controls.tapOutput.data(), routedOutputs.data(), sizeof (routedOutputs)) != 0)
            routeTaps (controls.tapOutput);
        std::array<double, 8> products;
        for (size_t i = 0; i < 8; ++i)
            products[i] = tapGains[i] * z[i];
        left = sumRoutedTaps (left, products.data(), leftTaps.data(), leftTapCount);
        right = sumRoutedTaps (right, products.data(), rightTaps.data(), rightTapCount);
    }

    // DAC2 channel 7 is the echo output; the echo mode takes precedence over the
    // four reverb pairs.
    if (controls.modeEcho)
    {
        left += z[15];
        right += z[15];
    }
    else if (controls.modeReverb)
    {
        left += 0.25 * (z[8] + z[10] + z[12] + z[14]);
        right += 0.25 * (z[9] + z[11] + z[13] + z[15]);
    }

    // The mixing amplifier's rails: it feeds both the output and the feedback
    // path, so a loop that the expander drives past full scale is held there too.
    left = analogue::rail (left);
    right = analogue::rail (right);

    feedbackPath (0.5 * (left + right));

    output[0] = (float) (wetGain * left);
    output[1] = (float) (wetGain * right);
}

void AnalogueStages::outputStage (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs,
                                  const EngineControls& controls, float output[2]) noexcept
{
    if (avxVectors)
        outputStageAvx (demuxOutputs, controls, output);
    else
        outputStageBaseline (demuxOutputs, controls, output);
}

void AnalogueStages::forceBaselineVectors (bool force) noexcept { avxVectors = ! force && cpuHasAvx(); }

void AnalogueStages::outputStageBaseline (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs,
                                          const EngineControls& controls, float output[2]) noexcept
{
    std::array<double, 16> z;
    scaleDemuxWords (demuxOutputs, z.data());
    expandAndMix (z, controls, output);
}

// The sixteen conversions and expanders are independent lanes: with AVX the
// compiler runs them four to a vector instead of two, each lane doing what the
// baseline does. The sums stay scalar and in order.
OSTREL_TARGET_AVX void AnalogueStages::outputStageAvx (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs,
                                                       const EngineControls& controls, float output[2]) noexcept
{
    std::array<double, 16> z;
    scaleDemuxWordsAvx (demuxOutputs, z.data());
    expandAndMix (z, controls, output);
}

// After the envelopes' decay: the feedback path of outputStage with a mono sum
// of +0, and the outputs.
__attribute__ ((always_inline)) inline void AnalogueStages::restStage (float output[2]) noexcept
{
    feedbackPath (0.0);
    output[0] = (float) (wetGain * 0.0);
    output[1] = (float) (wetGain * 0.0);
}

void AnalogueStages::outputStageAtRest (const EngineControls& controls, float output[2]) noexcept
{
    if (avxVectors)
    {
        outputStageAtRestAvx (controls, output);
        return;
    }
    if (controls.companderEngaged)
        expanders.decay();
    restStage (output);
}

OSTREL_TARGET_AVX void AnalogueStages::outputStageAtRestAvx (const EngineControls& controls, float output[2]) noexcept
{
    if (controls.companderEngaged)
        decayEnvelopesAvx (expanders);
    restStage (output);
}
} // namespace ostrel
