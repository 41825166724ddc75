// The built game on a Wayland compositor of the test's own, read through weston's protocol log,
// screenshots and AT-SPI.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <memory>

#include "support/desktop.h"
#include "support/game_process.h"
#include "support/screen_reader.h"

namespace {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine may take seconds to start a Qt program.
constexpr auto start_deadline = 60s;
constexpr auto reaction_deadline = 10s;
constexpr int poll_interval_ms = 50;

const QString socket_name = QStringLiteral("pondlet-wayland-0");

// A headless weston has no input device at all, and Debian's weston ships no test
// plugin or virtual pointer to add one. With the X11 backend weston runs as a window
// of the test's own X server, which takes XTEST presses from xdotool and hands them
// on as Wayland pointer events; the game itself sees no X server.
const QString weston_backend = QStringLiteral("x11-backend.so");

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

    testing_support::PrivateDesktop desktop;
    std::unique_ptr<testing_support::GameProcess> game;
    testing_support::ScreenReader reader;
    QString weston_log;
    QRect window_on_screen;  // where the game's window showed, once a screenshot found it

    QString with_game_state(const QString& complaint) {
        if (complaint.isEmpty() || game->running()) return complaint;
        return complaint + "; the game ended: " + game->report();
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
            "weston", {"--backend=" + weston_backend, "--socket=" + socket_name, "--use-pixman",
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
        game = std::make_unique<testing_support::GameProcess>(
            desktop, PONDLET_EXECUTABLE,
            testing_support::GameProcess::Options{
                {}, "/", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + socket_name, "DISPLAY="}, {}});
        const QString start_error = game->start();
        QVERIFY2(start_error.isEmpty(), qPrintable(start_error));
        const QString join_error = reader.wait_for_application("pondlet", deadline);
        QVERIFY2(join_error.isEmpty(), qPrintable(with_game_state(join_error)));
    }

    void cleanupTestCase() {
        game.reset();
        desktop.stop();
    }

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
            QVERIFY2(game->running(), qPrintable(with_game_state("no " + request)));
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
            if (deadline.hasExpired() || !game->running()) break;
            QThread::msleep(poll_interval_ms);
        }
        QVERIFY2(error.isEmpty(), qPrintable(with_game_state(error)));
        QCOMPARE(size, QSize(500, 500));
    }

    void mainViewShows() {
        QList<testing_support::AccessibleNode> tree;
        const QDeadlineTimer deadline(reaction_deadline);
        for (;;) {
            const QString error = reader.read(&tree);
            const bool shown = error.isEmpty() &&
                               !testing_support::named(tree, "Kaczka", "push button").isEmpty() &&
                               !testing_support::named(tree, "Pieniądze: 0", "label").isEmpty();
            if (shown) break;
            QVERIFY2(!deadline.hasExpired() && game->running(),
                     qPrintable(with_game_state(
                         error.isEmpty() ? "the tree:\n" + testing_support::describe(tree) : error)));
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
        QVERIFY2(window_on_screen.size() == QSize(500, 500),
                 "the game's window was not found on the screen");
        // weston's own window fills the X screen from its corner, so screen and
        // output coordinates are the same; but weston moves its pointer by how far
        // the X pointer moved, from wherever it first saw it. Both stop at the far
        // corner of the screen, and from there on they move together.
        const QString line_up =
            desktop.run("xdotool", {"mousemove", "0", "0", "mousemove", "1023", "767"},
                        QDeadlineTimer(reaction_deadline));
        QVERIFY2(line_up.isEmpty(), qPrintable(line_up));
        const QPoint duck = window_on_screen.center();
        for (const Burst& burst : duck_bursts) {
            const QString error = desktop.click(duck, 0, burst.times, burst.delay_ms);
            QVERIFY2(error.isEmpty(), qPrintable(with_game_state(error)));
        }
        const QString expected = QString("Pieniądze: %1").arg(duck_presses);
        QList<testing_support::AccessibleNode> tree;
        const QDeadlineTimer deadline(reaction_deadline);
        while (reader.read(&tree).isEmpty() &&
               testing_support::named(tree, expected, "label").isEmpty() && !deadline.hasExpired() &&
               game->running())
            QThread::msleep(poll_interval_ms);
        QStringList money;
        for (const testing_support::AccessibleNode& node : tree)
            if (node.name.startsWith("Pieniądze:")) money << node.name;
        QVERIFY2(!testing_support::named(tree, expected, "label").isEmpty(),
                 qPrintable(with_game_state("after " + QString::number(duck_presses) +
                                            " presses: " + money.join(", "))));
        qInfo().noquote() << "After" << duck_presses << "presses:" << money.join(", ");
    }

    // Last, so it covers everything the tests above made the game do.
    void gameStaysUpAndSilent() {
        QVERIFY2(game->running(), qPrintable(game->report()));
        QCOMPARE(game->standard_error(), QString());
    }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "wayland_test.moc"
