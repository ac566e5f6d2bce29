#include "RemoveOnInterrupt.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace ostrel::cli
{
namespace
{
// SIGXFSZ: a file-size limit (ulimit -f) reached while writing.
constexpr int caughtSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGXFSZ };

// The handler may only touch plain memory and async-signal-safe calls, so the
// path is kept in a fixed buffer.
char pathToRemove[4096];
volatile std::sig_atomic_t armed = 0;
struct sigaction previous[std::size (caughtSignals)];

void removeAndDie (int signalNumber)
{
    if (armed != 0)
        ::unlink (pathToRemove);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

RemoveOnInterrupt::RemoveOnInterrupt (const juce::File& file)
{
    // A path too long for the buffer is never cut short into another file's name.
    const auto fullPath = file.getFullPathName();
    const auto* path = fullPath.toRawUTF8();
    if (std::strlen (path) < sizeof (pathToRemove))
    {
        std::strcpy (pathToRemove, path);
        armed = 1;
    }

    struct sigaction action
    {
    };
    action.sa_handler = removeAndDie;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < std::size (caughtSignals); ++i)
    {
        sigaction (caughtSignals[i], &action, &previous[i]);

        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (previous[i].sa_handler == SIG_IGN)
            sigaction (caughtSignals[i], &previous[i], nullptr);
    }
}

RemoveOnInterrupt::~RemoveOnInterrupt()
{
    for (size_t i = 0; i < std::size (caughtSignals); ++i)
        sigaction (caughtSignals[i], &previous[i], nullptr);
    armed = 0;
}
} // namespace ostrel::cli
