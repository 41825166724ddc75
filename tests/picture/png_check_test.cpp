// The judgement every edition makes of a PNG file, on the shared table of files:
// built for the desktop and, by em++, for the browser's core under Node.
#include "picture/png_check.h"

#include <gtest/gtest.h>

#include "support/broken_pngs.h"

namespace {

using testing_support::PngCase;

std::string check(const std::string& file) {
    return picture::check_png(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

TEST(PngCheck, RefusesEachBrokenFileWithItsReason) {
    for (const PngCase& broken : testing_support::broken_pngs())
        EXPECT_EQ(check(broken.file), broken.reason) << broken.name;
}

TEST(PngCheck, PassesSoundFiles) {
    for (const PngCase& sound : testing_support::sound_pngs())
        EXPECT_EQ(check(sound.file), "") << sound.name;
}

// The file's size is judged before any of its bytes: one byte over the limit is
// refused whatever it holds, and the limit itself is read as a file.
TEST(PngCheck, RefusesAFileOverTheSizeLimit) {
    std::string file(picture::max_file_bytes + 1, '\0');
    EXPECT_EQ(check(file), "picture too large: a file of 167772161 bytes, at most 167772160 bytes");
    file.pop_back();
    EXPECT_EQ(check(file), "not a PNG image");
}

}  // namespace
