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

    // A modal information box; returns when the player has dismissed it.
    virtual void show_information(const std::string& title, const std::string& message) = 0;

    // `colour` is "#rrggbb" with lower-case hexadecimal digits.
    virtual void set_window_background(const std::string& colour) = 0;
};

}  // namespace game
