// Starting the real program: where it finds its picture, and how it refuses a bad one.
#include <QDir>
#include <QFile>
#include <QProcess>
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

Outcome start(const QString& program, const QString& working_dir = "/",
              const QStringList& extra_env = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extra_env) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(working_dir);
    process.start(program, {});
    Outcome outcome;
    if (!process.waitForStarted(5000)) return outcome;
    if (!process.waitForFinished(1500)) {
        outcome.still_running = true;
        outcome.cwd = QFile::symLinkTarget(QString("/proc/%1/cwd").arg(process.processId()));
        process.kill();
        process.waitForFinished(5000);
    } else {
        outcome.exit_code = process.exitCode();
    }
    outcome.stderr_text = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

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
        const Outcome outcome = start(game.program, "/", env);
        QVERIFY2(outcome.still_running, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.cwd, game.dir);
    }

    void startedThroughASymlinkUsesTheRealDirectory() {
        Installed game;
        game.add_picture();
        const QString link = game.root.path() + "/bin/pondlet";
        QDir().mkpath(game.root.path() + "/bin");
        QVERIFY(QFile::link(game.program, link));
        const Outcome outcome = start(link);
        QVERIFY2(outcome.still_running, qPrintable(outcome.stderr_text));
        QCOMPARE(outcome.cwd, game.dir);
    }

    void missingPictureEndsStartUpWithOneClearLine() {
        Installed game;
        const Outcome outcome = start(game.program);
        QVERIFY(!outcome.still_running);
        QVERIFY(outcome.exit_code != 0);
        QCOMPARE(outcome.stderr_text, "pondlet: " + game.picture() + ": no such file\n");
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
