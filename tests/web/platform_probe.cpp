// The core module's platform, opened for the binding test:
// _pondlet_probe_random_int(low, high), _pondlet_probe_error() for the
// message of the exception the last call threw (null when it threw none), and
// _pondlet_probe_heap_in_use() for the bytes the allocator has handed out.
#include <emscripten/emscripten.h>
#include <malloc.h>

#include <exception>
#include <string>

#include "web/web_platform.h"

namespace {
std::string last_error;
}

extern "C" EMSCRIPTEN_KEEPALIVE int pondlet_probe_random_int(int low, int high) {
    static web::WebPlatform platform(0);
    last_error.clear();
    try {
        return platform.random_int(low, high);
    } catch (const std::exception& error) {
        last_error = error.what();
        return 0;
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* pondlet_probe_error() {
    return last_error.empty() ? nullptr : last_error.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE double pondlet_probe_heap_in_use() { return mallinfo().uordblks; }
