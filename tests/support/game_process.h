// Starting the built game as a process on a desktop of the test's own, and reading
// what a player sees of it: whether its window shows, its title, place and icon.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>

#include "support/desktop.h"

namespace testing_support {

// How long a player waits at most for the window to show. Generous: a loaded
// two-core machine and a sanitized build take seconds to start a Qt program.
inline constexpr std::chrono::seconds window_deadline{30};

// What the X server shows of a top-level window.
struct ShownWindow {
    std::uint32_t id = 0;  // 0: no window
    QString title;
    QRect geometry;  // on the screen
    QImage icon;     // the largest of the window's icons (_NET_WM_ICON); null if none
};

// What is wrong with `window` for a player who has just started the game, or empty
// when nothing is: the window "Pondlet", 500 x 500, with the picture read from
// `picture` as its icon.
QString why_not_a_good_start(const ShownWindow& window, const QString& picture);

// The game, started on `desktop` with the xcb platform unless its environment says
// otherwise, and with accessibility on when the desktop has an accessibility bus. The process ends with
// this object at the latest. Without an event loop, it is only looked at when asked.
class GameProcess {
public:
    struct Options {
        QStringList arguments;
        QString working_dir = "/";
        QStringList environment;  // NAME=value entries; NAME= removes the variable
        QStringList wrapper;      // a command that runs the game, such as setpriv ...
    };

    GameProcess(PrivateDesktop& desktop, const QString& program, const Options& options);
    GameProcess(PrivateDesktop& desktop, const QString& program)
        : GameProcess(desktop, program, Options()) {}
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Empty when the process started; otherwise why it did not.
    QString start();
    // Waits until the game has a top-level window mapped and viewable on the X
    // server. Returns it, or a window with id 0 when the game ended first or the
    // deadline passed.
    ShownWindow wait_for_window(QDeadlineTimer deadline = QDeadlineTimer(window_deadline));
    // False when the game is still running at the deadline.
    bool wait_for_exit(QDeadlineTimer deadline) {
        return !process_ || process_->wait_for_exit(deadline);
    }
    bool running() { return process_ && process_->running(); }
    // The exit status of a game that ended by itself; -1 for a crash or while running.
    int exit_code() { return process_ ? process_->exit_code() : -1; }
    // Everything the game wrote to its standard error so far.
    QString standard_error() const { return process_ ? process_->errors() : QString(); }
    // The running game's current directory.
    QString current_dir() const;
    // One line for a failure message: how the game ended and what it printed.
    QString report() { return process_ ? process_->report() : "the game was not started"; }

private:
    PrivateDesktop& desktop_;
    QString program_;
    Options options_;
    std::unique_ptr<GroupProcess> process_;
};

// How one start of the game went, as start_game() saw it.
struct Outcome {
    ShownWindow window;  // id 0 when the game showed none
    int exit_code = -1;  // of a game that ended by itself without a window
    QString stderr_text;
    QString cwd;     // the current directory of the game whose window showed
    QString report;  // how the game ended, or that it was still running
};

// Starts the game and waits for what a player would see: its window, or the game
// ending without one, within window_deadline. A game that shows its window is
// looked at and then stopped.
Outcome start_game(PrivateDesktop& desktop, const QString& program,
                   const GameProcess::Options& options = GameProcess::Options());

}  // namespace testing_support
