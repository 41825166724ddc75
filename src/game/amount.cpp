// Amount arithmetic, exact comparison, rounding and the text form.
#include "game/amount.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace game {
namespace {

[[noreturn]] void throw_out_of_range(const char* operation) {
    throw std::overflow_error(std::string("Amount: whole ") + operation +
                              " leaves the signed 64-bit range");
}

// Exact comparison of an integer with a double. Converting the integer to a
// double would round it above 2^53, so compare the integral parts as integers
// and then the fraction that remains.
std::partial_ordering compare_exact(std::int64_t i, double d) {
    if (std::isnan(d)) return std::partial_ordering::unordered;
    constexpr double two_pow_63 = 9223372036854775808.0;
    if (d >= two_pow_63) return std::partial_ordering::less;
    if (d < -two_pow_63) return std::partial_ordering::greater;
    const double integral = std::trunc(d);
    const auto t = static_cast<std::int64_t>(integral);  // exact: |d| < 2^63
    if (i != t) return i < t ? std::partial_ordering::less : std::partial_ordering::greater;
    const double fraction = d - integral;  // exact for every double
    if (fraction > 0) return std::partial_ordering::less;
    if (fraction < 0) return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}

std::string whole_text(std::int64_t value) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), end);
}

// Text form of a finite, non-zero, positive double.
std::string positive_fractional_text(double x) {
    // The shortest round-trip digits in scientific form, e.g. "9.450000000000001e+00",
    // "1e-05" or "1.5e+16". Outside the positional range this already is the text form.
    std::array<char, 32> buf{};
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
    const auto e_pos = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    if (exponent < -4 || exponent >= 16) return std::string(sci);

    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits += c;
    const int k = static_cast<int>(digits.size());

    if (exponent < 0) return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    if (exponent <= k - 2)
        return digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
               digits.substr(static_cast<std::size_t>(exponent + 1));
    return digits + std::string(static_cast<std::size_t>(exponent - k + 1), '0') + ".0";
}

std::string fractional_text(double x) {
    if (std::isnan(x)) return "nan";
    if (std::signbit(x)) return std::string("-").append(fractional_text(-x));
    if (std::isinf(x)) return "inf";
    if (x == 0) return "0.0";
    return positive_fractional_text(x);
}

}  // namespace

Amount operator+(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) {
        std::int64_t r;
        if (__builtin_add_overflow(a.i_, b.i_, &r)) throw_out_of_range("sum");
        return Amount::whole(r);
    }
    return Amount::fractional(a.as_double() + b.as_double());
}

Amount operator-(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) {
        std::int64_t r;
        if (__builtin_sub_overflow(a.i_, b.i_, &r)) throw_out_of_range("difference");
        return Amount::whole(r);
    }
    return Amount::fractional(a.as_double() - b.as_double());
}

Amount operator*(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) {
        std::int64_t r;
        if (__builtin_mul_overflow(a.i_, b.i_, &r)) throw_out_of_range("product");
        return Amount::whole(r);
    }
    return Amount::fractional(a.as_double() * b.as_double());
}

std::partial_ordering operator<=>(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) return a.i_ <=> b.i_;
    if (!a.whole_ && !b.whole_) return a.d_ <=> b.d_;
    if (a.whole_) return compare_exact(a.i_, b.d_);
    return 0 <=> compare_exact(b.i_, a.d_);
}

bool operator==(const Amount& a, const Amount& b) { return (a <=> b) == 0; }

Amount Amount::rounded(int places) const {
    if (places < 0) throw std::invalid_argument("Amount::rounded: places must not be negative");
    if (whole_ || !std::isfinite(d_)) return *this;
    // Every double is exact with 1074 decimals, so more places change nothing.
    if (places > 1074) return *this;
    // Fixed notation with `places` digits is correctly rounded from the exact binary
    // value, ties to even; reading it back gives the nearest double.
    std::string buf(330 + static_cast<std::size_t>(places), '\0');
    const auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), d_, std::chars_format::fixed, places);
    if (ec != std::errc()) throw std::logic_error("Amount::rounded: buffer too small");
    double result = 0;
    std::from_chars(buf.data(), end, result);
    return Amount::fractional(result);
}

std::string Amount::text() const { return whole_ ? whole_text(i_) : fractional_text(d_); }

}  // namespace game
