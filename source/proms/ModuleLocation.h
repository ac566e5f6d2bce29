#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{
// The file of the module this code runs in: the executable for the standalone
// app and the command-line tool, the plug-in's shared library inside a host.
juce::File currentModuleFile();
} // namespace ostrel
