#pragma once

#include <atomic>

namespace mm1sim {

// While it lives, SIGINT and SIGTERM do not end the process but set Flag(),
// which the experiment watches, and are remembered for the exit code. Signals
// are process-wide, so only one may live at a time.
class TInterruptWatch {
public:
    // Install the handlers. Raises std::logic_error if another watch lives.
    TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;
    // Put back the handlers found at construction.
    ~TInterruptWatch();

    // True once a signal came; the experiment stops when it reads true.
    std::atomic<bool>& Flag() noexcept;
    // The signal that came, 0 while none has.
    int Signal() const noexcept;
    // "SIGTERM" when that came, else "SIGINT": the signal's name in messages.
    const char* SignalName() const noexcept;
    // The program's exit code for the signal that came: ExitTerminated for
    // SIGTERM, else ExitInterrupted.
    int ExitCode() const noexcept;
};

} // namespace mm1sim
