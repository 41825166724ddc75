// Amount arithmetic, exact comparison, rounding and the text form.
#include "game/amount.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "game/contract.h"

namespace game {
namespace {

[[noreturn]] void refuse_out_of_range(const char* operation) {
    refuse<std::overflow_error>(std::string("Amount: whole ") + operation +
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

// ---- Exact decimal conversion ----------------------------------------------------
//
// Every finite double is m·2^e with a whole m below 2^53, and so a finite decimal
// fraction. The text form needs the leading decimal digits of such a value and of
// its neighbours' midpoints, each with whether anything follows them; rounding
// needs the same of 2x·10^places and then the double nearest to a decimal. All of
// it comes down to floor(n·2^twos·10^tens) for a whole n, computed exactly in whole
// numbers wide enough for any double. The C library's printf and strtod would do
// it too, but follow the locale on the desktop, and bring more than this to the web.

// An unsigned whole number of up to 64 limbs of 32 bits (2048 bits; the widest any
// conversion below reaches is about 1200), least significant limb first.
class Wide {
public:
    explicit Wide(std::uint64_t value) {
        limbs_[0] = static_cast<std::uint32_t>(value);
        limbs_[1] = static_cast<std::uint32_t>(value >> 32);
        size_ = 2;
        trim();
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) grow_to(size_ + 1), limbs_[size_ - 1] = static_cast<std::uint32_t>(carry);
    }

    // Divides in place, rounding down; true when something was left over.
    bool divide(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = size_ - 1; i >= 0; --i) {
            const std::uint64_t current = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return remainder != 0;
    }

    void shift_left(int bits) {
        const int words = bits / 32, rest = bits % 32, old_size = size_;
        grow_to(size_ + words + 1);
        const auto limb = [&](int i) { return i >= 0 && i < old_size ? limbs_[i] : 0u; };
        for (int i = size_ - 1; i >= 0; --i) {
            const std::uint32_t high = limb(i - words);
            limbs_[i] = rest == 0 ? high : (high << rest) | (limb(i - words - 1) >> (32 - rest));
        }
        trim();
    }

    // Shifts right, rounding down; true when a one bit fell out.
    bool shift_right(int bits) {
        const int words = bits / 32, rest = bits % 32;
        bool lost = false;
        for (int i = 0; i < words && i < size_; ++i) lost = lost || limbs_[i] != 0;
        if (words >= size_) {
            size_ = 0;
            return lost;
        }
        lost = lost || (limbs_[words] & ((std::uint32_t{1} << rest) - 1)) != 0;
        const int size = size_ - words;
        for (int i = 0; i < size; ++i) {
            const std::uint32_t low = limbs_[i + words];
            const std::uint32_t high = i + 1 < size ? limbs_[i + words + 1] : 0;
            limbs_[i] = rest == 0 ? low : (low >> rest) | (high << (32 - rest));
        }
        size_ = size;
        trim();
        return lost;
    }

    // The value, which the caller has made fit 64 bits.
    std::uint64_t value() const {
        if (size_ > 2) std::abort();
        return (size_ > 1 ? std::uint64_t{limbs_[1]} << 32 : 0) | (size_ > 0 ? limbs_[0] : 0);
    }

private:
    static constexpr int capacity = 64;

    void grow_to(int size) {
        if (size > capacity) std::abort();
        for (int i = size_; i < size; ++i) limbs_[i] = 0;
        size_ = size;
    }
    void trim() {
        while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
    }

    std::array<std::uint32_t, capacity> limbs_;
    int size_;
};

// floor(n·2^twos·10^tens), which the caller has made fit 64 bits; `inexact` becomes
// true when the floor dropped anything. 10^tens is 2^tens·5^tens, and 5^13 is the
// largest power of five in a limb.
std::uint64_t scaled(std::uint64_t n, int twos, int tens, bool& inexact) {
    constexpr std::uint32_t five_to_13 = 1220703125;
    const auto five_to = [](int count) {
        std::uint32_t power = 1;
        while (count-- > 0) power *= 5;
        return power;
    };
    Wide value(n);
    twos += tens;
    int fives = tens < 0 ? -tens : tens;
    if (tens >= 0) {
        for (; fives >= 13; fives -= 13) value.multiply(five_to_13);
        value.multiply(five_to(fives));
    }
    if (twos > 0) value.shift_left(twos);
    if (tens < 0) {
        for (; fives >= 13; fives -= 13) inexact = value.divide(five_to_13) || inexact;
        inexact = value.divide(five_to(fives)) || inexact;
    }
    if (twos < 0) inexact = value.shift_right(-twos) || inexact;
    return value.value();
}

// A finite positive double as m·2^e. Just above a power of two the doubles below
// lie twice as close as those above.
struct Binary {
    std::uint64_t m;
    int e;
    bool closer_below;
};

Binary binary_of(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0) return {fraction, -1074, false};
    return {fraction | (std::uint64_t{1} << 52), biased - 1075, fraction == 0 && biased > 1};
}

int bit_length(std::uint64_t n) { return 64 - std::countl_zero(n); }

std::string decimal_text(std::uint64_t n) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
    return std::string(buf.data(), end);
}

// The shortest digits that read back to x (finite, positive), the nearest to x of
// that length, ties to even; `power` becomes the power of ten of the first digit.
std::string shortest_digits(double x, int& power) {
    const Binary b = binary_of(x);
    // 4x and the edges of the interval that reads back to x, halfway to each neighbour,
    // all in quarters of x's last bit. An edge itself reads back to x when m is even.
    const std::uint64_t four_x = 4 * b.m, below = four_x - (b.closer_below ? 1 : 2), above = four_x + 2;
    const bool edges_read_back = b.m % 2 == 0;
    // x·10^tens with 18 digits before the point. floor(log2 x)·log10 2, taken as
    // 1292913987 / 2^32, is x's power of ten or one less.
    const std::int64_t binary_power = b.e + bit_length(b.m) - 1;
    int tens = 17 - static_cast<int>((binary_power * 1292913987) >> 32);
    constexpr std::uint64_t ten_to_18 = 1000000000000000000;
    bool x_inexact = false;
    std::uint64_t x_scaled = scaled(four_x, b.e - 2, tens, x_inexact);
    if (x_scaled >= ten_to_18) {
        --tens;
        x_inexact = false;
        x_scaled = scaled(four_x, b.e - 2, tens, x_inexact);
    }
    bool low_inexact = false, high_inexact = false;
    const std::uint64_t low = scaled(below, b.e - 2, tens, low_inexact);
    const std::uint64_t high = scaled(above, b.e - 2, tens, high_inexact);

    // Fewest digits first: the multiples of `unit` inside the interval.
    std::uint64_t chosen = x_scaled;
    for (std::uint64_t unit = ten_to_18 / 10; unit >= 1; unit /= 10) {
        std::uint64_t first = (low / unit + (low % unit != 0 || low_inexact ? 1 : 0)) * unit;
        if (first == low && !low_inexact && !edges_read_back) first += unit;
        std::uint64_t last = high / unit * unit;
        if (last == high && !high_inexact && !edges_read_back) last -= unit;
        if (first > last) continue;
        const std::uint64_t rest = x_scaled % unit, half = unit / 2;
        chosen = x_scaled - rest;
        if (rest > half || (rest == half && (x_inexact || (chosen / unit) % 2 == 1))) chosen += unit;
        chosen = std::clamp(chosen, first, last);
        break;
    }
    std::string digits = decimal_text(chosen);
    power = static_cast<int>(digits.size()) - 1 - tens;
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// The text form of a finite, positive double: positional from 1e-4 to below 1e16,
// scientific outside, with a ".0" for a whole positional number.
std::string positive_fractional_text(double x) {
    int power;
    std::string digits = shortest_digits(x, power);
    const int count = static_cast<int>(digits.size());
    if (power < -4 || power > 15) {
        std::string text(1, digits[0]);
        if (count > 1) text.append(".").append(digits, 1);
        text += power < 0 ? "e-" : "e+";
        if (std::abs(power) < 10) text += '0';
        return text + decimal_text(static_cast<std::uint64_t>(std::abs(power)));
    }
    if (power < 0) return "0." + std::string(static_cast<std::size_t>(-power - 1), '0') + digits;
    const auto units = static_cast<std::size_t>(power) + 1;
    if (power < count - 1) return digits.substr(0, units).append(".").append(digits, units);
    return digits + std::string(static_cast<std::size_t>(power - count + 1), '0') + ".0";
}

// The double nearest to digits·10^-places (digits > 0), ties to even.
double nearest_double(std::uint64_t digits, int places) {
    // Both exact doubles: IEEE division rounds correctly.
    if (digits < (std::uint64_t{1} << 53) && places <= 22) {
        double power = 1;
        for (int i = 0; i < places; ++i) power *= 10;
        return static_cast<double>(digits) / power;
    }
    // q = floor(digits·2^shift / 10^places) between 2^62 and 2^64: places·log2 10
    // taken as 14267572527 / 2^32 is within one of the truth.
    const int estimate =
        bit_length(digits) - 1 - static_cast<int>((std::int64_t{places} * 14267572527) >> 32);
    const int shift = 63 - estimate;
    bool inexact = false;
    const std::uint64_t q = scaled(digits, shift, -places, inexact);
    // A double keeps 53 bits of q, fewer where it is subnormal: its last bit is
    // worth at least 2^-1074.
    const int drop = std::max(bit_length(q) - 53, shift - 1074);
    if (drop > 64) return 0;
    const std::uint64_t kept = drop == 64 ? 0 : q >> drop;
    const std::uint64_t rest = drop == 64 ? q : q & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const bool up = rest > half || (rest == half && (inexact || kept % 2 == 1));
    return std::ldexp(static_cast<double>(kept + (up ? 1 : 0)), drop - shift);
}

// x rounded to `places` decimal places on its exact value, ties to even.
double rounded_to_places(double x, int places) {
    if (!std::isfinite(x) || x == 0) return x;
    const Binary b = binary_of(std::fabs(x));
    // m·2^e has at most -e decimals: fewer places than that change it.
    if (b.e >= 0 || places >= -b.e) return x;
    // A step of 10^-places below a quarter of x's last bit (10^places above
    // 2^(1-e); log10 2 < 0.30103) leaves the nearest decimal inside the interval
    // that reads back to x.
    if (std::int64_t{places} * 100000 >= std::int64_t{1 - b.e} * 30103 + 100000) return x;
    // 2|x|·10^places: its last bit is the half, what the floor dropped the rest.
    bool inexact = false;
    const std::uint64_t twice = scaled(b.m, b.e + 1, places, inexact);
    std::uint64_t nearest = twice / 2;
    if (twice % 2 == 1 && (inexact || nearest % 2 == 1)) ++nearest;
    return std::copysign(nearest == 0 ? 0.0 : nearest_double(nearest, places), x);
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
        if (__builtin_add_overflow(a.i_, b.i_, &r)) refuse_out_of_range("sum");
        return Amount::whole(r);
    }
    return Amount::fractional(a.as_double() + b.as_double());
}

Amount operator-(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) {
        std::int64_t r;
        if (__builtin_sub_overflow(a.i_, b.i_, &r)) refuse_out_of_range("difference");
        return Amount::whole(r);
    }
    return Amount::fractional(a.as_double() - b.as_double());
}

Amount operator*(const Amount& a, const Amount& b) {
    if (a.whole_ && b.whole_) {
        std::int64_t r;
        if (__builtin_mul_overflow(a.i_, b.i_, &r)) refuse_out_of_range("product");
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
    if (places < 0) refuse<std::invalid_argument>("Amount::rounded: places must not be negative");
    if (whole_) return *this;
    return Amount::fractional(rounded_to_places(d_, places));
}

std::string Amount::text() const { return whole_ ? whole_text(i_) : fractional_text(d_); }

}  // namespace game
