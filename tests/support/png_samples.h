// PNG files for the picture tests and the fuzzer's seeds: legal pictures made by
// libpng's own encoder, and small files that each break one rule the reader checks.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace testing_support {

// A picture PNG allows, and the 8-bit RGBA pixels a reader must show for it.
struct LegalPicture {
    QString name;
    QByteArray file;
    QImage expected;  // Format_RGBA8888, not premultiplied
};

// Every colour type with every bit depth PNG allows, each interlaced and not; and
// with transparency from a tRNS chunk: every palette depth, and some grey and RGB.
std::vector<LegalPicture> every_colour_type_and_depth();

// Legal files of unusual shape that a reader must take: 1 x 1 and 1 x N pictures,
// unknown ancillary chunks, an animated PNG, zero-length and many IDAT chunks,
// bytes after IEND, and the largest picture the game takes on each limit.
std::vector<LegalPicture> unusual_legal_files();

// Files with a fault in what no reader needs (a chunk that does not belong to the
// colour type, a damaged compressed text, data left over after the picture's),
// which libpng warns about and reads on, and the pixels they show all the same.
std::vector<LegalPicture> files_libpng_only_warns_about();

// A file that breaks one rule, and the reason the player reads for it (after
// "pondlet: <path>: ").
struct BrokenPicture {
    QString name;
    QByteArray file;
    QString reason;
};

// broken_pngs() (support/broken_pngs.h), as Qt's types.
std::vector<BrokenPicture> broken_pictures();

// The same file with a gAMA chunk saying `gamma` (1.0: linear light) after IHDR.
QByteArray with_gamma(const QByteArray& file, double gamma);

// Building blocks for files of one's own.
QByteArray png_chunk(const QByteArray& type, const QByteArray& data);
QByteArray png_signature();

}  // namespace testing_support
