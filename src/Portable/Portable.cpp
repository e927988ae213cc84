#include "Portable/Portable.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

namespace Portable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Both scans begin alike: leading blanks, then an optional sign. The
// position after them.
std::size_t SkipBlanksAndSign(const char* text, std::size_t n, bool& negative) {
    std::size_t i = 0;
    while (i < n && IsScanBlank(text[i])) ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

// A double holds every power of ten up to 1e22 exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr std::uint64_t kPowers15[] = {
    1,         10,         100,         1000,         10000,         100000,         1000000,         10000000,
    100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000, 100000000000000, 1000000000000000};
// A mantissa below kRoom[k] takes k more digits and stays below 1e19, which
// 64 bits hold.
constexpr std::uint64_t kRoom[] = {10000000000000000000ULL, 1000000000000000000ULL, 100000000000000000ULL,
                                   10000000000000000ULL,    1000000000000000ULL,    100000000000000ULL,
                                   10000000000000ULL,       1000000000000ULL,       100000000000ULL};

// Up to eight digits at a time: text[0..8) is read as one little-endian
// word, so the number's first character is its lowest byte.
struct DigitRun {
    unsigned count;       // how many of the eight bytes are digits before the first other one
    std::uint64_t value;  // the number those digits form
};

DigitRun ReadDigitRun(const char* text) {
    std::uint64_t w;
    std::memcpy(&w, text, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    const std::uint64_t x = w ^ 0x3030303030303030ULL;  // a digit byte becomes its value 0..9
    // A byte's top bit is set unless it is a digit; no carry crosses bytes.
    const std::uint64_t other = (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
    const unsigned count = other ? static_cast<unsigned>(__builtin_ctzll(other)) >> 3 : 8;
    if (count == 0) return {0, 0};
    // The digits move to the top bytes; the bytes below read as leading zeros.
    std::uint64_t v = x << (64 - 8 * count);
    v = v * 10 + (v >> 8);  // each even byte: the number of a pair of digits
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    return {count, v};
}

// Takes the run of digits at text[i..n) into `mantissa` while it holds them
// exactly (`exact` turns false on the first it cannot hold); returns where
// the run ends.
inline std::size_t TakeDigits(const char* text, std::size_t i, std::size_t n, std::uint64_t& mantissa, bool& exact) {
    while (n - i >= 8) {
        const DigitRun run = ReadDigitRun(text + i);
        if (mantissa < kRoom[run.count])
            mantissa = mantissa * kPowers[run.count] + run.value;
        else
            exact = false;
        i += run.count;
        if (run.count < 8) return i;
    }
    // The last few characters of the text, one by one.
    unsigned d;
    while (i < n && (d = static_cast<unsigned char>(text[i]) - '0') <= 9) {
        if (mantissa < kRoom[1])
            mantissa = mantissa * 10 + d;
        else
            exact = false;
        ++i;
    }
    return i;
}

// The strict real pattern at text[pos..n) without its sign: digits [ '.'
// digits ] [ (e|E) [sign] digits ], with at least one digit in the mantissa.
// Sets `len` to its length, 0 when no number starts there. Where the pattern
// is a mantissa of at most 2^53 times a power of ten within 1e22 (nearly
// every number a file holds), both are exact doubles and one multiplication
// or division rounds as a full conversion would; `value` receives it and the
// answer is true. Otherwise the caller converts the matched text.
bool MatchUnsignedReal(const char* text, std::size_t pos, std::size_t n, std::size_t& len, double& value) {
    std::size_t i = pos;
    std::uint64_t mantissa = 0;
    bool exact = true;  // every digit is in `mantissa`
    i = TakeDigits(text, i, n, mantissa, exact);
    std::size_t count = i - pos;
    long scale = 0;  // the power of ten that `mantissa` is to be taken by
    if (i < n && text[i] == '.') {
        const std::size_t point = ++i;
        i = TakeDigits(text, i, n, mantissa, exact);
        count += i - point;
        scale = -static_cast<long>(i - point);
    }
    if (count == 0) {
        len = 0;
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < n && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
        if (j < n && IsDigit(text[j])) {
            long exponent = 0;
            for (; j < n && IsDigit(text[j]); ++j)
                if (exponent < 100000) exponent = exponent * 10 + (text[j] - '0');
            scale += negative ? -exponent : exponent;
            i = j;
        }
    }
    len = i - pos;
    if (!exact || mantissa > (std::uint64_t(1) << 53) || scale < -22 || scale > 22) return false;
    const double m = static_cast<double>(mantissa);
    value = scale < 0 ? m / kExactPowers[-scale] : m * kExactPowers[scale];
    return true;
}

ScanStatus ScanLongSpan(const char* text, std::size_t n, long& value, std::size_t& used) {
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, n, negative);
    std::size_t start = i;
    while (i < n && IsDigit(text[i])) ++i;
    if (i == start) return ScanStatus::NoNumber;
    // Accumulate as a negative number so that the most negative long fits.
    long v = 0;
    const long limit = std::numeric_limits<long>::min();
    for (std::size_t k = start; k < i; ++k) {
        int d = text[k] - '0';
        if (v < (limit + d) / 10) return ScanStatus::OutOfRange;
        v = v * 10 - d;
    }
    if (!negative) {
        if (v == limit) return ScanStatus::OutOfRange;
        v = -v;
    }
    value = v;
    used = i;
    return ScanStatus::Ok;
}

template <typename... Args>
void AppendChars(std::string& out, double x, Args... args) {
    std::size_t size = 64;
    for (;;) {
        std::size_t old = out.size();
        out.resize(old + size);
        auto res = std::to_chars(&out[old], &out[old] + size, x, args...);
        if (res.ec == std::errc()) {
            out.resize(static_cast<std::size_t>(res.ptr - out.data()));
            return;
        }
        out.resize(old);
        size *= 4;
    }
}

// The common case of AppendGeneralExact, without a full conversion: when a
// decimal m * 10^-s of at most `significant` digits reads back as x, appends
// it as "%.*g" writes it and answers true. For a normal double and up to 15
// digits it is the one that "%.*g" rounds x to: that one lies as near x, so
// both lie within half a step between doubles (1.2e-16 |x|) of it, and
// decimals of that many digits stand more than 1e-15 |x| apart.
bool AppendShortGeneral(std::string& out, double x, int significant) {
    if (x == 0) {
        out += std::signbit(x) ? "-0" : "0";
        return true;
    }
    if (significant < 1 || significant > 15 || !std::isnormal(x)) return false;
    const double a = std::fabs(x);
    int binary = 0;
    std::frexp(a, &binary);
    // floor(log10(a)) is e or e + 1 for e = floor((binary - 1) log10(2)):
    // one more try when the first scale gives a digit too many.
    const long e = static_cast<long>(std::floor((binary - 1) * 0.30102999566398120));
    std::uint64_t m = 0;
    long s = significant - 1 - e;
    for (int attempt = 0;; ++attempt, --s) {
        if (s < -22 || s > 22) return false;
        const double y = s >= 0 ? a * kExactPowers[s] : a / kExactPowers[-s];
        if (!(y < 1e16)) return false;
        m = static_cast<std::uint64_t>(y + 0.5);
        if (m < kPowers15[significant] || attempt == 1) break;
    }
    if (m == 0 || m >= kPowers15[significant]) return false;
    const double back = s >= 0 ? static_cast<double>(m) / kExactPowers[s] : static_cast<double>(m) * kExactPowers[-s];
    if (back != a) return false;

    while (m % 10 == 0) {
        m /= 10;
        --s;
    }
    char digits[24];
    const long count = std::to_chars(digits, digits + sizeof digits, m).ptr - digits;
    const long exponent = count - 1 - s;  // of the first digit
    if (x < 0) out += '-';
    if (exponent < -4 || exponent >= significant) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, static_cast<std::size_t>(count - 1));
        }
        out += exponent < 0 ? "e-" : "e+";
        const long magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        AppendLong(out, magnitude);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<std::size_t>(count));
    } else if (count <= exponent + 1) {
        out.append(digits, static_cast<std::size_t>(count));
        out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    } else {
        out.append(digits, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
    }
    return true;
}

}  // namespace

ScanStatus ScanLong(std::string_view text, long& value, std::size_t* used) {
    std::size_t u = 0;
    ScanStatus s = ScanLongSpan(text.data(), text.size(), value, u);
    if (used) *used = u;
    return s;
}

ScanStatus ScanDouble(std::string_view view, double& value, std::size_t* used) {
    const char* text = view.data();
    const std::size_t n = view.size();
    bool negative = false;
    std::size_t i = SkipBlanksAndSign(text, n, negative);
    std::size_t len = 0;
    double v = 0.0;
    if (!MatchUnsignedReal(text, i, n, len, v)) {
        if (len == 0) return ScanStatus::NoNumber;
        auto res = std::from_chars(text + i, text + i + len, v, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Tell overflow from underflow; strtod runs in the C locale here.
            std::string copy(text + i, len);
            v = std::strtod(copy.c_str(), nullptr);
            if (v == std::numeric_limits<double>::infinity()) return ScanStatus::OutOfRange;
        } else if (res.ec != std::errc() || res.ptr != text + i + len) {
            return ScanStatus::NoNumber;
        }
    }
    value = negative ? -v : v;
    if (used) *used = i + len;
    return ScanStatus::Ok;
}

// The C-string forms read the text up to its terminator.
ScanStatus ScanLong(const char* text, long& value, const char** end) {
    std::size_t used = 0;
    ScanStatus s = ScanLong(std::string_view(text), value, &used);
    if (end) *end = text + used;
    return s;
}

ScanStatus ScanDouble(const char* text, double& value, const char** end) {
    std::size_t used = 0;
    ScanStatus s = ScanDouble(std::string_view(text), value, &used);
    if (end) *end = text + used;
    return s;
}

void AppendLong(std::string& out, long n) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, res.ptr);
}

void AppendFixed(std::string& out, double x, int decimals) {
    AppendChars(out, x, std::chars_format::fixed, decimals < 0 ? 6 : decimals);
}

void AppendGeneral(std::string& out, double x, int significant) {
    AppendChars(out, x, std::chars_format::general, significant < 0 ? 6 : significant);
}

void AppendGeneralExact(std::string& out, double x, int significant) {
    if (significant < 0) significant = 6;
    if (AppendShortGeneral(out, x, significant)) return;
    if (!std::isfinite(x)) {
        AppendGeneral(out, x, significant);
        return;
    }
    // No text of fewer digits than the shortest one that reads back does;
    // %.*g of that many digits nearly always does, else one digit more.
    char shortest[32];
    const auto res = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
    int digits = 0;
    for (const char* c = shortest; c != res.ptr && *c != 'e'; ++c) digits += IsDigit(*c);
    const std::size_t start = out.size();
    for (digits = digits > significant ? digits : significant;; ++digits) {
        AppendChars(out, x, std::chars_format::general, digits);
        if (digits >= std::numeric_limits<double>::max_digits10) return;
        const std::string_view text(out.data() + start, out.size() - start);
        double back = 0.0;
        std::size_t used = 0;
        if (ScanDouble(text, back, &used) == ScanStatus::Ok && used == text.size() && back == x) return;
        out.resize(start);
    }
}

void AppendGeneralInRange(std::string& out, double x, int significant) {
    const std::size_t start = out.size();
    AppendGeneral(out, x, significant);
    // Only a value within a rounding of the largest double can be written
    // as more than it; it then needs no more than 17 digits.
    if (!(std::fabs(x) >= 1e308) || std::isinf(x)) return;
    double back = 0.0;
    if (ScanDouble(std::string_view(out.data() + start, out.size() - start), back) != ScanStatus::OutOfRange) return;
    out.resize(start);
    AppendGeneralExact(out, x, significant);
}

void AppendFixedExact(std::string& out, double x, int decimals) {
    const std::size_t start = out.size();
    AppendFixed(out, x, decimals);
    // A multiple of 2^-k has no more than k decimals, so that text is x
    // itself: whole numbers, halves, quarters, as categories mostly are.
    const double scaled = x * static_cast<double>(1L << (decimals < 0 ? 6 : decimals < 10 ? decimals : 10));
    if (scaled == std::trunc(scaled) || !std::isfinite(x)) return;
    const std::string_view text(out.data() + start, out.size() - start);
    double back = 0.0;
    std::size_t used = 0;
    if (ScanDouble(text, back, &used) == ScanStatus::Ok && used == text.size() && back == x) return;
    out.resize(start);
    AppendGeneralExact(out, x, 1);
}

std::string FormatLong(long n) {
    std::string s;
    AppendLong(s, n);
    return s;
}

std::string FormatFixed(double x, int decimals) {
    std::string s;
    AppendFixed(s, x, decimals);
    return s;
}

std::string FormatGeneral(double x, int significant) {
    std::string s;
    AppendGeneral(s, x, significant);
    return s;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        int cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
    return true;
}

}  // namespace Portable
