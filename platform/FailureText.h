#pragma once

// The words a failed operation shows: the exception's own message, except for a failed
// allocation, whose library text ("std::bad_alloc") tells a user nothing. Pure; any thread.

#include <exception>
#include <string>

namespace kestrune {

inline constexpr const char* NotEnoughMemoryText =
    "There is not enough memory to finish the operation.";

// The message of `error`: NotEnoughMemoryText for std::bad_alloc (and what derives from it),
// what() for any other std::exception, "Unknown error" for anything else.
std::string FailureText(const std::exception_ptr& error);

}  // namespace kestrune
