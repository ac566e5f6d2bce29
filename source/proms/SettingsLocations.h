#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Where Ostrel keeps its per-user files on Linux: under the XDG config folder
// ($XDG_CONFIG_HOME, else ~/.config). The PROM cache and the standalone app's own
// settings are two separate files, so neither can drop the other's keys when it
// rewrites itself:
//   PROM cache:            <config>/Ostrel/Ostrel.settings
//   standalone settings:   <config>/Ostrel.settings
namespace ostrel
{
juce::File userConfigFolder();

// Options of the PROM cache: application "Ostrel", suffix ".settings", folder "Ostrel".
juce::PropertiesFile::Options promCacheOptions();

// Options of the standalone wrapper's settings file: application "Ostrel", suffix ".settings".
juce::PropertiesFile::Options standaloneSettingsOptions();
} // namespace ostrel
