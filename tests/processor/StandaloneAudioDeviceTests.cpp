// The audio device types the standalone app's settings dialog offers: JUCE's
// device manager, as the app's wrapper creates it, built into the same library.
#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

namespace ostrel
{
namespace
{
// A JACK server (or PipeWire's JACK) is what Linux audio users run; without the
// JACK type the dialog offered ALSA alone. The type is listed whether or not a
// server runs (its devices are the server's clients, found when it does).
TEST (StandaloneAudioDevices, JackIsOfferedBesideAlsa)
{
    juce::AudioDeviceManager manager;
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
}
} // namespace
} // namespace ostrel
