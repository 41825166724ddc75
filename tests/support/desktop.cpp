// Starting and stopping the test's own X server, D-Bus session and accessibility bus.
#include "support/desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Generous: each of these takes well under a second on an idle machine.
constexpr auto ready_deadline = 30s;
constexpr auto command_deadline = 10s;
constexpr int start_timeout_ms = 30000;
// A named connection of the test's own: wait_for_accessibility_bus() opens it and stop() closes it
// by this same name, so the two must agree.
const QString session_connection_name = QStringLiteral("pondlet-e2e-session");

// Looks along PATH first, then in `extra_dirs`. An empty result is not reported here:
// GroupProcess::start() turns it into "program not found".
QString find_program(const QString& name, const QStringList& extra_dirs = {}) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) found = QStandardPaths::findExecutable(name, extra_dirs);
    return found;
}

// The parent of `pid` as /proc tells it, or 0.
pid_t parent_of(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // "pid (name) state ppid ...", where the name may hold spaces and brackets.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the last bracket the fields start at the state. For "42 (a) b) S 7 ..." the rest is "S
    // 7 ...", so fields[1] is "7", the parent. A process that ended before its file was read gives
    // 0.
    return fields.size() > 1 ? static_cast<pid_t>(fields[1].toLong()) : 0;
}

// The test is the subreaper of everything it starts, so a daemon that leaves
// its parent (as the D-Bus daemon's activated services do) becomes the test's
// child instead of a stray. Ends and reaps all such children.
void end_adopted_children() {
    const pid_t self = getpid();
    QList<pid_t> adopted;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool is_pid = false;
        const pid_t pid = static_cast<pid_t>(entry.toLong(&is_pid));
        // Parentage is the only test, so this takes every direct child the test has at this
        // moment. stop() therefore calls it last, when the programs it tracks and the watchdog
        // have ended.
        if (is_pid && parent_of(pid) == self) adopted.append(pid);
    }
    for (pid_t pid : adopted) ::kill(pid, SIGKILL);
    const QDeadlineTimer deadline(stop_grace_ms);
    while (!adopted.isEmpty() && !deadline.hasExpired()) {
        // waitpid gives 0 while the child still runs, its id once reaped and -1 when there is no
        // such child; the last two both leave the list. Waiting for single ids leaves other
        // children's exit statuses alone.
        adopted.removeIf([](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
        if (!adopted.isEmpty()) QThread::msleep(10);
    }
}

// A session bus that activates nothing: whatever runs on it, the test started.
QString session_bus_config(const QString& socket) {
    // No service directory is named, so the daemon has no service files to activate programs from.
    // %1 becomes the path of the socket.
    return QString(
               R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
        .arg(socket);
}

// Reads one process group id a line until "done" (the test stopped everything
// itself) or the end of input (the test died): then it ends those groups and
// removes the test's directory.
constexpr const char* watchdog_script = R"(
groups=
while read -r line; do
    [ "$line" = done ] && exit 0
    groups="$groups -$line"
done
[ -n "$groups" ] && kill -KILL $groups 2>/dev/null
rm -rf -- "$1"
)";

}  // namespace

// Only sets the process up; nothing runs before start(). The log files are `log_stem` with ".err"
// and ".out" added.
GroupProcess::GroupProcess(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment, const QString& log_stem,
                           bool read_output, const QString& working_dir)
    : program_(program), error_file_(log_stem + ".err") {
    process_.setProgram(program);
    if (!working_dir.isEmpty()) process_.setWorkingDirectory(working_dir);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(environment);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(error_file_);
    if (!read_output) process_.setStandardOutputFile(log_stem + ".out");
    // Taken before the fork, for the child to compare with its parent. The modifier runs between
    // fork and exec, where only async-signal-safe calls are allowed.
    const pid_t test = getpid();
    process_.setChildProcessModifier([test] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The test may have died before the line above took effect.
        if (::getppid() != test) ::_exit(127);
    });
}

GroupProcess::~GroupProcess() { stop(); }

QString GroupProcess::start() {
    if (program_.isEmpty()) return "program not found";
    process_.start();
    if (!process_.waitForStarted(start_timeout_ms)) return program_ + ": " + process_.errorString();
    // The child made itself a group leader before exec, so its process id is also the group's id.
    // After a failed start group_ stays 0 and stop() has nothing to do.
    group_ = process_.processId();
    // Stays true after stop(), so that exit_code() and report() can still tell how the program
    // ended.
    started_ = true;
    return {};
}

QString GroupProcess::read_line(QDeadlineTimer deadline) {
    for (;;) {
        // Asking whether the program runs also takes in what it wrote meanwhile: a
        // line that came in then would not wake a wait for more.
        const bool alive = running();
        // Looked at before `alive`, so a line written just before the program exited is still
        // returned. Only a line with its newline counts, and a blank one looks like a failure to
        // the caller.
        if (process_.canReadLine()) return QString::fromLocal8Bit(process_.readLine()).trimmed();
        if (!alive || deadline.hasExpired()) return {};
        // At least 1 ms, since the deadline can pass after the check above, and a negative time
        // would make Qt wait without end.
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
}

bool GroupProcess::wait_for_exit(QDeadlineTimer deadline) {
    // A program that never started counts as having exited.
    return !running() ||
           process_.waitForFinished(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
}

void GroupProcess::stop() {
    // Needed for more than speed: kill() with a group of 0 would signal the test's own process
    // group.
    if (group_ == 0) return;
    const auto group = static_cast<pid_t>(group_);
    if (running()) {
        ::kill(-group, SIGTERM);
        // Waits for the leader alone. In the worst case both waits run out, 5 s after SIGTERM and
        // 5 s after SIGKILL.
        if (!process_.waitForFinished(stop_grace_ms)) {
            ::kill(-group, SIGKILL);
            process_.waitForFinished(stop_grace_ms);
        }
    }
    // The leader is gone; whatever it started in its group goes too.
    ::kill(-group, SIGKILL);
    // The system may give the id to another process later; forgetting it keeps a second stop()
    // from signalling that one.
    group_ = 0;
}

int GroupProcess::exit_code() {
    // running() has to come before exitStatus(), because it is what makes QProcess notice an exit.
    // A program that never started gives -1 too.
    if (!started_ || running() || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

QString GroupProcess::report() {
    // Reads, for example, "dbus-daemon exited with status 1, printing nothing". For a program that
    // never started, the part on how it ended is left out.
    QString text = QFileInfo(program_).fileName();
    if (running())
        text += " still running";
    else if (started_)
        text += process_.exitStatus() == QProcess::CrashExit
                    ? QString(" crashed")
                    : QString(" exited with status %1").arg(process_.exitCode());
    const QString printed = errors().trimmed();
    return text + (printed.isEmpty() ? ", printing nothing" : ", printing: " + printed);
}

QString GroupProcess::errors() const {
    QFile file(error_file_);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

PrivateDesktop::PrivateDesktop() : dir_(QDir::tempPath() + "/pondlet-e2e-XXXXXX") {}

PrivateDesktop::~PrivateDesktop() { stop(); }

QProcessEnvironment PrivateDesktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own desktop may leak in.
    for (const char* name :
         {"AT_SPI_BUS_ADDRESS", "SESSION_MANAGER", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CONFIG_HOME",
          "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_SESSION_TYPE",
          "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_ACCESSIBILITY",
          "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_STYLE_OVERRIDE"})
        env.remove(name);
    env.insert("HOME", dir_.filePath("home"));
    env.insert("XDG_RUNTIME_DIR", runtime_dir());
    // The accessibility bus launcher reads its settings; none are kept anywhere.
    env.insert("GSETTINGS_BACKEND", "memory");
    // Built afresh on each call, so a program gets what is known when it is launched: the D-Bus
    // daemon gets this display, the accessibility launcher the display and the session bus.
    if (!display_.isEmpty()) env.insert("DISPLAY", display_);
    if (!session_bus_.isEmpty()) env.insert("DBUS_SESSION_BUS_ADDRESS", session_bus_);
    return env;
}

// A plain QProcess and not a GroupProcess, whose parent-death signal would kill the watchdog
// together with the test it must outlive. Its standard input stays a pipe, and the end of that
// pipe tells it that the test died.
QString PrivateDesktop::start_watchdog() {
    watchdog_.setProgram("/bin/sh");
    // After -c and the script, sh takes "watchdog" as $0 and the directory as $1, the path the
    // script removes.
    watchdog_.setArguments({"-c", watchdog_script, "watchdog", dir_.path()});
    watchdog_.setStandardOutputFile(QProcess::nullDevice());
    watchdog_.setStandardErrorFile(QProcess::nullDevice());
    // A group of its own keeps it out of reach of signals meant for the test's group.
    watchdog_.setChildProcessModifier([] { ::setpgid(0, 0); });
    watchdog_.start();
    return watchdog_.waitForStarted(start_timeout_ms) ? QString() : "the watchdog did not start";
}

QString PrivateDesktop::log_stem(const QString& program) {
    // The counter keeps two runs of one program apart: /usr/bin/xdotool launched third gives
    // "3-xdotool" in the test's directory.
    return dir_.filePath(QString("%1-%2").arg(++logs_).arg(QFileInfo(program).fileName()));
}

GroupProcess& PrivateDesktop::launch(const QString& program, const QStringList& arguments,
                                     bool read_output) {
    // Creates the process without starting it. The vector holds pointers, so the returned
    // reference stays valid when later launches make it grow.
    started_.push_back(std::make_unique<GroupProcess>(program, arguments, environment(),
                                                      log_stem(program), read_output));
    return *started_.back();
}

QString PrivateDesktop::start_watched(GroupProcess& process) {
    if (QString error = process.start(); !error.isEmpty()) return error;
    // Needs the watchdog that start_display() starts. Ids 101 and 102 become " -101 -102" in the
    // script, and kill takes a negative id as a whole group.
    watchdog_.write(QByteArray::number(process.group()) + '\n');
    // Without an event loop the id would stay in QProcess's buffer, and be lost if the test died.
    watchdog_.waitForBytesWritten(stop_grace_ms);
    return {};
}

QString PrivateDesktop::start_display() {
    if (x_ && x_->connected()) return {};
    if (!dir_.isValid()) return "cannot make a temporary directory: " + dir_.errorString();
    // Comes before the first program is started, so that none can leave behind a daemon that the
    // test does not adopt.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return "cannot become a subreaper";
    if (QString error = start_watchdog(); !error.isEmpty()) return error;
    for (const char* sub : {"home", "runtime"}) {
        if (!QDir(dir_.path()).mkpath(sub)) return QString("cannot make %1").arg(sub);
    }
    QFile::setPermissions(runtime_dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The server is started again when it exits at once, and its display named once
    // it runs (start-xvfb.sh); -noreset keeps it from resetting each time a program
    // disconnects.
    GroupProcess& xvfb = launch(PONDLET_START_XVFB,
                                {"-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, true);
    if (QString error = start_watched(xvfb); !error.isEmpty()) return "Xvfb: " + error;
    const QString number = xvfb.read_line(QDeadlineTimer(ready_deadline));
    if (number.isEmpty()) return "Xvfb did not start: " + xvfb.report();
    // The script prints the bare number: "99" becomes ":99". From here on environment() passes it
    // on.
    display_ = ":" + number;
    x_ = std::make_unique<XDisplay>(display_);
    return x_->connected() ? QString() : "cannot connect to " + display_;
}

QString PrivateDesktop::start() {
    if (QString error = start_display(); !error.isEmpty()) return error;
    if (!session_bus_.isEmpty()) return {};
    const QString config = dir_.filePath("session.conf");
    QFile config_file(config);
    if (!config_file.open(QIODevice::WriteOnly) ||
        config_file.write(session_bus_config(dir_.filePath("bus")).toUtf8()) < 0)
        return "cannot write " + config;
    // Closing writes out the buffered text before the daemon reads the file.
    config_file.close();
    // --nofork keeps the daemon the leader of its group, where stop() and report() can reach it.
    // The address goes to descriptor 1, the pipe read_line() reads.
    GroupProcess& bus = launch(find_program("dbus-daemon"),
                               {"--config-file=" + config, "--nofork", "--print-address=1"}, true);
    if (QString error = start_watched(bus); !error.isEmpty()) return "dbus-daemon: " + error;
    session_bus_ = bus.read_line(QDeadlineTimer(ready_deadline));
    if (session_bus_.isEmpty()) return "the D-Bus session did not start: " + bus.report();

    GroupProcess& launcher =
        launch(find_program("at-spi-bus-launcher", {"/usr/libexec", "/usr/lib/at-spi2-core"}),
               {"--launch-immediately"}, false);
    if (QString error = start_watched(launcher); !error.isEmpty())
        return "at-spi-bus-launcher: " + error;
    return wait_for_accessibility_bus(QDeadlineTimer(ready_deadline));
}

QString PrivateDesktop::wait_for_accessibility_bus(QDeadlineTimer deadline) {
    QDBusConnection session = QDBusConnection::connectToBus(session_bus_, session_connection_name);
    if (!session.isConnected())
        return "cannot connect to the D-Bus session: " + session.lastError().message();
    while (!session.interface()->isServiceRegistered("org.a11y.Bus")) {
        // start() launched the accessibility launcher last, so back() is that process; a launch
        // put between the two would make this watch the wrong program.
        if (!started_.back()->running())
            return "the accessibility bus launcher ended: " + started_.back()->report();
        if (deadline.hasExpired())
            return "the accessibility bus did not appear: " + started_.back()->report();
        QThread::msleep(20);
    }
    return {};
}

QString PrivateDesktop::start_server(const QString& program, const QStringList& arguments) {
    // Returns once the program runs, without waiting until it is ready to serve. Needs
    // start_display() first, for the watchdog.
    return start_watched(launch(find_program(program), arguments, false));
}

QString PrivateDesktop::run(const QString& program, const QStringList& arguments,
                            QDeadlineTimer deadline) {
    // A local object and not an entry in started_: its destructor ends the whole group on every
    // return, also when the deadline passed.
    GroupProcess command(find_program(program), arguments, environment(), log_stem(program), false);
    if (QString error = command.start(); !error.isEmpty()) return program + ": " + error;
    if (!command.wait_for_exit(deadline)) return program + " did not finish in time";
    if (command.exit_code() != 0)
        return QString("%1 failed with status %2: %3")
            .arg(program)
            .arg(command.exit_code())
            .arg(command.report());
    return {};
}

QString PrivateDesktop::click(QPoint at, std::uint32_t window, int times, int delay_ms) {
    QStringList arguments{"mousemove"};
    if (window != 0) arguments << "--window" << QString::number(window);
    // Two clicks at (10, 20) on the screen, 50 ms apart, become "mousemove 10 20 click --repeat 2
    // --delay 50 1", where the last 1 is the left button. The deadline grows by 2 * 50 = 100 ms.
    arguments << QString::number(at.x()) << QString::number(at.y()) << "click"
              << "--repeat" << QString::number(times) << "--delay" << QString::number(delay_ms) << "1";
    return run("xdotool", arguments,
               QDeadlineTimer(command_deadline + std::chrono::milliseconds(times * delay_ms)));
}

QString PrivateDesktop::focus(std::uint32_t window) {
    // --sync makes xdotool wait until the window has the focus, so keys typed next go there.
    return run("xdotool", {"windowfocus", "--sync", QString::number(window)},
               QDeadlineTimer(command_deadline));
}

QString PrivateDesktop::type(const QStringList& keys, int delay_ms) {
    return run("xdotool", QStringList{"key", "--delay", QString::number(delay_ms)} + keys,
               QDeadlineTimer(command_deadline + std::chrono::milliseconds(keys.size() * delay_ms)));
}

QString PrivateDesktop::hold(const QString& key, int held_ms) {
    // One xdotool call does all three steps. Its sleep counts in seconds, so 250 ms is passed as
    // "0.25".
    return run("xdotool", {"keydown", key, "sleep", QString::number(held_ms / 1000.0), "keyup", key},
               QDeadlineTimer(command_deadline + std::chrono::milliseconds(held_ms)));
}

void PrivateDesktop::stop() {
    // Both connections are closed before the servers behind them stop. x() must not be used from
    // here until start_display() has succeeded again.
    x_.reset();
    QDBusConnection::disconnectFromBus(session_connection_name);
    while (!started_.empty()) {
        started_.back()->stop();
        started_.pop_back();
    }
    if (watchdog_.state() != QProcess::NotRunning) {
        // Sent only after the groups have ended, so the watchdog covers them until then. "done"
        // makes it exit without killing anything or removing the directory, which is left to dir_.
        watchdog_.write("done\n");
        watchdog_.closeWriteChannel();
        if (!watchdog_.waitForFinished(stop_grace_ms)) {
            watchdog_.kill();
            watchdog_.waitForFinished(stop_grace_ms);
        }
    }
    end_adopted_children();
    display_.clear();
    // An empty address lets a later start() set up a new session and not return early.
    session_bus_.clear();
}

}  // namespace testing_support
