// Amount arithmetic, exact comparison, rounding and the text form.
#include "game/amount.h"

// fmt writes the digits and fast_float reads them back: both are exact, ignore the
// C library's locale (a desktop may have a decimal comma there) and compile for
// WebAssembly, whose libc++ has no floating-point to_chars or from_chars. fmt is
// compiled into this file alone, not linked. Its formats are compiled and it never
// groups thousands, so no part of C++'s locale machinery enters the program.
#define FMT_HEADER_ONLY
#define FMT_STATIC_THOUSANDS_SEPARATOR ','
#include <fast_float/fast_float.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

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

// Text form of a finite, non-zero, positive double. fmt's shortest form already
// has the digits and the switch to scientific form below 1e-4 and from 1e16 up
// ("1e-05", "1e+16"); only a whole-valued positional number lacks its ".0".
std::string positive_fractional_text(double x) {
    std::string text = fmt::format(FMT_COMPILE("{}"), x);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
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
    fmt::memory_buffer fixed;
    fmt::format_to(std::back_inserter(fixed), FMT_COMPILE("{:.{}f}"), d_, places);
    double result = 0;
    fast_float::from_chars(fixed.data(), fixed.data() + fixed.size(), result);
    return Amount::fractional(result);
}

std::string Amount::text() const { return whole_ ? whole_text(i_) : fractional_text(d_); }

}  // namespace game
