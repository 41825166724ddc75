// Starting the real program: its window and icon, where it finds its picture, how it
// refuses a bad one, and that it takes no command line.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <optional>

#include "support/game_process.h"
#include "support/png_samples.h"

namespace {

// A copy of the program in a fresh directory, optionally with a picture beside it.
struct Installed {
    QTemporaryDir root;
    QString dir;
    QString program;

    explicit Installed(const QString& subdir = "gra") {
        dir = root.path() + "/" + subdir;
        QDir().mkpath(dir);
        program = dir + "/pondlet";
        QFile::copy(PONDLET_EXECUTABLE, program);
    }
    void add_picture() const { QFile::copy(PONDLET_PICTURE, dir + "/kaczka.png"); }
    QString picture() const { return dir + "/kaczka.png"; }
};

using testing_support::Outcome;

// Starts `command` (the program, possibly behind a wrapper such as setpriv) on the
// test's X server.
Outcome start(testing_support::PrivateDesktop& desktop, const QStringList& command,
              const QString& working_dir = "/", const QStringList& extra_env = {}) {
    return testing_support::start_game(desktop, command.last(),
                                       {{}, working_dir, extra_env, command.mid(0, command.size() - 1)});
}

// What is wrong with a start that a player would call good, or empty.
QString why_not_a_good_start(const Outcome& outcome) {
    const QString complaint = testing_support::why_not_a_good_start(outcome.window, PONDLET_PICTURE);
    return complaint.isEmpty() || outcome.window.id != 0 ? complaint : complaint + ": " + outcome.report;
}

// What a player sees of a game started with `arguments`: where its window stands,
// the top bar, and the shop after a press on its tab. Only areas that the
// window's changing background never reaches are kept.
struct Look {
    QString error;  // empty when the game was seen
    testing_support::ShownWindow window;
    QImage bar;   // the top bar's straight middle part
    QImage shop;  // the shop panel's rows, away from its rounded corners
};

// The pixels of `area`, once they stay the same for half a second: longer than the
// background takes to change, so what is kept is not in a part where it shows.
QImage steady_pixels(testing_support::XDisplay& x, std::uint32_t window, const QRect& area) {
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    QImage last = x.pixels(window, area);
    QElapsedTimer unchanged;
    unchanged.start();
    while (!deadline.hasExpired()) {
        QThread::msleep(50);
        const QImage now = x.pixels(window, area);
        if (now != last) {
            last = now;
            unchanged.restart();
        } else if (unchanged.elapsed() >= 500) {
            return now;
        }
    }
    return {};
}

Look look_at(testing_support::PrivateDesktop& desktop, const QString& program,
             const QStringList& arguments) {
    const QRect bar(40, 4, 420, 42);      // the bar is 10..490 by 0..50 with round ends
    const QRect shop(16, 106, 423, 214);  // the panel is 15..440 by 75..350, corners of 30
    const QPoint shop_tab(267, 16);
    testing_support::GameProcess game(desktop, program, {arguments, "/", {}, {}});
    Look look;
    if (QString error = game.start(); !error.isEmpty()) return {error, {}, {}, {}};
    look.window = game.wait_for_window();
    if (look.window.id == 0) return {"no window showed: " + game.report(), {}, {}, {}};
    look.bar = steady_pixels(desktop.x(), look.window.id, bar);
    if (QString error = desktop.click(shop_tab, look.window.id); !error.isEmpty())
        return {error, {}, {}, {}};
    look.shop = steady_pixels(desktop.x(), look.window.id, shop);
    if (look.bar.isNull() || look.shop.isNull()) look.error = "the window never stood still";
    return look;
}

int differing_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

bool is_root() { return ::geteuid() == 0; }

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    testing_support::PrivateDesktop desktop;
    std::optional<Look> plain;  // the game started with no arguments

private slots:
    void initTestCase() {
        const QString error = desktop.start_display();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void findsThePictureBesideTheProgram_data() {
        QTest::addColumn<QString>("subdir");
        QTest::addColumn<QStringList>("env");
        QTest::newRow("plain") << "gra" << QStringList{};
        QTest::newRow("spaces and Polish letters") << "moja gra/żółta kaczka" << QStringList{};
        QTest::newRow("C locale") << "zażółć gęślą" << QStringList{"LC_ALL=C", "LANG=C"};
    }
    void findsThePictureBesideTheProgram() {
        QFETCH(QString, subdir);
        QFETCH(QStringList, env);
        Installed game(subdir);
        game.add_picture();
        const Outcome outcome = start(desktop, {game.program}, "/", env);
        const QString complaint = why_not_a_good_start(outcome);
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QCOMPARE(outcome.cwd, game.dir);
        QCOMPARE(outcome.stderr_text, QString());  // a good start says nothing
    }

    void startedThroughASymlinkUsesTheRealDirectory() {
        Installed game;
        game.add_picture();
        const QString link = game.root.path() + "/bin/pondlet";
        QDir().mkpath(game.root.path() + "/bin");
        QVERIFY(QFile::link(game.program, link));
        const Outcome outcome = start(desktop, {link});
        const QString complaint = why_not_a_good_start(outcome);
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QCOMPARE(outcome.cwd, game.dir);
    }

    // The game takes no command line: options that the toolkit would read from it
    // change nothing that a player sees.
    void ignoresItsCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        // One option for each part of the toolkit that reads the command line: the
        // platform, chosen before the application object; the application object,
        // which lays the widgets out; and the window, which the window system places.
        // And a word that is no option at all, such as a picture's name.
        QTest::newRow("-platform would keep the window off the screen")
            << QStringList{"-platform", "offscreen"};
        QTest::newRow("-reverse would mirror the shop") << QStringList{"-reverse"};
        QTest::newRow("-qwindowgeometry would move the window")
            << QStringList{"-qwindowgeometry", "300x200+40+60"};
        QTest::newRow("a plain word") << QStringList{"kaczka"};
    }
    void ignoresItsCommandLine() {
        QFETCH(QStringList, arguments);
        Installed game;
        game.add_picture();
        if (!plain) plain = look_at(desktop, game.program, {});
        QVERIFY2(plain->error.isEmpty(), qPrintable("without arguments: " + plain->error));
        const Look look = look_at(desktop, game.program, arguments);
        QVERIFY2(look.error.isEmpty(), qPrintable(look.error));
        QCOMPARE(look.window.title, plain->window.title);
        QCOMPARE(look.window.geometry, plain->window.geometry);
        QVERIFY2(look.window.icon == plain->window.icon, "the icon differs");
        QCOMPARE(differing_pixels(look.bar, plain->bar), 0);
        QCOMPARE(differing_pixels(look.shop, plain->shop), 0);
    }

    // The real game selects its dark appearance: the shop's names stand light on a
    // dark ground (with the toolkit's own palette they would be black).
    void theShopIsDarkWithLightTexts() {
        Installed game;
        game.add_picture();
        if (!plain) plain = look_at(desktop, game.program, {});
        QVERIFY2(plain->error.isEmpty(), qPrintable(plain->error));
        // "Drewniana ręka", in the first offer row: window (16, 150) onwards.
        const QImage name = plain->shop.copy(0, 150 - 106, 90, 50);
        QHash<QRgb, int> counts;
        for (int y = 0; y < name.height(); ++y)
            for (int x = 0; x < name.width(); ++x) ++counts[name.pixel(x, y)];
        QRgb ground = counts.constBegin().key();
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (it.value() > counts.value(ground)) ground = it.key();
        QRgb text = ground;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            if (qAbs(qGray(it.key()) - qGray(ground)) > qAbs(qGray(text) - qGray(ground)))
                text = it.key();
        const QString what = QColor(text).name() + " on " + QColor(ground).name();
        QVERIFY2(qGray(ground) < 64, qPrintable("the ground is not dark: " + what));
        QVERIFY2(qGray(text) > qGray(ground) + 128, qPrintable("the name is not light: " + what));
    }

    // The desktop's settings for the toolkit are not the game's command line. At a
    // scale of 2 the duck is the picture scaled once to the screen's 200 x 200
    // pixels, not a 100 x 100 duck stretched (a mean colour difference of 3 or more).
    void desktopScaleFactorStillApplies() {
        Installed game;
        game.add_picture();
        testing_support::GameProcess process(desktop, game.program,
                                             {{}, "/", {"QT_SCALE_FACTOR=2"}, {}});
        const QString error = process.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const testing_support::ShownWindow window = process.wait_for_window();
        QVERIFY2(window.id != 0, qPrintable(process.report()));
        QCOMPARE(window.geometry.size(), QSize(1000, 1000));

        const QImage duck = steady_pixels(desktop.x(), window.id, QRect(400, 400, 200, 200));
        QVERIFY2(!duck.isNull(), "the duck never stood still");
        const QImage reference = QImage(PONDLET_PICTURE)
                                     .convertToFormat(QImage::Format_ARGB32)
                                     .scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        qint64 difference = 0, opaque = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb want = reference.pixel(x, y), got = duck.pixel(x, y);
                if (qAlpha(want) != 255) continue;  // there the line's ground shows through
                ++opaque;
                difference += qAbs(qRed(want) - qRed(got)) + qAbs(qGreen(want) - qGreen(got)) +
                              qAbs(qBlue(want) - qBlue(got));
            }
        QVERIFY(opaque > 200 * 200 / 4);
        const double mean = double(difference) / double(3 * opaque);
        QVERIFY2(mean < 1.5, qPrintable(QString("mean colour difference %1").arg(mean)));
    }

    // What the file system says about the picture, and one damaged picture for
    // what the player sees of any: the game's directory stands for %1. Why each
    // damaged picture is refused, the picture tests pin down byte by byte.
    void badPictureEndsStartUpWithOneTrueLine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        QTest::newRow("missing") << "missing" << QByteArray() << "no such file";
        QTest::newRow("directory") << "directory" << QByteArray() << "is a directory, not a picture";
        QTest::newRow("dangling symlink")
            << "dangling symlink" << QByteArray() << "dangling symbolic link to %1/kaczka-stara.png";
        // Opening a named pipe for reading waits for a writer, which never comes.
        QTest::newRow("named pipe") << "named pipe" << QByteArray() << "not a regular file";
        QTest::newRow("unreadable") << "unreadable" << QByteArray() << "cannot open: Permission denied";
        // The file opens, but the disk fails under it: every read returns EIO.
        QTest::newRow("read error") << "read error" << QByteArray() << "cannot read: Input/output error";
        QTest::newRow("empty") << "file" << QByteArray() << "file is empty";

        const std::vector<testing_support::BrokenPicture> broken = testing_support::broken_pictures();
        const auto damaged = std::find_if(broken.begin(), broken.end(), [](const auto& picture) {
            return picture.name == "cut inside a chunk's data";
        });
        QVERIFY(damaged != broken.end());
        QTest::newRow("damaged") << "file" << damaged->file << damaged->reason;
    }
    void badPictureEndsStartUpWithOneTrueLine() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);

        Installed game;
        QStringList command{game.program};
        QStringList env;
        if (kind == "directory") {
            QVERIFY(QDir().mkdir(game.picture()));
        } else if (kind == "dangling symlink") {
            QVERIFY(QFile::link(game.dir + "/kaczka-stara.png", game.picture()));
        } else if (kind == "named pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(game.picture()).constData(), 0644), 0);
        } else if (kind == "unreadable" || kind == "read error") {
            game.add_picture();
        } else if (kind != "missing") {
            QFile file(game.picture());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        if (kind == "unreadable") {
            QVERIFY(QFile::setPermissions(game.picture(), {}));
            // Root reads any file, so the game runs as nobody, who must reach it.
            if (is_root()) {
                const QString setpriv = QStandardPaths::findExecutable("setpriv");
                if (setpriv.isEmpty())
                    QSKIP("running as root and setpriv is missing: a mode 000 file is readable");
                const passwd* nobody = ::getpwnam("nobody");
                if (!nobody)
                    QSKIP("running as root and there is no user nobody: a mode 000 file is readable");
                for (const QString& dir : {game.root.path(), game.dir})
                    QVERIFY(QFile::setPermissions(
                        dir, QFile::permissions(dir) | QFile::ExeOther | QFile::ReadOther));
                // Qt complains about a runtime directory that is not the user's own.
                const QString runtime = game.root.path() + "/run";
                QVERIFY(QDir().mkdir(runtime));
                QVERIFY(QFile::setPermissions(runtime,
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
                QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid),
                         0);
                env << "XDG_RUNTIME_DIR=" + runtime;
                command = QStringList{setpriv, "--reuid=" + QString::number(nobody->pw_uid),
                                      "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"} +
                          command;
            }
        }

        if (kind == "read error") {
            env << QString("LD_PRELOAD=") + PONDLET_READ_ERROR_SHIM;
#ifdef __SANITIZE_ADDRESS__
            // The sanitizer's runtime wants to be the first library loaded, and a
            // preloaded one comes before it; the shim itself is harmless there.
            env << "ASAN_OPTIONS=" + qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0";
#endif
        }

        const Outcome outcome = start(desktop, command, "/", env);
        QVERIFY2(outcome.window.id == 0, "the game showed its window despite the bad picture");
        QVERIFY2(outcome.exit_code == 1, qPrintable(outcome.report));
        QCOMPARE(outcome.stderr_text,
                 "pondlet: " + game.picture() + ": " + QString(reason).replace("%1", game.dir) + "\n");
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
