// Judging a PNG file whole: the chunks, the limits, and the picture data inflated to its end.
#include "picture/png_check.h"

#include <cstdint>
#include <vector>

namespace picture {
namespace {

std::uint32_t big_endian_32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Thrown inside the inflater only, caught by check_picture_data.
struct Refusal {
    std::string reason;
};

const std::string damaged_data = "damaged PNG image: the compressed picture data is ";

[[noreturn]] void refuse_data(const char* what) { throw Refusal{damaged_data + "damaged: " + what}; }

// The compressed bytes of the IDAT chunks, one after another. The walk has made
// sure they follow each other and are whole.
class PictureData {
public:
    PictureData(const unsigned char* file, std::size_t first_idat) : file_(file) { enter(first_idat); }

    int next_byte() {
        while (pos_ == end_) {
            if (big_endian_32(file_ + end_ + 8) !=
                big_endian_32(reinterpret_cast<const unsigned char*>("IDAT")))
                throw Refusal{damaged_data + "cut short"};
            enter(end_ + 4);
        }
        return file_[pos_++];
    }

private:
    void enter(std::size_t chunk) {
        pos_ = chunk + 8;
        end_ = pos_ + big_endian_32(file_ + chunk);
    }
    const unsigned char* file_;
    std::size_t pos_ = 0, end_ = 0;
};

// Where the filter type bytes are: each row of each interlace pass starts with one.
class RowLayout {
public:
    explicit RowLayout(const PngHeader& h) {
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        const std::uint64_t bits = std::uint64_t(channels[h.colour_type]) * std::uint64_t(h.bit_depth);
        // Adam7: each pass's first column and row, and its steps.
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        static const int whole[1][4] = {{0, 0, 1, 1}};
        const auto* chosen = h.interlace ? passes : whole;
        for (int p = 0; p < (h.interlace ? 7 : 1); ++p) {
            const auto [x0, y0, dx, dy] = chosen[p];
            const std::uint64_t width = h.width > std::uint32_t(x0) ? (h.width - x0 + dx - 1) / dx : 0;
            const std::uint64_t height =
                h.height > std::uint32_t(y0) ? (h.height - y0 + dy - 1) / dy : 0;
            if (width == 0 || height == 0) continue;
            passes_.push_back({height, 1 + (width * bits + 7) / 8});
            total += height * passes_.back().row_bytes;
        }
        rows_left_ = passes_[0].rows;
    }

    std::uint64_t total = 0;

    // Called after each run of decompressed bytes, up to offset `end`, with the last
    // 32 KiB of the data in `window`. Refuses as a look at each byte on its own
    // would, the first fault first.
    void check(std::uint64_t end, const unsigned char* window) {
        while (next_row_ < end && next_row_ < total) {
            const unsigned char byte = window[next_row_ & 32767];
            if (byte > 4)
                throw Refusal{"damaged PNG image: unknown filter type " + std::to_string(byte) +
                              " for the row at byte " + std::to_string(next_row_) +
                              " of the decompressed picture data"};
            next_row_ += passes_[pass_].row_bytes;
            if (--rows_left_ == 0 && ++pass_ < passes_.size()) rows_left_ = passes_[pass_].rows;
        }
        if (end > total)
            throw Refusal{"damaged PNG image: the decompressed picture data has more than the " +
                          std::to_string(total) + " bytes the header announces"};
    }

private:
    struct Pass {
        std::uint64_t rows, row_bytes;
    };
    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    std::uint64_t rows_left_ = 0, next_row_ = 0;
};

// A canonical Huffman code: how many codes of each length, and the symbols in code order.
struct Huffman {
    short count[16];
    short symbol[288];
};

// An inflater after RFC 1950 and 1951 that keeps only the window the stream may
// refer back to, handing each run of bytes to the row layout's check.
class Inflater {
public:
    Inflater(PictureData& in, RowLayout& rows) : in_(in), rows_(rows), window_(32768) {}

    // The zlib stream to its checksum; bytes after it are left, as decoders leave them.
    void run() {
        const int method = in_.next_byte(), flags = in_.next_byte();
        if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 ||
            (flags & 0x20) != 0)
            refuse_data("not a zlib stream");
        window_size_ = 256u << (method >> 4);
        bool last;
        do {
            last = bits(1);
            switch (bits(2)) {
                case 0: stored(); break;
                case 1: fixed(); break;
                case 2: dynamic(); break;
                default: refuse_data("invalid block type");
            }
        } while (!last);
        bit_count_ = 0;
        std::uint32_t stored_sum = 0;
        for (int i = 0; i < 4; ++i) stored_sum = stored_sum << 8 | std::uint32_t(in_.next_byte());
        if (stored_sum != (sum_b_ << 16 | sum_a_)) refuse_data("checksum mismatch");
        if (produced_ != rows_.total)
            throw Refusal{"damaged PNG image: the decompressed picture data has " +
                          std::to_string(produced_) + " bytes, the header announces " +
                          std::to_string(rows_.total)};
    }

private:
    int bits(int need) {
        while (bit_count_ < need) {
            bit_buffer_ |= std::uint32_t(in_.next_byte()) << bit_count_;
            bit_count_ += 8;
        }
        const int value = int(bit_buffer_ & ((1u << need) - 1));
        bit_buffer_ >>= need;
        bit_count_ -= need;
        return value;
    }

    void put(unsigned char byte) {
        window_[produced_ & 32767] = byte;
        ++produced_;
        sum_a_ += byte;
        if (sum_a_ >= 65521) sum_a_ -= 65521;
        sum_b_ += sum_a_;
        if (sum_b_ >= 65521) sum_b_ -= 65521;
        rows_.check(produced_, window_.data());
    }

    // A match copies up to 258 bytes in one loop, summed as they go, and the rows'
    // checks run once over the whole copy: most of the check's time was spent on
    // matches a byte at a time, and the page waits for the check before the game
    // starts. 258 bytes cannot overflow the sums before they are reduced.
    void copy(std::uint32_t distance, int length) {
        unsigned char* const window = window_.data();
        std::uint32_t to = std::uint32_t(produced_), a = sum_a_, b = sum_b_;
        for (int i = 0; i < length; ++i, ++to) {
            const unsigned char byte = window[(to - distance) & 32767];
            window[to & 32767] = byte;
            a += byte;
            b += a;
        }
        sum_a_ = a % 65521;
        sum_b_ = b % 65521;
        produced_ += std::uint64_t(length);
        rows_.check(produced_, window);
    }

    void stored() {
        bit_buffer_ = 0;
        bit_count_ = 0;
        const int length = in_.next_byte() | in_.next_byte() << 8;
        const int complement = in_.next_byte() | in_.next_byte() << 8;
        if (length != (~complement & 0xFFFF)) refuse_data("invalid stored block lengths");
        for (int i = 0; i < length; ++i) put(static_cast<unsigned char>(in_.next_byte()));
    }

    // The code's tables from each symbol's code length; how many codes are left
    // unused (0: complete), or a negative number when the lengths over-subscribe.
    static int build(Huffman& h, const short* lengths, int n) {
        for (short& c : h.count) c = 0;
        for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
        if (h.count[0] == n) return 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            left = (left << 1) - h.count[len];
            if (left < 0) return left;
        }
        short offsets[16] = {};
        for (int len = 1; len < 15; ++len) offsets[len + 1] = short(offsets[len] + h.count[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) h.symbol[offsets[lengths[s]]++] = short(s);
        return left;
    }

    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= bits(1);
            const int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        refuse_data("invalid code");
    }

    void codes(const Huffman& lengths, const Huffman& distances) {
        static const short length_base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                              15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                              67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const short length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const unsigned short distance_base[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const short distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 256) {
                put(static_cast<unsigned char>(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= 29) refuse_data("invalid length code");
            const int length = length_base[symbol] + bits(length_extra[symbol]);
            symbol = decode(distances);
            if (symbol >= 30) refuse_data("invalid distance code");
            const std::uint32_t distance =
                distance_base[symbol] + std::uint32_t(bits(distance_extra[symbol]));
            if (distance > produced_ || distance > window_size_) refuse_data("distance too far back");
            copy(distance, length);
        }
    }

    void fixed() {
        static const auto tables = [] {
            struct Tables {
                Huffman lengths, distances;
            } t{};
            short lengths[288];
            for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            build(t.lengths, lengths, 288);
            // 32 codes, as in the format: 30 and 31 then stand for no distance.
            for (short& l : lengths) l = 5;
            build(t.distances, lengths, 32);
            return t;
        }();
        codes(tables.lengths, tables.distances);
    }

    void dynamic() {
        static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int literal_count = bits(5) + 257, distance_count = bits(5) + 1, code_count = bits(4) + 4;
        if (literal_count > 286 || distance_count > 30) refuse_data("too many length or distance codes");
        short lengths[320] = {};
        for (int i = 0; i < code_count; ++i) lengths[order[i]] = short(bits(3));
        Huffman length_code, distance_code;
        if (build(length_code, lengths, 19) != 0) refuse_data("invalid code lengths");
        for (int i = 0; i < literal_count + distance_count;) {
            int symbol = decode(length_code);
            if (symbol < 16) {
                lengths[i++] = short(symbol);
                continue;
            }
            short repeated = 0;
            int times;
            if (symbol == 16) {
                if (i == 0) refuse_data("invalid code lengths");
                repeated = lengths[i - 1];
                times = 3 + bits(2);
            } else {
                times = symbol == 17 ? 3 + bits(3) : 11 + bits(7);
            }
            if (i + times > literal_count + distance_count) refuse_data("invalid code lengths");
            while (times-- > 0) lengths[i++] = repeated;
        }
        if (lengths[256] == 0) refuse_data("no end-of-block code");
        // An incomplete code is allowed only as a single code of one bit, as zlib allows it.
        int left = build(length_code, lengths, literal_count);
        if (left < 0 || (left > 0 && literal_count != length_code.count[0] + length_code.count[1]))
            refuse_data("invalid code lengths");
        left = build(distance_code, lengths + literal_count, distance_count);
        if (left < 0 || (left > 0 && distance_count != distance_code.count[0] + distance_code.count[1]))
            refuse_data("invalid code lengths");
        codes(length_code, distance_code);
    }

    PictureData& in_;
    RowLayout& rows_;
    std::vector<unsigned char> window_;
    std::uint32_t window_size_ = 32768;
    std::uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
    std::uint64_t produced_ = 0;
    std::uint32_t sum_a_ = 1, sum_b_ = 0;
};

// The first IDAT chunk of a file the walk passed.
std::size_t first_picture_data(const unsigned char* bytes) {
    std::size_t pos = 8;
    while (big_endian_32(bytes + pos + 4) !=
           big_endian_32(reinterpret_cast<const unsigned char*>("IDAT")))
        pos += 12 + std::size_t(big_endian_32(bytes + pos));
    return pos;
}

}  // namespace

std::string file_too_large(long long size) {
    return "picture too large: a file of " + std::to_string(size) + " bytes, at most " +
           std::to_string(max_file_bytes) + " bytes";
}

std::string check_png(const unsigned char* bytes, std::size_t size, PngHeader* header) {
    using std::to_string;
    if (size > std::size_t(max_file_bytes)) return file_too_large(static_cast<long long>(size));
    const PngWalk walk = walk_png(bytes, size);
    if (header) *header = walk.header;
    if (!walk.passed()) return describe(walk);

    const PngHeader& h = walk.header;
    const std::string pixels = to_string(h.width) + "x" + to_string(h.height) + " pixels, at most ";
    if (h.width > max_side || h.height > max_side)
        return "picture too large: " + pixels + to_string(max_side) + " pixels on a side";
    if (std::uint64_t(h.width) * h.height > std::uint64_t(max_pixels))
        return "picture too large: " + pixels + to_string(max_pixels) + " pixels";

    try {
        PictureData data(bytes, first_picture_data(bytes));
        RowLayout rows(h);
        Inflater(data, rows).run();
    } catch (const Refusal& refusal) {
        return refusal.reason;
    }
    return {};
}

}  // namespace picture
