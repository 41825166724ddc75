// The browser side of WebPlatform: setTimeout, Date.now, crypto.getRandomValues and the host.
#include "web/web_platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace web {
namespace {

// Tasks waiting for their setTimeout, by the number the callback brings back.
std::map<int, std::function<void()>>& waiting_tasks() {
    static std::map<int, std::function<void()>> tasks;
    return tasks;
}
int last_timer_id = 0;

}  // namespace
}  // namespace web

// The callback of every timer: runs the task once and forgets it. The task may
// arm the next timer itself, so it is taken out of the table before it runs.
extern "C" EMSCRIPTEN_KEEPALIVE void pondlet_run_timer(int id) {
    auto& tasks = web::waiting_tasks();
    const auto found = tasks.find(id);
    if (found == tasks.end()) return;
    std::function<void()> task = std::move(found->second);
    tasks.erase(found);
    task();
}

// clang-format off
EM_JS(void, pondlet_set_timeout, (int id, int delay_ms), {
    setTimeout(function() { _pondlet_run_timer(id); }, delay_ms);
});
EM_JS(int, pondlet_random_32_bits, (), {
    const value = new Uint32Array(1);
    crypto.getRandomValues(value);
    return value[0] | 0;
});
EM_JS(void, pondlet_host_text, (int host, const char* element, const char* value), {
    pondletHosts.get(host).text(UTF8ToString(element), UTF8ToString(value));
});
EM_JS(void, pondlet_host_information, (int host, const char* title, const char* message), {
    pondletHosts.get(host).information(UTF8ToString(title), UTF8ToString(message));
});
EM_JS(void, pondlet_host_background, (int host, const char* colour), {
    pondletHosts.get(host).background(UTF8ToString(colour));
});
// clang-format on

namespace web {

// The timers themselves still fire, and find no task.
WebPlatform::~WebPlatform() {
    for (int id : pending_) waiting_tasks().erase(id);
}

double WebPlatform::wall_clock_seconds() { return emscripten_date_now() / 1000.0; }

void WebPlatform::arm_timer(int delay_ms, std::function<void()> task) {
    const int id = ++last_timer_id;
    pending_.insert(id);
    waiting_tasks()[id] = [this, id, task = std::move(task)] {
        pending_.erase(id);
        task();
    };
    pondlet_set_timeout(id, delay_ms);
}

int uniform_in_range(int low, int high, const std::function<std::uint32_t()>& next32) {
    // An empty range would make every number a rejection, and the loop endless.
    if (low > high) {
        throw std::invalid_argument("random_int: the range [" + std::to_string(low) + ", " +
                                    std::to_string(high) + "] is empty");
    }
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    constexpr std::uint64_t all = std::uint64_t{1} << 32;
    // The largest multiple of span that 32 bits hold; numbers from there up are redrawn.
    const std::uint64_t limit = all - all % span;
    std::uint64_t value;
    do value = next32();
    while (value >= limit);
    return static_cast<int>(static_cast<std::int64_t>(low) + static_cast<std::int64_t>(value % span));
}

int WebPlatform::random_int(int low, int high) {
    return uniform_in_range(low, high,
                            [] { return static_cast<std::uint32_t>(pondlet_random_32_bits()); });
}

void WebPlatform::show_information(const std::string& title, const std::string& message) {
    pondlet_host_information(host_, title.c_str(), message.c_str());
}

void WebPlatform::set_window_background(const std::string& colour) {
    pondlet_host_background(host_, colour.c_str());
}

void WebPlatform::show_text(const char* element, const std::string& value) {
    pondlet_host_text(host_, element, value.c_str());
}

}  // namespace web
