// Reading the picture: every legal kind of PNG with its pixels, and every refusal with its reason.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include <png.h>

#include "picture/picture.h"
#include "picture/png_decoder.h"
#include "support/broken_pngs.h"
#include "support/png_samples.h"

using testing_support::BrokenPicture;
using testing_support::LegalPicture;

namespace {

// The first pixel where two pictures differ, or an empty string.
QString first_difference(const QImage& shown, const QImage& expected) {
    if (shown.size() != expected.size())
        return QString("size %1x%2, expected %3x%4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    // Premultiplied, as the reader gives them: exact for every pixel that shows.
    const QImage a = shown.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage b = expected.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width() * 4; ++x)
            if (p[x] != q[x])
                return QString("pixel (%1, %2) channel %3 is %4, expected %5")
                    .arg(x / 4)
                    .arg(y)
                    .arg(x % 4)
                    .arg(p[x])
                    .arg(q[x]);
    }
    return {};
}

// Points the process's standard error at a temporary file while it lives, so that
// whatever libpng would print there is caught; printed() says what that was.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    QByteArray printed() {
        restore();
        QFile caught;
        std::rewind(file_);
        if (!caught.open(file_, QIODevice::ReadOnly)) return "(the capture could not be read)";
        return caught.readAll();
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

// What reading `bytes` gives: the picture, or the error's text in `error`. Anything
// the reader printed joins the error, so that a test expecting none fails: the one
// line a refusal prints is the game's own.
QImage read(const QByteArray& bytes, QString* error) {
    StderrCapture capture;
    QImage shown;
    try {
        shown = picture::read_bytes(bytes, "kaczka.png");
    } catch (const picture::Error& e) {
        *error = QString::fromStdString(e.what());
    }
    const QByteArray printed = capture.printed();
    if (!printed.isEmpty()) *error += "; and printed: " + QString::fromLocal8Bit(printed);
    return shown;
}

// libpng's own reading of a file, through its simplified interface, as 8-bit RGBA:
// null when libpng refuses it.
QImage read_by_libpng_alone(const QByteArray& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), std::size_t(bytes.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    QImage pixels(int(image.width), int(image.height), QImage::Format_RGBA8888);
    if (!png_image_finish_read(&image, nullptr, pixels.bits(), int(pixels.bytesPerLine()), nullptr))
        return {};
    return pixels;
}

void add_legal_rows(const std::vector<LegalPicture>& pictures) {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QImage>("expected");
    for (const LegalPicture& picture : pictures)
        QTest::newRow(qPrintable(picture.name)) << picture.file << picture.expected;
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT

private slots:
    void showsEveryColourTypeAndDepth_data() {
        add_legal_rows(testing_support::every_colour_type_and_depth());
    }
    void showsEveryColourTypeAndDepth() { showsTheRightPixels(); }

    void takesLegalFilesOfUnusualShape_data() { add_legal_rows(testing_support::unusual_legal_files()); }
    void takesLegalFilesOfUnusualShape() { showsTheRightPixels(); }

    void showsFilesLibpngOnlyWarnsAbout_data() {
        add_legal_rows(testing_support::files_libpng_only_warns_about());
    }
    void showsFilesLibpngOnlyWarnsAbout() { showsTheRightPixels(); }

    // libpng converts an interlaced picture pass by pass: each 16-bit one must show
    // as its plain twin, here converted from linear light to sRGB, and gAMA must
    // change what a picture shows.
    void interlacingChangesNoColour_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("interlaced");
        const auto pictures = testing_support::every_colour_type_and_depth();
        for (std::size_t i = 0; i + 1 < pictures.size(); i += 2)
            if (pictures[i].name.contains("16-bit"))
                QTest::newRow(qPrintable(pictures[i].name + ", linear"))
                    << testing_support::with_gamma(pictures[i].file, 1.0)
                    << testing_support::with_gamma(pictures[i + 1].file, 1.0);
    }
    void interlacingChangesNoColour() {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, interlaced);
        QString error;
        const QImage shown_plain = read(plain, &error), shown_interlaced = read(interlaced, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString difference = first_difference(shown_interlaced, shown_plain);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        QVERIFY2(
            !first_difference(shown_plain, read(testing_support::with_gamma(plain, 1 / 2.2), &error))
                 .isEmpty(),
            "gAMA changed nothing");
    }

    // Qt's own PNG reader sets libpng up its own way: the two must agree on every
    // pixel of the picture players see.
    void theShippedDuckShowsWhatQtShows() {
        const QImage shown = picture::read_file(PONDLET_PICTURE);
        const QImage by_qt = QImage(PONDLET_PICTURE);
        QVERIFY(!by_qt.isNull());
        const QString difference = first_difference(shown, by_qt);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The files the page's core passes (the shared table): the desktop shows each,
    // with the pixels libpng alone gives for it.
    void showsEverySoundFileOfTheSharedTable_data() {
        QTest::addColumn<QByteArray>("file");
        for (const testing_support::PngCase& sound : testing_support::sound_pngs())
            QTest::newRow(sound.name.c_str()) << QByteArray::fromStdString(sound.file);
    }
    void showsEverySoundFileOfTheSharedTable() {
        QFETCH(QByteArray, file);
        const QImage by_libpng = read_by_libpng_alone(file);
        QVERIFY2(!by_libpng.isNull(), "libpng alone refuses it");
        QString error;
        const QImage shown = read(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString difference = first_difference(shown, by_libpng);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // libpng's rows are checked against the picture's before it writes one: a
    // picture of another width is refused, and none of its bytes are touched.
    void refusesADecodingWhoseRowsDoNotFit_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("width");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QString>("reason");
        const QByteArray file =
            QByteArray::fromStdString(testing_support::sound_pngs().front().file);  // 4 x 4
        const QString reason =
            "cannot decode the picture: libpng would write 4x4 pixels in rows of 16 bytes "
            "into a picture of %1x4 pixels in rows of %2 bytes";
        QTest::newRow("narrower") << file << 3 << QImage::Format_ARGB32 << reason.arg(3).arg(12);
        QTest::newRow("wider") << file << 5 << QImage::Format_ARGB32 << reason.arg(5).arg(20);
        QTest::newRow("as wide, 8 bytes a pixel")
            << file << 4 << QImage::Format_RGBA64 << reason.arg(4).arg(32);
    }
    void refusesADecodingWhoseRowsDoNotFit() {
        QFETCH(QByteArray, file);
        QFETCH(int, width);
        QFETCH(QImage::Format, format);
        QFETCH(QString, reason);
        const auto* bytes = reinterpret_cast<const unsigned char*>(file.constData());
        picture::PngWalk walk;
        QVERIFY(picture::judge_chunks(bytes, std::size_t(file.size()), walk).empty());
        QImage other(width, 4, format);
        other.fill(QColor(0x12, 0x34, 0x56, 0x78));
        const QImage untouched = other.copy();
        QCOMPARE(QString::fromStdString(picture::decode_judged(bytes, walk, other)), reason);
        QCOMPARE(other, untouched);
    }

    void refusesEachBrokenFileWithItsReason_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        for (const BrokenPicture& broken : testing_support::broken_pictures())
            QTest::newRow(qPrintable(broken.name)) << broken.file << broken.reason;
    }
    void refusesEachBrokenFileWithItsReason() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QString error;
        const QImage shown = read(file, &error);
        QVERIFY2(shown.isNull(), "the broken file was read");
        QCOMPARE(error, "kaczka.png: " + reason);
    }

    // The file's size is refused as the file system gives it, before a byte is read:
    // a reader that read first would hold at most one byte over the limit, and name
    // that many bytes for the file far over it.
    void refusesAFileOverTheSizeLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("reason");
        const auto too_large = [](qint64 size) {
            return QString("picture too large: a file of %1 bytes, at most %2 bytes")
                .arg(size)
                .arg(picture::max_file_bytes);
        };
        QTest::newRow("one byte over")
            << picture::max_file_bytes + 1 << too_large(picture::max_file_bytes + 1);
        QTest::newRow("4 GiB and one byte") << (qint64(1) << 32) + 1 << too_large((qint64(1) << 32) + 1);
        QTest::newRow("on the limit, read and found no PNG")
            << picture::max_file_bytes << QString("not a PNG image");
    }
    void refusesAFileOverTheSizeLimit() {
        QFETCH(qint64, size);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile file(dir.filePath("kaczka.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));  // sparse: costs no disk
        file.close();
        try {
            picture::read_file(file.fileName());
            QFAIL("the file was read");
        } catch (const picture::Error& e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QFileInfo(file).absoluteFilePath() + ": " + reason);
        }
    }

    // A caller with the bytes already in memory gets the same limit as one reading
    // the file, before any of the bytes is looked at.
    void refusesBytesOverTheSizeLimit() {
        const QByteArray bytes(picture::max_file_bytes + 1, '\0');
        QString error;
        QVERIFY(read(bytes, &error).isNull());
        QCOMPARE(error, QString("kaczka.png: picture too large: a file of %1 bytes, at most %2 bytes")
                            .arg(picture::max_file_bytes + 1)
                            .arg(picture::max_file_bytes));
    }

    // Every file the fuzzer found something with, read again by the real reader:
    // fuzz/regressions/reasons.txt says what the game must answer for each.
    void replaysTheFuzzersFindings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        const QDir dir(PONDLET_FUZZ_REGRESSIONS);
        QFile list(dir.filePath("reasons.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> reasons;
        while (!list.atEnd()) {
            const QString line = QString::fromUtf8(list.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith('#')) continue;
            reasons.insert(line.section(": ", 0, 0), line.section(": ", 1));
        }
        const QStringList files = dir.entryList({"*.png"}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(name))
                << file.readAll() << reasons.value(name, "(missing from reasons.txt)");
        }
    }
    void replaysTheFuzzersFindings() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        QString error;
        const QImage shown = read(file, &error);
        if (reason == "read") {
            QVERIFY2(!shown.isNull(), qPrintable(error));
        } else {
            QCOMPARE(error, "kaczka.png: " + reason);
        }
    }

private:
    void showsTheRightPixels() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        QVERIFY2(!file.isEmpty(), "the encoder failed");
        QString error;
        const QImage shown = read(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(shown.format(), QImage::Format_ARGB32_Premultiplied);
        const QString difference = first_difference(shown, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_GUILESS_MAIN(PictureTest)
#include "picture_test.moc"
