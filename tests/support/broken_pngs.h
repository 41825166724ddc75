// PNG files that break one rule each, without Qt or libpng, so that every edition
// of the game (the desktop's reader, the browser's core) is tested with the same
// files and must give the same reasons.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A file and, for a broken one, the reason the player reads for it (after
// "pondlet: <path>: "); empty for a file that must be shown.
struct PngCase {
    std::string name;
    std::string file;
    std::string reason;
};

// One file for each rule of the walk over the chunks, of the picture data and of
// each limit, and the files where PNG and libpng disagree, with the answer the
// game gives.
std::vector<PngCase> broken_pngs();

// Hand-built files that must pass, some on a limit.
std::vector<PngCase> sound_pngs();

// Building blocks for files of one's own.
std::string png_signature_bytes();
std::string png_chunk_bytes(const std::string& type, const std::string& data);
// A zlib stream of `raw` in stored blocks: any picture data without a compressor.
std::string zlib_stored(const std::string& raw);

}  // namespace testing_support
