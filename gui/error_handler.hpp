#pragma once

#include <exception>
#include <utility>

#include <QString>

namespace mm1sim {

// The text the error box shows for `failure`: its message, with a full stop
// added when the message is not empty and its last character comes after "."
// in code order; std::bad_alloc reads "Out of memory". O(message length).
QString ErrorBoxMessage(std::exception_ptr failure);

// The application's one default exception handler: shows `failure` in an
// application-modal error box (error icon, one OK button, the application's
// title) and returns once the user has closed it. Needs a QApplication.
void HandleException(std::exception_ptr failure) noexcept;

// Runs `handler` where Qt has called into the program; a failure escaping it
// goes to HandleException instead of unwinding through Qt's frames. Every
// event handler and slot of the program runs through this.
template <typename F>
void CallGuarded(F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

} // namespace mm1sim
