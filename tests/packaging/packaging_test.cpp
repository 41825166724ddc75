// Installing the game: its desktop files, the installed layout and the Debian package.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "support/game_process.h"

namespace {

const QString app_id = "org.pondlet.pondlet";
const QString source_dir = PONDLET_SOURCE_DIR;

// What the installation from source and the Debian package put where: the program
// with its picture in a directory of their own, and a relative link to the program
// where commands are looked for.
struct Layout {
    QString program_dir;
    QString command;
    QString link_target;
    // Everything the installation holds, relative to its root; links count as
    // files. A stray file (a test program, a second copy of the picture) fails the
    // check as surely as a missing one.
    QStringList files;
};

const QStringList shared_files = {
    "usr/share/applications/" + app_id + ".desktop",
    "usr/share/doc/pondlet/copyright",
    "usr/share/icons/hicolor/48x48/apps/" + app_id + ".png",
    "usr/share/icons/hicolor/scalable/apps/" + app_id + ".svg",
    "usr/share/metainfo/" + app_id + ".metainfo.xml",
};

Layout with_shared(Layout layout) {
    layout.files << shared_files;
    layout.files.sort();
    return layout;
}

// cmake --install: bin is on every PATH.
const Layout source_layout = with_shared({"usr/lib/pondlet",
                                          "usr/bin/pondlet",
                                          "../lib/pondlet/pondlet",
                                          {"usr/bin/pondlet", "usr/lib/pondlet/kaczka.png",
                                           "usr/lib/pondlet/pondlet", "usr/share/man/man6/pondlet.6"}});
// The Debian package, by Debian's games policy.
const Layout debian_layout =
    with_shared({"usr/lib/games/pondlet",
                 "usr/games/pondlet",
                 "../lib/games/pondlet/pondlet",
                 {"usr/games/pondlet", "usr/lib/games/pondlet/kaczka.png",
                  "usr/lib/games/pondlet/pondlet", "usr/share/doc/pondlet/changelog.gz",
                  "usr/share/lintian/overrides/pondlet", "usr/share/man/man6/pondlet.6.gz"}});

// lintian and the hardening checks judge what a packager ships: a Release build
// without sanitizers.
#ifdef PONDLET_RELEASE_PACKAGE
constexpr bool release_package = true;
#else
constexpr bool release_package = false;
#endif

struct Finished {
    int exit_code = -1;  // -1 also when the tool could not start, crashed or hung
    QString out;
    QString err;
    QString describe() const { return QString("exit %1\n%2%3").arg(exit_code).arg(out, err); }
};

// Runs a command-line tool to its end. DESTDIR is only passed on when asked for,
// so one left in the caller's environment cannot redirect cpack.
Finished run_tool(const QString& program, const QStringList& args, const QString& destdir = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DESTDIR");
    if (!destdir.isEmpty()) env.insert("DESTDIR", destdir);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Finished result;
    if (!process.waitForStarted(5000)) {
        result.err = "cannot start " + program + ": " + process.errorString();
        return result;
    }
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        result.err = program + " did not finish within two minutes\n";
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exit_code = process.exitCode();
    }
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err += QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList files_under(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The value of `key=` in the desktop entry's main group.
QString desktop_value(const QString& desktop_file, const QString& key) {
    for (const QString& line : QString::fromUtf8(read_all(desktop_file)).split('\n'))
        if (line.startsWith(key + "=")) return line.mid(key.size() + 1);
    return {};
}

QString xml_element(const QString& xml_file, const QString& pattern) {
    return QRegularExpression(pattern).match(QString::fromUtf8(read_all(xml_file))).captured(1);
}

// Checks an installation under `root` (a DESTDIR or an unpacked package, with the
// prefix /usr). The caller must return when QTest::currentTestFailed().
void check_layout(const QString& root, const Layout& layout) {
    QCOMPARE(files_under(root), layout.files);
    const QString usr = root + "/usr";

    const QFileInfo program(root + "/" + layout.program_dir + "/pondlet");
    QVERIFY2(!program.isSymLink() && program.isFile() && program.isExecutable(),
             qPrintable(program.filePath()));
    QCOMPARE(read_all(root + "/" + layout.program_dir + "/kaczka.png"),
             read_all(source_dir + "/assets/kaczka.png"));

    // Relative, so it keeps pointing into the same root wherever that root lies.
    const QString link = root + "/" + layout.command;
    QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link));
    QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(link.toStdString())),
             layout.link_target);
    QCOMPARE(QFileInfo(link).canonicalFilePath(), program.canonicalFilePath());

    const QString desktop = usr + "/share/applications/" + app_id + ".desktop";
    const QString metainfo = usr + "/share/metainfo/" + app_id + ".metainfo.xml";
    QCOMPARE(read_all(desktop), read_all(source_dir + "/packaging/" + app_id + ".desktop"));
    QCOMPARE(read_all(metainfo), read_all(source_dir + "/packaging/" + app_id + ".metainfo.xml"));

    const QString icons = usr + "/share/icons/hicolor/";
    const QImage icon(icons + "48x48/apps/" + app_id + ".png");
    QCOMPARE(icon.size(), QSize(48, 48));
    QCOMPARE(read_all(icons + "scalable/apps/" + app_id + ".svg"),
             read_all(source_dir + "/assets/kaczka.svg"));

    // The names that tie the files together: a menu entry whose icon or command
    // is not installed shows a blank icon or starts nothing.
    QCOMPARE(desktop_value(desktop, "Icon"), app_id);
    QCOMPARE(desktop_value(desktop, "Exec"), QString("pondlet"));
    QCOMPARE(xml_element(metainfo, "<id>([^<]*)</id>"), app_id);
    QCOMPARE(xml_element(metainfo, "<launchable type=\"desktop-id\">([^<]*)</launchable>"),
             app_id + ".desktop");
    QCOMPARE(xml_element(metainfo, "<binary>([^<]*)</binary>"), QString("pondlet"));
    QCOMPARE(xml_element(metainfo, "<languages>\\s*<lang>([^<]*)</lang>\\s*</languages>"),
             QString("pl"));
    QCOMPARE(xml_element(metainfo, "<release version=\"([^\"]*)\""), QString(PONDLET_VERSION));
}

}  // namespace

class PackagingTest : public QObject {
    Q_OBJECT

    // The package is built once and unpacked into `unpacked`, for the tests below.
    std::unique_ptr<QTemporaryDir> scratch;
    QString deb;
    QString unpacked;
    testing_support::PrivateDesktop desktop;

    void build_package() {
        if (!deb.isEmpty()) return;
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        const QString out = scratch->filePath("out");
        const Finished cpack = run_tool(
            PONDLET_CPACK, {"-G", "DEB", "--config", PONDLET_BUILD_DIR "/CPackConfig.cmake", "-B", out});
        QVERIFY2(cpack.exit_code == 0, qPrintable(cpack.describe()));

        const Finished arch = run_tool("dpkg", {"--print-architecture"});
        QVERIFY2(arch.exit_code == 0, qPrintable(arch.describe()));
        const QStringList debs = QDir(out).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs, QStringList{"pondlet_" PONDLET_VERSION "_" + arch.out.trimmed() + ".deb"});

        const QString root = scratch->filePath("root");
        const Finished unpack = run_tool("dpkg-deb", {"-x", out + "/" + debs.first(), root});
        QVERIFY2(unpack.exit_code == 0, qPrintable(unpack.describe()));
        deb = out + "/" + debs.first();
        unpacked = QFileInfo(root).canonicalFilePath();
    }

private slots:
    void validatorsAcceptTheDesktopFiles_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        const QString dir = source_dir + "/packaging/";
        QTest::newRow("desktop entry")
            << "desktop-file-validate" << QStringList{dir + app_id + ".desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate",  "--no-net",
                                                 "--strict",  "--pedantic",
                                                 "--explain", dir + app_id + ".metainfo.xml"};
    }
    void validatorsAcceptTheDesktopFiles() {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        const Finished result = run_tool(tool, args);
        QVERIFY2(result.exit_code == 0, qPrintable(result.describe()));
        // Both exit 0 on hints; a clean file gets no remark at all.
        const QString said = (result.out + result.err).trimmed();
        if (tool == "desktop-file-validate")
            QVERIFY2(said.isEmpty(), qPrintable(result.describe()));
        else
            QVERIFY2(said == "✔ Validation was successful.", qPrintable(result.describe()));
    }

    void installLaysOutTheGame() {
        QTemporaryDir destdir;
        QVERIFY(destdir.isValid());
        const Finished install = run_tool(
            PONDLET_CMAKE, {"--install", PONDLET_BUILD_DIR, "--prefix", "/usr"}, destdir.path());
        QVERIFY2(install.exit_code == 0, qPrintable(install.describe()));
        check_layout(destdir.path(), source_layout);
    }

    void packageDeclaresItselfForApt() {
        build_package();
        if (QTest::currentTestFailed()) return;
        const Finished fields = run_tool("dpkg-deb", {"-f", deb, "Package", "Version", "Section",
                                                      "Maintainer", "Depends", "Recommends"});
        QVERIFY2(fields.exit_code == 0, qPrintable(fields.describe()));
        QMap<QString, QString> field;
        for (const QString& line : fields.out.split('\n', Qt::SkipEmptyParts))
            field[line.section(':', 0, 0)] = line.section(':', 1).trimmed();
        QCOMPARE(field["Package"], QString("pondlet"));
        QCOMPARE(field["Version"], QString(PONDLET_VERSION));
        QCOMPARE(field["Section"], QString("games"));
        QVERIFY2(field["Maintainer"].contains('@'), qPrintable(fields.out));
        // Filled in by dpkg-shlibdeps from what the program really links.
        QVERIFY2(field["Depends"].contains("libqt6widgets6"), qPrintable(fields.out));
        // Without it the game runs through XWayland on a Wayland desktop.
        QCOMPARE(field["Recommends"], QString("qt6-wayland"));

        // The changelog's latest entry is the version being packaged.
        const Finished changelog = run_tool(
            "dpkg-parsechangelog", {"-l", source_dir + "/packaging/changelog", "-S", "Version"});
        QVERIFY2(changelog.exit_code == 0, qPrintable(changelog.describe()));
        QCOMPARE(changelog.out.trimmed(), QString(PONDLET_VERSION));
    }

    // Silence is the pass: with --display-info and --pedantic lintian names every
    // tag it finds, down to the pedantic ones, except those the package overrides.
    void lintianFindsNothing() {
        if (!release_package) QSKIP("lintian judges the release build; this one is for debugging");
        build_package();
        if (QTest::currentTestFailed()) return;
        const Finished lintian = run_tool("lintian", {"--pedantic", "--display-info", deb});
        QVERIFY2(lintian.exit_code == 0 && lintian.out.isEmpty(), qPrintable(lintian.describe()));
    }

    // What readelf shows of each hardening measure in the packaged program.
    void packagedProgramIsHardened_data() {
        QTest::addColumn<QStringList>("readelf");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("position-independent executable")
            << QStringList{"-d"} << R"(\(FLAGS_1\).*\bPIE\b)";
        QTest::newRow("bound at load time (BIND_NOW)")
            << QStringList{"-d"} << R"(\(FLAGS\).*\bBIND_NOW\b)";
        QTest::newRow("read-only relocations (RELRO)") << QStringList{"-lW"} << R"(\bGNU_RELRO\b)";
        QTest::newRow("stack protector") << QStringList{"--dyn-syms", "-W"} << R"(\b__stack_chk_fail\b)";
        QTest::newRow("fortified functions") << QStringList{"--dyn-syms", "-W"} << R"(\b__\w+_chk@)";
    }
    void packagedProgramIsHardened() {
        if (!release_package) QSKIP("only release builds are fortified");
        build_package();
        if (QTest::currentTestFailed()) return;
        QFETCH(QStringList, readelf);
        QFETCH(QString, pattern);
        const Finished shown =
            run_tool("readelf", readelf << unpacked + "/usr/lib/games/pondlet/pondlet");
        QVERIFY2(shown.exit_code == 0, qPrintable(shown.describe()));
        QVERIFY2(QRegularExpression(pattern).match(shown.out).hasMatch(), qPrintable(shown.out));
    }

    void packageHoldsTheInstalledLayout() {
        build_package();
        if (QTest::currentTestFailed()) return;
        check_layout(unpacked, debian_layout);
    }

    void installedGameStartsThroughItsLink() {
        build_package();
        if (QTest::currentTestFailed()) return;
        QTemporaryDir elsewhere;
        const auto game = testing_support::start_game(desktop, unpacked + "/usr/games/pondlet",
                                                      {{}, elsewhere.path(), {}, {}});
        const QString complaint = testing_support::why_not_a_good_start(
            game.window, unpacked + "/usr/lib/games/pondlet/kaczka.png");
        QVERIFY2(complaint.isEmpty(), qPrintable(complaint + ": " + game.report));
        QCOMPARE(game.stderr_text, QString());
        QCOMPARE(game.cwd, unpacked + "/usr/lib/games/pondlet");
    }

    void installedGameWithoutItsPictureNamesIt() {
        build_package();
        if (QTest::currentTestFailed()) return;
        const QString picture = unpacked + "/usr/lib/games/pondlet/kaczka.png";
        QVERIFY(QFile::remove(picture));
        QTemporaryDir elsewhere;
        const auto game = testing_support::start_game(desktop, unpacked + "/usr/games/pondlet",
                                                      {{}, elsewhere.path(), {}, {}});
        QVERIFY2(game.window.id == 0, "the game showed its window without its picture");
        QVERIFY2(game.exit_code > 0, qPrintable(game.report));
        QVERIFY2(game.stderr_text.endsWith('\n') && game.stderr_text.count('\n') == 1 &&
                     game.stderr_text.contains(picture),
                 qPrintable(game.stderr_text));
    }
};

QTEST_GUILESS_MAIN(PackagingTest)
#include "packaging_test.moc"
