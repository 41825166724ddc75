// The end of a call that breaks the rules' contract in a build without C++ exceptions
// that defines no game::stop_with of its own (the browser's core defines one): the
// message on the standard error, and the program ends.
#include "game/contract.h"

#if !defined(__cpp_exceptions)
#include <cstdio>
#include <cstdlib>

[[gnu::weak]] void game::stop_with(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}
#endif
