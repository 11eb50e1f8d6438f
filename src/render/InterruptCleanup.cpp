#include "InterruptCleanup.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace molvane::render
{
namespace
{
// The signals whose default action ends the program and that a handler may catch. SIGPIPE is
// not among them: it is ignored (see StandardStreams), so a closed pipe fails a write instead.
// The real-time signals, which end the program too, are added where the handlers are installed.
constexpr int endingSignals[] = { SIGHUP,  SIGINT,  SIGQUIT,   SIGTRAP, SIGABRT, SIGUSR1,  SIGUSR2,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                  SIGIO,   SIGPWR };

// At most an audio output and a state file are pending at once; the rest is headroom.
constexpr int maxPending = 4;
constexpr size_t maxPathBytes = 4096;

// Read by the signal handler, which may run on any thread, so fixed buffers and lock-free
// flags rather than strings: a path is complete before its flag says so.
struct Slot
{
    char path[maxPathBytes];
    std::atomic<bool> used { false };
};
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler reads the flags");
Slot slots[maxPending];

void onSignal (int signalNumber)
{
    for (const auto& slot : slots)
        if (slot.used.load (std::memory_order_acquire))
            ::unlink (slot.path);

    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the program as soon as the handler returns, and the parent sees that signal.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&defaultAction.sa_mask);
    ::sigaction (signalNumber, &defaultAction, nullptr);
    ::raise (signalNumber);
}

template <typename Function>
void forEachEndingSignal (Function&& function)
{
    for (const int s : endingSignals)
        function (s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        function (s);
}

void installHandlers()
{
    static const bool installed = []
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        // Every ending signal is held off while one is handled, so two never unlink at once.
        sigemptyset (&action.sa_mask);
        forEachEndingSignal ([&action] (int s) { sigaddset (&action.sa_mask, s); });
        action.sa_flags = SA_RESTART;

        forEachEndingSignal ([&action] (int s)
        {
            // A signal the caller chose to ignore (nohup) stays ignored.
            struct sigaction current {};
            if (::sigaction (s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
                ::sigaction (s, &action, nullptr);
        });
        return true;
    }();
    (void) installed;
}
} // namespace

RemovedOnSignal::RemovedOnSignal (const std::string& path)
{
    installHandlers();
    if (path.size() >= maxPathBytes)
        return; // no such file can be created either

    SignalsHeld held;
    for (int i = 0; i < maxPending; ++i)
    {
        if (! slots[i].used.load (std::memory_order_acquire))
        {
            std::memcpy (slots[i].path, path.c_str(), path.size() + 1);
            slots[i].used.store (true, std::memory_order_release);
            slot = i;
            return;
        }
    }
    jassertfalse; // more files pending than the renderer ever writes at once
}

RemovedOnSignal::~RemovedOnSignal()
{
    forget();
}

void RemovedOnSignal::forget()
{
    if (slot >= 0)
        slots[slot].used.store (false, std::memory_order_release);
    slot = -1;
}

SignalsHeld::SignalsHeld()
{
    sigset_t held;
    sigemptyset (&held);
    forEachEndingSignal ([&held] (int s) { sigaddset (&held, s); });
    ::pthread_sigmask (SIG_BLOCK, &held, &previous);
}

SignalsHeld::~SignalsHeld()
{
    ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}
} // namespace molvane::render
