// Small operations on byte strings: splitting, replacing, trimming,
// upper-casing and numbers as text. The source-code export builds its output
// with them, so every operation is linear in the size of its text.
#ifndef VORN_TOOLS_MAP_STRINGTOOLS_H
#define VORN_TOOLS_MAP_STRINGTOOLS_H

#include <string>
#include <vector>

class TStringTools {
public:
    TStringTools() = delete;

    // `tokens` is emptied, then receives the maximal runs of characters that
    // are not in `delimiters`, in order (never an empty token).
    static void Tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters);
    // The text with every occurrence of `search` replaced by `replacement`,
    // left to right without overlap; inserted text is never searched again.
    // An empty search text leaves the text unchanged.
    static std::string FindAndReplace(std::string text, std::string search, std::string replacement);
    // An empty part always occurs.
    static bool HasSubstring(std::string text, std::string part);
    // Exactly "1" or "0"; anything else raises.
    static bool StgToBool(std::string text);
    // Removes leading and trailing spaces (the character 32 only).
    static void Trim(std::string& text);
    // Upper-cases every byte with the runtime's toupper (a to z in the C locale).
    static void ToUpper(std::string& text);
    static std::string ToString(int n);
    static std::string ToString(long n);
    // General notation, six significant digits ("%g").
    static std::string ToString(double x);
};

#endif
