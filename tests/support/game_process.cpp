// Starting the game on the test's own desktop and reading its window.
#include "support/game_process.h"

#include <QFile>
#include <QThread>

namespace testing_support {
namespace {

// Pause between two looks at the X server in wait_for_window(), which can therefore run past its
// deadline by about this long.
constexpr int poll_interval_ms = 20;

}  // namespace

// Tests run in order and the first failure is the one reported. The id comes first because an
// empty ShownWindow has nothing else worth comparing.
QString why_not_a_good_start(const ShownWindow& window, const QString& picture) {
    if (window.id == 0) return QString("no window showed within %1 s").arg(window_deadline.count());
    if (window.title != "Pondlet") return "the window is titled " + window.title;
    if (window.geometry.size() != QSize(500, 500))
        return QString("the window is %1 x %2")
            .arg(window.geometry.width())
            .arg(window.geometry.height());
    if (window.icon.isNull()) return "the window has no icon";
    // The icon reaches the server through a QPixmap, which keeps its pixels
    // premultiplied: half-transparent ones may come back rounded.
    const QImage expected = QImage(picture)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                .convertToFormat(QImage::Format_ARGB32);
    // A picture that cannot be read gives a null image, which differs from the non-null icon and
    // so is reported here too.
    if (window.icon != expected)
        return QString("the window's icon (%1 x %2) is not the picture %3")
            .arg(window.icon.width())
            .arg(window.icon.height())
            .arg(picture);
    return {};
}

// Nothing runs until start(). The desktop is held by reference and must outlive this object.
GameProcess::GameProcess(PrivateDesktop& desktop, const QString& program, const Options& options)
    : desktop_(desktop), program_(program), options_(options) {}

QString GameProcess::start() {
    if (QString error = desktop_.start_display(); !error.isEmpty()) return error;
    QProcessEnvironment env = desktop_.environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    // A screen reader, when the desktop has one, sees the game as a player's would.
    if (!desktop_.session_bus_address().isEmpty()) env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // Applied after the defaults above, so an entry can replace or remove them. Only the first '='
    // splits: "A=b=c" sets A to "b=c".
    for (const QString& entry : options_.environment) {
        const QString name = entry.section('=', 0, 0);
        const QString value = entry.section('=', 1);
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    // With a wrapper, its first word is the program executed, and the game becomes one of its
    // arguments.
    const QStringList command = options_.wrapper + QStringList{program_} + options_.arguments;
    process_ = std::make_unique<GroupProcess>(command.first(), command.mid(1), env,
                                              desktop_.log_stem(program_), false, options_.working_dir);
    return desktop_.start_watched(*process_);
}

ShownWindow GameProcess::wait_for_window(QDeadlineTimer deadline) {
    if (!process_) return {};
    XDisplay& x = desktop_.x();
    for (;;) {
        // Read before the look, so that a game ending during the look gets one more round before
        // the wait gives up.
        const bool was_running = running();
        if (const std::uint32_t id = x.find_viewable_window(process_->group()); id != 0) {
            ShownWindow shown{id, x.title(id), x.geometry(id), {}};
            for (const QImage& icon : x.icons(id))
                if (qsizetype(icon.width()) * icon.height() >
                    qsizetype(shown.icon.width()) * shown.icon.height())
                    shown.icon = icon;
            return shown;
        }
        if (!was_running || deadline.hasExpired()) return {};
        QThread::msleep(poll_interval_ms);
    }
}

// Reads the link of the process whose id equals the group's id. Empty before start().
QString GameProcess::current_dir() const {
    return process_ ? QFile::symLinkTarget(QString("/proc/%1/cwd").arg(process_->group())) : QString();
}

Outcome start_game(PrivateDesktop& desktop, const QString& program,
                   const GameProcess::Options& options) {
    GameProcess game(desktop, program, options);
    Outcome outcome;
    // The outcome then keeps window id 0 and exit code -1, and only the report tells why.
    if (QString error = game.start(); !error.isEmpty()) {
        outcome.report = error;
        return outcome;
    }
    outcome.window = game.wait_for_window();
    // Without a window the game has ended, or is still running at the deadline.
    if (outcome.window.id != 0)
        outcome.cwd = game.current_dir();
    else if (game.wait_for_exit(QDeadlineTimer(stop_grace_ms)))
        outcome.exit_code = game.exit_code();
    // Collected before returning, because `game` and its process end with this scope.
    outcome.stderr_text = game.standard_error();
    outcome.report = game.report();
    return outcome;
}

}  // namespace testing_support
