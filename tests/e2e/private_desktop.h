// PrivateDesktop: an X server, a D-Bus session and an accessibility bus of the test's own.
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace e2e {

// A program started in a process group of its own, so that stopping it also
// stops whatever it started. It dies with the test even if the test is killed.
// Its standard error, and its standard output unless the test reads it, go to
// files: a full pipe nobody reads would stall it.
class GroupProcess {
public:
    GroupProcess(const QString& program, const QStringList& arguments,
                 const QProcessEnvironment& environment, const QString& log_stem, bool read_output);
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
    int exit_code() const { return process_.exitCode(); }
    qint64 group() const { return group_; }
    // Asks the whole group to end, then forces it. Harmless when already stopped.
    void stop();
    // The program's name and what it wrote to its standard error so far.
    QString report() const;
    QString errors() const;

private:
    QString program_;
    QString error_file_;
    QProcess process_;
    qint64 group_ = 0;
};

// Everything a game in a real X server needs for a screen reader to see it, all
// private to one test: nothing is shared with the machine's own desktop, and
// everything started here is stopped by stop() or the destructor, also after a
// failed test.
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Starts Xvfb, the D-Bus session and the AT-SPI bus launcher, and waits until
    // each is ready. Empty when all are up; otherwise what went wrong.
    QString start();
    // Starts `program` on this desktop with accessibility always on, on X11 unless
    // `settings` ("NAME=value"; "NAME=" to unset) say otherwise.
    QString start_program(const QString& program, const QStringList& settings = {});
    // Starts a server that runs until the desktop stops, such as a Wayland
    // compositor. Empty when it started; otherwise what went wrong.
    QString start_server(const QString& program, const QStringList& arguments);
    // Runs a short command on this desktop (such as xdotool) to its end. Empty
    // when it succeeded; otherwise what went wrong.
    QString run(const QString& program, const QStringList& arguments, QDeadlineTimer deadline);
    // Stops everything in the reverse order of starting.
    void stop();

    QString display() const { return display_; }
    // XDG_RUNTIME_DIR of everything started here: private, mode 0700.
    QString runtime_dir() const { return dir_.filePath("runtime"); }
    QString session_bus_address() const { return session_bus_; }
    bool program_running() { return program_ && program_->running(); }
    // The started program's name and what it wrote to its standard error.
    QString program_report() const;
    // What the started program wrote to its standard error so far.
    QString program_errors() const;

private:
    QProcessEnvironment environment() const;
    GroupProcess& launch(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, bool read_output);
    QString wait_for_accessibility_bus(QDeadlineTimer deadline);
    QString start_watchdog();
    // Starts `process` and hands its group to the watchdog.
    QString watch(GroupProcess& process);

    QTemporaryDir dir_;
    // Outlives the test if the test is killed or crashes, and then ends every
    // group started here: daemons that the groups' leaders started do not die
    // with their parents.
    QProcess watchdog_;
    QString display_;
    QString session_bus_;
    std::vector<std::unique_ptr<GroupProcess>> started_;  // in starting order
    GroupProcess* program_ = nullptr;
};

}  // namespace e2e
