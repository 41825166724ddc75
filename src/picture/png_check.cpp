// Judging a PNG file whole: the chunks, the limits, and the picture data inflated to its end.
#include "picture/png_check.h"

#include <cstdint>
#include <vector>

#include "picture/inflater.h"
#include "picture/png_bytes.h"

namespace picture {
namespace {

const std::string damaged = "damaged PNG image: ";

// The data of the run of IDAT chunks, one chunk after another. The walk has made
// sure they follow each other and are whole.
class IdatPieces final : public CompressedPieces {
public:
    IdatPieces(const unsigned char* file, const PngWalk& walk)
        : file_(file), at_(walk.picture_data_at), end_(walk.picture_data_end) {}

    bool next(const unsigned char*& begin, const unsigned char*& end) override {
        if (at_ >= end_) return false;
        const std::size_t length = big_endian_32(file_ + at_);
        begin = file_ + at_ + 8;
        end = begin + length;
        at_ += 12 + length;
        return true;
    }

private:
    const unsigned char* file_;
    std::size_t at_, end_;
};

// Where the filter-type bytes are in the inflated data: each row of each
// interlace pass starts with one. Checks each run as it comes and passes on the
// picture's part of it.
class Rows final : public InflatedRuns {
public:
    Rows(const PngHeader& h, PictureData* receiver) : receiver_(receiver) {
        const std::uint64_t bits =
            std::uint64_t(samples_per_pixel(h.colour_type)) * std::uint64_t(h.bit_depth);
        // Adam7: each pass's first column and row, and its steps.
        static const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        static const int whole[1][4] = {{0, 0, 1, 1}};
        const auto* chosen = h.interlace ? adam7 : whole;
        for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
            const auto [x0, y0, dx, dy] = chosen[p];
            const std::uint64_t width = h.width > std::uint32_t(x0) ? (h.width - x0 + dx - 1) / dx : 0;
            const std::uint64_t height =
                h.height > std::uint32_t(y0) ? (h.height - y0 + dy - 1) / dy : 0;
            if (width == 0 || height == 0) continue;
            passes_.push_back({height, 1 + (width * bits + 7) / 8});
            total_ += height * passes_.back().row_bytes;
        }
        rows_left_ = passes_[0].rows;
    }

    bool take(const unsigned char* bytes, std::size_t size) override {
        const std::uint64_t end = received_ + size;
        while (next_row_ < end && next_row_ < total_) {
            const unsigned char type = bytes[next_row_ - received_];
            if (type > 4) {
                bad_filter_ = type;
                return false;
            }
            next_row_ += passes_[pass_].row_bytes;
            if (--rows_left_ == 0 && ++pass_ < passes_.size()) rows_left_ = passes_[pass_].rows;
        }
        if (receiver_ && received_ < total_)
            receiver_->take(bytes, std::size_t(end <= total_ ? size : total_ - received_));
        received_ = end;
        return true;
    }

    // Why the data as inflated so far does not make the picture, or empty.
    std::string fault() const {
        if (bad_filter_ >= 0)
            return damaged + "unknown filter type " + std::to_string(bad_filter_) +
                   " for the row at byte " + std::to_string(next_row_) +
                   " of the decompressed picture data";
        if (received_ < total_)
            return damaged + "the decompressed picture data has " + std::to_string(received_) +
                   " bytes, the header announces " + std::to_string(total_);
        return {};
    }

private:
    struct Pass {
        std::uint64_t rows, row_bytes;
    };
    PictureData* receiver_;
    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    std::uint64_t total_ = 0, received_ = 0, rows_left_ = 0, next_row_ = 0;
    int bad_filter_ = -1;
};

}  // namespace

std::string file_too_large(long long size) {
    return "picture too large: a file of " + std::to_string(size) + " bytes, at most " +
           std::to_string(max_file_bytes) + " bytes";
}

std::string judge_chunks(const unsigned char* bytes, std::size_t size, PngWalk& walk) {
    using std::to_string;
    if (size > std::size_t(max_file_bytes)) return file_too_large(static_cast<long long>(size));
    walk = walk_png(bytes, size);
    if (!walk.passed()) return describe(walk);

    // Composed only for a refusal: a picture that passes costs no text.
    const PngHeader& h = walk.header;
    const auto too_large = [&h](const std::string& limit) {
        return "picture too large: " + to_string(h.width) + "x" + to_string(h.height) +
               " pixels, at most " + limit;
    };
    if (h.width > max_side || h.height > max_side)
        return too_large(to_string(max_side) + " pixels on a side");
    if (std::uint64_t(h.width) * h.height > std::uint64_t(max_pixels))
        return too_large(to_string(max_pixels) + " pixels");
    return {};
}

std::string judge_picture_data(const unsigned char* bytes, const PngWalk& walk, PictureData* receiver) {
    IdatPieces pieces(bytes, walk);
    Rows rows(walk.header, receiver);
    const InflateFault fault = inflate_zlib(pieces, rows);
    if (fault == InflateFault::none || fault == InflateFault::stopped) return rows.fault();
    const std::string data = damaged + "the compressed picture data is ";
    if (fault == InflateFault::cut_short) return data + "cut short";
    return data + "damaged: " + describe(fault);
}

std::string check_png(const unsigned char* bytes, std::size_t size, PngHeader* header) {
    PngWalk walk;
    std::string refusal = judge_chunks(bytes, size, walk);
    if (header) *header = walk.header;
    if (refusal.empty()) refusal = judge_picture_data(bytes, walk, nullptr);
    return refusal;
}

}  // namespace picture
