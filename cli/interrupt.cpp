/*
 * Turns SIGINT and SIGTERM into an atomic flag while a watch object lives, and keeps the signal's
 * number for the message and exit code.
 */
#include "cli/interrupt.hpp"

#include "cli/cli.hpp"

#include <csignal>
#include <stdexcept>

namespace mm1sim {

namespace {

// A signal handler may touch nothing else: a lock-free atomic and a
// sig_atomic_t.
std::atomic<bool> Interrupted{false};
volatile std::sig_atomic_t ReceivedSignal = 0;
std::atomic<bool> Watching{false};
struct sigaction PreviousInt, PreviousTerm;

extern "C" void OnSignal(int signal)
{
    // Stored before the flag, so that whoever sees the flag set finds the number there.
    ReceivedSignal = signal;
    Interrupted.store(true);
}

static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

TInterruptWatch::TInterruptWatch()
{
    // A second watch would save OnSignal as the previous handler.
    if (Watching.exchange(true))
        throw std::logic_error("only one interrupt watch at a time");
    // Cleared before the handlers go in, or an early signal would be lost.
    Interrupted.store(false);
    ReceivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &PreviousInt);
    sigaction(SIGTERM, &action, &PreviousTerm);
}

TInterruptWatch::~TInterruptWatch()
{
    sigaction(SIGINT, &PreviousInt, nullptr);
    sigaction(SIGTERM, &PreviousTerm, nullptr);
    // Released last, once the old handlers are back.
    Watching.store(false);
}

std::atomic<bool>& TInterruptWatch::Flag() noexcept { return Interrupted; }

int TInterruptWatch::Signal() const noexcept { return ReceivedSignal; }

const char* TInterruptWatch::SignalName() const noexcept
{
    return ReceivedSignal == SIGTERM ? "SIGTERM" : "SIGINT";
}

int TInterruptWatch::ExitCode() const noexcept
{
    // No signal yet (0) counts as SIGINT: 130.
    return ReceivedSignal == SIGTERM ? ExitTerminated : ExitInterrupted;
}

} // namespace mm1sim
