// The core module's platform, opened for the binding test: randomInt(low, high).
#include <emscripten/bind.h>

#include "web/web_platform.h"

namespace {

int random_int(int low, int high) {
    static web::WebPlatform platform(emscripten::val::object());
    return platform.random_int(low, high);
}

}  // namespace

EMSCRIPTEN_BINDINGS(platform_probe) { emscripten::function("randomInt", &random_int); }
