// Starting the game on the test's own X server and reading its window through xcb.
#include "support/game_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "e2e/private_desktop.h"
#include "e2e/x_window.h"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

constexpr auto server_deadline = 30s;
constexpr int poll_interval_ms = 20;
constexpr int stop_grace_ms = 5000;

template <typename T>
struct FreeReply {
    void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A window property as 32-bit values; empty when it is missing or of another type.
QList<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_ATOM_CARDINAL, 0, 16 * 1024 * 1024), nullptr));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return QList<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// _NET_WM_ICON holds images one after another: width, height, then the
// non-premultiplied ARGB pixels row by row.
QImage largest_icon(const QList<std::uint32_t>& values) {
    QImage largest;
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const qsizetype width = values[at], height = values[at + 1];
        if (width <= 0 || height <= 0 || at + 2 + width * height > values.size()) break;
        if (width * height > qsizetype(largest.width()) * largest.height()) {
            largest = QImage(int(width), int(height), QImage::Format_ARGB32);
            for (int y = 0; y < height; ++y)
                std::memcpy(largest.scanLine(y), values.constData() + at + 2 + y * width, width * 4);
        }
        at += 2 + width * height;
    }
    return largest;
}

}  // namespace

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
    if (window.icon != expected)
        return QString("the window's icon (%1 x %2) is not the picture %3")
            .arg(window.icon.width())
            .arg(window.icon.height())
            .arg(picture);
    return {};
}

TestDisplay::TestDisplay() = default;

TestDisplay::~TestDisplay() {
    x_.reset();
    server_.reset();
    if (!log_dir_.isEmpty()) QDir(log_dir_).removeRecursively();
}

QString TestDisplay::start() {
    if (x_ && x_->connected()) return {};
    QTemporaryDir logs(QDir::tempPath() + "/pondlet-display-XXXXXX");
    logs.setAutoRemove(false);
    log_dir_ = logs.path();
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return "Xvfb is not installed";
    // -displayfd lets the server pick a free display and say which once it listens;
    // -noreset keeps it from resetting each time a game disconnects.
    server_ = std::make_unique<e2e::GroupProcess>(
        xvfb,
        QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
        QProcessEnvironment::systemEnvironment(), log_dir_ + "/xvfb", true);
    if (QString error = server_->start(); !error.isEmpty()) return "Xvfb: " + error;
    const QString number = server_->read_line(QDeadlineTimer(server_deadline));
    if (number.isEmpty()) return "Xvfb did not start: " + server_->report();
    name_ = ":" + number;
    x_ = std::make_unique<e2e::XDisplay>(name_);
    return x_->connected() ? QString() : "cannot connect to " + name_;
}

GameProcess::GameProcess(TestDisplay& display, const QString& program, const Options& options)
    : display_(display), program_(program), options_(options) {}

GameProcess::~GameProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(stop_grace_ms)) {
        process_.kill();
        process_.waitForFinished(stop_grace_ms);
    }
}

QString GameProcess::start() {
    if (QString error = display_.start(); !error.isEmpty()) return error;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the machine's own desktop may leak in.
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "QT_QPA_PLATFORMTHEME",
                             "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_STYLE_OVERRIDE"})
        env.remove(name);
    env.insert("DISPLAY", display_.name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const QString& entry : options_.environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(options_.working_dir);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.setStandardOutputFile(QProcess::nullDevice());
    const pid_t test = getpid();
    process_.setChildProcessModifier([test] {
        // The game goes with the test, even when the test is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test) ::_exit(127);
    });
    const QStringList command = options_.wrapper + QStringList{program_} + options_.arguments;
    process_.start(command.first(), command.mid(1));
    if (!process_.waitForStarted(stop_grace_ms)) return program_ + ": " + process_.errorString();
    return {};
}

bool GameProcess::running() {
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(0);
}

ShownWindow GameProcess::wait_for_window(QDeadlineTimer deadline) {
    xcb_connection_t* c = display_.x().connection();
    const xcb_atom_t pid_atom = atom(c, "_NET_WM_PID");
    const xcb_atom_t icon_atom = atom(c, "_NET_WM_ICON");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (;;) {
        const bool was_running = running();
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t id = children[i];
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
            if (cardinals(c, id, pid_atom) != QList<std::uint32_t>{std::uint32_t(process_.processId())})
                continue;
            ShownWindow shown;
            shown.id = id;
            shown.title = display_.x().title(id);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
            Reply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr));
            if (geometry && place)
                shown.geometry = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
            shown.icon = largest_icon(cardinals(c, id, icon_atom));
            return shown;
        }
        if (!was_running || deadline.hasExpired()) return {};
        QThread::msleep(poll_interval_ms);
    }
}

bool GameProcess::wait_for_exit(QDeadlineTimer deadline) {
    return !running() ||
           process_.waitForFinished(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
}

int GameProcess::exit_code() {
    if (running() || process_.exitStatus() != QProcess::NormalExit) return -1;
    return process_.exitCode();
}

QString GameProcess::standard_error() {
    error_text_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(error_text_);
}

QString GameProcess::current_dir() const {
    return QFile::symLinkTarget(QString("/proc/%1/cwd").arg(process_.processId()));
}

QString GameProcess::report() {
    QString how;
    if (running())
        how = "still running";
    else if (process_.exitStatus() == QProcess::CrashExit)
        how = "crashed";
    else
        how = QString("exited with status %1").arg(process_.exitCode());
    const QString errors = standard_error().trimmed();
    return QFileInfo(program_).fileName() + " " + how +
           (errors.isEmpty() ? ", printing nothing" : ", printing: " + errors);
}

QString GameProcess::click(std::uint32_t window, QPoint at) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_.name());
    xdotool.setProcessEnvironment(env);
    // The pointer is moved relative to the window; the press goes through XTEST, as
    // a real mouse's would.
    xdotool.start("xdotool", {"mousemove", "--window", QString::number(window), QString::number(at.x()),
                              QString::number(at.y()), "click", "1"});
    if (!xdotool.waitForFinished(stop_grace_ms) || xdotool.exitStatus() != QProcess::NormalExit ||
        xdotool.exitCode() != 0)
        return "xdotool failed: " + xdotool.errorString() + " " + xdotool.readAllStandardError();
    return {};
}

QImage GameProcess::pixels(std::uint32_t window, const QRect& area) {
    xcb_connection_t* c = display_.x().connection();
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), ~0u),
        nullptr));
    const int bytes = area.width() * area.height() * 4;
    if (!image || image->depth != 24 || xcb_get_image_data_length(image.get()) < bytes) return {};
    // 24-bit TrueColor in 32-bit pixels; QImage's RGB32 is 0xffRRGGBB in host order.
    const std::uint8_t* data = xcb_get_image_data(image.get());
    const bool lsb_first = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const std::uint8_t* p = data + (y * area.width() + x) * 4;
            std::uint32_t value = 0;
            for (int i = 0; i < 4; ++i) value |= std::uint32_t(p[lsb_first ? i : 3 - i]) << (8 * i);
            line[x] = 0xff000000u | (value & 0xffffffu);
        }
    }
    return result;
}

Outcome start_game(TestDisplay& display, const QString& program, const GameProcess::Options& options) {
    GameProcess game(display, program, options);
    Outcome outcome;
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
    outcome.stderr_text = game.standard_error();
    outcome.report = game.report();
    return outcome;
}

}  // namespace testing_support
