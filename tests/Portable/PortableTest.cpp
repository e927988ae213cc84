/*
 * Tests the strict number scanners and the printf-style formatters of Portable. ScanDouble is
 * checked against a table of texts and their statuses. It is then compared bit for bit with a
 * plain reference scan, PlainScanDouble, built on from_chars and strtod, over fixed edge cases and
 * 100000 random texts. ScanLong, the fixed and general formatters, their exact and in-range
 * widening variants, and the ASCII-only case comparison are checked against expected text.
 */
#include "Portable/Portable.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

using Portable::ScanStatus;

// The cases show where the pattern stops. An exponent with no digits is left unread ("1e+" uses
// 1), "0x10" stops after the 0, and hex, nan and inf are no numbers. Underflow ("1e-400") is Ok
// with 0 and all six characters used, while overflow is OutOfRange.
TEST(ScanDouble, ReadsTheStrictPatternAndStopsAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        ScanStatus status;
        double value;
        std::size_t used;
    } cases[] = {
        {"0.5", ScanStatus::Ok, 0.5, 3},          {" 2.5x", ScanStatus::Ok, 2.5, 4},
        {"\t\r\n-3", ScanStatus::Ok, -3.0, 5},    {"+4", ScanStatus::Ok, 4.0, 2},
        {".75", ScanStatus::Ok, 0.75, 3},         {"5.", ScanStatus::Ok, 5.0, 2},
        {"3x", ScanStatus::Ok, 3.0, 1},           {"1e", ScanStatus::Ok, 1.0, 1},
        {"1e+", ScanStatus::Ok, 1.0, 1},          {"1e-5", ScanStatus::Ok, 1e-5, 4},
        {"2E3", ScanStatus::Ok, 2000.0, 3},       {"0x10", ScanStatus::Ok, 0.0, 1},
        {"1e-400", ScanStatus::Ok, 0.0, 6},       {".", ScanStatus::NoNumber, 0, 0},
        {"-", ScanStatus::NoNumber, 0, 0},        {"", ScanStatus::NoNumber, 0, 0},
        {"abc", ScanStatus::NoNumber, 0, 0},      {"nan", ScanStatus::NoNumber, 0, 0},
        {"inf", ScanStatus::NoNumber, 0, 0},      {"-infinity", ScanStatus::NoNumber, 0, 0},
        {"e5", ScanStatus::NoNumber, 0, 0},       {"1e400", ScanStatus::OutOfRange, 0, 0},
        {"-1e400", ScanStatus::OutOfRange, 0, 0},
    };
    for (const Case& c : cases) {
        // The value starts at -99 so that a failing scan can be seen to leave it unwritten.
        double v = -99.0;
        std::size_t used = 0;
        EXPECT_EQ(Portable::ScanDouble(std::string_view(c.text), v, &used), c.status) << c.text;
        if (c.status == ScanStatus::Ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(used, c.used) << c.text;
        } else {
            EXPECT_EQ(v, -99.0) << "value untouched for " << c.text;
        }
        // This overload takes a C string and reports an end pointer; only its status is compared
        // with the view form here.
        const char* end = nullptr;
        double w = 0;
        EXPECT_EQ(Portable::ScanDouble(c.text, w, &end), c.status) << c.text;
    }
}

// The sign is applied to a parsed zero, so "-0" must come out as negative zero, which EXPECT_EQ
// against 0.0 could not tell apart.
TEST(ScanDouble, KeepsTheSignOfZero) {
    double v = 0;
    ASSERT_EQ(Portable::ScanDouble("-0", v), ScanStatus::Ok);
    EXPECT_TRUE(std::signbit(v));
}

namespace {

// The plain form of the strict scan: match the pattern character by
// character, then let from_chars convert it (strtod tells an underflow from
// an overflow). The scanner must give what this gives, bit for bit.
ScanStatus PlainScanDouble(std::string_view text, double& value, std::size_t& used) {
    // Out-of-range indices read as non-digits, so every look ahead stays inside the view.
    const std::size_t n = text.size();
    auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    std::size_t i = 0;
    while (i < n && Portable::IsScanBlank(text[i])) ++i;
    bool negative = false;
    // The sign is consumed here and applied at the end, so from_chars only ever sees an unsigned
    // number.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t start = i;
    // Digits on both sides of the point are counted together: ".75" and "5." count 2 and 1, while
    // a lone "." counts 0 and is no number.
    std::size_t mantissa = 0;
    for (; digit(i); ++i) ++mantissa;
    if (i < n && text[i] == '.')
        for (++i; digit(i); ++i) ++mantissa;
    if (mantissa == 0) return ScanStatus::NoNumber;
    // The exponent is taken only when a digit follows the optional sign; otherwise i stays on the
    // 'e', which is why "1e-" uses one character.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (digit(j)) {
            while (digit(j)) ++j;
            i = j;
        }
    }
    double v = 0.0;
    // from_chars converts exactly the matched span [start, i), so its rounding is the reference.
    auto res = std::from_chars(text.data() + start, text.data() + i, v, std::chars_format::general);
    // from_chars reports underflow and overflow alike. strtod returns infinity for overflow and a
    // tiny or zero value for underflow, which then counts as Ok. Only +infinity is tested because
    // the text here carries no sign.
    if (res.ec == std::errc::result_out_of_range) {
        v = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
        if (v == std::numeric_limits<double>::infinity()) return ScanStatus::OutOfRange;
    } else if (res.ec != std::errc() || res.ptr != text.data() + i) {
        return ScanStatus::NoNumber;
    }
    // Value and used are written only on success, as the scanner under test must also do.
    value = negative ? -v : v;
    used = i;
    return ScanStatus::Ok;
}

// Scans `text` from a heap block of exactly its size, so that a look past its
// end is caught, and compares with the plain scan.
void ExpectAsPlainScan(const std::string& text) {
    // The view covers only the copied characters, and the byte after them is never set, so the
    // scan cannot rely on a terminator.
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.data(), text.size());
    const std::string_view view(block.get(), text.size());
    double want = -99.0, got = -99.0;
    std::size_t wantUsed = 0, gotUsed = 0;
    const ScanStatus wantStatus = PlainScanDouble(view, want, wantUsed);
    const ScanStatus gotStatus = Portable::ScanDouble(view, got, &gotUsed);
    // An ASSERT here returns only from this helper, so the random loop checks HasFatalFailure
    // itself.
    ASSERT_EQ(gotStatus, wantStatus) << '"' << text << '"';
    EXPECT_EQ(gotUsed, wantUsed) << '"' << text << '"';
    // Bit patterns are compared so that -0 and +0 count as different.
    std::uint64_t wantBits, gotBits;
    std::memcpy(&wantBits, &want, 8);
    std::memcpy(&gotBits, &got, 8);
    ASSERT_EQ(gotBits, wantBits) << '"' << text << "\" reads " << got << " instead of " << want;
}

// Builds n random decimal digits, each from rng() % 10.
std::string Digits(std::mt19937_64& rng, std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += static_cast<char>('0' + rng() % 10);
    return s;
}

}  // namespace

// Every number converts to the nearest double, ties to even, as a full
// conversion of its text does: at the edges of exact arithmetic, in the
// subnormal range, at overflow, with long digit strings and with the text
// cut anywhere.
TEST(ScanDouble, ConvertsBitForBitAsAFullConversion) {
    // Among others, 9007199254740993 is 2^53 + 1, halfway between two doubles, so it must round to
    // even. The texts with 2^64 + 1 as mantissa or exponent check that counters do not wrap.
    const char* table[] = {
        "0",
        "-0",
        "+0",
        "0.0",
        "-0.000",
        "0e999",
        "-0e-999",
        "00000000000000000000000000",
        "1e-999",
        "-1e-999",
        "9007199254740992",
        "9007199254740993",
        "9007199254740994",
        "9007199254740995",
        "-9007199254740993.0",
        "900719925474099.3",
        "18014398509481985",
        "1e22",
        "1e23",
        "1.5e22",
        "123456789e14",
        "4.35e-22",
        "1e-22",
        "1e-23",
        "0.1",
        "0.2",
        "0.3",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330"
        "28641669288791094655554785194040263065748867150582068479.99999999999",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1e-400",
        "1e400",
        "-1e400",
        ".75",
        "5.",
        "5.e3",
        ".5e-3",
        "1e",
        "1e+",
        "1e-",
        "1ex",
        "1.5.5",
        "3x",
        "+-3",
        "-.e5",
        "0x1p3",
        "0.000000000000000000000000000001234",
        "00000000000000000001.25",
        "1.00000000000000000001",
        "12345678901234567890",
        "1234567890123456.7",
        "123456789012345.67",
        "99999999999999999999e-20",
        "0.99999999999999999999",
        "1e0000000000000000000000000000001",
        "1e-0000000000000000000000000000001",
        "1e99999999999999999999999",
        "1e-99999999999999999999999",
        "1e18446744073709551617",
        "1e-18446744073709551617",
        "18446744073709551617",
        "18446744073709551616.5",
        "1844674407370955161.7e1",
        "  \t\r\n\v\f-84.6514641488 ",
        "-0.617326448499995",
        "8.32525502590001",
        "12345678.",
        "12345678.12345678",
        "1234567.1234567e-7",
    };
    // Alone, where the text ends with the number, and followed by more text.
    for (const char* t : table) {
        // Each text is scanned once alone and once followed by a space and digits. A scan that
        // runs past the number's end then differs between the two.
        ExpectAsPlainScan(t);
        ExpectAsPlainScan(std::string(t) + " 123456789");
    }

    // A fixed seed makes the random texts the same on every run.
    std::mt19937_64 rng(20240611);
    // The 400 leading zeros after the point are cancelled by e+400, so 800 significant digits must
    // be weighed at a normal magnitude.
    std::string longest = "0." + std::string(400, '0') + Digits(rng, 800) + "e+400";
    ExpectAsPlainScan(longest);
    // 330 integer digits exceed the largest double, so overflow is reached by digit count alone.
    ExpectAsPlainScan(Digits(rng, 330) + "." + Digits(rng, 20));

    for (int k = 0; k < 100000; ++k) {
        std::string t;
        switch (k % 5) {
            // A random bit pattern may be NaN or infinite, which the pattern cannot write;
            // continue skips that round entirely.
            case 0: {  // any double, written shortest and with 17 digits
                std::uint64_t bits = rng();
                double x;
                std::memcpy(&x, &bits, 8);
                if (!std::isfinite(x)) continue;
                char buf[64];
                t.assign(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
                // The shortest form is checked here, and the 17-digit form in the shared checks at
                // the bottom.
                ExpectAsPlainScan(t);
                t.assign(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17).ptr);
                break;
            }
            case 1: {  // reals as files hold them
                // This gives values in [-100, 100) on a grid of 1e-10, written with 1 to 17
                // significant digits.
                double x = static_cast<double>(rng() % 2000000000000ULL) / 1e10 - 100.0;
                char buf[64];
                t.assign(buf, std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general,
                                            static_cast<int>(1 + rng() % 17))
                                  .ptr);
                break;
            }
            case 2: {  // digits, point and exponent of random lengths
                // The result may have no mantissa digits, or an exponent letter with no digits, so
                // failing and partial scans are drawn too.
                if (rng() % 3 == 0) t += "+-"[rng() % 2];
                t += Digits(rng, rng() % 24);
                if (rng() % 2) t += '.' + Digits(rng, rng() % 24);
                if (rng() % 2) {
                    t += "eE"[rng() % 2];
                    if (rng() % 2) t += "+-"[rng() % 2];
                    t += Digits(rng, rng() % 4);
                }
                break;
            }
            case 3: {  // a mantissa of up to 20 digits and an exponent near the edges
                // The point is inserted before one of the digits, never after the last; exponents
                // run from -350 to 349, across both ends of the double range.
                t = Digits(rng, 1 + rng() % 20);
                if (rng() % 2) t.insert(rng() % t.size(), ".");
                int e = static_cast<int>(rng() % 700) - 350;
                t += "e" + std::to_string(e);
                break;
            }
            default: {  // anything the pattern is made of, and what ends it
                // sizeof alphabet - 1 leaves out the terminating NUL; texts are 0 to 29 characters
                // long.
                static const char alphabet[] = "0123456789.eE+- x\t9000";
                std::size_t n = rng() % 30;
                for (std::size_t i = 0; i < n; ++i) t += alphabet[rng() % (sizeof alphabet - 1)];
            }
        }
        ExpectAsPlainScan(t);
        ExpectAsPlainScan(t + "\n0.123456789");
        // A proper prefix of random length cuts the text anywhere, including inside an exponent.
        if (!t.empty()) ExpectAsPlainScan(t.substr(0, rng() % t.size()));  // the text cut short
        // This stops the 100000 rounds at the first fatal mismatch instead of repeating it.
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(ScanLong, ReadsSixtyFourBitIntegers) {
    struct Case {
        const char* text;
        ScanStatus status;
        long value;
    } cases[] = {
        {"12abc", ScanStatus::Ok, 12},
        {"  -7", ScanStatus::Ok, -7},
        {"+3", ScanStatus::Ok, 3},
        {"1.5", ScanStatus::Ok, 1},
        {"1e5", ScanStatus::Ok, 1},
        {"0x10", ScanStatus::Ok, 0},
        {"9223372036854775807", ScanStatus::Ok, std::numeric_limits<long>::max()},
        {"-9223372036854775808", ScanStatus::Ok, std::numeric_limits<long>::min()},
        {"9223372036854775808", ScanStatus::OutOfRange, 0},
        {"-9223372036854775809", ScanStatus::OutOfRange, 0},
        {"99999999999999999999999", ScanStatus::OutOfRange, 0},
        {"abc", ScanStatus::NoNumber, 0},
        {"-", ScanStatus::NoNumber, 0},
        {"", ScanStatus::NoNumber, 0},
    };
    for (const Case& c : cases) {
        long v = -99;
        EXPECT_EQ(Portable::ScanLong(c.text, v), c.status) << c.text;
        EXPECT_EQ(v, c.status == ScanStatus::Ok ? c.value : -99) << c.text;
    }
}

TEST(Format, MatchesPrintfInTheCLocale) {
    EXPECT_EQ(Portable::FormatLong(-42), "-42");
    EXPECT_EQ(Portable::FormatFixed(0.5, 6), "0.500000");
    EXPECT_EQ(Portable::FormatFixed(1234.5, 15), "1234.500000000000000");
    // 1e300 has 301 integer digits; with the point and two decimals that makes 304 characters.
    EXPECT_EQ(Portable::FormatFixed(1e300, 2).size(), 304u);
    // 2.5 with no decimals gives "2", as printf rounds the tie to even.
    EXPECT_EQ(Portable::FormatFixed(2.5, 0), "2");
    EXPECT_EQ(Portable::FormatGeneral(0.5, 15), "0.5");
    EXPECT_EQ(Portable::FormatGeneral(1.0 / 3.0, 15), "0.333333333333333");
    EXPECT_EQ(Portable::FormatGeneral(1e-05, 15), "1e-05");
    EXPECT_EQ(Portable::FormatGeneral(123456789.0, 6), "1.23457e+08");
    EXPECT_EQ(Portable::FormatGeneral(100.0, 6), "100");
    EXPECT_EQ(Portable::FormatGeneral(0.0001, 6), "0.0001");
    EXPECT_EQ(Portable::FormatGeneral(-0.0, 6), "-0");
    EXPECT_EQ(Portable::FormatGeneral(std::numeric_limits<double>::infinity(), 6), "inf");
    std::string s = "x=";
    Portable::AppendGeneral(s, 2.0, 15);
    EXPECT_EQ(s, "x=2");
}

TEST(Format, GeneralExactTakesTheFewestDigitsThatReadBack) {
    struct Case {
        double x;
        int significant;
        std::string text;
    };
    const std::vector<Case> cases = {
        // Six digits hold these: the text is %.6g's.
        {0.5, 6, "0.5"},
        {1e-05, 6, "1e-05"},
        {-7.25, 6, "-7.25"},
        {123456, 6, "123456"},
        {1.23457e+08, 6, "1.23457e+08"},
        {-0.0, 6, "-0"},
        {5e-324, 6, "4.94066e-324"},
        {std::numeric_limits<double>::infinity(), 6, "inf"},
        // These need more, and get no more than they need.
        {123456789, 6, "123456789"},
        {123456701, 6, "123456701"},
        {0.1234561, 6, "0.1234561"},
        {0.1234564, 6, "0.1234564"},
        {1234567, 6, "1234567"},
        {1e-7 + 1e-13, 6, "1.000001e-07"},
        {1.0 / 3.0, 6, "0.3333333333333333"},
        {0.1 + 0.2, 6, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), 6, "1.7976931348623157e+308"},
        {9007199254740993.0, 6, "9007199254740992"},
        // A wider floor, and one above what any double needs.
        {0.5, 15, "0.5"},
        {1.0 / 3.0, 15, "0.3333333333333333"},
        {0.5, 20, "0.5"},
        {1.0 / 3.0, 20, "0.33333333333333331483"},
    };
    for (const Case& c : cases) {
        std::string s = "x=";
        // The digit count is a floor: as printf's %.*g with the given count when that reads back,
        // otherwise with the fewest more digits that do. The literal 9007199254740993.0 is already
        // 2^53.
        Portable::AppendGeneralExact(s, c.x, c.significant);
        EXPECT_EQ(s, "x=" + c.text) << c.text;
    }
    EXPECT_EQ(Portable::FormatGeneral(std::nan(""), 6), "nan");
    std::string nan;
    Portable::AppendGeneralExact(nan, std::nan(""), 6);
    EXPECT_EQ(nan, "nan");

    // Doubles of every digit count, against strtod: the text is %.*g's for
    // the fewest digits from six on that strtod reads back as the double.
    std::mt19937_64 rng(7);
    for (int k = 0; k < 20000; ++k) {
        // A 53-bit integer scaled by 2 to a power from -153 to 46 is rounded through 1 to 17
        // digits, so the doubles drawn need every digit count.
        const double drawn = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 153);
        const double x = std::strtod(Portable::FormatGeneral(drawn, 1 + k % 17).c_str(), nullptr);
        // The reference count starts at the floor of six and grows until strtod reads the text
        // back as x.
        int fewest = 6;
        while (std::strtod(Portable::FormatGeneral(x, fewest).c_str(), nullptr) != x) ++fewest;
        std::string text;
        Portable::AppendGeneralExact(text, x, 6);
        EXPECT_EQ(text, Portable::FormatGeneral(x, fewest));
    }
}

// Fifteen digits round the doubles above 1.797693134862315e308 up past the
// largest one: only those are widened, to the fewest digits that read back.
TEST(Format, GeneralInRangeWidensOnlyWhatWouldReadBackBeyondTheLargestDouble) {
    const double max = std::numeric_limits<double>::max();
    struct Case {
        double x;
        std::string text;
    };
    const std::vector<Case> cases = {
        {max, "1.7976931348623157e+308"},
        {-max, "-1.7976931348623157e+308"},
        {std::nextafter(max, 0.0), "1.7976931348623155e+308"},
        {std::nextafter(1.797693134862315e308, max), "1.7976931348623151e+308"},
        // Below that, 15 digits read back in range, exactly or not: unchanged.
        {1.797693134862315e308, "1.79769313486231e+308"},
        {1e308, "1e+308"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.1 + 0.2, "0.3"},
        {5e-324, "4.94065645841247e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) {
        std::string s = "x=";
        // Widening happens only where the 15-digit text would round past the largest double and
        // fail to scan.
        Portable::AppendGeneralInRange(s, c.x, 15);
        EXPECT_EQ(s, "x=" + c.text) << c.text;
        double back = 0.0;
        // Every finite text must scan as Ok, never OutOfRange.
        if (std::isfinite(c.x)) {
            EXPECT_EQ(Portable::ScanDouble(c.text, back), Portable::ScanStatus::Ok) << c.text;
        }
    }
    // Six digits never round past the largest double.
    EXPECT_EQ(Portable::FormatGeneral(max, 6), "1.79769e+308");
}

TEST(Format, FixedExactKeepsTheDecimalsWhereTheyReadBack) {
    struct Case {
        double x;
        std::string text;
    };
    const std::vector<Case> cases = {
        // Seven decimals hold these: the text is %.7f's.
        {0.5, "0.5000000"},
        {2.0, "2.0000000"},
        {-0.0, "-0.0000000"},
        {-3.1415926, "-3.1415926"},
        {1e20, "100000000000000000000.0000000"},
        // These need more, and get the fewest digits that read back.
        {1e-10, "1e-10"},
        {2e-10, "2e-10"},
        {-1e-8, "-1e-08"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 7.0, "0.14285714285714285"},
        {0.12345678, "0.12345678"},
        {1234567.123456789, "1234567.123456789"},
    };
    for (const Case& c : cases) {
        std::string s = "x=";
        // With 7 decimals, %.7f is kept when it reads back; otherwise the shortest general form
        // that reads back is written, as 1e-10 shows.
        Portable::AppendFixedExact(s, c.x, 7);
        EXPECT_EQ(s, "x=" + c.text) << c.text;
        double back = 0.0;
        // Each expected text must scan back to exactly the double it was made from.
        EXPECT_EQ(Portable::ScanDouble(c.text, back), Portable::ScanStatus::Ok);
        EXPECT_EQ(back, c.x) << c.text;
    }
    std::string s;
    // With a floor of 15 decimals, 0.1 + 0.2 still needs 17 significant digits, while 0.25 keeps
    // all 15 decimals.
    Portable::AppendFixedExact(s, 0.1 + 0.2, 15);
    EXPECT_EQ(s, "0.30000000000000004");
    s.clear();
    Portable::AppendFixedExact(s, 0.25, 15);
    EXPECT_EQ(s, "0.250000000000000");
}

TEST(CompareNoCase, IsAsciiOnly) {
    EXPECT_TRUE(Portable::EqualNoCase("Saturated-Linear", "saturated-linear"));
    EXPECT_FALSE(Portable::EqualNoCase("abc", "abcd"));
    // These are Latin-1 capital and small A with diaeresis; only ASCII letters are folded, so they
    // stay unequal.
    EXPECT_FALSE(Portable::EqualNoCase("\xC4", "\xE4"));  // no Latin-1 folding
    EXPECT_EQ(Portable::CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(Portable::CompareNoCase("abc", "ABD"), 0);
    // The compare orders like strcmp after folding, so a longer text with an equal start sorts
    // after the shorter one.
    EXPECT_GT(Portable::CompareNoCase("abcd", "ABC"), 0);
}
