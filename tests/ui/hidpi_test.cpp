// The duck on a screen of pixel ratio 2: sharp, from enough real pixels, at its logical size.
#include <QApplication>
#include <QLabel>
#include <QtTest>

#include "game/game_state.h"
#include "support/fake_platform.h"
#include "ui/duck_pictures.h"
#include "ui/main_window.h"
#include "ui/pressable_label.h"

class HiDpiTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void duckIsSharpAtItsLogicalPlace() {
        const ui::DuckPictures pictures =
            ui::load_duck_pictures(PONDLET_PICTURE, qApp->devicePixelRatio());
        testing_support::FakePlatform platform;
        game::Game game(platform);
        ui::MainWindow okno(game, pictures.kaczka1);
        okno.show();
        QVERIFY(QTest::qWaitForWindowExposed(&okno));

        const QPixmap shown = okno.button1->pixmap();
        QCOMPARE(shown.size(), QSize(200, 200));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(okno.button1->geometry(), QRect(200, 200, 100, 100));
        QCOMPARE(okno.wyswietlacz->pos(), QPoint(0, 50));
        QCOMPARE(okno.wyswietlacz2->pos(), QPoint(0, 85));

        // On screen, the duck is the picture's 256 x 256 pixels scaled once to 200 x 200.
        // Measured mean colour differences from that: 0 as the game draws it, 1.3 for a
        // fast scaling from the picture, 3.0 to 3.6 for a duck made at 100 x 100 and
        // stretched.
        const QImage reference = QImage(PONDLET_PICTURE)
                                     .convertToFormat(QImage::Format_ARGB32)
                                     .scaled(200, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage screen =
            okno.grab(okno.button1->geometry()).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(screen.size(), reference.size());
        qint64 difference = 0, opaque = 0;
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x) {
                const QRgb want = reference.pixel(x, y), got = screen.pixel(x, y);
                if (qAlpha(want) != 255) continue;  // there the background shows through
                ++opaque;
                difference += qAbs(qRed(want) - qRed(got)) + qAbs(qGreen(want) - qGreen(got)) +
                              qAbs(qBlue(want) - qBlue(got));
            }
        QVERIFY2(opaque > 200 * 200 / 4, "the picture is mostly transparent: nothing to compare");
        const double mean = double(difference) / double(3 * opaque);
        QVERIFY2(mean < 1.5, qPrintable(QString("mean colour difference %1").arg(mean)));
    }

    void iconHasEnoughPixelsForRatioTwo() {
        // QIcon never enlarges: a smaller source would come back smaller.
        const ui::DuckPictures pictures =
            ui::load_duck_pictures(PONDLET_PICTURE, qApp->devicePixelRatio());
        QCOMPARE(pictures.icon.pixmap(QSize(100, 100), 2.0).size(), QSize(200, 200));
    }
};

int main(int argc, char* argv[]) {
    // Set before the application exists: Qt reads it once, at start-up.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    HiDpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "hidpi_test.moc"
