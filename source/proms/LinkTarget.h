#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{
// The file that `file` names once every symbolic link on it is followed (the
// link may point into a synced folder, or at a file that does not exist yet);
// `file` itself when it is no link. JUCE writes a settings file through a
// temporary file renamed over it, which would replace a link with a plain file:
// writing to the target instead keeps the user's link. A loop of links, or a
// chain longer than the kernel follows, gives back `file`.
juce::File followLinks (const juce::File& file);
} // namespace ostrel
