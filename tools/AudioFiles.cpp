/*
 * Reads and writes audio files through libsndfile for the render command, and moves raw streams in
 * and out around them. AudioInput::open accepts only regular files, records channels, rate and a
 * length only when the header gives a finite one, then walks the WAV chunks itself to warn when
 * the data chunk disagrees with the bytes actually present. read and write convert between
 * libsndfile's interleaved frames and per-channel JUCE buffers through a reused scratch vector.
 * spoolStream turns a pipe into a seekable file, copyToStandardOutput sends a finished file out,
 * and chooseOutputFormat maps extension and bit depth to a format that AudioOutput::create checks
 * before opening.
 */
#include "AudioFiles.h"

#include "proms/FileSystemItems.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace ostrel::cli
{
namespace
{
// A streaming writer (ffmpeg to a pipe, for one) cannot go back to fill in the
// data size and leaves this in its place.
constexpr uint32_t unknownWavDataSize = 0xffffffffu;

std::string quoted (const juce::File& file) { return "'" + file.getFileName().toStdString() + "'"; }

// The data size a RIFF WAV header declares and the bytes the file really holds
// after the data chunk's header; nothing for other files.
struct WavDataExtent
{
    uint32_t declaredBytes = 0;
    int64_t presentBytes = 0;
    // Stays 0 when no fmt chunk of at least 16 bytes comes before the data chunk; wavDataWarning
    // then gives no answer.
    int blockAlign = 0;
};

std::optional<WavDataExtent> wavDataExtent (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    char tag[4];
    if (in.read (tag, 4) != 4 || memcmp (tag, "RIFF", 4) != 0)
        return std::nullopt;
    // The RIFF size is skipped: the data extent is measured from the real file length instead.
    in.readInt();
    if (in.read (tag, 4) != 4 || memcmp (tag, "WAVE", 4) != 0)
        return std::nullopt;

    WavDataExtent extent;
    while (in.read (tag, 4) == 4)
    {
        // Cast to unsigned so sizes of 2^31 and above, including the streaming placeholder, stay
        // positive.
        const auto size = (uint32_t) in.readInt(); // little-endian
        const auto bodyStart = in.getPosition();

        // Block align sits 12 bytes into the fmt body; the four reads before it only step over the
        // earlier fields.
        if (memcmp (tag, "fmt ", 4) == 0 && size >= 16)
        {
            in.readShort(); // format tag
            in.readShort(); // channels
            in.readInt();   // sample rate
            in.readInt();   // bytes per second
            extent.blockAlign = (int) (uint16_t) in.readShort();
        }
        else if (memcmp (tag, "data", 4) == 0)
        {
            extent.declaredBytes = size;
            // More bytes than declared (trailing chunks after the data) is counted as intact by
            // the caller.
            extent.presentBytes = in.getTotalLength() - bodyStart;
            return extent;
        }

        // RIFF pads odd-sized bodies with one byte: a 17-byte body puts the next tag at bodyStart
        // + 18. A seek past the end gives up.
        if (! in.setPosition (bodyStart + (int64_t) size + (size & 1)))
            return std::nullopt;
    }
    // Reached when the chunks run out before any data chunk.
    return std::nullopt;
}

// A line for a WAV whose data chunk promises more than the file holds, or
// nothing while audio follows and the decoder found no frames (libsndfile
// repairs a header left wholly unfilled, but not a data size of 0 alone);
// nothing for an intact file or for the streaming writers' unknown size.
std::optional<std::string> wavDataWarning (const juce::File& file, int64_t framesDecoded)
{
    const auto extent = wavDataExtent (file);
    // No warning for non-WAV files, for a missing block align, or for the placeholder size a
    // streaming writer leaves.
    if (! extent || extent->blockAlign <= 0 || extent->declaredBytes == unknownWavDataSize)
        return std::nullopt;

    // Bytes become frames by block align: 16-bit stereo has 4, so 4000 declared bytes promise 1000
    // frames and 2400 present bytes hold 600.
    const auto promised = extent->declaredBytes / (uint32_t) extent->blockAlign;
    const auto present = extent->presentBytes / extent->blockAlign;

    // Only when the decoder found no frames, since libsndfile repairs a wholly unfilled header and
    // then decodes the audio itself.
    if (promised == 0 && present > 0 && framesDecoded == 0)
        return quoted (file) + " is empty by its header: its data chunk promises 0 frames, but "
               + std::to_string (present) + " follow it; rendering none";

    // Intact or longer than promised gives no warning.
    if ((int64_t) extent->declaredBytes <= extent->presentBytes)
        return std::nullopt;

    return quoted (file) + " is short: its header promises " + std::to_string (promised) + " frames, "
           + std::to_string (present) + " are present; rendering those";
}

// Lets open refuse anything statusOf does not report as a regular file before libsndfile touches
// it.
bool isRegularFile (const juce::File& file)
{
    return fileSystemItems::statusOf (file.getFullPathName().toStdString()).kind == fileSystemItems::Kind::regularFile;
}
} // namespace

//==============================================================================
struct AudioInput::Handle
{
    // Owns the SNDFILE so every early return and the owner's destruction close it; a null file
    // means nothing to close.
    SNDFILE* file = nullptr;
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

AudioInput::~AudioInput() = default;

std::unique_ptr<AudioInput> AudioInput::open (const juce::File& file, std::string& problem)
{
    if (! isRegularFile (file))
    {
        problem = quoted (file) + " is not a regular file";
        return nullptr;
    }

    SF_INFO info {};
    auto handle = std::make_unique<Handle>();
    handle->file = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle->file == nullptr)
    {
        // libsndfile's own words say what it could not read (an unsupported
        // bit depth or encoding, a damaged header).
        problem =
            "cannot read " + quoted (file) + " as audio (WAV, AIFF, FLAC or Ogg Vorbis): " + sf_strerror (nullptr);
        return nullptr;
    }

    // Plain new because the constructor is private and std::make_unique cannot reach it.
    std::unique_ptr<AudioInput> input (new AudioInput());
    input->handle = std::move (handle);
    input->channelCount = info.channels;
    input->rate = (double) info.samplerate;
    // libsndfile gives the largest count it can hold for a length the header
    // leaves open (FLAC's "total samples" 0); that is no length at all.
    if (info.frames >= 0 && info.frames < SF_COUNT_MAX)
        input->frames = (int64_t) info.frames;
    // An unknown length counts as 0 decoded frames, which is what the empty-header case tests for.
    input->dataNote = wavDataWarning (file, input->frames.value_or (0));
    return input;
}

int AudioInput::read (juce::AudioBuffer<float>& buffer, int count)
{
    // One float per channel per frame, reused across calls so steady reads do not allocate.
    interleaved.resize ((size_t) count * (size_t) channelCount);
    const auto got = (int) sf_readf_float (handle->file, interleaved.data(), count);

    // File channels beyond the buffer's are dropped; buffer channels beyond the file's, and
    // samples from `got` onwards, keep their old contents.
    for (int c = 0; c < channelCount && c < buffer.getNumChannels(); ++c)
    {
        auto* out = buffer.getWritePointer (c);
        for (int i = 0; i < got; ++i)
            out[i] = interleaved[(size_t) (i * channelCount + c)];
    }
    return got;
}

//==============================================================================
namespace
{
// write() until all is written, through interruptions.
bool writeAll (int fd, const char* data, size_t size)
{
    // Short writes advance and retry, EINTR restarts; a negative result leaves errno for the
    // caller's message.
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

bool spoolStream (int fd, const juce::File& file, std::string& problem)
{
    // Truncated and private to the user; close-on-exec keeps it out of any spawned process.
    const auto out = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
    {
        problem = "cannot keep the input in '" + file.getFullPathName().toStdString() + "': " + std::strerror (errno);
        return false;
    }

    std::vector<char> chunk (1 << 16);
    bool ok = true;
    for (;;)
    {
        const auto got = ::read (fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            problem = std::string ("reading the input failed: ") + std::strerror (errno);
            ok = false;
            break;
        }
        // End of input is success.
        if (got == 0)
            break;
        if (! writeAll (out, chunk.data(), (size_t) got))
        {
            problem =
                "cannot keep the input in '" + file.getFullPathName().toStdString() + "': " + std::strerror (errno);
            ok = false;
            break;
        }
    }

    // A close error still fails the spool, but only replaces the message when nothing failed
    // earlier, so the first problem is kept.
    if (::close (out) != 0 && ok)
    {
        problem = "cannot keep the input in '" + file.getFullPathName().toStdString() + "': " + std::strerror (errno);
        ok = false;
    }
    return ok;
}

bool copyToStandardOutput (const juce::File& file)
{
    // Returns before SIGPIPE is changed, so nothing needs restoring.
    const auto in = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;

    // A reader that leaves early (`| head`) is a failed write here, not a death
    // by SIGPIPE that would skip the clean-up.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);
    // The previous disposition is saved and put back below, so the rest of the program keeps its
    // own SIGPIPE handling.
    sigaction (SIGPIPE, &ignore, &previous);

    std::vector<char> chunk (1 << 16);
    bool ok = true;
    for (;;)
    {
        const auto got = ::read (in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        // With SIGPIPE ignored, writing to a reader that left fails with EPIPE and ends the loop.
        if (! writeAll (STDOUT_FILENO, chunk.data(), (size_t) got))
        {
            ok = false;
            break;
        }
    }

    ::close (in);
    sigaction (SIGPIPE, &previous, nullptr);
    return ok;
}

std::optional<std::string> chooseOutputFormat (const juce::File& file, std::optional<int> bits, OutputFormat& format)
{
    const auto extension = file.getFileExtension().toLowerCase();
    // 16 and 24 give integer PCM; any other value gives 32-bit float.
    const auto pcm = [] (int b) { return b == 16 ? SF_FORMAT_PCM_16 : b == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT; };
    const auto sampleText = [] (int b) { return b == 32 ? std::string ("32-bit float") : std::to_string (b) + "-bit"; };

    if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
    {
        // No --bits on out.wav gives "32-bit float WAV".
        const int b = bits.value_or (32);
        const bool wav = extension == ".wav";
        format = { (wav ? SF_FORMAT_WAV : SF_FORMAT_AIFF) | pcm (b), sampleText (b) + (wav ? " WAV" : " AIFF") };
        return std::nullopt;
    }

    if (extension == ".flac")
    {
        // FLAC defaults to 24 bits since it holds no float samples, and an explicit 32 is refused.
        const int b = bits.value_or (24);
        if (b == 32)
            return "FLAC holds 16 or 24 bits, not 32 (float)";
        format = { SF_FORMAT_FLAC | pcm (b), sampleText (b) + " FLAC" };
        return std::nullopt;
    }

    if (extension == ".ogg" || extension == ".oga")
    {
        // Vorbis has no bit depth, so --bits is an error rather than ignored.
        if (bits.has_value())
            return "--bits does not apply to Ogg Vorbis";
        format = { SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis" };
        return std::nullopt;
    }

    return "cannot tell the output format from '" + file.getFileName().toStdString()
           + "': name it .wav, .aif, .aiff, .flac or .ogg";
}

struct AudioOutput::Handle
{
    SNDFILE* file = nullptr;
    ~Handle()
    {
        if (file != nullptr)
            sf_close (file);
    }
};

AudioOutput::~AudioOutput() = default;

std::unique_ptr<AudioOutput> AudioOutput::create (const juce::File& file, const OutputFormat& format, double sampleRate,
                                                  int channels, std::string& problem)
{
    SF_INFO info {};
    // The rate is rounded, and sf_format_check rejects a bad format, channel and rate combination
    // before the file is opened.
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = channels;
    info.format = format.sndfileFormat;

    if (sf_format_check (&info) == 0)
    {
        problem = "cannot write " + format.description + " at " + std::to_string (info.samplerate) + " Hz";
        return nullptr;
    }

    auto handle = std::make_unique<Handle>();
    handle->file = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (handle->file == nullptr)
    {
        problem = "cannot write " + quoted (file) + ": " + sf_strerror (nullptr);
        return nullptr;
    }

    // Integer formats clip out-of-range samples instead of wrapping them round.
    sf_command (handle->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    std::unique_ptr<AudioOutput> output (new AudioOutput());
    output->handle = std::move (handle);
    output->channelCount = channels;
    return output;
}

// `buffer` needs at least channelCount channels and start + count samples; true only when every
// frame was accepted.
bool AudioOutput::write (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    interleaved.resize ((size_t) count * (size_t) channelCount);
    for (int c = 0; c < channelCount; ++c)
    {
        const auto* in = buffer.getReadPointer (c, start);
        for (int i = 0; i < count; ++i)
            interleaved[(size_t) (i * channelCount + c)] = in[i];
    }
    return sf_writef_float (handle->file, interleaved.data(), count) == count;
}

bool AudioOutput::close()
{
    const bool ok = sf_close (handle->file) == 0;
    // Cleared so Handle's destructor does not close the file a second time.
    handle->file = nullptr;
    return ok;
}
} // namespace ostrel::cli
