// mm1sim._core: mm1sim-cli run in-process, with the interpreter free while
// the experiment runs and Ctrl-C stopping it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "cli/cli.hpp"

namespace py = pybind11;

namespace {

// How often the waiting interpreter thread looks for a signal: well within
// the fraction of a second a Ctrl-C may take to stop the experiment.
constexpr std::chrono::milliseconds SignalPoll{50};

// RunCli's exit code, standard output and standard error for `args` (without
// the program name). The experiment runs on a thread of its own and watches a
// stop flag of this call alone, so that calls from several Python threads
// share nothing the command line does not. The interpreter keeps its own
// SIGINT handler; this thread looks for what it caught every SignalPoll and,
// when the handler raises (KeyboardInterrupt for Ctrl-C), stops the
// experiment, waits for it and raises that. Other exceptions of the driver
// come back as RuntimeError.
std::tuple<int, std::string, std::string> RunCli(const std::vector<std::string>& args)
{
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    std::atomic<bool> stop{false};
    int code = mm1sim::ExitFailure;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool signalled = false;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            // The signals are the interpreter's to take; the worker and the
            // oneTBB threads it starts, which inherit this mask, leave them
            // to the interpreter's main thread.
            sigset_t mask;
            sigemptyset(&mask);
            sigaddset(&mask, SIGINT);
            sigaddset(&mask, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &mask, nullptr);
            try {
                code = mm1sim::RunCli(views, out, err, stop);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard guard(lock);
            done = true;
            finished.notify_one();
        });
        for (;;) {
            {
                std::unique_lock wait(lock);
                if (finished.wait_for(wait, SignalPoll, [&done] { return done; }))
                    break;
            }
            const py::gil_scoped_acquire acquire;
            // A raising handler leaves its exception set on this thread,
            // raised below once the experiment has stopped.
            if (PyErr_CheckSignals() != 0) {
                signalled = true;
                stop.store(true);
                break;
            }
        }
        worker.join();
    }
    if (signalled)
        throw py::error_already_set();
    if (failure)
        std::rethrow_exception(failure);
    return {code, out.str(), err.str()};
}

} // namespace

PYBIND11_MODULE(_core, module)
{
    module.doc() = "mm1sim-cli run in-process; the mm1sim package wraps it";
    module.def("run_cli", &RunCli, py::arg("args"),
               "Run mm1sim-cli on ARGS (without the program name) with the interpreter released; returns "
               "(exit code, standard output, standard error). Ctrl-C stops the experiment and raises "
               "KeyboardInterrupt.");
    module.attr("EXIT_OK") = mm1sim::ExitOk;
    module.attr("EXIT_USAGE") = mm1sim::ExitUsage;
}
