/*
 * Copies the engine's display words, level, overload and status into the feed's atomics after a
 * block, or for a bypassed block only resets the meter and lamp.
 */
#include "PanelFeed.h"

namespace ostrel
{
void PanelFeed::publish (const MachineEngine& unit) noexcept
{
    blockCounter.fetch_add (1);
    for (int i = 0; i < displayWordCount; ++i)
        displayWords[(size_t) i].store ((int16_t) unit.getDisplayRegister (i));
    meterDb.store (unit.getMeterDb());
    overload.store (unit.getOverload());
    statusWord.store (unit.getStatusWord());
}

void PanelFeed::publishBypassed() noexcept
{
    meterDb.store (-120.0f);
    overload.store (false);
}
} // namespace ostrel
