/*
 * Turns a stored exception into the text shown to a user, putting a readable sentence in place of
 * the library's allocation-failure text.
 */
#include "platform/FailureText.h"

#include <new>

namespace kestrune {

std::string FailureText(const std::exception_ptr& error) {
    if (!error) return "Unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return NotEnoughMemoryText;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace kestrune
