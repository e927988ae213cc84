#include "Portable/Portable.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace Portable {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the strict real pattern at text[pos..n) without its sign:
// digits [ '.' digits ] [ (e|E) [sign] digits ], with at least one digit in
// the mantissa. Returns 0 when no number starts there.
std::size_t MatchUnsignedReal(const char* text, std::size_t pos, std::size_t n) {
    std::size_t i = pos;
    std::size_t mantissaDigits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return i - pos;
}

ScanStatus ScanDoubleSpan(const char* text, std::size_t n, double& value, std::size_t& used) {
    std::size_t i = 0;
    while (i < n && IsScanBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t len = MatchUnsignedReal(text, i, n);
    if (len == 0) return ScanStatus::NoNumber;
    double v = 0.0;
    auto res = std::from_chars(text + i, text + i + len, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow; strtod runs in the C locale here.
        std::string copy(text + i, len);
        v = std::strtod(copy.c_str(), nullptr);
        if (v == std::numeric_limits<double>::infinity()) return ScanStatus::OutOfRange;
    } else if (res.ec != std::errc() || res.ptr != text + i + len) {
        return ScanStatus::NoNumber;
    }
    value = negative ? -v : v;
    used = i + len;
    return ScanStatus::Ok;
}

ScanStatus ScanLongSpan(const char* text, std::size_t n, long& value, std::size_t& used) {
    std::size_t i = 0;
    while (i < n && IsScanBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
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

}  // namespace


ScanStatus ScanLong(std::string_view text, long& value, std::size_t* used) {
    std::size_t u = 0;
    ScanStatus s = ScanLongSpan(text.data(), text.size(), value, u);
    if (used) *used = u;
    return s;
}


ScanStatus ScanDouble(std::string_view text, double& value, std::size_t* used) {
    std::size_t u = 0;
    ScanStatus s = ScanDoubleSpan(text.data(), text.size(), value, u);
    if (used) *used = u;
    return s;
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
