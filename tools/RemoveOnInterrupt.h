#pragma once

#include <juce_core/juce_core.h>

// While one of these lives, an interrupt (SIGINT, SIGTERM, SIGHUP) or the
// file-size limit's SIGXFSZ first removes the given file (a half-written
// temporary output) and then ends the process by the same signal, so the shell
// still sees an interrupted command.
namespace ostrel::cli
{
class RemoveOnInterrupt
{
public:
    explicit RemoveOnInterrupt (const juce::File& file);
    ~RemoveOnInterrupt();

    RemoveOnInterrupt (const RemoveOnInterrupt&) = delete;
    RemoveOnInterrupt& operator= (const RemoveOnInterrupt&) = delete;
};
} // namespace ostrel::cli
