// Starting the real program: where it finds its picture, and how it refuses a bad one.
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

struct Outcome {
    bool still_running = false;  // the game started and entered its event loop
    int exit_code = -1;
    QString stderr_text;
    QString cwd;  // the running game's current directory
};

// Starts `command` (the program, possibly behind a wrapper such as setpriv). A game
// that is still running after 1.5 s has opened its window; one meant to refuse its
// picture gets longer to end, as a sanitized build starts slowly.
Outcome start(const QStringList& command, const QString& working_dir = "/",
              const QStringList& extra_env = {}, int wait_ms = 1500) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extra_env) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(working_dir);
    process.start(command.first(), command.mid(1));
    Outcome outcome;
    if (!process.waitForStarted(5000)) return outcome;
    if (!process.waitForFinished(wait_ms)) {
        outcome.still_running = true;
        outcome.cwd = QFile::symLinkTarget(QString("/proc/%1/cwd").arg(process.processId()));
        process.kill();
        process.waitForFinished(5000);
    } else {
        outcome.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    outcome.stderr_text = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// --- Building PNG files byte by byte -------------------------------------------

QByteArray big_endian(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// Bit by bit, unlike the game's table, so the two do not share a mistake.
quint32 png_crc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    return big_endian(data.size()) + type + data + big_endian(png_crc(type + data));
}

QByteArray header(quint32 width, quint32 height, char bit_depth = 8) {
    return chunk("IHDR", big_endian(width) + big_endian(height) + bit_depth + QByteArray("\x06\0\0\0", 4));
}

const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
const QByteArray end = chunk("IEND", {});

// A zlib stream: qCompress puts the length in front of one.
QByteArray zlib(const QByteArray& raw) { return qCompress(raw).mid(4); }

// A 4 x 4 RGBA picture's rows: a filter byte, then 16 bytes each.
QByteArray rows(int count) { return QByteArray(count * 17, '\0'); }

// Signature (8 bytes), IHDR at byte 8 (25 bytes), IDAT at byte 33, IEND.
QByteArray good_png() { return signature + header(4, 4) + chunk("IDAT", zlib(rows(4))) + end; }

bool is_root() { return ::geteuid() == 0; }

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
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
        const Outcome outcome = start({game.program}, "/", env);
        QVERIFY2(outcome.still_running, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.cwd, game.dir);
        QCOMPARE(outcome.stderr_text, QString());  // a good start says nothing
    }

    void startedThroughASymlinkUsesTheRealDirectory() {
        Installed game;
        game.add_picture();
        const QString link = game.root.path() + "/bin/pondlet";
        QDir().mkpath(game.root.path() + "/bin");
        QVERIFY(QFile::link(game.program, link));
        const Outcome outcome = start({link});
        QVERIFY2(outcome.still_running, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.cwd, game.dir);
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
        QTest::newRow("dangling symlink") << "dangling symlink" << QByteArray()
                                          << "dangling symbolic link to %1/kaczka-stara.png";
        QTest::newRow("unreadable") << "unreadable" << good_png() << "cannot open: Permission denied";
        QTest::newRow("empty") << "file" << QByteArray() << "file is empty";

        // Not a PNG at all.
        QByteArray noise(4096, '\0');
        QRandomGenerator(20240611).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes") << "file" << noise << "not a PNG image";
        QTest::newRow("text renamed") << "file" << QByteArray("Kaczka, rysunek do gry.\n") << "not a PNG image";

        // Cut short: inside the signature, inside a chunk, and cleanly between chunks.
        const QByteArray png = good_png();
        QTest::newRow("cut in signature") << "file" << png.left(5)
                                          << "truncated PNG image: the file ends after 5 bytes, inside the PNG signature";
        QTest::newRow("truncated") << "file" << png.left(45)
                                   << "truncated PNG image: the file ends after 45 bytes, inside the IDAT chunk at byte 33";
        const QByteArray no_end = png.chopped(end.size());
        QTest::newRow("no IEND") << "file" << no_end
                                 << QString("truncated PNG image: the file ends after %1 bytes, without an IEND chunk")
                                        .arg(no_end.size());

        // Whole, but damaged in its structure or its header.
        QByteArray bad_crc = png;
        bad_crc[33 + 8 + 3] = char(bad_crc[33 + 8 + 3] ^ 0x10);  // a byte of IDAT's data
        QTest::newRow("bad CRC") << "file" << bad_crc << "damaged PNG image: CRC mismatch in the IDAT chunk at byte 33";
        QTest::newRow("impossible bit depth")
            << "file" << signature + header(4, 4, 3) + chunk("IDAT", zlib(rows(4))) + end
            << "damaged PNG image: the header announces bit depth 3 with colour type 6, which PNG does not allow";
        QTest::newRow("no IDAT") << "file" << signature + header(4, 4) + end
                                 << "damaged PNG image: no picture data (no IDAT chunk)";
        QTest::newRow("30000 x 30000")
            << "file" << signature + header(30000, 30000) + chunk("IDAT", zlib(rows(1))) + end
            << "picture too large: 30000x30000 pixels, at most 16777216 pixels";

        // Every chunk whole with a correct CRC, but the compressed data is not: only
        // the decoder finds out, and libpng's own reason is the one to show.
        QTest::newRow("corrupt compressed data")
            << "file" << signature + header(4, 4) + chunk("IDAT", QByteArray("\x78\x9c\xff\xff\xff\xff\xff\xff", 8)) + end
            << "damaged PNG image: IDAT: invalid block type";
        QTest::newRow("too little picture data")
            << "file" << signature + header(4, 4) + chunk("IDAT", zlib(rows(2))) + end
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
                if (setpriv.isEmpty()) QSKIP("running as root and setpriv is missing: a mode 000 file is readable");
                const passwd* nobody = ::getpwnam("nobody");
                if (!nobody) QSKIP("running as root and there is no user nobody: a mode 000 file is readable");
                for (const QString& dir : {game.root.path(), game.dir})
                    QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::ExeOther | QFile::ReadOther));
                // Qt complains about a runtime directory that is not the user's own.
                const QString runtime = game.root.path() + "/run";
                QVERIFY(QDir().mkdir(runtime));
                QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
                QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid), 0);
                env << "XDG_RUNTIME_DIR=" + runtime;
                command = QStringList{setpriv, "--reuid=" + QString::number(nobody->pw_uid),
                                      "--regid=" + QString::number(nobody->pw_gid), "--clear-groups"} +
                          command;
            }
        }

        const Outcome outcome = start(command, "/", env, 20000);
        QVERIFY2(!outcome.still_running, "the game started despite the bad picture");
        QVERIFY2(outcome.exit_code > 0, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.stderr_text, "pondlet: " + game.picture() + ": " + QString(reason).replace("%1", game.dir) + "\n");
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
