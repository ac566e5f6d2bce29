/*
 * Answers which sockets hold a complete image and condenses the required images into one 32-bit
 * identity. isLoaded is the one test that hasRequiredProms, listMissingProms and loadedCount all
 * apply, so a socket counts as loaded under the same size rule in each of them.
 */
#include "PromSet.h"

#include "PromSockets.h"

#include <cstdio>

namespace ostrel
{
namespace
{
constexpr uint32_t fnvOffsetBasis = 0x811c9dc5u;
constexpr uint32_t fnvPrime = 0x01000193u;

// Plain 32-bit FNV-1a over one image; an empty image gives back the offset basis unchanged.
uint32_t fnv1a (const std::vector<uint8_t>& bytes)
{
    uint32_t h = fnvOffsetBasis;

    for (const auto b : bytes)
        h = (h ^ b) * fnvPrime;

    return h;
}
} // namespace

bool PromSet::isLoaded (int socketIndex) const
{
    // Out-of-range indices report not loaded instead of indexing past the arrays.
    if (socketIndex < 0 || socketIndex >= promSocketCount)
        return false;

    // Only an image of exactly the socket's size counts; a partial vector does not.
    return images[(size_t) socketIndex].size() == promSockets[(size_t) socketIndex].size;
}

bool PromSet::hasRequiredProms() const
{
    for (const auto& socket : promSockets)
        if (socket.required && ! isLoaded (socket.index))
            return false;

    return true;
}

std::string PromSet::listMissingProms() const
{
    std::string list;

    for (const auto& socket : promSockets)
    {
        if (! socket.required || isLoaded (socket.index))
            continue;

        // The separator goes in before every label but the first, e.g. IC3 and IC4 missing gives
        // "IC3 reverb (high), IC4 reverb (low)".
        if (! list.empty())
            list += ", ";

        list += socket.label;
    }

    return list;
}

uint32_t PromSet::promSetHash() const
{
    uint32_t h = fnvOffsetBasis;

    // Optional images stay out, so loading a display PROM never changes the set's identity.
    for (const auto& socket : promSockets)
        if (socket.required)
            h = (h ^ fnv1a (images[(size_t) socket.index])) * fnvPrime;

    return h;
}

int PromSet::loadedCount() const
{
    int count = 0;

    for (const auto& socket : promSockets)
        count += isLoaded (socket.index) ? 1 : 0;

    return count;
}

std::string hashText (uint32_t hash)
{
    // Nine bytes hold the eight hex digits of any 32-bit value plus the terminator.
    char text[9];
    std::snprintf (text, sizeof (text), "%08x", (unsigned) hash);
    return text;
}
} // namespace ostrel
