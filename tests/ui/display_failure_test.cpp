// Where no display can be opened, one line and status 1, never an abort; where one
// can, every message of Qt's reaches Qt's own handler, from any thread.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "ui/display_failure.h"

namespace {

// Stands in for Qt's own message handler in this program's start-up.
std::mutex recorded_lock;
QStringList recorded;
void record(QtMsgType, const QMessageLogContext&, const QString& text) {
    const std::lock_guard lock(recorded_lock);
    recorded << text;
}

// What this program's start-up left, for the tests to look at.
struct Start {
    qsizetype recorded_before_application = -1;
    QtMessageHandler handler_after_start = nullptr;
    int other_thread_messages = 0;
} start;

// A display number with no X server behind it: no socket of that number exists.
QString free_x_display() {
    for (int number = 4711;; ++number) {
        if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number))) return QString(":%1").arg(number);
    }
}

}  // namespace

class DisplayFailureTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_dir;  // empty: no Wayland compositor listens in it

    // The machine's own display, compositor and logging rules stay out, and so does
    // the offscreen platform that this test itself runs on.
    QProcessEnvironment without_display(const QStringList& settings) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES",
                                 "XDG_SESSION_TYPE", "QT_DEBUG_PLUGINS"})
            env.remove(name);
        env.insert("XDG_RUNTIME_DIR", runtime_dir.path());
        for (const QString& setting : settings)
            env.insert(setting.section('=', 0, 0), setting.section('=', 1));
        return env;
    }

private slots:
    void initTestCase() {
        QVERIFY(runtime_dir.isValid());
        QFile::setPermissions(runtime_dir.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void noDisplayEndsInOneLine_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("said");  // each of these stands in the line
        const QString display = free_x_display();
        QTest::newRow("nothing set: Qt's default, xcb")
            << QStringList{}
            << QStringList{"tried \"xcb\" (could not connect to display)", "DISPLAY is not set",
                           "WAYLAND_DISPLAY is not set"};
        QTest::newRow("xcb with a display nobody serves")
            << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display}
            << QStringList{"tried \"xcb\" (could not connect to display " + display + ")",
                           "DISPLAY=" + display, "WAYLAND_DISPLAY is not set"};
        QTest::newRow("wayland with no compositor")
            << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-none"}
            << QStringList{"tried \"wayland\" (", "DISPLAY is not set", "WAYLAND_DISPLAY=wayland-none"};
        QTest::newRow("wayland, then xcb: both named, in order")
            << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=" + display}
            << QStringList{"tried \"wayland\" (",
                           ") and \"xcb\" (could not connect to display " + display + ")"};
        QTest::newRow("a plugin that is not installed")
            << QStringList{"QT_QPA_PLATFORM=no-such-plugin"}
            << QStringList{"tried \"no-such-plugin\" (not installed)"};
        // Then Qt names no plugin, and the line says what the environment asked for
        // and why Qt gave up: the first sentence of its fatal message, without the
        // advice to reinstall that follows it.
        QTest::newRow("Qt's platform messages switched off")
            << QStringList{"QT_LOGGING_RULES=qt.qpa.*=false"}
            << QStringList{
                   "tried Qt's default platform plugin (This application failed to start "
                   "because no Qt platform plugin could be initialized); DISPLAY is not set, "
                   "WAYLAND_DISPLAY is not set\n"};
    }
    void noDisplayEndsInOneLine() {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, said);
        QProcess game;
        game.setProcessEnvironment(without_display(settings));
        game.start(PONDLET_EXECUTABLE, {});
        QVERIFY2(game.waitForFinished(30000), "the game neither started nor gave up");
        const QString err = QString::fromLocal8Bit(game.readAllStandardError());
        QVERIFY2(game.exitStatus() == QProcess::NormalExit, qPrintable("the game crashed: " + err));
        QCOMPARE(game.exitCode(), 1);
        QVERIFY2(err.startsWith("pondlet: cannot open a window: ") && err.endsWith('\n') &&
                     err.count('\n') == 1,
                 qPrintable(err));
        for (const QString& part : said) QVERIFY2(err.contains(part), qPrintable(err));
    }

    // What Qt says while it looks for a display is only held back, not lost: once a
    // plugin works, the messages about those that did not reach stderr.
    void messagesOfAStartThatWorksAreKept() {
        QProcess game;
        game.setProcessEnvironment(without_display({"QT_QPA_PLATFORM=no-such-plugin;offscreen"}));
        game.start(PONDLET_EXECUTABLE, {});
        QVERIFY(game.waitForStarted(5000));
        QString err;
        QDeadlineTimer deadline(30000);
        while (!err.contains('\n') && game.state() == QProcess::Running && !deadline.hasExpired()) {
            game.waitForReadyRead(100);
            err += QString::fromLocal8Bit(game.readAllStandardError());
        }
        const bool running = game.state() == QProcess::Running;
        game.kill();
        game.waitForFinished(5000);
        QVERIFY2(running, qPrintable("the game ended: " + err));
        QVERIFY2(err.contains("Could not find the Qt platform plugin \"no-such-plugin\""),
                 qPrintable(err));
    }
};

// This program started as the game starts, with a second thread logging all along.
class HandOverTest : public QObject {
    Q_OBJECT

private slots:
    void qtsHandlerIsBackOnceTheApplicationIsBuilt() {
        QCOMPARE(start.recorded_before_application, 0);
        QVERIFY(start.handler_after_start == record);
    }

    // Held or not, each message arrives once, and each thread's in its own order.
    void everyMessageArrivesOnceInOrder() {
        const std::lock_guard lock(recorded_lock);
        QVERIFY2(start.other_thread_messages > 0, "the other thread logged nothing");
        // Held first, handed on first.
        QCOMPARE(recorded.first(), QString("main: before the application"));
        QCOMPARE(recorded.count("main: before the application"), 1);
        QCOMPARE(recorded.count("main: after the application"), 1);
        int next = 0;
        for (const QString& text : recorded) {
            if (!text.startsWith("other: ")) continue;
            QCOMPARE(text, QString("other: %1").arg(next));
            ++next;
        }
        QCOMPARE(next, start.other_thread_messages);
    }
};

int main(int argc, char** argv) {
    qInstallMessageHandler(record);
    ui::explain_display_failure();
    qWarning("main: before the application");
    // Logs before, while and after the application is built, as Qt's X event
    // thread can.
    std::atomic<bool> stop = false;
    std::atomic<int> sent = 0;
    std::thread other([&stop, &sent] {
        while (!stop) {
            qWarning("other: %d", sent.load());
            ++sent;
        }
    });
    const auto wait_for_more = [&sent] {
        for (const int from = sent; sent < from + 100;) std::this_thread::yield();
    };
    wait_for_more();
    {
        const std::lock_guard lock(recorded_lock);
        start.recorded_before_application = recorded.size();
    }
    QApplication app(argc, argv);
    wait_for_more();
    qWarning("main: after the application");
    stop = true;
    other.join();
    start.other_thread_messages = sent;
    // Read by swapping: no other thread may log meanwhile.
    start.handler_after_start = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(start.handler_after_start);

    HandOverTest hand_over;
    DisplayFailureTest failures;
    return QTest::qExec(&hand_over, argc, argv) | QTest::qExec(&failures, argc, argv);
}
#include "display_failure_test.moc"
