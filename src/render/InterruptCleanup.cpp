#include "InterruptCleanup.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace molvane::render
{
namespace
{
// Read by the signal handler, so a fixed buffer and a flag rather than a std::string.
char pendingPath[4096];
volatile std::sig_atomic_t havePath = 0;

void onSignal (int signalNumber)
{
    if (havePath != 0)
        ::unlink (pendingPath);
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void removeOnInterrupt (const std::string& path)
{
    static const bool installed = []
    {
        for (int s : { SIGINT, SIGTERM, SIGHUP })
            std::signal (s, onSignal);
        return true;
    }();
    (void) installed;

    havePath = 0;
    if (path.empty() || path.size() >= sizeof (pendingPath))
        return;
    std::memcpy (pendingPath, path.c_str(), path.size() + 1);
    havePath = 1;
}
} // namespace molvane::render
