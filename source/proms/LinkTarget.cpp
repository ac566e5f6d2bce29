/*
 * Follows a symlink chain one link at a time, up to 40 links, and returns the first non-link;
 * otherwise it returns the starting file.
 */
#include "LinkTarget.h"

namespace ostrel
{
namespace
{
constexpr int maxLinksFollowed = 40; // as Linux's path lookup
}

juce::File followLinks (const juce::File& file)
{
    auto target = file;

    for (int i = 0; i < maxLinksFollowed; ++i)
    {
        if (! target.isSymbolicLink())
            return target;
        target = target.getLinkedTarget();
    }

    return file;
}
} // namespace ostrel
