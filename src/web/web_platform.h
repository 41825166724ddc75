// WebPlatform: the browser's timers, clock, random numbers, dialog and background for the rules.
#pragma once

#include <emscripten/val.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "game/platform.h"

namespace web {

// `host` is the page's JavaScript object: information(title, message) opens the
// refusal dialog, background(colour) paints the game area. The dialog does not
// block, so show_information returns at once; the rules change nothing after it.
class WebPlatform : public game::Platform {
public:
    explicit WebPlatform(emscripten::val host) : host_(std::move(host)) {}
    // Cancels the timers still pending, so none runs a task of a game that is gone.
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    double wall_clock_seconds() override;
    void arm_timer(int delay_ms, std::function<void()> task) override;
    int random_int(int low, int high) override;
    void show_information(const std::string& title, const std::string& message) override;
    void set_window_background(const std::string& colour) override;

private:
    emscripten::val host_;
    std::set<int> pending_;
};

// Maps a stream of uniform 32-bit numbers to a uniform whole number in
// [low, high] (low <= high): a number from the top partial copy of the range
// would favour the low end, so it is drawn again instead.
int uniform_in_range(int low, int high, const std::function<std::uint32_t()>& next32);

}  // namespace web
