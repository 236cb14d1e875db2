/*
 * Builds the message texts of the exceptions; each object owns its string, so the pointer from
 * what() lasts no longer than the exception itself.
 */
#include "sim/errors.hpp"

#include <utility>

namespace mm1sim {

Exception::Exception(std::string message) : Message(std::move(message)) {}

const char* Exception::what() const noexcept { return Message.c_str(); }

EZeroDivide::EZeroDivide() : Exception("Floating point division by zero") {}

void RaiseAssertionFailed(const char* file, int line)
{
    throw EAssertionFailed("Assertion failure (" + std::string(file) + ", line " +
                           std::to_string(line) + ")");
}

} // namespace mm1sim
