// Inflating zlib streams with decoding tables: a code is found with one look-up
// of the next bits, two for the longest codes.
#include "picture/inflater.h"

#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace picture {
namespace {

// A table entry, packed into 32 bits:
//   bits 0-3    how many bits of the stream the code takes (0 for no code at all)
//   bits 4-7    what it stands for (Kind)
//   bits 8-11   extra bits after it, or for a link the bits that index the next table
//   bits 16-31  the literal byte, the base of a length or distance, or where the
//               next table starts
enum Kind : std::uint32_t {
    literal = 0,
    base = 1,
    end_of_block = 2,
    link = 3,
    no_code = 4,
    bad_symbol = 5
};

constexpr std::uint32_t entry(Kind kind, std::uint32_t value, std::uint32_t extra = 0) {
    return value << 16 | extra << 8 | std::uint32_t(kind) << 4;
}
inline std::uint32_t code_bits(std::uint32_t e) { return e & 15; }
inline Kind kind_of(std::uint32_t e) { return Kind((e >> 4) & 15); }
inline std::uint32_t extra_of(std::uint32_t e) { return (e >> 8) & 15; }
inline std::uint32_t value_of(std::uint32_t e) { return e >> 16; }

constexpr int longest_code = 15;

// A decoding table of 2^root_bits entries indexed by the stream's next root_bits
// bits, followed by the second-level tables of the codes longer than that. Each
// prefix of a longer code has one second-level table, at most 2^(15 - root_bits)
// entries, and a code has at most one prefix of its own: capacity covers any code
// of `symbols` symbols that does not over-subscribe.
template <int root_bits, int symbols>
struct Table {
    static constexpr int capacity = (1 << root_bits) + symbols * (1 << (longest_code - root_bits));
    std::uint32_t entries[capacity];
};

// What build() found about a set of code lengths.
struct CodeShape {
    bool over_subscribed = false;
    bool complete = false;
    int longest = 0;  // the longest code's length, 0 when no symbol has one
};

constexpr int most_symbols = 288, most_root_bits = 10;

// Fills `e`, a table of `root_bits` (Table's capacity for n symbols), with the
// canonical code (RFC 1951, 3.2.2) of `lengths[0..n)`; `meaning[s]` is symbol s's
// entry without its bit count. Bits the code leaves unused lead to no_code
// entries. Nothing is written for an over-subscribed code.
CodeShape build(std::uint32_t* const e, const int root_bits, const unsigned char* lengths, int n,
                const std::uint32_t* meaning) {
    CodeShape shape;
    int count[longest_code + 1] = {};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    int unused = 1;  // codes of the current length still free
    for (int len = 1; len <= longest_code; ++len) {
        unused = unused * 2 - count[len];
        if (unused < 0) {
            shape.over_subscribed = true;
            return shape;
        }
        if (count[len] > 0) shape.longest = len;
    }
    shape.complete = unused == 0;

    int next_code[longest_code + 1] = {};
    for (int len = 1, code = 0; len <= longest_code; ++len) {
        code = (code + count[len - 1] * (len > 1)) << 1;
        next_code[len] = code;
    }
    // The codes, bit-reversed: the stream sends a code's first bit first, and the
    // table is indexed with the stream's first bit lowest.
    std::uint16_t reversed[most_symbols];
    const int root_size = 1 << root_bits, root_mask = root_size - 1;
    unsigned char longest_under[1 << most_root_bits];  // longest code under each root prefix
    std::memset(longest_under, 0, std::size_t(root_size));
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        int code = next_code[len]++, r = 0;
        for (int i = 0; i < len; ++i, code >>= 1) r = r << 1 | (code & 1);
        reversed[s] = std::uint16_t(r);
        if (len > root_bits && longest_under[r & root_mask] < len)
            longest_under[r & root_mask] = static_cast<unsigned char>(len);
    }

    for (int i = 0; i < root_size; ++i) e[i] = entry(no_code, 0);
    int next_free = root_size;
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const std::uint32_t filled = meaning[s] | std::uint32_t(len);
        const int r = reversed[s];
        if (len <= root_bits) {
            for (int i = r; i < root_size; i += 1 << len) e[i] = filled;
            continue;
        }
        std::uint32_t& root = e[r & root_mask];
        if (kind_of(root) != link) {
            const int bits = longest_under[r & root_mask] - root_bits;
            root = entry(link, std::uint32_t(next_free), std::uint32_t(bits)) | root_bits;
            for (int i = 0; i < 1 << bits; ++i) e[next_free + i] = entry(no_code, 0);
            next_free += 1 << bits;
        }
        std::uint32_t* const second = e + value_of(root);
        for (int i = r >> root_bits; i < 1 << extra_of(root); i += 1 << (len - root_bits))
            second[i] = filled;
    }
    return shape;
}

// The meaning of each literal/length symbol and each distance symbol (RFC 1951, 3.2.5).
struct Meanings {
    std::uint32_t literal_length[288];
    std::uint32_t distance[32];
    std::uint32_t code_length[19];
    Meanings() {
        for (std::uint32_t s = 0; s < 256; ++s) literal_length[s] = entry(literal, s);
        literal_length[256] = entry(end_of_block, 0);
        std::uint32_t length = 3;
        for (int s = 257; s < 285; ++s) {
            const std::uint32_t extra = s < 265 ? 0 : std::uint32_t(s - 261) / 4;
            literal_length[s] = entry(base, length, extra);
            length += 1u << extra;
        }
        literal_length[285] = entry(base, 258);
        literal_length[286] = literal_length[287] = entry(bad_symbol, 0);
        std::uint32_t distance_base = 1;
        for (int s = 0; s < 30; ++s) {
            const std::uint32_t extra = s < 4 ? 0 : std::uint32_t(s - 2) / 2;
            distance[s] = entry(base, distance_base, extra);
            distance_base += 1u << extra;
        }
        distance[30] = distance[31] = entry(bad_symbol, 0);
        for (std::uint32_t s = 0; s < 19; ++s) code_length[s] = entry(literal, s);
    }
};

const Meanings& meanings() {
    static const Meanings m;
    return m;
}

using LiteralTable = Table<10, 288>;
using DistanceTable = Table<8, 32>;
using CodeLengthTable = Table<7, 19>;

// The fixed codes of RFC 1951, 3.2.6, built once.
struct FixedTables {
    LiteralTable literals;
    DistanceTable distances;
    FixedTables() {
        unsigned char lengths[288];
        for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        build(literals.entries, 10, lengths, 288, meanings().literal_length);
        // All 32 distance codes, as in the format: 30 and 31 then stand for no distance.
        std::memset(lengths, 5, 32);
        build(distances.entries, 8, lengths, 32, meanings().distance);
    }
};

std::uint64_t little_endian_64(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t(p[i]) << (8 * i);
    return value;
}

// The largest n for which 255 n (n + 1) / 2 + (n + 1) (65521 - 1) stays below
// 2^32: that many bytes can be summed before the sums must be reduced.
constexpr std::size_t adler_run = 5552;

#ifdef __SSE2__
// Adler-32's two sums over `bytes`, sixteen bytes a step. Of a run of R rows of 16
// bytes, the byte in row r and column j adds to the second sum 16 (R - 1 - r) +
// (16 - j) times: the first sum's part of the rows before each row gives the first
// term, the bytes weighted by their column the second.
void adler_32(std::uint32_t& a, std::uint32_t& b, const unsigned char* bytes, std::size_t size) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low_weights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i high_weights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (size > 0) {
        const std::size_t run = size < adler_run ? size : adler_run;
        const std::size_t rows = run / 16;
        __m128i sums = zero, sums_before = zero, weighted = zero;
        for (std::size_t r = 0; r < rows; ++r, bytes += 16) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            sums_before = _mm_add_epi64(sums_before, sums);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(row, zero));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(row, zero), low_weights));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(row, zero), high_weights));
        }
        std::uint64_t s[2], before[2];
        std::uint32_t w[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s), sums);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(before), sums_before);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
        std::uint64_t first = a + s[0] + s[1];
        std::uint64_t second = b + std::uint64_t(rows * 16) * a + 16 * (before[0] + before[1]) +
                               std::uint64_t(w[0]) + w[1] + w[2] + w[3];
        for (std::size_t i = rows * 16; i < run; ++i, ++bytes) {
            first += *bytes;
            second += first;
        }
        a = std::uint32_t(first % 65521);
        b = std::uint32_t(second % 65521);
        size -= run;
    }
}
#else
// Adler-32's two sums over `bytes`, a byte a step: small, for the browser's core.
void adler_32(std::uint32_t& a, std::uint32_t& b, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const std::size_t run = size < adler_run ? size : adler_run;
        for (std::size_t i = 0; i < run; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        bytes += run;
        size -= run;
    }
}
#endif

class Inflater {
public:
    Inflater(CompressedPieces& input, InflatedRuns& output) : input_(input), output_(output) {}

    InflateFault run() {
        const int method = aligned_byte(), flags = aligned_byte();
        if (fault_ != InflateFault::none) return fault_;
        if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method << 8 | flags) % 31 != 0 ||
            (flags & 0x20) != 0)
            return fail(InflateFault::not_zlib);
        bool last = false;
        while (!last && fault_ == InflateFault::none) {
            last = take(1) != 0;
            const std::uint32_t type = take(2);
            if (fault_ != InflateFault::none) break;
            switch (type) {
                case 0: stored(); break;
                case 1: codes(fixed().literals.entries, fixed().distances.entries); break;
                case 2: dynamic(); break;
                default: fail(InflateFault::invalid_block_type);
            }
        }
        if (fault_ != InflateFault::none) return fault_;
        if (!flush()) return InflateFault::stopped;
        drop(count_ & 7);
        std::uint32_t stored_sum = 0;
        for (int i = 0; i < 4; ++i) stored_sum = stored_sum << 8 | std::uint32_t(aligned_byte());
        if (fault_ != InflateFault::none) return fault_;
        if (stored_sum != (sum_b_ << 16 | sum_a_)) return fail(InflateFault::checksum_mismatch);
        return InflateFault::none;
    }

private:
    static const FixedTables& fixed() {
        static const FixedTables tables;
        return tables;
    }

    // Reports `fault`, unless the stream ended before it: then it was cut short.
    // What was inflated before goes out first, so that the receiver's own fault in
    // it comes first.
    InflateFault fail(InflateFault fault) {
        if (fault_ != InflateFault::none) return fault_;
        if (count_ < phantom_) fault = InflateFault::cut_short;
        fault_ = fault;
        if (pos_ > start_ && !output_.take(out_.get() + start_, pos_ - start_))
            fault_ = InflateFault::stopped;
        start_ = pos_;
        return fault_;
    }

    // --- Input: a 64-bit buffer, the stream's next bit lowest. ---

    bool next_piece() {
        while (input_.next(in_, in_end_))
            if (in_ != in_end_) return true;
        in_ = in_end_ = nullptr;
        return false;
    }

    // At least 57 bits in the buffer. Past the end of the input it adds zero bits
    // and counts them in phantom_: a code that reaches into them means the stream
    // was cut short.
    void refill() {
        if (in_end_ - in_ >= 8) {
            // Bytes beyond what fits are the buffer's next bits whenever they are
            // added, so they may stay above count_.
            bits_ |= little_endian_64(in_) << count_;
            const int bytes = (63 - count_) >> 3;
            in_ += bytes;
            count_ += 8 * bytes;
            return;
        }
        while (count_ <= 56) {
            if (in_ == in_end_ && !next_piece()) {
                phantom_ += 8;
            } else {
                bits_ |= std::uint64_t(*in_++) << count_;
            }
            count_ += 8;
        }
    }

    void drop(int bits) {
        bits_ >>= bits;
        count_ -= bits;
    }

    std::uint32_t take(int bits) {
        if (count_ < bits) refill();
        const std::uint32_t value = std::uint32_t(bits_) & ((1u << bits) - 1);
        drop(bits);
        if (count_ < phantom_) fail(InflateFault::cut_short);
        return value;
    }

    // The next whole byte, after the bits before it have been dropped.
    int aligned_byte() {
        if (count_ >= 8) return int(take(8));
        bits_ = 0;  // what is above count_ is the input's next bytes, read from there
        count_ = 0;
        if (in_ == in_end_ && !next_piece()) {
            phantom_ = 1;
            fail(InflateFault::cut_short);
            return 0;
        }
        return *in_++;
    }

    // The symbol whose code starts the buffer, its bits dropped; a no_code or
    // bad_symbol entry is returned as found.
    std::uint32_t decode(const std::uint32_t* table, int root_bits) {
        if (count_ < longest_code) refill();
        std::uint32_t e = table[bits_ & ((1u << root_bits) - 1)];
        if (kind_of(e) == link)
            e = table[value_of(e) + ((bits_ >> root_bits) & ((1u << extra_of(e)) - 1))];
        drop(int(code_bits(e)));
        return e;
    }

    // --- Output: the last 32 KiB and what has been inflated since, in one run. ---

    // Each move of the window to the front costs 32 KiB of copying: room for 224 KiB
    // between the moves makes a small picture cost one or none.
    static constexpr std::size_t window = 32768, run_room = 229376, slack = 258 + 8;
    static constexpr std::size_t out_size = window + run_room + slack;

    // Hands on what is new and keeps the last 32 KiB for later copies.
    bool flush() {
        if (pos_ > start_) {
            adler_32(sum_a_, sum_b_, out_.get() + start_, pos_ - start_);
            if (!output_.take(out_.get() + start_, pos_ - start_)) return false;
        }
        if (pos_ > window) {
            std::memmove(out_.get(), out_.get() + pos_ - window, window);
            pos_ = window;
        }
        start_ = pos_;
        return true;
    }

    bool room_for_a_copy() {
        if (pos_ + slack <= out_size) return true;
        if (flush()) return true;
        fault_ = InflateFault::stopped;
        return false;
    }

    void stored() {
        drop(count_ & 7);
        const int low = aligned_byte(), high = aligned_byte();
        const int length = low | high << 8;
        const int complement_low = aligned_byte(), complement_high = aligned_byte();
        if (fault_ != InflateFault::none) return;
        if (length != (~(complement_low | complement_high << 8) & 0xFFFF)) {
            fail(InflateFault::invalid_stored_lengths);
            return;
        }
        int left = length;
        while (left > 0 && count_ >= 8) {  // bytes already in the bit buffer
            if (!room_for_a_copy()) return;
            out_[pos_] = static_cast<unsigned char>(aligned_byte());
            if (fault_ != InflateFault::none) return;
            ++pos_;
            --left;
        }
        if (left > 0) bits_ = count_ = 0;
        while (left > 0) {
            if (in_ == in_end_ && !next_piece()) {
                phantom_ = 1;
                fail(InflateFault::cut_short);
                return;
            }
            if (pos_ == out_size - slack && !flush()) {
                fault_ = InflateFault::stopped;
                return;
            }
            std::size_t n = std::size_t(in_end_ - in_);
            n = n < std::size_t(left) ? n : std::size_t(left);
            n = n < out_size - slack - pos_ ? n : out_size - slack - pos_;
            std::memcpy(out_.get() + pos_, in_, n);
            in_ += n;
            pos_ += n;
            left -= int(n);
        }
    }

    void copy(std::size_t distance, std::size_t length) {
        unsigned char* to = out_.get() + pos_;
        const unsigned char* from = to - distance;
        pos_ += length;
        if (distance >= 8) {
            // Eight bytes at a time, each read from bytes already written; up to 7
            // bytes past the end are written and overwritten later.
            for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (distance == 1) {
            std::memset(to, *from, length);
        } else {
            // A pattern shorter than 8 bytes: once its first `period` bytes are
            // written, a multiple of it of at least 8, the rest is copied eight bytes
            // at a time from one period back.
            const std::size_t period = distance * ((8 + distance - 1) / distance);
            const std::size_t first = length < period ? length : period;
            for (std::size_t i = 0; i < first; ++i) to[i] = from[i];
            for (std::size_t i = first; i < length; i += 8) std::memcpy(to + i, to + i - period, 8);
        }
    }

    void codes(const std::uint32_t* literals, const std::uint32_t* distances) {
        for (;;) {
            if (!room_for_a_copy()) return;
            // Most often the one refill a length, its extra bits, a distance and its
            // extra bits need (48 bits at most).
            if (count_ < 48) refill();
            const std::uint32_t symbol = decode(literals, 10);
            if (count_ < phantom_) {
                fail(InflateFault::cut_short);
                return;
            }
            switch (kind_of(symbol)) {
                case literal: out_[pos_++] = static_cast<unsigned char>(value_of(symbol)); continue;
                case end_of_block: return;
                case base: break;
                case bad_symbol: fail(InflateFault::invalid_length_code); return;
                default: fail(InflateFault::invalid_code); return;
            }
            const std::uint32_t extra = extra_of(symbol);
            if (count_ < int(extra)) refill();
            const std::size_t length = value_of(symbol) + (std::uint32_t(bits_) & ((1u << extra) - 1));
            drop(int(extra));
            const std::uint32_t place = decode(distances, 8);
            if (kind_of(place) == no_code) {
                fail(InflateFault::invalid_code);
                return;
            }
            if (count_ < phantom_ || kind_of(place) == bad_symbol) {
                fail(InflateFault::invalid_distance_code);
                return;
            }
            const std::uint32_t place_extra = extra_of(place);
            if (count_ < int(place_extra)) refill();
            const std::size_t distance =
                value_of(place) + (std::uint32_t(bits_) & ((1u << place_extra) - 1));
            drop(int(place_extra));
            if (count_ < phantom_) {
                fail(InflateFault::cut_short);
                return;
            }
            if (distance > pos_) {
                fail(InflateFault::too_far_back);
                return;
            }
            copy(distance, length);
        }
    }

    void dynamic() {
        static const unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int literal_count = int(take(5)) + 257, distance_count = int(take(5)) + 1;
        const int code_count = int(take(4)) + 4;
        if (fault_ != InflateFault::none) return;
        if (literal_count > 286 || distance_count > 30) {
            fail(InflateFault::too_many_codes);
            return;
        }
        unsigned char lengths[286 + 30] = {};
        for (int i = 0; i < code_count; ++i) lengths[order[i]] = static_cast<unsigned char>(take(3));
        if (fault_ != InflateFault::none) return;
        const CodeShape length_code =
            build(code_lengths_.entries, 7, lengths, 19, meanings().code_length);
        if (!length_code.complete) {
            fail(InflateFault::invalid_code_lengths);
            return;
        }
        const int all = literal_count + distance_count;
        for (int i = 0; i < all;) {
            const std::uint32_t symbol = decode(code_lengths_.entries, 7);
            if (count_ < phantom_) {
                fail(InflateFault::cut_short);
                return;
            }
            const int value = int(value_of(symbol));
            if (value < 16) {
                lengths[i++] = static_cast<unsigned char>(value);
                continue;
            }
            unsigned char repeated = 0;
            int times;
            if (value == 16) {
                if (i == 0) {
                    fail(InflateFault::invalid_code_lengths);
                    return;
                }
                repeated = lengths[i - 1];
                times = 3 + int(take(2));
            } else {
                times = value == 17 ? 3 + int(take(3)) : 11 + int(take(7));
            }
            if (fault_ != InflateFault::none) return;
            if (i + times > all) {
                fail(InflateFault::invalid_code_lengths);
                return;
            }
            std::memset(lengths + i, repeated, std::size_t(times));
            i += times;
        }
        if (lengths[256] == 0) {
            fail(InflateFault::no_end_of_block);
            return;
        }
        // An incomplete code is taken only when no code is longer than one bit, as
        // zlib takes it: a single code, the other bit pattern then unused.
        const CodeShape literal_code =
            build(literals_.entries, 10, lengths, literal_count, meanings().literal_length);
        if (literal_code.over_subscribed || (!literal_code.complete && literal_code.longest > 1)) {
            fail(InflateFault::invalid_code_lengths);
            return;
        }
        const CodeShape distance_code =
            build(distances_.entries, 8, lengths + literal_count, distance_count, meanings().distance);
        if (distance_code.over_subscribed || (!distance_code.complete && distance_code.longest > 1)) {
            fail(InflateFault::invalid_code_lengths);
            return;
        }
        codes(literals_.entries, distances_.entries);
    }

    CompressedPieces& input_;
    InflatedRuns& output_;
    const unsigned char* in_ = nullptr;
    const unsigned char* in_end_ = nullptr;
    std::uint64_t bits_ = 0;
    int count_ = 0;
    int phantom_ = 0;
    InflateFault fault_ = InflateFault::none;

    std::unique_ptr<unsigned char[]> out_{new unsigned char[out_size]};
    std::size_t pos_ = 0, start_ = 0;
    std::uint32_t sum_a_ = 1, sum_b_ = 0;

    LiteralTable literals_;
    DistanceTable distances_;
    CodeLengthTable code_lengths_;
};

}  // namespace

const char* describe(InflateFault fault) {
    switch (fault) {
        case InflateFault::none:
        case InflateFault::stopped: break;
        case InflateFault::cut_short: return "cut short";
        case InflateFault::not_zlib: return "not a zlib stream";
        case InflateFault::invalid_block_type: return "invalid block type";
        case InflateFault::invalid_stored_lengths: return "invalid stored block lengths";
        case InflateFault::too_many_codes: return "too many length or distance codes";
        case InflateFault::invalid_code_lengths: return "invalid code lengths";
        case InflateFault::no_end_of_block: return "no end-of-block code";
        case InflateFault::invalid_code: return "invalid code";
        case InflateFault::invalid_length_code: return "invalid length code";
        case InflateFault::invalid_distance_code: return "invalid distance code";
        case InflateFault::too_far_back: return "distance too far back";
        case InflateFault::checksum_mismatch: return "checksum mismatch";
    }
    return "";
}

InflateFault inflate_zlib(CompressedPieces& input, InflatedRuns& output) {
    const auto inflater = std::make_unique<Inflater>(input, output);
    return inflater->run();
}

}  // namespace picture
