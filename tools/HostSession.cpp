/*
 * Two helpers drive an OstrelProcessor as a host would. One round-trips the processor's state
 * through getStateInformation and setStateInformation; the other prepares it, processes cleared
 * stereo blocks and releases it.
 */
#include "HostSession.h"

namespace ostrel::cli
{
void openLikeSession (OstrelProcessor& processor)
{
    juce::MemoryBlock session;
    processor.getStateInformation (session);
    processor.setStateInformation (session.getData(), (int) session.getSize());
}

void runOnSilence (OstrelProcessor& processor)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // 24 blocks of 512 samples make 12288 samples, which is 0.256 s at 48 kHz.
    constexpr int blockCount = 24;

    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blockCount; ++i)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    processor.releaseResources();
}
} // namespace ostrel::cli
