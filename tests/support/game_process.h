// Starting the built game as a process on an X server of the test's own, and reading
// what a player sees of it: whether its window shows, its title, place, icon and pixels.
#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>

namespace e2e {
class GroupProcess;
class XDisplay;
}  // namespace e2e

namespace testing_support {

// How long a player waits at most for the window to show. Generous: a loaded
// two-core machine and a sanitized build take seconds to start a Qt program.
inline constexpr std::chrono::seconds window_deadline{30};

// An Xvfb of the test's own. It ends with this object, or with the test.
class TestDisplay {
public:
    TestDisplay();
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    // Empty when the server is up; otherwise why it is not. Starting twice is harmless.
    QString start();
    QString name() const { return name_; }  // such as ":3"
    e2e::XDisplay& x() { return *x_; }

private:
    std::unique_ptr<e2e::GroupProcess> server_;
    std::unique_ptr<e2e::XDisplay> x_;
    QString log_dir_;
    QString name_;
};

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

// The game, started on `display` with the xcb platform. The process ends with this
// object at the latest. Without an event loop, it is only looked at when asked.
class GameProcess {
public:
    struct Options {
        QStringList arguments;
        QString working_dir = "/";
        QStringList environment;  // NAME=value entries added to the test's own
        QStringList wrapper;      // a command that runs the game, such as setpriv ...
    };

    GameProcess(TestDisplay& display, const QString& program, const Options& options);
    GameProcess(TestDisplay& display, const QString& program)
        : GameProcess(display, program, Options()) {}
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Empty when the process started; otherwise why it did not.
    QString start();
    // Waits until the game has a top-level window mapped and viewable. Returns it,
    // or a window with id 0 when the game ended first or the deadline passed.
    ShownWindow wait_for_window(QDeadlineTimer deadline = QDeadlineTimer(window_deadline));
    // False when the game is still running at the deadline.
    bool wait_for_exit(QDeadlineTimer deadline);
    bool running();
    // The exit status of a game that ended by itself; -1 for a crash or while running.
    int exit_code();
    // Everything the game wrote to its standard error so far.
    QString standard_error();
    // The running game's current directory.
    QString current_dir() const;
    // One line for a failure message: how the game ended and what it printed.
    QString report();

    // Presses the left button at `at` in `window`, as a mouse does (XTEST).
    QString click(std::uint32_t window, QPoint at);
    // The window's pixels within `area` (window coordinates), as the screen shows them.
    QImage pixels(std::uint32_t window, const QRect& area);

private:
    TestDisplay& display_;
    QString program_;
    Options options_;
    QProcess process_;
    QByteArray error_text_;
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
Outcome start_game(TestDisplay& display, const QString& program,
                   const GameProcess::Options& options = GameProcess::Options());

}  // namespace testing_support
