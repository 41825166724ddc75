// Amount: the game's sums of money, whole (exact integer) or fractional (double).
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace game {

// A sum of money of one of two kinds. A value stays whole until a fractional
// operand enters its arithmetic, and is fractional from then on; the kind shows
// in the text form (a whole three reads "3", a fractional three "3.0").
//
// Whole arithmetic is exact and throws std::overflow_error rather than leave the
// signed 64-bit range. Fractional arithmetic is plain IEEE 754 double arithmetic,
// one operation at a time, so the unrounded texts show every digit of the double.
class Amount {
public:
    static constexpr Amount whole(std::int64_t value) { return Amount(true, value, 0.0); }
    static constexpr Amount fractional(double value) { return Amount(false, 0, value); }

    bool is_whole() const { return whole_; }

    friend Amount operator+(const Amount& a, const Amount& b);
    friend Amount operator-(const Amount& a, const Amount& b);
    friend Amount operator*(const Amount& a, const Amount& b);

    // Comparison by exact mathematical value, whatever the kinds:
    // whole 10 == fractional 10.0, and 9.999999999999986 < whole 10.
    friend bool operator==(const Amount& a, const Amount& b);
    friend std::partial_ordering operator<=>(const Amount& a, const Amount& b);

    // Rounds to `places` decimal places (places >= 0) on the exact binary value,
    // ties to even. A whole value is returned unchanged; a fractional one stays
    // fractional even when the result has no fractional digits.
    Amount rounded(int places) const;

    // The text form: "3" for a whole three; for a fractional value the shortest
    // digits that read back to the same double, positional for
    // 1e-4 <= |x| < 1e16 ("3.0", "0.0001") and scientific outside ("1e-05",
    // "1e+16"). Always ASCII with "." as separator, whatever the locale.
    std::string text() const;

private:
    constexpr Amount(bool whole, std::int64_t i, double d) : whole_(whole), i_(i), d_(d) {}
    double as_double() const { return whole_ ? static_cast<double>(i_) : d_; }

    bool whole_;
    std::int64_t i_;
    double d_;
};

}  // namespace game
