#pragma once

#include <csignal>
#include <string>

namespace molvane::render
{
// Removes a temporary file if a signal ends the program before the file is renamed into place:
// Ctrl-C, a hang-up, a kill, a file size or CPU limit, a stray timer or user signal. Signals a
// fault raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS) are left to the sanitizers and the core
// dump. The program still ends by the signal it got, as it would have without the cleanup.
class RemovedOnSignal
{
public:
    explicit RemovedOnSignal (const std::string& path);
    ~RemovedOnSignal();

    // The file was renamed into place or removed: a signal no longer touches it.
    void forget();

private:
    int slot = -1;

    RemovedOnSignal (const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator= (const RemovedOnSignal&) = delete;
};

// Holds off the signals above for its lifetime, so a file can be created and registered with
// no signal falling in between.
class SignalsHeld
{
public:
    SignalsHeld();
    ~SignalsHeld();

private:
    sigset_t previous;

    SignalsHeld (const SignalsHeld&) = delete;
    SignalsHeld& operator= (const SignalsHeld&) = delete;
};
} // namespace molvane::render
