// The standalone application: JUCE's standalone plug-in window around one
// OstrelProcessor, as JUCE's own standalone app builds it, except that the
// settings file lives under the XDG config folder (see SettingsLocations.h).
// Compiled into the Standalone target only.

// JUCE's wrapper headers, in the order its own wrappers include them.
// clang-format off
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
// clang-format on

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/StandaloneSettings.h"
#include "proms/SettingsLocations.h"

namespace ostrel
{
namespace
{
class OstrelStandaloneApp final : public juce::JUCEApplication
{
public:
    OstrelStandaloneApp() = default;

    const juce::String getApplicationName() override { return "Ostrel"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; } // CMake's project version
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // One settings file of our own. (An ApplicationProperties would also open a
        // "common" file as fallback, which with an absolute folder is this same file.)
        // A damaged file or saved state is set aside before JUCE's wrapper reads it.
        settings = std::make_unique<StandaloneSettings> (standaloneSettingsOptions(), std::cerr);

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings->get(), false, juce::String {}, nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> {});

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // Every way out (window close, menu, Ctrl-C in a terminal, session end)
        // keeps the last state; JUCE's own app saves it only on some of them.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        mainWindow = nullptr;
        if (settings != nullptr)
            settings->save();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace
} // namespace ostrel

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new ostrel::OstrelStandaloneApp(); }
