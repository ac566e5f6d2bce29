// The standalone application: JUCE's standalone plug-in window around one
// OstrelProcessor, as JUCE's own standalone app builds it, except that the
// settings file lives under the XDG config folder (see SettingsLocations.h).
// Compiled into the Standalone target only.

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/SavedBase64.h"
#include "proms/SettingsLocations.h"

namespace
{
class OstrelStandaloneApp final : public juce::JUCEApplication
{
public:
    OstrelStandaloneApp() = default;

    const juce::String getApplicationName() override       { return "Ostrel"; }
    const juce::String getApplicationVersion() override    { return JucePlugin_VersionString; }   // CMake's project version
    bool moreThanOneInstanceAllowed() override              { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // One settings file of our own. (An ApplicationProperties would also open a
        // "common" file as fallback, which with an absolute folder is this same file.)
        settings = std::make_unique<juce::PropertiesFile> (ostrel::standaloneSettingsOptions());

        // A damaged saved state would stop JUCE's wrapper at every start: the file
        // is copied aside as it was, the value removed, and the app starts from its defaults.

        if (hasUnreadableStandaloneState (*settings))
        {
            const auto file = settings->getFile();
            const auto copy = file.getSiblingFile (file.getFileName() + ".damaged");
            std::cerr << "Ostrel: the saved state in " << file.getFullPathName() << " is unreadable; "
                      << (file.copyFileTo (copy) ? "the file was copied to " + copy.getFullPathName() + "; " : juce::String())
                      << "the app starts from its defaults\n";
            settings->removeValue ("filterState");
        }

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(),
            false, juce::String {}, nullptr,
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
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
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
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new OstrelStandaloneApp(); }
