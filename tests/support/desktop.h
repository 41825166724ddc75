// PrivateDesktop: an X server, and when asked a D-Bus session and an accessibility
// bus, of the test's own.
#pragma once

#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/x_window.h"

namespace testing_support {

// How long a program asked to stop has before it is killed.
inline constexpr int stop_grace_ms = 5000;

// A program started in a process group of its own, so that stopping it also
// stops whatever it started. It dies with the test even if the test is killed.
// Its standard error, and its standard output unless the test reads it, go to
// files: a full pipe nobody reads would stall it.
class GroupProcess {
public:
    GroupProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, const QString& log_stem, bool read_output,
                 const QString& working_dir = {});
    ~GroupProcess();
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;

    // Empty when the program started; otherwise why it did not.
    QString start();
    // The first line the program writes to its standard output, or an empty
    // string when it exits or the deadline passes first.
    QString read_line(QDeadlineTimer deadline);
    // False when the deadline passed first.
    bool wait_for_exit(QDeadlineTimer deadline);
    // Without an event loop QProcess learns of an exit only when asked to wait.
    bool running() { return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0); }
    // The exit status of a program that ended by itself; -1 for a crash or while running.
    int exit_code();
    qint64 group() const { return group_; }  // also the program's process id
    // Asks the whole group to end, then forces it. Harmless when already stopped.
    void stop();
    // One line for a failure message: the program's name, how it ended and what it
    // wrote to its standard error so far.
    QString report();
    // What the program wrote to its standard error so far, as it wrote it.
    QString errors() const;

private:
    QString program_;
    QString error_file_;
    QProcess process_;
    qint64 group_ = 0;
    bool started_ = false;
};

// Everything a game in a real X server needs, all private to one test: nothing is
// shared with the machine's own desktop, and everything started here is stopped by
// stop() or the destructor, also after a failed or killed test.
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts Xvfb and connects to it. Empty when it is up; otherwise what went
    // wrong. A server that exits at once is started again, a few times. Starting
    // twice is harmless.
    QString start_display();
    // Also starts the D-Bus session and the AT-SPI bus launcher, for a screen
    // reader, and waits until each is ready.
    QString start();
    // Starts a server that runs until the desktop stops, such as a Wayland
    // compositor. Empty when it started; otherwise what went wrong.
    QString start_server(const QString& program, const QStringList& arguments);
    // Starts `process`, which ends with the test at the latest.
    QString start_watched(GroupProcess& process);
    // Runs a short command on this desktop (such as xdotool) to its end. Empty
    // when it succeeded; otherwise what went wrong.
    QString run(const QString& program, const QStringList& arguments, QDeadlineTimer deadline);
    // Presses and releases the left button `times` times, `delay_ms` apart, at `at`
    // in `window` (0: on the screen). The pointer is moved there first; the presses
    // go through XTEST like a real mouse's, where a click sent to a window would be
    // a synthetic event.
    QString click(QPoint at, std::uint32_t window = 0, int times = 1, int delay_ms = 0);
    // Gives `window` the keyboard's focus, as a window manager does.
    QString focus(std::uint32_t window);
    // Types `keys` (xdotool's names: "Tab", "shift+Tab", "space", "Return", ...),
    // `delay_ms` apart, into the window that has the focus, through XTEST as a real
    // keyboard's.
    QString type(const QStringList& keys, int delay_ms = 30);
    // Holds `key` down for `held_ms`, as a finger resting on it: the X server
    // repeats the key meanwhile, as it does for a real keyboard.
    QString hold(const QString& key, int held_ms);
    // Stops everything in the reverse order of starting.
    void stop();

    QString display() const { return display_; }
    XDisplay& x() { return *x_; }
    // The environment of everything started here: nothing of the machine's own
    // desktop, a home and a runtime directory of the desktop's own.
    QProcessEnvironment environment() const;
    // XDG_RUNTIME_DIR of everything started here: private, mode 0700.
    QString runtime_dir() const { return dir_.filePath("runtime"); }
    QString session_bus_address() const { return session_bus_; }
    // A fresh name for the files that keep a program's output.
    QString log_stem(const QString& program);

private:
    GroupProcess& launch(const QString& program, const QStringList& arguments, bool read_output);
    QString wait_for_accessibility_bus(QDeadlineTimer deadline);
    QString start_watchdog();

    QTemporaryDir dir_;
    int logs_ = 0;
    // Outlives the test if the test is killed or crashes, and then ends every
    // group started here: daemons that the groups' leaders started do not die
    // with their parents.
    QProcess watchdog_;
    QString display_;
    std::unique_ptr<XDisplay> x_;
    QString session_bus_;
    std::vector<std::unique_ptr<GroupProcess>> started_;  // in starting order
};

}  // namespace testing_support
