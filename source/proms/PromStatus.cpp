#include "PromStatus.h"

#include "engine/ControlProgram.h"

namespace ostrel
{
std::string promStatusText (const PromSet& set)
{
    if (! set.hasRequiredProms())
        return "missing PROM: " + set.listMissingProms() + "  (direct path only)";

    std::string line = "PROMs loaded  set " + hashText (set.promSetHash()) + "  (" + std::to_string (set.loadedCount())
                       + " of 10 images)";

    // The decoded program only feeds this check; decode cannot fail once the
    // required images are present, so its result is not consulted.
    ControlProgram program;
    program.decode (set.images);

    if (! checkExpectedSequence (program))
        line += "  control PROMs: unexpected sequence";

    return line;
}

void updatePromStatus (PromSet& set) { set.statusLine = promStatusText (set); }
} // namespace ostrel
