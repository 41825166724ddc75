// FakePlatform: a hand-stepped clock and timer queue, scripted random numbers,
// and recorders for the information box and the window background.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/platform.h"

namespace testing_support {

class FakePlatform : public game::Platform {
public:
    struct Timer {
        std::int64_t due_ms;
        std::uint64_t order;  // keeps timers due at the same time in arming order
        std::function<void()> task;
    };
    struct Message {
        std::string title;
        std::string text;
    };

    // Wall clock at fake time 0: an arbitrary moment with a fractional second.
    static constexpr double epoch_seconds = 1'765'000'000.25;

    std::int64_t now_ms = 0;
    double clock_shift_seconds = 0;  // a change of the system clock
    std::vector<Timer> pending;
    std::deque<int> random_script;  // values handed out first; then `low`
    std::vector<std::pair<int, int>> random_ranges;
    std::vector<Message> messages;
    std::function<void()> while_box_open;  // runs while the information box is "open"
    std::vector<std::string> backgrounds;

    double wall_clock_seconds() override {
        return epoch_seconds + clock_shift_seconds + static_cast<double>(now_ms) / 1000.0;
    }

    void arm_timer(int delay_ms, std::function<void()> task) override {
        pending.push_back({now_ms + delay_ms, next_order_++, std::move(task)});
    }

    int random_int(int low, int high) override {
        random_ranges.emplace_back(low, high);
        if (random_script.empty()) return low;
        const int value = random_script.front();
        random_script.pop_front();
        return value;
    }

    void show_information(const std::string& title, const std::string& message) override {
        messages.push_back({title, message});
        if (while_box_open) while_box_open();
    }

    void set_window_background(const std::string& colour) override { backgrounds.push_back(colour); }

    // Moves the clock to `target_ms`, running every timer that falls due on the
    // way, each at its due time, in due order.
    void advance_to(std::int64_t target_ms) {
        while (true) {
            auto next = earliest();
            if (next == pending.end() || next->due_ms > target_ms) break;
            Timer timer = std::move(*next);
            pending.erase(next);
            if (timer.due_ms > now_ms) now_ms = timer.due_ms;
            timer.task();
        }
        now_ms = target_ms;
    }
    void advance_by(std::int64_t ms) { advance_to(now_ms + ms); }

    // The event loop was busy: time passes and no timer runs. Overdue timers run
    // late, at the time of the next advance.
    void stall_for(std::int64_t ms) { now_ms += ms; }

private:
    std::vector<Timer>::iterator earliest() {
        auto best = pending.end();
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (best == pending.end() || it->due_ms < best->due_ms ||
                (it->due_ms == best->due_ms && it->order < best->order))
                best = it;
        return best;
    }

    std::uint64_t next_order_ = 0;
};

}  // namespace testing_support
