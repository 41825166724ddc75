// Amount: text form, rounding, arithmetic kinds and exact comparison.
#include "game/amount.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using game::Amount;

Amount W(std::int64_t v) { return Amount::whole(v); }
Amount F(double v) { return Amount::fractional(v); }

double below(double x) { return std::nextafter(x, 0.0); }

// A table row's name for GoogleTest: its reason, in letters, digits and underscores.
std::string row_name(const char* why) {
    std::string name;
    for (const char* c = why; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The seed of a random test: PONDLET_TEST_SEED when set, so that a failure printed
// with its seed can be replayed exactly; otherwise a fresh one.
std::uint64_t test_seed() {
    if (const char* given = std::getenv("PONDLET_TEST_SEED")) return std::strtoull(given, nullptr, 10);
    return (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
}

std::string replay_note(std::uint64_t seed) {
    return "seed " + std::to_string(seed) + " (replay with PONDLET_TEST_SEED=" + std::to_string(seed) +
           ")";
}

// Sums 1.05 n times from 0, as n clicks after one "Drewniana ręka" would.
double clicks_of_1_05(int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += 1.05;
    return sum;
}

struct TextCase {
    const char* why;
    Amount value;
    const char* text;
};

class TextForm : public ::testing::TestWithParam<TextCase> {};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.why; }

TEST_P(TextForm, ReadsAsExpected) {
    EXPECT_EQ(GetParam().value.text(), GetParam().text) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextForm,
    ::testing::Values(
        // Whole values: digits only, no point.
        TextCase{"whole zero", W(0), "0"}, TextCase{"whole three", W(3), "3"},
        TextCase{"whole negative", W(-5), "-5"},
        TextCase{"int64 max", W(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        TextCase{"int64 min", W(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        // Zeros.
        TextCase{"fractional zero", F(0.0), "0.0"}, TextCase{"negative zero", F(-0.0), "-0.0"},
        // Whole-valued doubles keep ".0".
        TextCase{"fractional three", F(3.0), "3.0"}, TextCase{"two hundred", F(200.0), "200.0"},
        TextCase{"2^53", F(9007199254740992.0), "9007199254740992.0"},
        TextCase{"just below 1e16", F(below(1e16)), "9999999999999998.0"},
        // Shortest digits that read back, 17 at most.
        TextCase{"game value", F(1.05), "1.05"}, TextCase{"0.1", F(0.1), "0.1"},
        TextCase{"nine clicks of 1.05", F(clicks_of_1_05(9)), "9.450000000000001"},
        TextCase{"0.1 + 0.2", F(0.1 + 0.2), "0.30000000000000004"},
        TextCase{"negative", F(-1.5), "-1.5"},
        // The switch points between positional and scientific form.
        TextCase{"1e-4 positional", F(0.0001), "0.0001"},
        TextCase{"1.2e-4 positional", F(0.00012), "0.00012"}, TextCase{"0.05", F(0.05), "0.05"},
        TextCase{"just below 1e-4", F(below(0.0001)), "9.999999999999999e-05"},
        TextCase{"1e-5", F(0.00001), "1e-05"},
        TextCase{"game residue", F(1.4210854715202004e-14), "1.4210854715202004e-14"},
        TextCase{"1e16", F(1e16), "1e+16"}, TextCase{"1.5e16", F(1.5e16), "1.5e+16"},
        TextCase{"three-digit exponent", F(1e100), "1e+100"},
        TextCase{"17 digits, scientific", F(123456789012345678.0), "1.2345678901234568e+17"},
        // Extremes of the double range.
        TextCase{"smallest subnormal", F(std::numeric_limits<double>::denorm_min()), "5e-324"},
        TextCase{"smallest normal", F(std::numeric_limits<double>::min()), "2.2250738585072014e-308"},
        TextCase{"1e22, the largest exact power of ten", F(1e22), "1e+22"},
        TextCase{"1e23, between two doubles", F(1e23), "1e+23"},
        TextCase{"largest double", F(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
        TextCase{"infinity", F(std::numeric_limits<double>::infinity()), "inf"},
        TextCase{"negative infinity", F(-std::numeric_limits<double>::infinity()), "-inf"},
        // Play never makes one, but a NaN must not read like a number.
        TextCase{"not a number", F(std::numeric_limits<double>::quiet_NaN()), "nan"}),
    [](const auto& info) { return row_name(info.param.why); });

struct RoundCase {
    const char* why;
    double input;
    int places;
    double expected;
    const char* text;
};

void PrintTo(const RoundCase& c, std::ostream* out) { *out << c.why; }

class Rounding : public ::testing::TestWithParam<RoundCase> {};

TEST_P(Rounding, WorksOnTheExactBinaryValue) {
    const auto& c = GetParam();
    const Amount r = F(c.input).rounded(c.places);
    EXPECT_FALSE(r.is_whole()) << c.why;
    EXPECT_EQ(r, F(c.expected)) << c.why;
    EXPECT_EQ(r.text(), c.text) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rounding,
    ::testing::Values(RoundCase{"sum just below a price", 9.999999999999986, 2, 10.0, "10.0"},
                      RoundCase{"three clicks of 1.05", 3.1500000000000004, 2, 3.15, "3.15"},
                      RoundCase{"tiny residue", 1.4210854715202004e-14, 2, 0.0, "0.0"},
                      RoundCase{"2.675 is stored below the tie", 2.675, 2, 2.67, "2.67"},
                      RoundCase{"1.005 is stored below the tie", 1.005, 2, 1.0, "1.0"},
                      RoundCase{"exact tie to even, down", 0.125, 2, 0.12, "0.12"},
                      RoundCase{"exact tie to even, up", 0.375, 2, 0.38, "0.38"},
                      RoundCase{"shown as the price", 49.999999999999964, 2, 50.0, "50.0"},
                      RoundCase{"click value sum", 1.1500000000000001, 15, 1.15, "1.15"},
                      RoundCase{"above 8 doubles are coarser than 1e-15", 8.100000000000001, 15,
                                8.100000000000001, "8.100000000000001"},
                      RoundCase{"no places, tie down", 2.5, 0, 2.0, "2.0"},
                      RoundCase{"no places, tie up", 3.5, 0, 4.0, "4.0"},
                      RoundCase{"huge values pass unchanged", 1e300, 2, 1e300, "1e+300"},
                      RoundCase{"a huge value to many places", 1e300, 400, 1e300, "1e+300"},
                      RoundCase{"more places than any double has", 0.1, 1100, 0.1, "0.1"}),
    [](const auto& info) { return row_name(info.param.why); });

TEST(Rounding, LeavesWholeValuesWhole) {
    const Amount r = W(12).rounded(2);
    EXPECT_TRUE(r.is_whole());
    EXPECT_EQ(r.text(), "12");
}

TEST(Rounding, RejectsNegativePlaces) { EXPECT_THROW(F(1.5).rounded(-1), std::invalid_argument); }

TEST(Arithmetic, KindFollowsTheOperands) {
    EXPECT_TRUE((W(2) + W(3)).is_whole());
    EXPECT_TRUE((W(2) - W(3)).is_whole());
    EXPECT_TRUE((W(10) * W(3)).is_whole());
    EXPECT_EQ((W(10) * W(3)).text(), "30");
    // A fractional operand makes the result fractional, also when it is whole-valued.
    EXPECT_EQ((W(10) + F(0.0)).text(), "10.0");
    EXPECT_EQ((F(1.5) + F(1.5)).text(), "3.0");
    EXPECT_EQ((W(10) - F(10.0)).text(), "0.0");
    EXPECT_EQ((W(1) + F(0.05)).text(), "1.05");
    // Products with a fractional operand, either way round.
    EXPECT_EQ((W(3) * F(0.5)).text(), "1.5");
    EXPECT_EQ((F(1.05) * W(3)).text(), "3.1500000000000004");
    EXPECT_EQ((F(0.5) * F(0.5)).text(), "0.25");
    EXPECT_EQ((F(1.05) - W(1)).text(), "0.050000000000000044");
}

TEST(Arithmetic, WholeValuesAreExactBeyond2To53) {
    const Amount big = W(9007199254740993);  // 2^53 + 1, not a double
    EXPECT_EQ((big + W(1)).text(), "9007199254740994");
    EXPECT_EQ((big - W(2)).text(), "9007199254740991");
}

TEST(Arithmetic, WholeOverflowThrowsInsteadOfWrapping) {
    const Amount max = W(std::numeric_limits<std::int64_t>::max());
    const Amount min = W(std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(max + W(1), std::overflow_error);
    EXPECT_THROW(min - W(1), std::overflow_error);
    EXPECT_THROW(max * W(2), std::overflow_error);
    EXPECT_NO_THROW(max - W(1));
    try {
        (void)(max + W(1));
    } catch (const std::overflow_error& error) {
        EXPECT_STREQ(error.what(), "Amount: whole sum leaves the signed 64-bit range");
    }
}

TEST(Comparison, ByExactValueWhateverTheKinds) {
    EXPECT_EQ(W(10), F(10.0));
    EXPECT_TRUE(F(10.0) >= W(10));
    EXPECT_TRUE(F(9.999999999999986) < W(10));
    EXPECT_TRUE(F(49.999999999999964) < W(50));
    EXPECT_TRUE(F(1.4210854715202004e-14) > W(0));
    EXPECT_TRUE(F(1.4210854715202004e-14) < W(10));
    // Converting the whole value to a double would call these equal.
    EXPECT_TRUE(W(9007199254740993) > F(9007199254740992.0));
    EXPECT_TRUE(F(9007199254740992.0) < W(9007199254740993));
    EXPECT_TRUE(W(std::numeric_limits<std::int64_t>::max()) < F(9223372036854775808.0));
    EXPECT_EQ(W(std::numeric_limits<std::int64_t>::min()), F(-9223372036854775808.0));
    EXPECT_TRUE(W(-3) < F(-2.5));
    EXPECT_TRUE(W(-2) > F(-2.5));
    EXPECT_TRUE(W(3) <= W(3));
    EXPECT_FALSE(W(3) > W(3));
}

TEST(Comparison, DoublesBeyondTheWholeRange) {
    const Amount min = W(std::numeric_limits<std::int64_t>::min());
    const Amount max = W(std::numeric_limits<std::int64_t>::max());
    // Below -2^63 and from 2^63 up no whole value can equal the double.
    EXPECT_TRUE(min > F(-1e19));
    EXPECT_TRUE(F(-1e19) < min);
    EXPECT_TRUE(min > F(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(max < F(1e19));
    EXPECT_TRUE(F(std::numeric_limits<double>::infinity()) > max);
    EXPECT_TRUE(W(0) > F(-1e300));
}

TEST(Comparison, NotANumberIsUnorderedWithEveryValue) {
    const Amount nan = F(std::numeric_limits<double>::quiet_NaN());
    for (const Amount& other : {W(0), W(-1), W(std::numeric_limits<std::int64_t>::min()), F(0.0)}) {
        SCOPED_TRACE(other.text());
        EXPECT_FALSE(nan == other);
        EXPECT_FALSE(other == nan);
        EXPECT_FALSE(other < nan);
        EXPECT_FALSE(other > nan);
        EXPECT_FALSE(nan <= other);
        EXPECT_FALSE(nan >= other);
    }
}

// The text form against an independent reference: glibc's correctly rounded
// printf and strtod. The text must read back to the same double, and no string
// with fewer significant digits may read back to it.
struct Digits {
    std::string mantissa;  // significant digits, no leading or trailing zeros
    int exponent;          // power of ten of the first digit
};

Digits significant_digits(const std::string& text) {
    std::string body = text[0] == '-' ? text.substr(1) : text;
    int exponent = 0;
    if (auto e = body.find('e'); e != std::string::npos) {
        exponent = std::atoi(body.c_str() + e + 1);
        body.resize(e);
    }
    const auto point = body.find('.');
    std::string digits =
        body.substr(0, point) + (point == std::string::npos ? "" : body.substr(point + 1));
    const int int_len = static_cast<int>(point == std::string::npos ? body.size() : point);
    const auto first = digits.find_first_not_of('0');
    exponent += int_len - 1 - static_cast<int>(first);
    digits = digits.substr(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, exponent};
}

bool reads_back(const std::string& decimal, double x) {
    return std::strtod(decimal.c_str(), nullptr) == x;
}

// The two decimals with `n` significant digits that enclose |x|.
std::pair<std::string, std::string> neighbours_with_digits(double x, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", n - 1, std::fabs(x));
    const Digits nearest = significant_digits(buf);
    std::string m = nearest.mantissa;
    m.resize(static_cast<std::size_t>(n), '0');
    const long long mant = std::stoll(m);
    const int scale = nearest.exponent - (n - 1);
    const double nearest_value = std::strtod(buf, nullptr);
    long long other = nearest_value < std::fabs(x) ? mant + 1 : mant - 1;
    int other_scale = scale;
    long long lowest = 1;
    for (int i = 1; i < n; ++i) lowest *= 10;
    if (other < lowest) {  // crossing down a decade: the grid below is finer
        other = lowest * 10 - 1;
        other_scale -= 1;
    }
    return {m + "e" + std::to_string(scale), std::to_string(other) + "e" + std::to_string(other_scale)};
}

TEST(TextFormRandom, ShortestDigitsThatReadBack) {
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(replay_note(seed));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> game_range(0, 1e6);
    for (int i = 0; i < 200000; ++i) {
        double x;
        if (i % 2 == 0) {
            const std::uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x)) continue;
        } else {
            x = game_range(random);
        }
        const std::string text = F(x).text();
        ASSERT_TRUE(reads_back(text, x)) << text;
        if (x == 0) continue;

        const double ax = std::fabs(x);
        const bool positional = ax >= 0.0001 && ax < 1e16;
        ASSERT_EQ(text.find('e') == std::string::npos, positional) << text;
        ASSERT_EQ(text.find('.') != std::string::npos || !positional, true) << text;

        const Digits d = significant_digits(text);
        const int k = static_cast<int>(d.mantissa.size());
        ASSERT_LE(k, 17) << text;
        if (k > 1) {
            const auto [a, b] = neighbours_with_digits(x, k - 1);
            ASSERT_FALSE(reads_back(a, ax)) << text << " could be " << a;
            ASSERT_FALSE(reads_back(b, ax)) << text << " could be " << b;
        }
    }
}

// Rounding against glibc's correctly rounded fixed-point printf.
TEST(RoundingRandom, MatchesCorrectlyRoundedFixedPoint) {
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(replay_note(seed));
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> game_range(0, 1e4);
    std::uniform_int_distribution<int> places(0, 17);
    for (int i = 0; i < 100000; ++i) {
        const double x = game_range(random);
        const int n = places(random);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", n, x);
        const double expected = std::strtod(buf, nullptr);
        ASSERT_EQ(F(x).rounded(n), F(expected)) << F(x).text() << " to " << n << " places";
    }
}

// A random finite double with any exponent, subnormals included.
double any_finite_double(std::mt19937_64& random) {
    while (true) {
        const std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) return x;
    }
}

// The text form and the rounding against the standard library's own exact
// to_chars, where it has one for doubles (libstdc++ on the desktop).
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// A double with an exact short binary fraction, k / 2^j: rounded to fewer places
// than it has, it often lies exactly halfway, where the ties go to even.
double short_binary_fraction(std::mt19937_64& random) {
    const int j = static_cast<int>(random() % 21);
    const auto k = static_cast<double>(random() % (std::uint64_t{1} << 24));
    return std::ldexp(random() % 2 ? k : -k, -j);
}

TEST(TextFormRandom, MatchesStandardToChars) {
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(replay_note(seed));
    std::mt19937_64 random(seed);
    for (int i = 0; i < 300000; ++i) {
        const double x = i % 3 == 2 ? short_binary_fraction(random) : any_finite_double(random);
        if (x == 0) continue;
        char buf[64];
        const auto sci = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
        const std::string expected(buf, sci.ptr);
        const std::string text = F(x).text();
        const double ax = std::fabs(x);
        if (ax >= 0.0001 && ax < 1e16) {
            const Digits got = significant_digits(text), want = significant_digits(expected);
            ASSERT_EQ(got.mantissa, want.mantissa) << text << " vs " << expected;
            ASSERT_EQ(got.exponent, want.exponent) << text << " vs " << expected;
            ASSERT_EQ(text.find('e'), std::string::npos) << text;
            ASSERT_NE(text.find('.'), std::string::npos) << text;
        } else {
            ASSERT_EQ(text, expected);
        }
    }
}

double standard_fixed_rounding(double x, int places) {
    std::vector<char> buf(400 + static_cast<std::size_t>(places));
    const auto fixed =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, places);
    double result = 0;
    std::from_chars(buf.data(), fixed.ptr, result);
    return result;
}

TEST(RoundingRandom, MatchesStandardToChars) {
    const std::uint64_t seed = test_seed();
    SCOPED_TRACE(replay_note(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> few_places(0, 20);
    for (int i = 0; i < 50000; ++i) {
        const double x = i % 2 ? short_binary_fraction(random) : any_finite_double(random);
        const int n = few_places(random);
        const double expected = standard_fixed_rounding(x, n);
        const Amount r = F(x).rounded(n);
        // Also the sign of a zero: -0.001 rounds to -0.0.
        ASSERT_EQ(r.text(), F(expected).text()) << F(x).text() << " to " << n << " places";
    }
    // Many places reach the digits of small and subnormal doubles.
    for (int n : {30, 100, 320, 330, 760, 1074}) {
        for (int i = 0; i < 50; ++i) {
            const double x = std::ldexp(any_finite_double(random), -static_cast<int>(random() % 800));
            ASSERT_EQ(F(x).rounded(n).text(), F(standard_fixed_rounding(x, n)).text())
                << F(x).text() << " to " << n << " places";
        }
    }
}
#endif

// The first installed locale whose printf writes a decimal comma, or null.
// Leaves the "C" locale set.
const char* find_decimal_comma_locale() {
    for (const char* name : {"pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name)) continue;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        std::setlocale(LC_ALL, "C");
        if (std::string(probe) == "0,5") return name;
    }
    return nullptr;
}

// Qt sets the C library's locale from the environment when the game starts, so
// printf and strtod may write and read a decimal comma there. The texts must
// not follow. The build provides a Polish locale under LOCPATH when the system
// has none.
TEST(TextFormLocale, IgnoresADecimalCommaLocale) {
    const char* comma_locale = find_decimal_comma_locale();
    if (!comma_locale)
        GTEST_SKIP() << "no locale with a decimal comma here (built with localedef into LOCPATH, "
                        "or a system locale such as pl_PL.UTF-8)";

    std::vector<double> values = {
        0.0,    -0.0, 3.0,   1.05,  9.450000000000001, 0.0001, 1e-05, 1e+16, 2.675, 0.125, 1e300,
        5e-324, -1.5, 1e100, 0.375, 1234.5678};
    std::mt19937_64 random(test_seed());
    for (int i = 0; i < 300; ++i) values.push_back(any_finite_double(random));
    auto texts = [&] {
        std::vector<std::string> out;
        for (double x : values)
            for (int places : {0, 2, 15, 400})
                out.push_back(F(x).text() + " " + F(x).rounded(places).text());
        return out;
    };
    const auto in_c = texts();
    std::setlocale(LC_ALL, comma_locale);
    const auto in_comma_locale = texts();
    std::setlocale(LC_ALL, "C");
    for (std::size_t i = 0; i < in_c.size(); ++i)
        ASSERT_EQ(in_comma_locale[i], in_c[i]) << "under " << comma_locale;
}

}  // namespace
