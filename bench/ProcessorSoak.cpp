// Long-run soak of the processor (scripts/soak.sh runs it): generated audio with
// stretches of digital silence, every parameter automated before every block,
// now and then a memory recall and a state restore. It watches for NaN or Inf
// in the output, for blocks that slow down while the unit decays in silence
// (denormals), and for memory that grows while the run goes on.
//   ProcessorSoak [--seconds S] [--rate HZ] [--block N] [--seed N] [--proms ITEM]...
// Prints a report; exits 1 when a limit is crossed.

#include "processor/OstrelProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <time.h>
#include <vector>

namespace ostrel
{
namespace
{
using Clock = std::chrono::steady_clock;

struct Settings
{
    double seconds = 300.0;
    double rate = 96000.0;
    int block = 512;
    unsigned seed = 1;
    juce::Array<juce::File> proms;
};

bool readSettings (int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            settings.seconds = std::atof (argv[++i]);
        else if (arg == "--rate" && hasValue)
            settings.rate = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue)
            settings.block = std::atoi (argv[++i]);
        else if (arg == "--seed" && hasValue)
            settings.seed = (unsigned) std::strtoul (argv[++i], nullptr, 10);
        else if (arg == "--proms" && hasValue)
            settings.proms.add (juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]));
        else
            return false;
    }
    return settings.seconds > 0 && settings.rate >= 8000 && settings.block >= 1;
}

// Resident memory of this process in kB, from /proc.
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return -1;
}

// Seven 256-byte control and reverb images of 0x00: every step drives every bus,
// writes RAM and reaches the delay memory (the heaviest program).
void installBusyPromSet (OstrelProcessor& processor)
{
    for (int i = promIC72; i <= promIC4; ++i)
        processor.promSet.images[(size_t) i].assign (256, 0x00);
    processor.installPromSet();
}

// Automation as a host sends it: every parameter wanders a little each block and
// now and then jumps somewhere else.
class Automation
{
public:
    Automation (OstrelProcessor& p, unsigned seed)
        : processor (p),
          random (seed)
    {
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
    }

    void step()
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f), wander (-0.01f, 0.01f);
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            float& v = values[(size_t) i];
            v = unit (random) < 0.002f ? unit (random) : juce::jlimit (0.0f, 1.0f, v + wander (random));
            parameters[i]->setValueNotifyingHost (v);
        }
    }

private:
    OstrelProcessor& processor;
    std::mt19937 random;
    std::vector<float> values;
};

// The input: ten-second cycles of a gliding tone with noise bursts for six
// seconds, then four seconds of digital silence in which the unit's tails decay.
struct Signal
{
    double rate;
    double phase = 0.0;
    int64_t position = 0;
    std::mt19937 random { 5 };

    bool inSilence() const { return std::fmod ((double) position / rate, 10.0) >= 6.0; }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (int s = 0; s < buffer.getNumSamples(); ++s, ++position)
        {
            const double t = (double) position / rate;
            float left = 0.0f, right = 0.0f;
            if (std::fmod (t, 10.0) < 6.0)
            {
                const double frequency = 110.0 * std::pow (2.0, 4.0 * std::fmod (t, 6.0) / 6.0);
                phase += 2.0 * juce::MathConstants<double>::pi * frequency / rate;
                const float burst = std::fmod (t, 1.0) < 0.1 ? 0.3f * noise (random) : 0.0f;
                left = (float) (0.5 * std::sin (phase)) + burst;
                right = (float) (0.4 * std::sin (1.5 * phase)) - burst;
            }
            buffer.setSample (0, s, left);
            buffer.setSample (1, s, right);
        }
    }
};

// Block times in a fixed histogram of 1 us steps up to 50 ms: constant memory,
// so the statistics themselves never show up as growth.
struct TimeStats
{
    static constexpr int buckets = 50000;
    std::vector<uint32_t> histogram = std::vector<uint32_t> (buckets + 1, 0);
    double total = 0.0, worst = 0.0;
    int64_t blocks = 0;

    void add (double seconds)
    {
        total += seconds;
        worst = std::max (worst, seconds);
        ++blocks;
        ++histogram[(size_t) std::min<double> (buckets, seconds * 1e6)];
    }

    double mean() const { return blocks > 0 ? total / (double) blocks : 0.0; }

    double percentile (double p) const
    {
        int64_t seen = 0;
        const auto wanted = (int64_t) std::ceil (p * (double) blocks);
        for (int i = 0; i <= buckets; ++i)
            if ((seen += histogram[(size_t) i]) >= wanted && seen > 0)
                return (i + 1) * 1e-6;
        return worst;
    }
};

double microseconds (double seconds) { return seconds * 1e6; }

// CPU time of the calling thread: on a shared machine the wall clock also counts
// the time other processes held the core, which says nothing about the code.
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}
} // namespace
} // namespace ostrel

int main (int argc, char** argv)
{
    using namespace ostrel;

    Settings settings;
    if (! readSettings (argc, argv, settings))
    {
        std::cerr << "usage: ProcessorSoak [--seconds S] [--rate HZ] [--block N] [--seed N] [--proms ITEM]...\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ProcessorOptions options;
    options.usePromCache = false;
    options.runStartupSearch = false;
    OstrelProcessor processor (options);

    if (settings.proms.isEmpty())
    {
        installBusyPromSet (processor);
    }
    else
    {
        juce::String report;
        processor.loadPromFiles (settings.proms, report);
    }
    std::cout << "PROMs: " << processor.getPromStatus() << "\n";

    processor.prepareToPlay (settings.rate, settings.block);
    juce::AudioBuffer<float> buffer (2, settings.block);
    juce::MidiBuffer midi;
    Automation automation (processor, settings.seed);
    Signal signal { settings.rate };

    const auto totalSamples = (int64_t) std::llround (settings.seconds * settings.rate);
    const auto blocksPerMinute = (int64_t) std::llround (60.0 * settings.rate / settings.block);
    const double blockSeconds = settings.block / settings.rate;
    TimeStats sounding, silent;
    int64_t nonFinite = 0, blockIndex = 0;
    double peak = 0.0;
    long rssAfterFirstMinute = -1, rssWorst = 0;
    const auto started = Clock::now();

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    for (int64_t done = 0; done < totalSamples; done += settings.block, ++blockIndex)
    {
        automation.step();
        if (blockIndex % 4000 == 1999)
        {
            processor.recallDelayMemory();
        }
        if (blockIndex % 4000 == 3999)
        {
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
            processor.getStateInformation (savedState);
        }

        const bool quiet = signal.inSilence();
        signal.fill (buffer);

        const double before = threadSeconds();
        processor.processBlock (buffer, midi);
        const double took = threadSeconds() - before;
        (quiet ? silent : sounding).add (took);

        for (int ch = 0; ch < 2; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int s = 0; s < settings.block; ++s)
            {
                if (! std::isfinite (data[s]))
                    ++nonFinite;
                else
                    peak = std::max (peak, (double) std::abs (data[s]));
            }
        }

        if ((blockIndex + 1) % blocksPerMinute == 0)
        {
            const long rss = residentKilobytes();
            rssWorst = std::max (rssWorst, rss);
            if (rssAfterFirstMinute < 0)
                rssAfterFirstMinute = rss;
            const double audioMinutes = (double) (done + settings.block) / settings.rate / 60.0;
            std::cout << "minute " << (int) std::lround (audioMinutes) << ": RSS " << rss << " kB, worst block CPU "
                      << (int) microseconds (std::max (sounding.worst, silent.worst)) << " us, non-finite " << nonFinite
                      << std::endl;
        }
    }

    const double wall = std::chrono::duration<double> (Clock::now() - started).count();
    const long rssEnd = residentKilobytes();
    const double silenceRatio = sounding.mean() > 0 ? silent.mean() / sounding.mean() : 0.0;
    const long growth = rssAfterFirstMinute >= 0 ? rssEnd - rssAfterFirstMinute : 0;

    const double cpu = sounding.total + silent.total;
    std::printf ("audio: %.1f s at %.0f Hz in blocks of %d (%lld blocks); wall %.1f s; processBlock CPU %.1f s, "
                 "real-time factor %.1f\n",
                 settings.seconds, settings.rate, settings.block, (long long) blockIndex, wall, cpu,
                 settings.seconds / cpu);
    std::printf ("block CPU time, sounding: mean %.1f us, p99 %.1f us, p99.9 %.1f us, worst %.1f us (budget %.1f us)\n",
                 microseconds (sounding.mean()), microseconds (sounding.percentile (0.99)),
                 microseconds (sounding.percentile (0.999)), microseconds (sounding.worst),
                 microseconds (blockSeconds));
    std::printf (
        "block CPU time, silence:  mean %.1f us, p99 %.1f us, p99.9 %.1f us, worst %.1f us; silence/sounding %.2f\n",
        microseconds (silent.mean()), microseconds (silent.percentile (0.99)), microseconds (silent.percentile (0.999)),
        microseconds (silent.worst), silenceRatio);
    std::printf ("output: peak %.3f, non-finite samples %lld\n", peak, (long long) nonFinite);
    std::printf ("memory: RSS after the first minute %ld kB, at the end %ld kB (growth %ld kB), largest %ld kB\n",
                 rssAfterFirstMinute, rssEnd, growth, rssWorst);

    // Limits: any NaN or Inf; silence markedly slower than sound (denormals);
    // a mean block that needs more CPU than real time allows; memory that keeps growing.
    bool ok = true;
    auto limit = [&ok] (bool crossed, const char* what) {
        if (crossed)
        {
            std::printf ("FAIL: %s\n", what);
            ok = false;
        }
    };
    limit (nonFinite > 0, "non-finite output samples");
    limit (silenceRatio > 2.0, "blocks in silence take more than twice as long as sounding blocks (denormals?)");
    limit (sounding.mean() > blockSeconds || silent.mean() > blockSeconds, "the mean block is slower than real time");
    limit (growth > 4096, "resident memory grew by more than 4 MB after the first minute");
    std::printf ("%s\n", ok ? "soak: passed" : "soak: FAILED");
    return ok ? 0 : 1;
}
