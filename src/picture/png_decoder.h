// Decoding a judged PNG file with libpng while the judgement inflates its picture data.
#pragma once

#include <QImage>
#include <string>

#include "picture/png_walk.h"

namespace picture {

// Decodes a file whose chunks judge_chunks() passed into `target`, which must be
// Format_RGBA8888 at the header's size: 8-bit sRGB, not premultiplied, opaque where
// the file has no alpha. The picture data is inflated once, by
// judge_picture_data(), which hands each sound run of it to libpng stored, not
// compressed again. Returns why the file cannot be shown: the judgement's reason
// first, then libpng's ("damaged PNG image: " and its words), or a decoding whose
// rows would not fit `target`'s, refused before libpng writes a byte of them.
// Empty when the picture is in `target`. Prints nothing.
std::string decode_judged(const unsigned char* bytes, const PngWalk& walk, QImage& target);

}  // namespace picture
