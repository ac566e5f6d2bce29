#include "AnalogueStages.h"

#include "MachineUnits.h"

#include <cmath>
#include <cstring>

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

double AnalogueStages::inputStage (double x, bool companderEngaged) noexcept
{
    const double v = x + feedbackValue;
    return companderEngaged ? compressor.process (v) : v;
}

void AnalogueStages::outputStage (const std::array<std::array<int16_t, 8>, 2>& demuxOutputs,
                                  const EngineControls& controls, float output[2]) noexcept
{
    std::array<double, 16> z;
    for (size_t k = 0; k < 8; ++k)
    {
        z[k] = demuxOutputs[0][k] * analogue::demuxScale;
        z[k + 8] = demuxOutputs[1][k] * analogue::demuxScale;
    }
    if (controls.companderEngaged)
        expanders.process (z.data());

    double left = 0.0, right = 0.0;

    if (controls.modeDelay)
    {
        for (size_t i = 0; i < 8; ++i)
        {
            const double a = tapGains[i] * z[i];
            switch (controls.tapOutput[i])
            {
                case 0: left += a; break;
                case 1:
                    left += a;
                    right += a;
                    break;
                case 2: right += a; break;
                default: break;
            }
        }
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

// Feedback path: a gentle one-pole averaging of the mono sum, then the LF
// high-pass and the HF low-pass, limited so the loop cannot run away.
void AnalogueStages::feedbackPath (double mono) noexcept
{
    const double h = 0.1367 * previousMono + 0.8633 * mono;
    previousMono = mono;
    const double y = hfSection.process (lfSection.process (h));
    const double fed = feedbackGain * y;
    feedbackValue = fed < -analogue::feedbackLimit ? -analogue::feedbackLimit
                                                   : (fed > analogue::feedbackLimit ? analogue::feedbackLimit : fed);
}

void AnalogueStages::outputStageAtRest (const EngineControls& controls, float output[2]) noexcept
{
    if (controls.companderEngaged)
        expanders.decay();

    // The feedback path of outputStage with a mono sum of +0.
    feedbackPath (0.0);

    output[0] = (float) (wetGain * 0.0);
    output[1] = (float) (wetGain * 0.0);
}
} // namespace ostrel
