// The window icon: the picture itself when it is small enough, otherwise shrunk to fit the cap;
// the clickable duck: always square.
#include <QtTest>

#include "ui/duck_pictures.h"

class DuckPicturesTest : public QObject {
    Q_OBJECT

private slots:
    void iconFitsTheCapKeepingItsShape_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("icon");
        QTest::newRow("small: kept at its own size") << QSize(48, 30) << QSize(48, 30);
        QTest::newRow("exactly the cap: kept") << QSize(256, 256) << QSize(256, 256);
        // Together with the row above, this pins the limit: 256 is kept and 257 is not.
        QTest::newRow("a pixel over the cap: shrunk") << QSize(257, 257) << QSize(256, 256);
        QTest::newRow("wider than the cap, not taller") << QSize(512, 100) << QSize(256, 50);
        // The longer side sets the scale: 256 / 1024 is a quarter, so the width goes from 100 to
        // 25.
        QTest::newRow("taller than the cap, not wider") << QSize(100, 1024) << QSize(25, 256);
        QTest::newRow("both over the cap, wide") << QSize(4096, 2048) << QSize(256, 128);
    }
    void iconFitsTheCapKeepingItsShape() {
        QFETCH(QSize, picture);
        QFETCH(QSize, icon);
        QImage image(picture, QImage::Format_RGBA8888_Premultiplied);
        image.fill(QColor(200, 150, 20));
        const QList<QSize> sizes = ui::make_window_icon(image).availableSizes();
        // Comparing whole lists also requires that the icon holds exactly one size.
        QCOMPARE(sizes, QList<QSize>{icon});
    }

    // The duck the player clicks fills its square whatever the file's shape: a wide
    // or tall picture is stretched to it, not fitted inside it.
    void duckIsSquareWhateverThePicturesShape_data() {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("wide") << QSize(300, 120);
        QTest::newRow("tall") << QSize(40, 90);
    }
    void duckIsSquareWhateverThePicturesShape() {
        QFETCH(QSize, picture);
        QTemporaryDir dir;
        const QString path = dir.filePath("kaczka.png");
        QImage image(picture, QImage::Format_ARGB32);
        image.fill(QColor(200, 150, 20));
        QVERIFY(image.save(path));
        QCOMPARE(ui::load_duck_pictures(path, 1.0).kaczka1.size(), QSize(ui::duck_side, ui::duck_side));
    }
};

QTEST_MAIN(DuckPicturesTest)
#include "duck_pictures_test.moc"
