// QtPlatform: the game's platform services served by Qt.
#pragma once

#include "game/platform.h"

namespace ui {

class MainWindow;

// Timers run in the event loop of the main window; the information box is modal
// over it; the background is the window's own. Until a window is attached,
// timers and the background wait for nothing and go nowhere.
class QtPlatform : public game::Platform {
public:
    void attach(MainWindow* window) { window_ = window; }

    double wall_clock_seconds() override;
    void arm_timer(int delay_ms, std::function<void()> task) override;
    int random_int(int low, int high) override;
    void show_information(const std::string& title, const std::string& message) override;
    void set_window_background(const std::string& colour) override;

private:
    MainWindow* window_ = nullptr;
};

}  // namespace ui
