// libpng's progressive reader, fed the file's own chunks and the judged picture data stored.
#include "picture/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "picture/png_check.h"

namespace picture {
namespace {

void put_big_endian_32(unsigned char* to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A PNG stream for libpng: the file up to its picture data, then that data as
// the judgement inflated it, in IDAT chunks of stored deflate blocks, then the
// file from its last IDAT chunk to IEND. The walk has checked every CRC of the
// file and the judgement checks the zlib stream, so libpng is told to check
// neither, which it could not on these chunks anyway.
class Decoding final : public PictureData {
public:
    explicit Decoding(QImage& target) : target_(target) {}
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;
    ~Decoding() {
        if (png_) png_destroy_read_struct(&png_, &info_, nullptr);
    }

    bool begin(const unsigned char* bytes, const PngWalk& walk) {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, keep_reason, ignore_warning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!info_) {
            std::snprintf(reason_, sizeof reason_, "not enough memory to decode the picture");
            failed_ = true;
            return false;
        }
        png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_set_progressive_read_fn(png_, this, have_info, have_row, have_end);
        return feed(bytes, walk.picture_data_at);
    }

    void take(const unsigned char* bytes, std::size_t size) override {
        while (size > 0 && !failed_) {
            const std::size_t piece = size < 65535 ? size : 65535;
            unsigned char head[8 + 2 + 5];
            unsigned char* block = head + 8;
            if (!started_) {
                *block++ = 0x78;  // a zlib header: deflate, a 32 KiB window, no dictionary
                *block++ = 0x01;
                started_ = true;
            }
            *block++ = 0;  // a stored block, not the last
            block[0] = static_cast<unsigned char>(piece & 0xFF);
            block[1] = static_cast<unsigned char>(piece >> 8);
            block[2] = static_cast<unsigned char>(~piece & 0xFF);
            block[3] = static_cast<unsigned char>((~piece >> 8) & 0xFF);
            block += 4;
            put_big_endian_32(head, std::uint32_t(block - (head + 8) + piece));
            std::memcpy(head + 4, "IDAT", 4);
            static const unsigned char unchecked_crc[4] = {};
            if (!feed(head, std::size_t(block - head)) || !feed(bytes, piece) ||
                !feed(unchecked_crc, sizeof unchecked_crc))
                return;
            bytes += piece;
            size -= piece;
        }
    }

    // The empty last block and the chunks after the picture data.
    bool finish(const unsigned char* bytes, const PngWalk& walk) {
        static const unsigned char last[12 + 9] = {0, 0, 0, 9, 'I', 'D', 'A', 'T', 1, 0, 0, 0xFF, 0xFF};
        if (!feed(last, sizeof last) ||
            !feed(bytes + walk.picture_data_end, walk.png_end - walk.picture_data_end))
            return false;
        if (!failed_ && !ended_) {
            std::snprintf(reason_, sizeof reason_, "damaged PNG image: libpng stopped before IEND");
            failed_ = true;
        }
        return !failed_;
    }

    bool failed() const { return failed_; }
    std::string reason() const { return reason_; }

private:
    // libpng's longjmp returns here, past only libpng's own frames and the callbacks,
    // which hold nothing with a destructor.
    bool feed(const unsigned char* bytes, std::size_t size) {
        if (failed_) return false;
        if (setjmp(png_jmpbuf(png_))) {
            failed_ = true;
            return false;
        }
        png_process_data(png_, info_, const_cast<unsigned char*>(bytes), size);
        return true;
    }

    static Decoding& of(png_structp png) {
        return *static_cast<Decoding*>(png_get_progressive_ptr(png));
    }

    // Keeps libpng's reason: libpng would print it to the terminal if this returned.
    [[noreturn]] static void keep_reason(png_structp png, png_const_charp message) {
        auto* decoding = static_cast<Decoding*>(png_get_error_ptr(png));
        std::snprintf(decoding->reason_, sizeof decoding->reason_, "damaged PNG image: %s", message);
        png_longjmp(png, 1);
    }

    // libpng warns where it reads on regardless (a damaged text chunk); the game
    // keeps no log, and its only output is its own line.
    static void ignore_warning(png_structp, png_const_charp) {}

    static void have_info(png_structp png, png_infop info) {
        // 8-bit sRGB, not premultiplied. A picture whose gAMA or sRGB chunk says
        // otherwise is turned into sRGB; ICC profiles are not applied. Samples without
        // either chunk are taken as sRGB, 16-bit ones too, as image editors write them,
        // not as the linear light libpng would assume for 16 bits.
        png_set_alpha_mode_fixed(png, PNG_ALPHA_PNG, PNG_DEFAULT_sRGB);
        png_set_expand(png);  // palettes, low depths and tRNS to 8-bit channels and alpha
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        // In Format_RGBA8888's byte order, the file's own; opaque where the file has
        // no alpha.
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);

        Decoding& decoding = of(png);
        const QImage& target = decoding.target_;
        const std::size_t row_bytes = png_get_rowbytes(png, info);
        if (png_get_image_width(png, info) != png_uint_32(target.width()) ||
            png_get_image_height(png, info) != png_uint_32(target.height()) ||
            row_bytes != std::size_t(target.bytesPerLine())) {
            std::snprintf(decoding.reason_, sizeof decoding.reason_,
                          "cannot decode the picture: libpng would write %lux%lu pixels in rows of %zu "
                          "bytes into a picture of %dx%d pixels in rows of %zu bytes",
                          static_cast<unsigned long>(png_get_image_width(png, info)),
                          static_cast<unsigned long>(png_get_image_height(png, info)), row_bytes,
                          target.width(), target.height(), std::size_t(target.bytesPerLine()));
            png_longjmp(png, 1);
        }
    }

    static void have_row(png_structp png, png_bytep row, png_uint_32 number, int) {
        if (!row) return;  // a row this interlace pass does not reach
        png_progressive_combine_row(png, of(png).target_.scanLine(int(number)), row);
    }

    static void have_end(png_structp png, png_infop) { of(png).ended_ = true; }

    QImage& target_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    bool started_ = false, failed_ = false, ended_ = false;
    char reason_[300] = {};
};

}  // namespace

std::string decode_judged(const unsigned char* bytes, const PngWalk& walk, QImage& target) {
    Decoding decoding(target);
    decoding.begin(bytes, walk);
    if (std::string refusal = judge_picture_data(bytes, walk, &decoding); !refusal.empty())
        return refusal;
    if (!decoding.failed()) decoding.finish(bytes, walk);
    return decoding.failed() ? decoding.reason() : std::string();
}

}  // namespace picture
