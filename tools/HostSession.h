#pragma once

#include "processor/OstrelProcessor.h"

// What the tools do to a processor that a host would do to it.
namespace ostrel::cli
{
// Hands the processor its own current state as a restored session, so that the
// values set on it take effect at once on the first block instead of gliding
// towards them (as when a host opens a saved session).
void openLikeSession (OstrelProcessor& processor);

// Runs the processor for a quarter of a second of silence at 48 kHz, as a host
// does with its transport stopped, so that the unit has published the display
// words, level and status that a running unit shows.
void runOnSilence (OstrelProcessor& processor);
} // namespace ostrel::cli
