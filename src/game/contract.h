// What the rules do with a call that breaks their contract: an argument outside what
// a rule accepts, or whole arithmetic that would leave the signed 64-bit range.
#pragma once

#include <string>

namespace game {

// Play never gets there (its sums stay far inside the range), so the answer is the
// build's. A build with C++ exceptions (the desktop's, and every test suite's) throws
// `Exception` with the message. The browser's core is built without them, which
// keeps the exception machinery (a sixth of what a phone downloads before the game
// plays) out of it; there the call ends at once with the message, through
// stop_with(), which that build defines (any other build without exceptions gets
// contract.cpp's: the message on the standard error, and an abort).
[[noreturn]] void stop_with(const char* message);

template <class Exception>
[[noreturn]] void refuse(const std::string& message) {
#if defined(__cpp_exceptions)
    throw Exception(message);
#else
    stop_with(message.c_str());
#endif
}

}  // namespace game
