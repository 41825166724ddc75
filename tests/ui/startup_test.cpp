// Starting the real program: its window and icon, where it finds its picture, how it
// refuses a bad one, and that it takes no command line.
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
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
Outcome start(testing_support::TestDisplay& display, const QStringList& command,
              const QString& working_dir = "/", const QStringList& extra_env = {}) {
    return testing_support::start_game(display, command.last(),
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
QImage steady_pixels(testing_support::GameProcess& game, std::uint32_t window, const QRect& area) {
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    QImage last = game.pixels(window, area);
    QElapsedTimer unchanged;
    unchanged.start();
    while (!deadline.hasExpired()) {
        QThread::msleep(50);
        const QImage now = game.pixels(window, area);
        if (now != last) {
            last = now;
            unchanged.restart();
        } else if (unchanged.elapsed() >= 500) {
            return now;
        }
    }
    return {};
}

Look look_at(testing_support::TestDisplay& display, const QString& program,
             const QStringList& arguments) {
    const QRect bar(40, 4, 420, 42);      // the bar is 10..490 by 0..50 with round ends
    const QRect shop(16, 106, 423, 214);  // the panel is 15..440 by 75..350, corners of 30
    const QPoint shop_tab(267, 16);
    testing_support::GameProcess game(display, program, {arguments, "/", {}, {}});
    Look look;
    if (QString error = game.start(); !error.isEmpty()) return {error, {}, {}, {}};
    look.window = game.wait_for_window();
    if (look.window.id == 0) return {"no window showed: " + game.report(), {}, {}, {}};
    look.bar = steady_pixels(game, look.window.id, bar);
    if (QString error = game.click(look.window.id, shop_tab); !error.isEmpty())
        return {error, {}, {}, {}};
    look.shop = steady_pixels(game, look.window.id, shop);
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

// --- Building PNG files byte by byte -------------------------------------------

QByteArray big_endian(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

using testing_support::png_chunk;

QByteArray header(quint32 width, quint32 height, char bit_depth = 8) {
    return png_chunk("IHDR",
                     big_endian(width) + big_endian(height) + bit_depth + QByteArray("\x06\0\0\0", 4));
}

const QByteArray signature = testing_support::png_signature();
const QByteArray end = png_chunk("IEND", {});

// A zlib stream: qCompress puts the length in front of one.
QByteArray zlib(const QByteArray& raw) { return qCompress(raw).mid(4); }

// A 4 x 4 RGBA picture's rows: a filter byte, then 16 bytes each.
QByteArray rows(int count) { return QByteArray(count * 17, '\0'); }

// Signature (8 bytes), IHDR at byte 8 (25 bytes), IDAT at byte 33, IEND.
QByteArray good_png() { return signature + header(4, 4) + png_chunk("IDAT", zlib(rows(4))) + end; }

bool is_root() { return ::geteuid() == 0; }

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    testing_support::TestDisplay display;
    std::optional<Look> plain;  // the game started with no arguments
    QTemporaryDir scratch;

private slots:
    void initTestCase() {
        const QString error = display.start();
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
        const Outcome outcome = start(display, {game.program}, "/", env);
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
        const Outcome outcome = start(display, {link});
        const QString complaint = why_not_a_good_start(outcome);
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint));
        QCOMPARE(outcome.cwd, game.dir);
    }

    // The game takes no command line: options that the toolkit would read from it
    // change nothing that a player sees.
    void ignoresItsCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        const QString style_sheet = scratch.filePath("czerwony.qss");
        QFile file(style_sheet);
        if (file.open(QIODevice::WriteOnly)) file.write("* { background: red; color: red; }\n");
        QTest::newRow("-reverse would mirror the shop") << QStringList{"-reverse"};
        QTest::newRow("-style would change the widgets' look") << QStringList{"-style", "windows"};
        QTest::newRow("-geometry would move the window") << QStringList{"-geometry", "300x200+40+60"};
        QTest::newRow("-qwindowgeometry would move the window")
            << QStringList{"-qwindowgeometry", "300x200+40+60"};
        QTest::newRow("-qwindowtitle would rename the window") << QStringList{"-qwindowtitle", "Kaczor"};
        QTest::newRow("-stylesheet would read a file and paint it red")
            << QStringList{"-stylesheet", style_sheet};
        QTest::newRow("-platform would keep the window off the screen")
            << QStringList{"-platform", "offscreen"};
        QTest::newRow("a plain word") << QStringList{"kaczka"};
    }
    void ignoresItsCommandLine() {
        QFETCH(QStringList, arguments);
        Installed game;
        game.add_picture();
        if (!plain) plain = look_at(display, game.program, {});
        QVERIFY2(plain->error.isEmpty(), qPrintable("without arguments: " + plain->error));
        const Look look = look_at(display, game.program, arguments);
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
        if (!plain) plain = look_at(display, game.program, {});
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

    // The desktop's settings for the toolkit are not the game's command line.
    void desktopScaleFactorStillApplies() {
        Installed game;
        game.add_picture();
        const Outcome outcome = start(display, {game.program}, "/", {"QT_SCALE_FACTOR=2"});
        QVERIFY2(outcome.window.id != 0, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.window.geometry.size(), QSize(1000, 1000));
    }

    // The file kinds that are not plain files are named in `kind`; the others are
    // files with `content`. `reason` may hold %1 for the game's directory.
    void badPictureEndsStartUpWithOneTrueLine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        // What the file system says.
        QTest::newRow("missing") << "missing" << QByteArray() << "no such file";
        QTest::newRow("directory") << "directory" << QByteArray() << "is a directory, not a picture";
        QTest::newRow("dangling symlink")
            << "dangling symlink" << QByteArray() << "dangling symbolic link to %1/kaczka-stara.png";
        QTest::newRow("unreadable") << "unreadable" << good_png() << "cannot open: Permission denied";
        QTest::newRow("empty") << "file" << QByteArray() << "file is empty";

        // Not a PNG at all.
        QByteArray noise(4096, '\0');
        QRandomGenerator(20240611).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << "file" << noise << "not a PNG image";
        QTest::newRow("text renamed")
            << "file" << QByteArray("Kaczka, rysunek do gry.\n") << "not a PNG image";

        // Cut short: inside the signature, inside a chunk, and cleanly between chunks.
        const QByteArray png = good_png();
        QTest::newRow("cut in signature")
            << "file" << png.left(5)
            << "truncated PNG image: the file ends after 5 bytes, inside the PNG signature";
        QTest::newRow("truncated")
            << "file" << png.left(45)
            << "truncated PNG image: the file ends after 45 bytes, inside the IDAT chunk at byte 33";
        const QByteArray no_end = png.chopped(end.size());
        QTest::newRow("no IEND")
            << "file" << no_end
            << QString("truncated PNG image: the file ends after %1 bytes, without an IEND chunk")
                   .arg(no_end.size());

        // Whole, but damaged in its structure or its header.
        QByteArray bad_crc = png;
        bad_crc[33 + 8 + 3] = char(bad_crc[33 + 8 + 3] ^ 0x10);  // a byte of IDAT's data
        QTest::newRow("bad CRC") << "file" << bad_crc
                                 << "damaged PNG image: CRC mismatch in the IDAT chunk at byte 33";
        QTest::newRow("impossible bit depth")
            << "file" << signature + header(4, 4, 3) + png_chunk("IDAT", zlib(rows(4))) + end
            << "damaged PNG image: the header announces bit depth 3 with colour type 6, which PNG does not allow";
        QTest::newRow("no IDAT") << "file" << signature + header(4, 4) + end
                                 << "damaged PNG image: no picture data (no IDAT chunk)";
        QTest::newRow("30000 x 30000")
            << "file" << signature + header(30000, 30000) + png_chunk("IDAT", zlib(rows(1))) + end
            << "picture too large: 30000x30000 pixels, at most 16777216 pixels";

        // Every chunk whole with a correct CRC, but the compressed data is not: only
        // the decoder finds out, and libpng's own reason is the one to show.
        QTest::newRow("corrupt compressed data")
            << "file"
            << signature + header(4, 4) +
                   png_chunk("IDAT", QByteArray("\x78\x9c\xff\xff\xff\xff\xff\xff", 8)) + end
            << "damaged PNG image: IDAT: invalid block type";
        QTest::newRow("too little picture data")
            << "file" << signature + header(4, 4) + png_chunk("IDAT", zlib(rows(2))) + end
            << "damaged PNG image: Not enough image data";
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

        const Outcome outcome = start(display, command, "/", env);
        QVERIFY2(outcome.window.id == 0, "the game showed its window despite the bad picture");
        QVERIFY2(outcome.exit_code > 0, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.stderr_text,
                 "pondlet: " + game.picture() + ": " + QString(reason).replace("%1", game.dir) + "\n");
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
