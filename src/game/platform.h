// Platform: the services the rules need from the outside world.
#pragma once

#include <functional>
#include <string>

namespace game {

// The window fills this with the toolkit (event-loop timers, the system clock,
// a seeded random source, a modal message box, the window's background); tests
// fill it with fakes so that every timing rule runs on a hand-stepped clock.
class Platform {
public:
    virtual ~Platform() = default;

    // Wall-clock time in fractional seconds. Follows changes of the system clock.
    virtual double wall_clock_seconds() = 0;

    // Runs `task` once, `delay_ms` milliseconds from now, from the event loop.
    virtual void arm_timer(int delay_ms, std::function<void()> task) = 0;

    // A uniformly distributed whole number in the closed range [low, high].
    virtual int random_int(int low, int high) = 0;

    // Tells the player `message` in a modal box headed `title`, which the player
    // dismisses. The rules call it last and change nothing after it, so a front end
    // may return at once or once the box is dismissed: the desktop's message box
    // returns when dismissed (its timers run on meanwhile); the page's dialog
    // returns at once. Either way, presses on the game wait until it is dismissed.
    virtual void show_information(const std::string& title, const std::string& message) = 0;

    // `colour` is "#rrggbb" with lower-case hexadecimal digits.
    virtual void set_window_background(const std::string& colour) = 0;
};

}  // namespace game
