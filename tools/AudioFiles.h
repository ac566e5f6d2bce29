#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

// Audio files for `ostrel render`, read and written through Debian's libsndfile:
// WAV, AIFF, FLAC and Ogg Vorbis (and whatever else libsndfile reads).
namespace ostrel::cli
{
class AudioInput
{
public:
    // Opens `file`; on failure returns nullptr with the reason in `problem`.
    static std::unique_ptr<AudioInput> open (const juce::File& file, std::string& problem);
    ~AudioInput();

    int channels() const noexcept { return channelCount; }
    double sampleRate() const noexcept { return rate; }

    // Nothing when the header does not say (a FLAC written to a pipe, for one):
    // the input then lasts until read() finds its end.
    std::optional<int64_t> lengthInFrames() const noexcept { return frames; }

    // Set when a WAV's data chunk does not match what follows it: it promises
    // more audio than the file holds (cut short; the length above is then what
    // is present), or it says 0 bytes with audio after it (a writer that never
    // filled in the size; libsndfile reads none of it).
    const std::optional<std::string>& dataWarning() const noexcept { return dataNote; }

    // Reads up to `count` frames into channels 0..channels()-1 of `buffer` from
    // sample 0; returns the frames read (fewer at the end of the data).
    int read (juce::AudioBuffer<float>& buffer, int count);

private:
    AudioInput() = default;

    struct Handle;
    std::unique_ptr<Handle> handle;
    int channelCount = 0;
    double rate = 0.0;
    std::optional<int64_t> frames;
    std::optional<std::string> dataNote;
    std::vector<float> interleaved;
};

// The container and sample format of an output file, from its extension.
struct OutputFormat
{
    int sndfileFormat = 0;
    std::string description; // "24-bit FLAC"
};

// Chooses the format for `file` (.wav, .aif/.aiff, .flac, .ogg/.oga) and the
// sample format for `bits` (nothing when the user gave no --bits). Returns the
// problem, or nothing.
std::optional<std::string> chooseOutputFormat (const juce::File& file, std::optional<int> bits, OutputFormat& format);

// Copies what a pipe or standard input delivers (`fd`) into `file`, so the
// decoders can seek in it as in any file. False with the reason in `problem`.
bool spoolStream (int fd, const juce::File& file, std::string& problem);

// Copies `file` to standard output; false when the reader went away or a write failed.
bool copyToStandardOutput (const juce::File& file);

class AudioOutput
{
public:
    static std::unique_ptr<AudioOutput> create (const juce::File& file, const OutputFormat& format, double sampleRate,
                                                int channels, std::string& problem);
    ~AudioOutput();

    // Writes `count` frames of every channel of `buffer`, starting at `start`.
    bool write (const juce::AudioBuffer<float>& buffer, int start, int count);

    // Finishes the file (headers, last encoded pages); false when that failed.
    bool close();

private:
    AudioOutput() = default;

    struct Handle;
    std::unique_ptr<Handle> handle;
    int channelCount = 0;
    std::vector<float> interleaved;
};
} // namespace ostrel::cli
