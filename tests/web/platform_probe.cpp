// The core module's platform and rules, opened for the binding test:
// _pondlet_probe_random_int(low, high), _pondlet_probe_whole_sum_past_the_top() for
// whole arithmetic that leaves the signed 64-bit range, and
// _pondlet_probe_heap_in_use() for the bytes the allocator has handed out.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <limits>

#include "game/amount.h"
#include "web/heap.h"
#include "web/web_platform.h"

extern "C" EMSCRIPTEN_KEEPALIVE int pondlet_probe_random_int(int low, int high) {
    static web::WebPlatform platform(0);
    return platform.random_int(low, high);
}

extern "C" EMSCRIPTEN_KEEPALIVE bool pondlet_probe_whole_sum_past_the_top() {
    const auto top = game::Amount::whole(std::numeric_limits<std::int64_t>::max());
    return (top + game::Amount::whole(1)).is_whole();
}

extern "C" EMSCRIPTEN_KEEPALIVE double pondlet_probe_heap_in_use() {
    return double(web::heap_bytes_in_use());
}
