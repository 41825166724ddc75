// Hand-built PNG files, byte by byte: a stored zlib stream stands in for a compressor.
#include "support/broken_pngs.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace testing_support {
namespace {

// The shift runs 24, 16, 8, 0, so the highest byte comes first whatever the machine's own byte
// order: 371 (0x173) becomes 00 00 01 73. Chunk lengths, CRCs, picture sizes and the zlib checksum
// all go through here.
std::string big_endian(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[std::size_t(i)] = char(value >> (24 - 8 * i));
    return bytes;
}

// Bit by bit, unlike the game's CRC (a table), so the two share no mistake.
std::uint32_t crc(const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        // The cast keeps a byte such as 0x89 from being sign-extended where char is signed, which
        // would flip the upper 24 bits of c as well.
        c ^= std::uint8_t(byte);
        // 0u - (c & 1) is a mask: all ones when the low bit is set, zero otherwise, so the
        // polynomial is applied only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::string from_hex(const char* hex) {
    std::string bytes;
    // Takes two digits at a time and stops at the terminator; an odd digit at the end is dropped
    // without a word, so write the literals in whole pairs.
    for (; hex[0] && hex[1]; hex += 2) bytes += char(std::stoi(std::string(hex, 2), nullptr, 16));
    return bytes;
}

// Nothing is checked, so the tables can announce sizes, depths and methods that PNG forbids and
// still get a chunk with a matching CRC. The defaults describe 8-bit RGBA, not interlaced.
std::string header(std::uint32_t width, std::uint32_t height, int bit_depth = 8, int colour_type = 6,
                   int compression = 0, int filter = 0, int interlace = 0) {
    std::string fields = big_endian(width) + big_endian(height);
    // The order of this list is the order of the bytes in the file. With the two sizes it makes 8
    // + 5 = 13 bytes, the only length IHDR may have.
    for (int field : {bit_depth, colour_type, compression, filter, interlace}) fields += char(field);
    return png_chunk_bytes("IHDR", fields);
}

std::string idat(const std::string& compressed) { return png_chunk_bytes("IDAT", compressed); }

// The picture data of a 4 x 4 RGBA picture: `count` rows, each a filter byte and 16 bytes.
std::string rows(int count) { return zlib_stored(std::string(std::size_t(count) * 17, '\0')); }

// 4 x 4 RGBA rows of varied bytes, as zlib compresses them (dynamic Huffman codes,
// lengths and distances), so that a bit changed inside them changes the pixels.
const std::string varied_rows =
    from_hex("78da3dc5310100301002b1338319ccbc999ac10c5aba91257069738bab6c7551bfe479e12091f50148a01e36");

// With no data this chunk is 12 bytes long: length, type and CRC. with_chunk_before_end() and the
// rows that cut a file near its end count on that number.
const std::string end = png_chunk_bytes("IEND", {});
// The length 12 is given because the text holds a NUL, at which a plain literal would end: 5 + 1 +
// 6 bytes. The whole chunk is then 24 bytes, a number that enters the offsets expected below.
const std::string text = png_chunk_bytes("tEXt", std::string("Title\0Kaczka", 12));

// A 4 x 4 RGBA picture: signature (8 bytes), IHDR at byte 8 (25 bytes), IDAT at byte 33.
std::string good() { return png_signature_bytes() + header(4, 4) + idat(rows(4)) + end; }
const std::size_t idat_at = 33;

// A 1-bit grey picture of the given size, all black: small files of any size.
std::string blank(std::uint32_t width, std::uint32_t height) {
    // Each row is a filter byte and its pixels rounded up to whole bytes: 1000000 pixels take
    // 125000 + 1 bytes, and 4096 x 4096 pixels take 4096 * 513 = 2101248 bytes, which keeps the
    // single IDAT under the 8000000 bytes a chunk may have.
    const std::string raw(std::size_t(height) * ((width + 7) / 8 + 1), '\0');
    return png_signature_bytes() + header(width, height, 1, 0) + idat(zlib_stored(raw)) + end;
}

// The inserted bytes are taken as they are and need not form a whole chunk. `at` must fall on a
// chunk boundary if the rest of the file is to stay readable; a value beyond the file's end makes
// substr throw.
std::string with_chunk_at(const std::string& file, std::size_t at, const std::string& chunk) {
    return file.substr(0, at) + chunk + file.substr(at);
}
// Before IEND, the last 12 bytes of a file that has nothing after it.
std::string with_chunk_before_end(const std::string& file, const std::string& chunk) {
    return file.substr(0, file.size() - 12) + chunk + file.substr(file.size() - 12);
}

// A 259 x 1 grey picture whose zlib stream allows a window of only 256 bytes: 257
// bytes stored, then three copied from `distance_code` (fixed codes) back.
std::string small_window(const char* distance_code) {
    // The first byte, 08, announces deflate with a window of 2^8 bytes, and 1d makes the two-byte
    // header a multiple of 31, as zlib demands. Then comes a stored block that is not the last:
    // length 257 (01 01) and its complement (fe fe). The closing 01040001 is the Adler-32 of 260
    // zero bytes: the sum a stays 1 and b counts up to 260, or 0x104. Changing the number of bytes
    // means changing all of these.
    const std::string data = std::string("\x08\x1d\x00\x01\x01\xfe\xfe", 7) + std::string(257, '\0') +
                             from_hex(distance_code) + from_hex("01040001");
    return png_signature_bytes() + header(259, 1, 8, 0) + idat(data) + end;
}

// The rows of a 4 x 4 RGBA picture, each of zeros after its filter type.
std::string filtered_rows(std::initializer_list<char> filter_types) {
    // The filter types are not checked either. As every other byte is zero, each of PNG's filters
    // gives back zeros, so only the type bytes tell the rows apart.
    std::string raw;
    for (char type : filter_types) raw += type + std::string(16, '\0');
    return raw;
}

// A 4 x 4 RGBA picture whose deflate data, after a zlib header, is `hex`.
std::string deflated(const char* hex) {
    // No checksum is added after the data, so this suits only streams that must be refused before
    // their end is reached.
    return png_signature_bytes() + header(4, 4) + idat("\x78\x01" + from_hex(hex)) + end;
}

// An IDAT chunk of `length` zero bytes whose CRC is never read: its length is refused first.
std::string idat_of_length(std::uint32_t length) {
    return big_endian(length) + "IDAT" + std::string(length, '\0') + std::string(4, '\0');
}

// `length` counts the chunk's data, not its 12 bytes of framing: the keyword and its NUL take 6,
// so 8000000 leaves 7999994 letters. It must be at least 6, or the unsigned subtraction wraps
// round.
std::string text_of_length(std::size_t length) {
    return png_chunk_bytes("tEXt", "Title" + std::string(1, '\0') + std::string(length - 6, 'k'));
}

// A grey picture 1023 pixels wide and 385 rows high whose zlib stream stores its
// first 256 rows and copies the other 129 from 32768 bytes back, 258 bytes a copy,
// in a block of fixed codes: the copies reach across each of the inflater's moves
// of its window, and any byte taken from the wrong place fails the checksum.
std::string copies_across_the_window() {
    std::string picture;
    std::uint32_t seed = 1;
    for (int row = 0; row < 256; ++row) {
        picture += char(row % 5);  // a filter type
        for (int x = 0; x < 1023; ++x) {
            seed = seed * 1103515245u + 12345u;
            picture += char(seed >> 24);
        }
    }
    std::string stream = zlib_stored(picture);
    stream.resize(stream.size() - 4);  // its checksum, written again below
    // The stored blocks are not the last: the copies' block is.
    for (std::size_t block = 2; block < stream.size(); block += 5 + 65535) stream[block] = 0;
    std::string bits;  // one character a bit, in the order they are sent
    const auto code = [&bits](std::uint32_t value, int count) {  // a code, its first bit first
        for (int i = count - 1; i >= 0; --i) bits += char('0' + ((value >> i) & 1));
    };
    const auto number = [&bits](std::uint32_t value, int count) {  // lowest bit first
        for (int i = 0; i < count; ++i) bits += char('0' + ((value >> i) & 1));
    };
    number(1, 1);  // the last block
    number(1, 2);  // of fixed codes
    for (int copy = 0; copy < 512; ++copy) {
        code(0xC5, 8);  // length 258 (symbol 285)
        code(29, 5);    // distance 24577 and 13 extra bits: 32768
        number(8191, 13);
        for (int i = 0; i < 258; ++i) picture += picture[picture.size() - 32768];
    }
    code(0, 7);  // end of block
    for (std::size_t at = 0; at < bits.size(); at += 8) {
        unsigned char byte = 0;
        for (std::size_t i = 0; i < 8 && at + i < bits.size(); ++i)
            byte = static_cast<unsigned char>(byte | (bits[at + i] - '0') << i);
        stream += char(byte);
    }
    std::uint32_t a = 1, b = 0;
    for (char byte : picture) {
        a = (a + std::uint8_t(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return png_signature_bytes() + header(1023, 385, 8, 0) + idat(stream + big_endian(b << 16 | a)) +
           end;
}

}  // namespace

// The CR LF pair and the lone LF are there to be changed by a copy that converts line ends, which
// is how such a copy is recognised.
std::string png_signature_bytes() { return std::string("\x89PNG\r\n\x1a\n", 8); }

// The length covers the data alone, while the CRC covers type and data. The type is not checked,
// so a chunk with an illegal type still has a right CRC and has to be refused for its type.
std::string png_chunk_bytes(const std::string& type, const std::string& data) {
    return big_endian(std::uint32_t(data.size())) + type + data + big_endian(crc(type + data));
}

// Wraps bytes in a zlib stream without compressing them. 68 zero bytes become 78 01, then 01 44 00
// bb ff (last block, length 68, its complement), the bytes, and the checksum 00 44 00 01: 79 bytes
// in all.
std::string zlib_stored(const std::string& raw) {
    std::string stream("\x78\x01", 2);
    std::size_t at = 0;
    // The body runs once even for empty input, because a deflate stream needs a last block.
    do {
        // A stored block keeps its length in 16 bits, so longer input is split into several
        // blocks.
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        stream += char(at + length == raw.size());  // the last block, stored
        // Deflate stores the length and its complement low byte first, unlike the checksum and
        // everything in PNG itself.
        stream += char(length & 0xFF);
        stream += char(length >> 8);
        stream += char(~length & 0xFF);
        stream += char((~length >> 8) & 0xFF);
        stream += raw.substr(at, length);
        at += length;
    } while (at < raw.size());
    // Adler-32: a starts at 1 and sums the bytes, b sums the values of a, both modulo 65521. Zeros
    // leave a at 1 but still raise b, so the checksum depends on how many there are.
    std::uint32_t a = 1, b = 0;
    for (char byte : raw) {
        a = (a + std::uint8_t(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return stream + big_endian(b << 16 | a);
}

std::vector<PngCase> sound_pngs() {
    const std::string png = good();
    const std::string signature = png_signature_bytes();
    return {
        {"4 x 4 RGBA, stored", png, ""},
        {"4 x 4 RGBA, compressed with dynamic codes", signature + header(4, 4) + idat(varied_rows) + end,
         ""},
        {"picture data split over zero-length and one-byte IDAT chunks",
         signature + header(4, 4) + idat({}) + idat(rows(4).substr(0, 1)) + idat(rows(4).substr(1)) +
             idat({}) + end,
         ""},
        // 9 x 5 at 64 bits a pixel: Adam7's passes hold 17 + 9 + 25 + 34 + 41 + 99 + 146 bytes.
        {"9 x 5 RGBA 16-bit, interlaced",
         signature + header(9, 5, 16, 6, 0, 0, 1) + idat(zlib_stored(std::string(371, '\0'))) + end, ""},
        {"rows filtered by each filter type but none",
         signature + header(4, 4) + idat(zlib_stored(filtered_rows({1, 2, 3, 4}))) + end, ""},
        {"a copy from 256 bytes back in a stream of a 256-byte window", small_window("03fa1f00"), ""},
        // zlib and libpng keep a 32 KiB window whatever the stream's header declares.
        {"a copy from 257 bytes back in a stream of a 256-byte window", small_window("03060000"), ""},
        // libpng warns and shows the picture; the surplus changes nothing shown.
        {"one byte of picture data too many",
         signature + header(4, 4) + idat(zlib_stored(std::string(69, '\0'))) + end, ""},
        {"a byte that is no filter type, past the last row",
         signature + header(4, 4) + idat(zlib_stored(std::string(68, '\0') + '\x05')) + end, ""},
        // A run of zeros as an encoder writes it: one literal, then a copy from one byte back.
        {"a copy from the very first byte", deflated("63a002000000440001"), ""},
        // A block whose literal code has only its end-of-block code, incomplete and taken as
        // zlib takes it, before the block with the rows.
        {"a block of nothing but its end", deflated("04e0db922449922ccbfeff5f23180315000000440001"), ""},
        // A single distance code of one bit is incomplete, and taken as zlib takes it.
        {"one distance code of two in use",
         deflated("05e1db922449922ccbe2ff7f350202000000000000004000440001"), ""},
        // The longest codes, of 15 bits: here the end-of-block code and one literal.
        {"an end-of-block code of 15 bits",
         deflated("05e1db922449922ccb22b1a87964f5ac7dfeff730f220000000000000000fcff0100440001"), ""},
        // Each of the checksum's two sums reaches its modulus, 65521, on the last byte.
        {"an Adler-32 first sum of exactly 65521",
         signature + header(257, 1, 8, 0) + idat(zlib_stored('\0' + std::string(256, '\xff') + '\xf0')) +
             end,
         ""},
        {"an Adler-32 second sum of exactly 65521",
         signature + header(23, 1, 8, 0) + idat(zlib_stored('\0' + std::string(22, '\xee') + '\x2f')) +
             end,
         ""},
        {"copies of patterns 2 to 7 bytes long",
         signature + header(100, 6, 8, 0) +
             idat("\x78\x01" +
                  from_hex("626064a23d048881918999e6082006462666165a6380181899985918694c00c4c0"
                           "c8c4ccc2c8445b123006462666164626669a5200") +
                  from_hex("885c04f1")) +
             end,
         ""},
        {"copies from 32768 bytes back across the inflater's moves of its window",
         copies_across_the_window(), ""},
        {"bytes after IEND", png + "kwa kwa", ""},
        // PNG gives IEND no data; libpng warns and shows the picture.
        {"an IEND chunk with data", png.substr(0, png.size() - 12) + png_chunk_bytes("IEND", "kwa kwa"),
         ""},
        {"compressed bytes after the end of the picture data's stream",
         signature + header(4, 4) + idat(rows(4) + "kwak") + end, ""},
        {"a text chunk of 8000000 bytes, the longest taken",
         with_chunk_at(png, idat_at, text_of_length(8000000)), ""},
        {"1000000 pixels wide, the widest taken", blank(1000000, 1), ""},
        {"1000000 pixels high, the highest taken", blank(1, 1000000), ""},
        {"4096 x 4096, the most pixels taken", blank(4096, 4096), ""},
    };
}

std::vector<PngCase> broken_pngs() {
    const std::string png = good();
    const std::string signature = png_signature_bytes();
    const std::string picture_data = idat(rows(4));
    const std::string damaged = "damaged PNG image: ";
    const auto ends_after = [](std::size_t size) {
        return "truncated PNG image: the file ends after " + std::to_string(size) + " bytes, ";
    };
    const auto at = [](std::size_t byte) { return std::to_string(byte); };
    std::vector<PngCase> files;
    const auto row = [&files](const std::string& name, const std::string& file,
                              const std::string& reason) {
        files.push_back({name, file, reason});
    };
    // A 4 x 4 RGBA picture whose deflate data is `hex`, refused for `what` in it.
    const auto bad_stream = [&row, &damaged](const std::string& name, const char* hex,
                                             const std::string& what) {
        row(name, deflated(hex), damaged + "the compressed picture data is damaged: " + what);
    };

    // The signature.
    row("cut inside the signature", png.substr(0, 5), ends_after(5) + "inside the PNG signature");
    row("signature altered by a text-mode copy", std::string("\x89PNG\n\x1a\n", 7) + png.substr(8),
        damaged + "its signature is altered, as by a copy in text mode");
    row("cut right after the signature", png.substr(0, 8), ends_after(8) + "without an IEND chunk");
    row("three bytes, not a PNG", "GIF", "not a PNG image");
    row("not a PNG at all", std::string("GIF89a\x04\0\x04\0", 10) + png.substr(8), "not a PNG image");

    // Chunks cut short or damaged.
    row("cut cleanly before IEND", png.substr(0, png.size() - 12),
        ends_after(png.size() - 12) + "without an IEND chunk");
    row("cut inside a chunk's header", png.substr(0, png.size() - 7),
        ends_after(png.size() - 7) + "inside the header of the chunk at byte " + at(png.size() - 12));
    row("cut one byte before the end of a chunk's header", png.substr(0, png.size() - 5),
        ends_after(png.size() - 5) + "inside the header of the chunk at byte " + at(png.size() - 12));
    row("cut inside a chunk's data", png.substr(0, 45),
        ends_after(45) + "inside the IDAT chunk at byte 33");
    // The last byte of IDAT's CRC missing; then IEND's data and CRC (it has no data).
    row("cut inside a chunk's CRC", png.substr(0, png.size() - 13),
        ends_after(png.size() - 13) + "inside the IDAT chunk at byte 33");
    row("cut right after a chunk's header", png.substr(0, png.size() - 4),
        ends_after(png.size() - 4) + "inside the IEND chunk at byte " + at(png.size() - 12));
    // The ends of the two letter ranges, one in each place of the type.
    for (const char* type : {"@bcd", "a[cd", "ab`d", "abc{"})
        row(std::string("chunk type ") + type + " with a character that is not a letter",
            with_chunk_at(png, idat_at, png_chunk_bytes(type, {})),
            damaged + "invalid chunk type at byte 33");
    row("chunk length of 2^31",
        with_chunk_at(png, idat_at, big_endian(0x80000000u) + "tEXt" + std::string(16, 'x')),
        damaged + "the tEXt chunk at byte 33 announces an impossible length");
    row("chunk length of 2^31 - 1, beyond the file's end",
        with_chunk_at(png, idat_at, big_endian(0x7FFFFFFFu) + "tEXt" + std::string(16, 'x')),
        ends_after(png.size() + 24) + "inside the tEXt chunk at byte 33");
    std::string bad_idat_crc = png;
    bad_idat_crc[idat_at + 8 + 3] = char(bad_idat_crc[idat_at + 8 + 3] ^ 0x10);  // a byte of IDAT's data
    row("CRC mismatch in a critical chunk", bad_idat_crc,
        damaged + "CRC mismatch in the IDAT chunk at byte 33");
    // libpng only warns about this one and goes on; PNG says the file is damaged.
    std::string bad_text_crc = with_chunk_at(png, idat_at, text);
    bad_text_crc[idat_at + text.size() - 1] = char(bad_text_crc[idat_at + text.size() - 1] ^ 0x01);
    row("CRC mismatch in an ancillary chunk, which libpng lets pass", bad_text_crc,
        damaged + "CRC mismatch in the tEXt chunk at byte 33");

    // The header.
    row("a chunk before IHDR", signature + text + header(4, 4) + picture_data + end,
        damaged + "it does not start with an IHDR chunk");
    row("IHDR of 14 bytes",
        signature + png_chunk_bytes("IHDR", png.substr(16, 13) + '\0') + picture_data + end,
        damaged + "the IHDR chunk at byte 8 has 14 bytes, not 13");
    row("IHDR of 12 bytes", signature + png_chunk_bytes("IHDR", png.substr(16, 12)) + picture_data + end,
        damaged + "the IHDR chunk at byte 8 has 12 bytes, not 13");
    row("width 0", signature + header(0, 4) + picture_data + end,
        damaged + "the header announces an impossible size of 0x4 pixels");
    row("height 0", signature + header(4, 0) + picture_data + end,
        damaged + "the header announces an impossible size of 4x0 pixels");
    row("width 2^31", signature + header(0x80000000u, 1) + picture_data + end,
        damaged + "the header announces an impossible size of 2147483648x1 pixels");
    row("height 2^31", signature + header(1, 0x80000000u) + picture_data + end,
        damaged + "the header announces an impossible size of 1x2147483648 pixels");
    // Together with the legal pictures' table, these pin down every pair PNG allows.
    const std::pair<int, int> forbidden[] = {{0, 3}, {0, 32}, {1, 8}, {2, 1}, {2, 4}, {3, 16},
                                             {4, 4}, {5, 8},  {6, 1}, {6, 2}, {7, 8}};
    for (const auto& [colour_type, bit_depth] : forbidden)
        row("colour type " + at(colour_type) + " at " + at(bit_depth) + " bits",
            signature + header(4, 4, bit_depth, colour_type) + picture_data + end,
            damaged + "the header announces bit depth " + at(bit_depth) + " with colour type " +
                at(colour_type) + ", which PNG does not allow");
    row("compression method 1", signature + header(4, 4, 8, 6, 1) + picture_data + end,
        damaged + "unknown compression method 1");
    row("filter method 1", signature + header(4, 4, 8, 6, 0, 1) + picture_data + end,
        damaged + "unknown filter method 1");
    row("interlace method 2", signature + header(4, 4, 8, 6, 0, 0, 2) + picture_data + end,
        damaged + "unknown interlace method 2");

    // The order of the chunks.
    const std::string first_half = idat(rows(4).substr(0, 10)), second_half = idat(rows(4).substr(10));
    row("IDAT chunks split by another chunk",
        signature + header(4, 4) + first_half + text + second_half + end,
        damaged + "the IDAT chunk at byte " + at(idat_at + first_half.size() + text.size()) +
            " is cut off from the IDAT chunks before it");
    // libpng takes this one, as the picture data before the split is whole.
    row("a zero-length IDAT after another chunk, which libpng lets pass",
        with_chunk_before_end(with_chunk_before_end(png, text), idat({})),
        damaged + "the IDAT chunk at byte " + at(png.size() - 12 + text.size()) +
            " is cut off from the IDAT chunks before it");
    row("no IDAT chunk", signature + header(4, 4) + end, damaged + "no picture data (no IDAT chunk)");
    row("unknown critical chunk before the picture data",
        with_chunk_at(png, idat_at, png_chunk_bytes("KWAK", {})),
        damaged + "unknown critical chunk KWAK at byte 33");
    row("unknown critical chunk after the picture data, which libpng lets pass",
        with_chunk_before_end(png, png_chunk_bytes("KWAK", {})),
        damaged + "unknown critical chunk KWAK at byte " + at(png.size() - 12));
    row("two IHDR chunks", signature + header(4, 4) + header(4, 4) + picture_data + end,
        damaged + "a second IHDR chunk at byte 33");
    // After the picture data too, where a reader that stops at the last row never looks.
    row("a second IHDR after the picture data", with_chunk_before_end(png, header(4, 4)),
        damaged + "a second IHDR chunk at byte " + at(png.size() - 12));
    const std::string interlaced =
        signature + header(9, 5, 16, 6, 0, 0, 1) + idat(zlib_stored(std::string(371, '\0'))) + end;
    row("a second IHDR after the picture data, interlaced 16-bit",
        with_chunk_before_end(interlaced, header(9, 5, 16, 6, 0, 0, 1)),
        damaged + "a second IHDR chunk at byte " + at(interlaced.size() - 12));

    // The palette.
    const std::string palette_header = header(4, 4, 8, 3);
    const std::string palette = png_chunk_bytes("PLTE", std::string(12, '\x7f'));
    const std::string index_rows = idat(zlib_stored(std::string(4 * 5, '\0')));
    row("palette picture without PLTE", signature + palette_header + index_rows + end,
        damaged + "the palette picture has no PLTE chunk before its data");
    row("PLTE of 4 bytes",
        signature + palette_header + png_chunk_bytes("PLTE", "abcd") + index_rows + end,
        damaged + "the PLTE chunk at byte 33 has 4 bytes, not a palette of 1 to 256 colours");
    row("PLTE of 5 bytes",
        signature + palette_header + png_chunk_bytes("PLTE", "abcde") + index_rows + end,
        damaged + "the PLTE chunk at byte 33 has 5 bytes, not a palette of 1 to 256 colours");
    row("PLTE of 0 bytes", signature + palette_header + png_chunk_bytes("PLTE", {}) + index_rows + end,
        damaged + "the PLTE chunk at byte 33 has 0 bytes, not a palette of 1 to 256 colours");
    row("PLTE of 3 colours in a 1-bit palette picture",
        signature + header(4, 4, 1, 3) + png_chunk_bytes("PLTE", std::string(9, '\x7f')) +
            idat(zlib_stored(std::string(4 * 2, '\0'))) + end,
        damaged + "the PLTE chunk at byte 33 has 9 bytes, not a palette of 1 to 2 colours");
    row("PLTE of 257 colours in an RGB picture",
        signature + header(4, 4, 8, 2) + png_chunk_bytes("PLTE", std::string(771, '\x7f')) +
            idat(zlib_stored(std::string(4 * 13, '\0'))) + end,
        damaged + "the PLTE chunk at byte 33 has 771 bytes, not a palette of 1 to 256 colours");
    row("two PLTE chunks", signature + palette_header + palette + palette + index_rows + end,
        damaged + "a second PLTE chunk at byte 57");
    const std::string rgb =
        signature + header(4, 4, 8, 2) + idat(zlib_stored(std::string(4 * 13, '\0'))) + end;
    row("PLTE after the picture data", with_chunk_before_end(rgb, palette),
        damaged + "the PLTE chunk at byte " + at(rgb.size() - 12) + " comes after the picture data");
    row("PLTE in a grey picture",
        signature + header(4, 4, 8, 0) + palette + idat(zlib_stored(std::string(4 * 5, '\0'))) + end,
        damaged + "the PLTE chunk at byte 33 is in a grey picture");

    // The limits, before decoding: never called damaged.
    row("wider than 1000000 pixels", blank(1000001, 1),
        "picture too large: 1000001x1 pixels, at most 1000000 pixels on a side");
    row("higher than 1000000 pixels", blank(1, 1000001),
        "picture too large: 1x1000001 pixels, at most 1000000 pixels on a side");
    row("2147483647 pixels wide", signature + header(0x7FFFFFFFu, 1) + picture_data + end,
        "picture too large: 2147483647x1 pixels, at most 1000000 pixels on a side");
    row("2147483647 pixels high", signature + header(1, 0x7FFFFFFFu) + picture_data + end,
        "picture too large: 1x2147483647 pixels, at most 1000000 pixels on a side");
    row("one pixel row over the pixel limit", blank(4096, 4097),
        "picture too large: 4096x4097 pixels, at most 16777216 pixels");
    // libpng's own limit on a chunk, before it reads one.
    row("a text chunk of 8000001 bytes", with_chunk_at(png, idat_at, text_of_length(8000001)),
        "picture too large: the tEXt chunk at byte 33 has 8000001 bytes, at most 8000000");
    row("an IDAT chunk of 8000001 bytes for 4 x 4 pixels",
        signature + header(4, 4) + idat(rows(4) + std::string(8000001 - rows(4).size(), '\0')) + end,
        "picture too large: the IDAT chunk at byte 33 has 8000001 bytes, at most 8000000");
    // For a large picture the limit is its rows stored, with zlib's framing: 200
    // interlaced rows of 48842 bytes count 48849 bytes each, exactly 300 of the
    // 32566-byte blocks whose framing libpng allows for, so any term of the limit
    // that is off shows.
    row("an IDAT chunk one byte over the limit for an interlaced 48842 x 200 picture",
        signature + header(48842, 200, 8, 0, 0, 0, 1) + idat(std::string(9771312, '\0')) + end,
        "picture too large: the IDAT chunk at byte 33 has 9771312 bytes, at most 9771311");

    // The same limit for every colour type, each with its own samples a pixel.
    row("an IDAT chunk one byte over the limit for a 1000 x 3000 RGB picture",
        signature + header(1000, 3000, 8, 2) + idat_of_length(9018012) + end,
        "picture too large: the IDAT chunk at byte 33 has 9018012 bytes, at most 9018011");
    row("an IDAT chunk one byte over the limit for a 4000 x 2100 palette picture",
        signature + header(4000, 2100, 8, 3) + png_chunk_bytes("PLTE", std::string(768, '\x7f')) +
            idat_of_length(8412612) + end,
        "picture too large: the IDAT chunk at byte 813 has 8412612 bytes, at most 8412611");
    row("an IDAT chunk one byte over the limit for a 1500 x 1400 16-bit grey picture with alpha",
        signature + header(1500, 1400, 16, 4) + idat_of_length(8408412) + end,
        "picture too large: the IDAT chunk at byte 33 has 8408412 bytes, at most 8408411");
    row("an IDAT chunk one byte over the limit for a 700 x 3000 RGBA picture",
        signature + header(700, 3000, 8, 6) + idat_of_length(8418012) + end,
        "picture too large: the IDAT chunk at byte 33 has 8418012 bytes, at most 8418011");

    // The picture data, decompressed to its end: chunks whose CRCs are right can
    // still hold a stream that a browser would show part of.
    std::string changed = varied_rows;
    changed[30] = char(changed[30] ^ 0x02);  // inside the codes: other pixels, the checksum fails
    row("compressed data damaged, its CRC right", signature + header(4, 4) + idat(changed) + end,
        damaged + "the compressed picture data is damaged: checksum mismatch");
    row("compressed data cut short inside the rows, its CRC right",
        signature + header(4, 4) + idat(varied_rows.substr(0, 20)) + end,
        damaged + "the compressed picture data is cut short");
    row("compressed data cut short after the last row, its checksum missing",
        signature + header(4, 4) + idat(varied_rows.substr(0, varied_rows.size() - 4)) + end,
        damaged + "the compressed picture data is cut short");
    row("compressed data corrupt",
        signature + header(4, 4) + idat(std::string("\x78\x9c\xff\xff\xff\xff", 6)) + end,
        damaged + "the compressed picture data is damaged: invalid block type");
    row("compressed data not a zlib stream", signature + header(4, 4) + idat("kwak" + rows(4)) + end,
        damaged + "the compressed picture data is damaged: not a zlib stream");
    std::string stored_lengths = rows(4);
    stored_lengths[5] = char(stored_lengths[5] ^ 0x01);  // NLEN no longer LEN's complement
    row("stored block lengths that disagree", signature + header(4, 4) + idat(stored_lengths) + end,
        damaged + "the compressed picture data is damaged: invalid stored block lengths");
    row("a zlib stream of compression method 9",
        signature + header(4, 4) + idat("\x79\x18" + rows(4).substr(2)) + end,
        damaged + "the compressed picture data is damaged: not a zlib stream");
    row("a zlib window of 64 KiB", signature + header(4, 4) + idat("\x88\x1c" + rows(4).substr(2)) + end,
        damaged + "the compressed picture data is damaged: not a zlib stream");
    row("a zlib preset dictionary",
        signature + header(4, 4) + idat("\x78\x20" + rows(4).substr(2)) + end,
        damaged + "the compressed picture data is damaged: not a zlib stream");
    bad_stream("a copy from before the first byte", "030200", "distance too far back");
    bad_stream("length code 286", "631803", "invalid length code");
    bad_stream("distance code 30", "63003e", "invalid distance code");
    bad_stream("287 literal and length codes", "f50000", "too many length or distance codes");
    bad_stream("31 distance codes", "051e00", "too many length or distance codes");
    bad_stream("a repeat of the code length before the first", "0500022400", "invalid code lengths");
    bad_stream("a literal code one 15-bit code short of complete",
               "05e1db922449922ccb228b9a4756cfdae7ff7f971001000000000000002000440001",
               "invalid code lengths");
    bad_stream("three distance codes of one bit",
               "05e2db922449922ccbe2ff7f35222200000000000000000400440001", "invalid code lengths");
    // The literal code is one code of one bit, the end of the block: the other bit begins no code.
    bad_stream("a code that an incomplete literal code leaves unused", "05c0810800000000207feb0b",
               "invalid code");
    bad_stream("a literal code without the end-of-block code", "05c0810800000000207fea0b",
               "no end-of-block code");
    bad_stream("a repeat of code lengths one past the last", "05e001922449922449fcffdd",
               "invalid code lengths");
    bad_stream("an incomplete literal code of one two-bit code", "05e001922449922449fcffd784",
               "invalid code lengths");
    bad_stream("an incomplete distance code of one two-bit code", "05e001922449922449e0ff5f8d04",
               "invalid code lengths");
    bad_stream("a distance code that an incomplete distance code leaves unused",
               "0de001922449922449e0ff5f4d840e", "invalid code");
    row("too little picture data", signature + header(4, 4) + idat(rows(2)) + end,
        damaged + "the decompressed picture data has 34 bytes, the header announces 68");
    row("one byte of picture data too few",
        signature + header(4, 4) + idat(zlib_stored(std::string(67, '\0'))) + end,
        damaged + "the decompressed picture data has 67 bytes, the header announces 68");
    std::string bad_filter(4 * 17, '\0');
    bad_filter[17] = 5;
    row("unknown filter type in a row", signature + header(4, 4) + idat(zlib_stored(bad_filter)) + end,
        damaged + "unknown filter type 5 for the row at byte 17 of the decompressed picture data");
    std::string last_filter(371, '\0');
    last_filter[371 - 73] = 5;  // the last row of the last pass
    row("unknown filter type in the last row of an interlaced picture",
        signature + header(9, 5, 16, 6, 0, 0, 1) + idat(zlib_stored(last_filter)) + end,
        damaged + "unknown filter type 5 for the row at byte 298 of the decompressed picture data");
    return files;
}

}  // namespace testing_support
