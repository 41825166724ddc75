// WebPlatform: the browser's timers, clock, random numbers, dialog and background for the rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/platform.h"

namespace web {

// `host` numbers the page's JavaScript host object in the module's table (see
// web_game_api.js): information(title, message) opens the refusal dialog,
// background(colour) paints the game area. The dialog does not block, so
// show_information returns at once; the rules change nothing after it.
class WebPlatform : public game::Platform {
public:
    explicit WebPlatform(int host) : host_(host) {}
    // Forgets the tasks still waiting, so that no timer runs a task of a game that is gone.
    ~WebPlatform() override;
    WebPlatform(const WebPlatform&) = delete;
    WebPlatform& operator=(const WebPlatform&) = delete;

    double wall_clock_seconds() override;
    void arm_timer(int delay_ms, std::function<void()> task) override;
    int random_int(int low, int high) override;
    void show_information(const std::string& title, const std::string& message) override;
    void set_window_background(const std::string& colour) override;

    // Passes a changed text line to the host's text(element, value), `element` the
    // id of the page's element that shows it.
    void show_text(const char* element, const std::string& value);

    // A task armed by arm_timer; its setTimeout brings its address to run_timer,
    // which runs it once, unless its platform is gone, and frees it.
    struct Task;
    static void run_timer(Task* task);

private:
    int host_;
    std::vector<Task*> pending_;  // armed and not yet run
};

// Maps a stream of uniform 32-bit numbers to a uniform whole number in
// [low, high]: a number from the top partial copy of the range would favour the
// low end, so it is drawn again instead. An empty range (low > high) is refused as
// game::refuse refuses, with std::invalid_argument.
int uniform_in_range(int low, int high, std::uint32_t (*next32)());

}  // namespace web
