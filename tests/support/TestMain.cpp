// Entry point of the JUCE-side test executable: one JUCE initialiser for the whole
// process, and a private HOME so nothing touches the real user's settings.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace ostrel
{
namespace
{
std::string makePrivateHome()
{
    const char* base = std::getenv ("OSTREL_TEST_TMP");
    std::string root = base != nullptr ? base : "/tmp";
    std::string templ = root + "/ostrel-home-XXXXXX";
    std::string mkdirCommand = "mkdir -p '" + root + "'";
    (void) std::system (mkdirCommand.c_str());
    std::vector<char> buffer (templ.begin(), templ.end());
    buffer.push_back (0);
    const char* made = mkdtemp (buffer.data());
    return made != nullptr ? std::string (made) : root;
}
} // namespace
} // namespace ostrel

int main (int argc, char** argv)
{
    using namespace ostrel;

    const auto home = makePrivateHome();
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
