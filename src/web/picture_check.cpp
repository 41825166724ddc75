// The page's picture judged by the core, by the same rule as the desktop's reader,
// before the page shows it.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "picture/png_check.h"

namespace {
std::string refusal;
}

extern "C" {

// Room for a picture of `size` bytes, or null when the size is refused or memory
// is short. A double: a JavaScript length past 4 GiB must not wrap.
EMSCRIPTEN_KEEPALIVE unsigned char* pondlet_picture_buffer(double size) {
    if (!(size >= 1 && size <= double(picture::max_file_bytes))) return nullptr;
    return static_cast<unsigned char*>(std::malloc(std::size_t(size)));
}

// Judges and frees the buffer's `size` bytes; null when the picture may be shown,
// else the reason, kept until the next call. Without a buffer, names why there is none.
EMSCRIPTEN_KEEPALIVE const char* pondlet_picture_check(unsigned char* bytes, double size) {
    if (bytes) {
        refusal = picture::check_png(bytes, std::size_t(size));
        std::free(bytes);
    } else if (size > double(picture::max_file_bytes)) {
        refusal = picture::file_too_large(static_cast<long long>(size));
    } else {
        refusal = size < 1 ? "file is empty" : "not enough memory to check the picture";
    }
    return refusal.empty() ? nullptr : refusal.c_str();
}

}  // extern "C"
