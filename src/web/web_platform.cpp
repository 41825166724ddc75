// The browser side of WebPlatform: setTimeout, Date.now, crypto.getRandomValues and the host.
#include "web/web_platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "game/contract.h"

namespace web {

// `owner` is the platform that armed the task, and null once that platform is gone.
struct WebPlatform::Task {
    WebPlatform* owner;
    std::function<void()> run;
};

// The task may arm the next timer itself, so it is taken off its platform's list
// before it runs.
void WebPlatform::run_timer(Task* task) {
    const std::unique_ptr<Task> owned(task);
    if (!task->owner) return;
    std::erase(task->owner->pending_, task);
    task->run();
}

}  // namespace web

// The callback of every timer.
extern "C" EMSCRIPTEN_KEEPALIVE void pondlet_run_timer(web::WebPlatform::Task* task) {
    web::WebPlatform::run_timer(task);
}

// clang-format off
EM_JS(void, pondlet_set_timeout, (void* task, int delay_ms), {
    setTimeout(function() { _pondlet_run_timer(task); }, delay_ms);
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
EM_JS(void, pondlet_throw_error, (const char* message), {
    throw new Error(UTF8ToString(message));
});
// clang-format on

// The core has no C++ exceptions: a call that breaks the rules' contract ends with a
// JavaScript Error of the message, thrown to the page's handler or timer that made it.
void game::stop_with(const char* message) {
    pondlet_throw_error(message);
    __builtin_trap();
}

namespace web {

// The timers themselves still fire, and run nothing.
WebPlatform::~WebPlatform() {
    for (Task* task : pending_) task->owner = nullptr;
}

double WebPlatform::wall_clock_seconds() { return emscripten_date_now() / 1000.0; }

void WebPlatform::arm_timer(int delay_ms, std::function<void()> task) {
    pending_.push_back(new Task{this, std::move(task)});
    pondlet_set_timeout(pending_.back(), delay_ms);
}

int uniform_in_range(int low, int high, std::uint32_t (*next32)()) {
    // An empty range would make every number a rejection, and the loop endless.
    if (low > high) {
        game::refuse<std::invalid_argument>("random_int: the range [" + std::to_string(low) + ", " +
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
