#pragma once

#include <exception>
#include <string>

namespace mm1sim {

// Base of every failure the program raises itself; the message is what the
// error box shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const char* what() const noexcept override;

private:
    std::string Message;
};

// A broken precondition of a container operation.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A typed access found an object of another class.
class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// Floating-point division by zero, also the logarithm of an exact zero.
class EZeroDivide : public Exception {
public:
    EZeroDivide();
};

// Raise EAssertionFailed with "Assertion failure (FILE, line N)". Never returns.
[[noreturn]] void RaiseAssertionFailed(const char* file, int line);

// Check a precondition; on failure raise EAssertionFailed naming this spot.
#define MM1_ASSERT(condition)                                   \
    do {                                                        \
        if (!(condition))                                       \
            ::mm1sim::RaiseAssertionFailed(__FILE__, __LINE__); \
    } while (false)

} // namespace mm1sim
