// The standalone application: JUCE's standalone plug-in window around one
// OstrelProcessor, as JUCE's own standalone app builds it, except that
//  - the settings file lives under the XDG config folder (see SettingsLocations.h);
//  - "Load a saved state..." reads the file through the same bounded, checked
//    reader as every other state file;
//  - the window's own buttons (Options, the muted-input notice's Settings...,
//    the title bar's) take no keyboard focus: it was drawn nowhere, so Tab moved
//    it unseen and Return then opened a menu or dialog;
//  - SIGTERM and SIGHUP (logout, shutdown, kill, a closed terminal) quit as the
//    close button does, saving the settings and the last state.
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

#include <array>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <unistd.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/StandaloneSettings.h"
#include "processor/StateFileLoad.h"
#include "proms/SettingsLocations.h"

namespace ostrel
{
namespace
{
// Turns SIGTERM and SIGHUP into a call on the message thread. The handler only
// writes a byte into a pipe (async-signal-safe); JUCE's event loop watches the
// pipe's other end and runs `onSignal` there, where quitting may do real work.
class QuitOnSignals
{
public:
    explicit QuitOnSignals (std::function<void()> onSignalToUse)
        : onSignal (std::move (onSignalToUse))
    {
        if (pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }

        writeEnd = fds[1];
        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int fd) {
            char bytes[16];
            while (read (fd, bytes, sizeof (bytes)) > 0)
            {
            }
            onSignal();
        });

        struct sigaction action = {};
        action.sa_handler = &QuitOnSignals::signalled;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < signals.size(); ++i)
        {
            sigaction (signals[i], &action, &previous[i]);

            // A signal the app was started to ignore (nohup) stays ignored.
            if (previous[i].sa_handler == SIG_IGN)
                sigaction (signals[i], &previous[i], nullptr);
        }
    }

    ~QuitOnSignals()
    {
        if (fds[0] < 0)
            return;

        for (size_t i = 0; i < signals.size(); ++i)
            sigaction (signals[i], &previous[i], nullptr);

        writeEnd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        close (fds[0]);
        close (fds[1]);
    }

private:
    static void signalled (int)
    {
        const auto savedErrno = errno;
        const char byte = 1;
        if (write (writeEnd, &byte, 1) < 0)
        {
            // A full pipe already holds a request to quit.
        }
        errno = savedErrno;
    }

    static constexpr std::array<int, 2> signals { SIGTERM, SIGHUP };
    static inline volatile std::sig_atomic_t writeEnd = -1;

    std::function<void()> onSignal;
    int fds[2] = { -1, -1 };
    std::array<struct sigaction, signals.size()> previous {};

    JUCE_DECLARE_NON_COPYABLE (QuitOnSignals)
};

// JUCE looks for a JACK server at start through libjack, which without one
// prints a paragraph of connection errors on stderr at every start; once a
// client is open JUCE hands libjack's messages to its own (silent) log. The
// same from the start: the audio settings say when JACK cannot be used.
void quietenJackLibrary()
{
    using MessageFunction = void (*) (const char*);
    using SetMessageFunction = void (*) (MessageFunction);

    auto* jack = dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;

    for (const auto* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* set = reinterpret_cast<SetMessageFunction> (dlsym (jack, name)))
            set ([] (const char*) {});
}

// JUCE's window with the options menu's "Load a saved state..." checked and its
// own buttons kept off the keyboard focus (see the top of this file).
class OstrelStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    OstrelStandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : StandaloneFilterWindow (title, background, settings, false, juce::String {}, nullptr,
                                  juce::Array<juce::StandalonePluginHolder::PluginInOuts> {})
    {
        keepWindowButtonsOffKeyboardFocus (*this);
    }

private:
    // The options button's menu: JUCE's own items, the loading one checked.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (2, TRANS ("Save current state..."));
        menu.addItem (3, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (4, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safe = SafePointer<OstrelStandaloneWindow> (this)] (int result) {
                                if (safe != nullptr)
                                    safe->menuItemChosen (result);
                            });
    }

    void menuItemChosen (int result)
    {
        if (result == 3)
        {
            askUserToLoadState();
            return;
        }

        handleMenuResult (result);

        // A reset builds the window's content, and its buttons, anew.
        if (result == 4)
            keepWindowButtonsOffKeyboardFocus (*this);
    }

    void askUserToLoadState()
    {
        stateChooser =
            std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile(), "*");

        const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        stateChooser->launchAsync (flags, [this] (const juce::FileChooser& chooser) {
            const auto file = chooser.getResult();
            if (file == juce::File {})
                return;

            pluginHolder->setLastFile (chooser);

            juce::String problem;
            if (pluginHolder->processor == nullptr || ! loadStateFile (*pluginHolder->processor, file, problem))
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        TRANS ("Error whilst loading"),
                                                        "'" + file.getFileName() + "' " + problem);
        });
    }

    // Every button outside the plug-in's editor clicks with the mouse only, as
    // the panel's own controls do. (JUCE's wrapper
    // headers define `Component` as a macro for juce::Component.)
    static void keepWindowButtonsOffKeyboardFocus (Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<juce::AudioProcessorEditor*> (child) != nullptr)
                continue;
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                button->setWantsKeyboardFocus (false);
                button->setMouseClickGrabsKeyboardFocus (false);
            }
            keepWindowButtonsOffKeyboardFocus (*child);
        }
    }

    std::unique_ptr<juce::FileChooser> stateChooser;
};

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

        quietenJackLibrary();

        mainWindow = std::make_unique<OstrelStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings->get());

        mainWindow->setVisible (true);

        quitOnSignals = std::make_unique<QuitOnSignals> ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        // Every way out (window close, menu, Ctrl-C in a terminal, session end,
        // SIGTERM, SIGHUP) keeps the last state; JUCE's own app saves it only on
        // some of them.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        mainWindow = nullptr;
        if (settings != nullptr)
            settings->save();

        quitOnSignals = nullptr;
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
    std::unique_ptr<OstrelStandaloneWindow> mainWindow;
    std::unique_ptr<QuitOnSignals> quitOnSignals;
};
} // namespace
} // namespace ostrel

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new ostrel::OstrelStandaloneApp(); }
