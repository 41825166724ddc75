// A zlib stream (RFC 1950) inflated (RFC 1951) from pieces of input, handed on in runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picture {

// Where the compressed bytes come from: one piece after another (for a PNG file,
// the data of one IDAT chunk after another).
class CompressedPieces {
public:
    // The next piece, or false when there is none; a piece may be empty.
    virtual bool next(const unsigned char*& begin, const unsigned char*& end) = 0;

protected:
    ~CompressedPieces() = default;
};

// Where the inflated bytes go, in order, in runs of at most 224 KiB.
class InflatedRuns {
public:
    // False stops the inflating: the receiver has found a fault of its own.
    virtual bool take(const unsigned char* bytes, std::size_t size) = 0;

protected:
    ~InflatedRuns() = default;
};

// Why a stream could not be inflated whole.
enum class InflateFault {
    none,
    stopped,  // the receiver said false
    cut_short,
    not_zlib,
    invalid_block_type,
    invalid_stored_lengths,
    too_many_codes,
    invalid_code_lengths,
    no_end_of_block,
    invalid_code,
    invalid_length_code,
    invalid_distance_code,
    too_far_back,
    checksum_mismatch,
};

// The words for a fault other than none and stopped, as in "invalid code".
const char* describe(InflateFault fault);

// Inflates one zlib stream up to and including its Adler-32 checksum, and ignores
// whatever follows it. Copies may reach anywhere in the last 32 KiB, whatever
// window the stream's header declares, as zlib allows. Before it reports a fault
// it hands on every byte inflated before the fault, so that a receiver's own
// earlier fault comes first. Holds about 330 KiB while it runs, never the whole output.
InflateFault inflate_zlib(CompressedPieces& input, InflatedRuns& output);

}  // namespace picture
