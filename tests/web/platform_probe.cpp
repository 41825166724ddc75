// The core module's platform, opened for the binding test: _pondlet_probe_random_int(low, high).
#include <emscripten/emscripten.h>

#include "web/web_platform.h"

extern "C" EMSCRIPTEN_KEEPALIVE int pondlet_probe_random_int(int low, int high) {
    static web::WebPlatform platform(0);
    return platform.random_int(low, high);
}
