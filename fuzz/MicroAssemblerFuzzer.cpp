// Fuzzes the micro-program assembler: arbitrary text, split at NUL bytes into
// up to four sources assembled together as one program. Besides memory safety:
// an assembly with no errors produces images of exactly the sockets' sizes and
// a program the decoder accepts; every error names its source and a line
// inside it (or line 0 for the source as a whole) and carries a message.

#include "assembler/MicroAssembler.h"
#include "engine/ControlProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/FuzzCheck.h"

namespace ostrel
{
namespace
{
int lineCount (const std::string& text) { return 1 + (int) std::count (text.begin(), text.end(), '\n'); }
} // namespace
} // namespace ostrel

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    using namespace ostrel;

    std::vector<MicroSource> sources;
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] == 0 && sources.size() < 3)
        {
            sources.push_back ({ "source" + std::to_string (sources.size()) + ".ucode", current });
            current.clear();
        }
        else
        {
            current += (char) bytes[i];
        }
    }
    sources.push_back ({ "source" + std::to_string (sources.size()) + ".ucode", current });

    const auto assembly = assembleMicroProgram (sources);

    FUZZ_CHECK (assembly.bcd.size() == bcdPromSize);

    // Counted once per source: an input of many bad lines has an error on each.
    std::vector<int> lines;
    for (const auto& source : sources)
        lines.push_back (lineCount (source.text));

    for (const auto& error : assembly.errors)
    {
        const auto source = std::find_if (sources.begin(), sources.end(),
                                          [&error] (const MicroSource& s) { return s.name == error.file; });
        FUZZ_CHECK (source != sources.end());
        const int sourceLines = lines[(size_t) (source - sources.begin())];
        FUZZ_CHECK (error.line >= 0 && error.line <= sourceLines);
        FUZZ_CHECK (! error.message.empty());
        const auto text = error.text();
        FUZZ_CHECK (text.compare (0, error.file.size() + 1, error.file + ":") == 0);
    }

    if (assembly.ok())
    {
        const auto images = assembly.images();
        if (assembly.hasControl)
        {
            for (const auto& image : assembly.control)
                FUZZ_CHECK (image.size() == controlPromSize);
            ControlProgram program;
            FUZZ_CHECK (program.decode (images));
        }
        if (assembly.hasReverb)
            FUZZ_CHECK (assembly.reverbHigh.size() == reverbPromSize && assembly.reverbLow.size() == reverbPromSize);
    }
    return 0;
}
