// Writes the picture tests' files into a directory, as the fuzzer's seed corpus.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

#include "support/png_samples.h"

// Passes each sample, broken pictures included, through one lambda that writes it as its own .png;
// returns 2 on wrong usage and 1 if the directory or a file fails.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIRECTORY\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) return 1;
    int written = 0;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QString file_name = name;
        // Each run of other characters becomes one hyphen, so "grey, 8 bit" gives "grey-8-bit".
        // Names that differ only in such characters share a file, and the later one replaces the
        // earlier.
        file_name.replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
        QFile file(dir + "/" + file_name + ".png");
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return false;
        ++written;
        return true;
    };
    bool ok = true;
    // &= does not short-circuit, so one failed write is remembered while the remaining samples are
    // still written.
    for (const auto& picture : testing_support::every_colour_type_and_depth())
        ok &= write(picture.name, picture.file);
    for (const auto& picture : testing_support::unusual_legal_files())
        ok &= write(picture.name, picture.file);
    for (const auto& picture : testing_support::files_libpng_only_warns_about())
        ok &= write(picture.name, picture.file);
    for (const auto& broken : testing_support::broken_pictures()) ok &= write(broken.name, broken.file);
    std::printf("%d seed files in %s\n", written, argv[1]);
    return ok ? 0 : 1;
}
