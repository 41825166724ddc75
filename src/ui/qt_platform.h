// QtPlatform: the game's platform services served by Qt.
#pragma once

#include <QColor>

#include "game/platform.h"

namespace ui {

class MainWindow;

// Timers run in the application's event loop, tied to the main window once one
// is attached, so that none outlives it; the information box is modal over the
// window; the background is the window's own. A background set before a window
// is attached is the window's first one.
class QtPlatform : public game::Platform {
public:
    void attach(MainWindow* window);

    double wall_clock_seconds() override;
    // Needs the QApplication; without one it throws std::logic_error.
    void arm_timer(int delay_ms, std::function<void()> task) override;
    int random_int(int low, int high) override;
    void show_information(const std::string& title, const std::string& message) override;
    void set_window_background(const std::string& colour) override;

private:
    MainWindow* window_ = nullptr;
    QColor background_;  // invalid until one is set
};

}  // namespace ui
