// The built game on a Wayland compositor of the test's own, read through weston's protocol log,
// screenshots and AT-SPI.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include "e2e/private_desktop.h"
#include "e2e/screen_reader.h"

namespace {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine may take seconds to start a Qt program.
constexpr auto start_deadline = 60s;
constexpr auto reaction_deadline = 10s;
constexpr int poll_interval_ms = 50;

const QString socket_name = QStringLiteral("pondlet-wayland-0");

// weston's backend: headless by default. A headless weston has no input device at
// all, and Debian's weston ships no test plugin or virtual pointer to add one, so
// pressing needs the X11 backend: weston then runs as a window of the test's own X
// server, which takes XTEST presses from xdotool and hands them on as Wayland
// pointer events.
QString weston_backend() {
    const QString backend = qEnvironmentVariable("PONDLET_WESTON_BACKEND");
    return backend.isEmpty() ? QStringLiteral("headless-backend.so") : backend;
}

// Presses on the duck: a quick burst arrives mostly as double-clicks, a slow one as
// single presses.
struct Burst {
    int times;
    int delay_ms;
};
constexpr Burst duck_bursts[] = {{20, 10}, {5, 150}};
constexpr int duck_presses = [] {
    int sum = 0;
    for (const Burst& burst : duck_bursts) sum += burst.times;
    return sum;
}();

QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class WaylandTest : public QObject {
    Q_OBJECT

    e2e::PrivateDesktop desktop;
    e2e::ScreenReader reader;
    QString weston_log;
    QRect window_on_screen;  // where the game's window showed, once a screenshot found it

    QString with_game_state(const QString& complaint) {
        if (complaint.isEmpty() || desktop.program_running()) return complaint;
        return complaint + "; the game ended: " + desktop.program_report();
    }

    // The whole screen as weston sees it. weston-screenshooter names its file after
    // the second it was taken, so each shot gets a directory of its own.
    QImage screenshot(const QString& why) {
        static int shots = 0;
        const QString dir = desktop.runtime_dir() + QString("/shot-%1").arg(++shots);
        QDir().mkpath(dir);
        QProcess shooter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", desktop.runtime_dir());
        env.insert("WAYLAND_DISPLAY", socket_name);
        shooter.setProcessEnvironment(env);
        shooter.setWorkingDirectory(dir);
        shooter.start("weston-screenshooter", {});
        if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) {
            qWarning().noquote() << why
                                 << "weston-screenshooter failed:" << shooter.readAllStandardError();
            return {};
        }
        const QStringList files = QDir(dir).entryList({"*.png"}, QDir::Files);
        return files.isEmpty() ? QImage() : QImage(dir + "/" + files.first());
    }

private slots:
    void initTestCase() {
        const QString error = desktop.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString reader_error = reader.connect(desktop.session_bus_address());
        QVERIFY2(reader_error.isEmpty(), qPrintable(reader_error));

        // --debug lets weston-screenshooter read the screen; the log scope "proto"
        // writes every request of every client to the log, which is how the test
        // sees what the game announces without the game printing anything.
        weston_log = desktop.runtime_dir() + "/weston.log";
        const QString weston_error = desktop.start_server(
            "weston", {"--backend=" + weston_backend(), "--socket=" + socket_name, "--use-pixman",
                       "--width=1024", "--height=768", "--no-config", "--idle-time=0", "--debug",
                       "--logger-scopes=log,proto", "--log=" + weston_log});
        QVERIFY2(weston_error.isEmpty(), qPrintable("weston: " + weston_error));
        const QDeadlineTimer deadline(start_deadline);
        while (!QFile::exists(desktop.runtime_dir() + "/" + socket_name)) {
            QVERIFY2(!deadline.hasExpired(),
                     qPrintable("weston did not start: " + read_text(weston_log)));
            QThread::msleep(poll_interval_ms);
        }

        // DISPLAY is taken away, so the game cannot fall back to the X server.
        const QString start_error = desktop.start_program(
            PONDLET_EXECUTABLE,
            {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket_name, "DISPLAY="});
        QVERIFY2(start_error.isEmpty(), qPrintable(start_error));
        const QString join_error = reader.wait_for_application("pondlet", deadline);
        QVERIFY2(join_error.isEmpty(), qPrintable(with_game_state(join_error)));
    }

    void cleanupTestCase() { desktop.stop(); }

    // What a Wayland desktop learns about the window: which application it is (so
    // it finds the menu entry and icon), its title, and that it cannot be resized.
    void gameAnnouncesItself_data() {
        QTest::addColumn<QString>("request");
        QTest::newRow("app id") << R"(xdg_toplevel@\d+\.set_app_id\("org\.pondlet\.pondlet"\))";
        QTest::newRow("title") << R"(xdg_toplevel@\d+\.set_title\("Pondlet"\))";
        QTest::newRow("smallest size") << R"(xdg_toplevel@\d+\.set_min_size\(500, 500\))";
        QTest::newRow("largest size") << R"(xdg_toplevel@\d+\.set_max_size\(500, 500\))";
    }
    void gameAnnouncesItself() {
        QFETCH(QString, request);
        const QRegularExpression pattern(request);
        const QDeadlineTimer deadline(reaction_deadline);
        while (!pattern.match(read_text(weston_log)).hasMatch()) {
            QVERIFY2(desktop.program_running(), qPrintable(with_game_state("no " + request)));
            if (deadline.hasExpired()) {
                QStringList toplevel;
                for (const QString& line : read_text(weston_log).split('\n'))
                    if (line.contains("xdg_toplevel")) toplevel << line;
                QFAIL(qPrintable("weston never saw " + request + "; the game's toplevel requests:\n" +
                                 toplevel.join('\n')));
            }
            QThread::msleep(poll_interval_ms);
        }
    }

    void windowIs500By500() {
        QSize size;
        const QDeadlineTimer deadline(reaction_deadline);
        QString error;
        while (!(error = reader.window_size(&size)).isEmpty() || size != QSize(500, 500)) {
            if (deadline.hasExpired() || !desktop.program_running()) break;
            QThread::msleep(poll_interval_ms);
        }
        QVERIFY2(error.isEmpty(), qPrintable(with_game_state(error)));
        QCOMPARE(size, QSize(500, 500));
    }

    void mainViewShows() {
        QList<e2e::AccessibleNode> tree;
        const QDeadlineTimer deadline(reaction_deadline);
        for (;;) {
            const QString error = reader.read(&tree);
            const bool shown = error.isEmpty() && !e2e::named(tree, "Kaczka", "graphic").isEmpty() &&
                               !e2e::named(tree, "Pieniądze: 0", "label").isEmpty();
            if (shown) break;
            QVERIFY2(!deadline.hasExpired() && desktop.program_running(),
                     qPrintable(with_game_state(error.isEmpty() ? "the tree:\n" + e2e::describe(tree)
                                                                : error)));
            QThread::msleep(poll_interval_ms);
        }
    }

    // The game repaints its whole background every 400 ms: between two screenshots
    // most of the pixels of its window change, and nothing outside it. (weston's
    // panel changes only its clock, once a minute; its wallpaper appears once, at
    // start, which is why a change across the whole screen does not count.)
    void backgroundChangesOverTime() {
        QImage before = screenshot("first");
        QVERIFY2(!before.isNull(), "no screenshot");
        constexpr int background_pixels = 100000;  // of 250,000 in the window
        const QSize window(500, 500);
        int changed = 0;
        QRect where;
        const QDeadlineTimer deadline(reaction_deadline);
        while (!deadline.hasExpired()) {
            QThread::msleep(200);
            const QImage after = screenshot("next");
            QVERIFY2(after.size() == before.size(), "no screenshot");
            changed = 0;
            where = QRect();
            for (int y = 0; y < before.height(); ++y) {
                for (int x = 0; x < before.width(); ++x) {
                    if (before.pixel(x, y) == after.pixel(x, y)) continue;
                    ++changed;
                    where |= QRect(x, y, 1, 1);
                }
            }
            if (changed >= background_pixels && where.width() <= window.width() &&
                where.height() <= window.height())
                break;
            before = after;
        }
        qInfo() << "between the last two screenshots" << changed << "pixels changed, within" << where;
        window_on_screen = where;
        QVERIFY2(changed >= background_pixels,
                 qPrintable(with_game_state(QString("only %1 pixels changed").arg(changed))));
        QVERIFY2(where.width() <= window.width() && where.height() <= window.height(),
                 qPrintable(
                     QString("pixels changed all over %1 x %2").arg(where.width()).arg(where.height())));
    }

    // The duck lies in the middle of the window, which the screenshots above found.
    void pressesOnTheDuckCount() {
        if (weston_backend() == "headless-backend.so")
            QSKIP(
                "a headless weston has no input device; PONDLET_WESTON_BACKEND=x11-backend.so "
                "presses");
        QVERIFY2(window_on_screen.size() == QSize(500, 500),
                 "the game's window was not found on the screen");
        // weston's own window fills the X screen from its corner, so screen and
        // output coordinates are the same.
        const QPoint duck = window_on_screen.center();
        for (const Burst& burst : duck_bursts) {
            const QString error = desktop.run(
                "xdotool",
                {"mousemove", QString::number(duck.x()), QString::number(duck.y()), "click", "--repeat",
                 QString::number(burst.times), "--delay", QString::number(burst.delay_ms), "1"},
                QDeadlineTimer(reaction_deadline));
            QVERIFY2(error.isEmpty(), qPrintable(with_game_state(error)));
        }
        const QString expected = QString("Pieniądze: %1").arg(duck_presses);
        QList<e2e::AccessibleNode> tree;
        const QDeadlineTimer deadline(reaction_deadline);
        while (reader.read(&tree).isEmpty() && e2e::named(tree, expected, "label").isEmpty() &&
               !deadline.hasExpired() && desktop.program_running())
            QThread::msleep(poll_interval_ms);
        QStringList money;
        for (const e2e::AccessibleNode& node : tree)
            if (node.name.startsWith("Pieniądze:")) money << node.name;
        QVERIFY2(!e2e::named(tree, expected, "label").isEmpty(),
                 qPrintable(with_game_state("after " + QString::number(duck_presses) +
                                            " presses: " + money.join(", "))));
        qInfo().noquote() << "After" << duck_presses << "presses:" << money.join(", ");
    }

    // Last, so it covers everything the tests above made the game do.
    void gameStaysUpAndSilent() {
        QVERIFY2(desktop.program_running(), qPrintable(desktop.program_report()));
        QCOMPARE(desktop.program_errors(), QString());
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "wayland_test.moc"
