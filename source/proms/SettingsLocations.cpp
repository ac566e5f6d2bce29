/*
 * Works out the per-user config folder and builds the PropertiesFile options of Ostrel's two
 * settings files; both start from one base (application name, suffix, macOS subfolder) and differ
 * only in the folder they point at.
 */
#include "SettingsLocations.h"

namespace ostrel
{
juce::File userConfigFolder()
{
    // An unset variable comes back as the empty default and falls through to ~/.config.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    // The XDG rules ignore relative paths.
    if (xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    return juce::File ("~/.config");
}

static juce::PropertiesFile::Options baseOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Ostrel";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

juce::PropertiesFile::Options promCacheOptions()
{
    auto options = baseOptions();
    options.folderName = userConfigFolder().getChildFile ("Ostrel").getFullPathName();
    return options;
}

juce::PropertiesFile::Options standaloneSettingsOptions()
{
    auto options = baseOptions();
    options.folderName = userConfigFolder().getFullPathName();
    return options;
}
} // namespace ostrel
