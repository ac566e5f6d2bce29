#pragma once

#include <juce_core/juce_core.h>

namespace ostrel
{
// Where a damaged settings file or PROM cache is kept before the app writes a
// fresh one: "<name>.damaged", then "<name>.damaged.2", "<name>.damaged.3" ...
// Each copy may hold the owner's only record of their settings or images, so a
// new damage never replaces an older copy, except when all maxDamagedCopies
// names are taken: then the oldest copy gives way, so a file that is damaged at
// every start cannot fill the disk.
constexpr int maxDamagedCopies = 10;

struct DamagedCopySlot
{
    juce::File file;       // where the copy goes (or already is); a null File when there is no place
    bool existing = false; // a copy with the same content is already there
    juce::File removed;    // the oldest copy, deleted to make room; a null File otherwise
};

// Chooses the copy's place for `damaged` and deletes the oldest copy when every
// name is taken. Nothing is copied or moved here.
DamagedCopySlot takeDamagedCopySlot (const juce::File& damaged);

// "; the oldest kept copy <path> was deleted to make room" when a copy gave way, else empty.
juce::String describeRemovedCopy (const DamagedCopySlot& slot);
} // namespace ostrel
