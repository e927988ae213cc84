// The toolbox's own number scanning, number formatting and case-insensitive
// comparison. Every number read or written anywhere in the toolbox goes
// through here, so files read and write alike whatever the process locale.
#ifndef PORTABLE_PORTABLE_H
#define PORTABLE_PORTABLE_H

#include <string>
#include <string_view>

static_assert(sizeof(long) == 8, "the toolbox's integers are 64-bit longs");

namespace Portable {

enum class ScanStatus { Ok, NoNumber, OutOfRange };

// Reads an integer as "%ld" does: leading blanks, optional sign, digits.
// Reading stops at the first character that cannot continue the number, so
// "12abc" gives 12 and "0x10" gives 0. `end` (when given) receives the
// position after the number. A value outside 64 bits is OutOfRange.
ScanStatus ScanLong(const char* text, long& value, const char** end = nullptr);
ScanStatus ScanLong(std::string_view text, long& value, std::size_t* used = nullptr);

// Reads a real as "%lf" does, but strictly: leading blanks, optional sign,
// digits with an optional point (".75" and "5." are numbers, "." is not), an
// optional exponent only when digits follow it ("1e" reads 1). No hex, no
// "nan"/"inf" words. A value that overflows to infinity is OutOfRange; an
// underflow gives the nearest representable value.
ScanStatus ScanDouble(const char* text, double& value, const char** end = nullptr);
ScanStatus ScanDouble(std::string_view text, double& value, std::size_t* used = nullptr);

// printf-compatible formatting in the C locale, into strings of any length.
std::string FormatLong(long n);                        // "%ld"
std::string FormatFixed(double x, int decimals);       // "%.*f"
std::string FormatGeneral(double x, int significant);  // "%.*g"
void AppendLong(std::string& out, long n);
void AppendFixed(std::string& out, double x, int decimals);
void AppendGeneral(std::string& out, double x, int significant);
// "%.*g" with the fewest significant digits, `significant` or more, that
// ScanDouble reads back as the same double (17 always do): where
// `significant` digits hold the value, the text is AppendGeneral's.
void AppendGeneralExact(std::string& out, double x, int significant);
// AppendGeneral's text, except for a value so near the largest double that
// this text reads back beyond it (from 1.797693134862315e308 up at 15
// digits), which gets AppendGeneralExact's. Costs one comparison otherwise.
void AppendGeneralInRange(std::string& out, double x, int significant);
// AppendFixed's text where ScanDouble reads it back as the same double;
// otherwise the fewest significant digits that do, as "%g" writes them
// ("1e-10", "0.30000000000000004").
void AppendFixedExact(std::string& out, double x, int decimals);

// ASCII, locale-free case-insensitive comparison (the runtime's _stricmp).
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualNoCase(std::string_view a, std::string_view b);

// A blank for "%ld"/"%lf" scanning: space, \t, \n, \v, \f, \r.
inline bool IsScanBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace Portable

#endif
