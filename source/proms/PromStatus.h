#pragma once

#include "PromSet.h"

#include <string>

namespace ostrel
{
// The status line that describes these images (what updatePromStatus stores).
std::string promStatusText (const PromSet& set);

// Recomputes set.statusLine from the set's images; changes nothing else.
void updatePromStatus (PromSet& set);
} // namespace ostrel
