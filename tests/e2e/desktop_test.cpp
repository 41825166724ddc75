// The tests' own desktop: an X server that exits at once is started again.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/desktop.h"

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    // Xvfb picks its display itself and can exit at once on the one it picked, before
    // or just after naming it. In front of the real one stands a program of the same
    // name that does that its first `exits` times, as Xvfb says it, and then runs the
    // real one.
    void aServerThatExitsAtOnceIsStartedAgain_data() {
        QTest::addColumn<int>("exits");
        QTest::addColumn<bool>("names");  // whether it names its display before exiting
        QTest::addColumn<int>("starts");  // how often the desktop starts a server
        QTest::addColumn<bool>("up");
        QTest::newRow("at the first start") << 1 << false << 2 << true;
        QTest::newRow("at the first two, after naming a display") << 2 << true << 3 << true;
        QTest::newRow("at every start: the desktop gives up") << 100 << false << 5 << false;
    }
    void aServerThatExitsAtOnceIsStartedAgain() {
        QFETCH(int, exits);
        QFETCH(bool, names);
        QFETCH(int, starts);
        QFETCH(bool, up);
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        QVERIFY2(!xvfb.isEmpty(), "Xvfb is not installed");
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString counted = bin.filePath("starts");
        QFile script(bin.filePath("Xvfb"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The display is named on the descriptor that -displayfd gives.
        script.write(QString(R"sh(#!/bin/sh
echo start >> '%1'
if [ "$(wc -l < '%1')" -le %2 ]; then
    [ %4 = 1 ] && [ "$1" = -displayfd ] && echo 99 >&"$2"
    echo '_XSERVTransMakeAllCOTSServerListeners: server already running' >&2
    exit 1
fi
exec '%3' "$@"
)sh")
                         .arg(counted)
                         .arg(exits)
                         .arg(xvfb)
                         .arg(names ? 1 : 0)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        testing_support::PrivateDesktop desktop;
        const QString error = desktop.start_display();
        qputenv("PATH", path);

        if (up) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(desktop.x().connected());
        } else {
            QVERIFY2(error.startsWith("Xvfb did not start: ") &&
                         error.contains("server already running") &&
                         error.contains("exited at once in each of 5 starts"),
                     qPrintable(error));
        }
        QFile log(counted);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), starts);
    }
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "desktop_test.moc"
