/*
 * Implements the parameter-text functions over std::string_view. Helpers in the unnamed namespace
 * find a keyword as a blank-bounded word, then the start of its value or its array, and every
 * look-up goes through them. Scalar reads take the one word after the keyword and pass it to a
 * converter through ConvertArgument. Array reads split the brace text with ParseArray and convert
 * each element through ConvertArray. The writers go the other way and build brace texts with
 * Brace; no state is shared between calls.
 */
#include "Tessel4/ParseFunctions/ParseFunction.h"

#include <cassert>

#include "Portable/Portable.h"

namespace TParseFunction {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Where the keyword (trimmed) stands as a whole word bounded by blanks or the
// ends of the text, first occurrence; npos when absent. `after` receives the
// position just past the keyword. This is the search for " keyword " in
// " text ", without building either padded copy.
std::size_t FindKeyword(std::string_view text, std::string_view keyword, std::size_t& after) {
    // The keyword is trimmed, so " Epochs " and "Epochs" match alike. Each hit of the bare word is
    // tested for a blank or a text end on both sides, and a miss resumes one past it. In
    // "MaxEpochs Epochs 5" the hit at 3 is skipped and the one at 10 is taken, with after = 16.
    std::string word = Trim(keyword);
    const std::size_t k = word.size();
    for (std::size_t p = text.find(word); p != npos; p = text.find(word, p + 1)) {
        bool blankBefore = p == 0 || text[p - 1] == ' ';
        bool blankAfter = p + k == text.size() || text[p + k] == ' ';
        if (blankBefore && blankAfter) {
            after = p + k;
            return p;
        }
    }
    return npos;
}

// Start of the value: the first non-blank character after the keyword
// (text.size() when only blanks follow). npos when the keyword is absent.
std::size_t FindValue(std::string_view text, std::string_view keyword) {
    std::size_t after = 0;
    if (FindKeyword(text, keyword, after) == npos) return npos;
    while (after < text.size() && text[after] == ' ') ++after;
    return after;
}

// Position of the first '{' after the keyword; npos when the keyword is
// absent or no brace follows.
std::size_t FindArray(std::string_view text, std::string_view keyword) {
    std::size_t after = 0;
    if (FindKeyword(text, keyword, after) == npos) return npos;
    // The brace is searched anywhere after the keyword, so in "A 1 B {2}" the keyword A finds B's
    // array.
    return text.find('{', after);
}

// The output array and count are cleared before anything is read, so every failure leaves them
// empty. Converted elements collect in a local vector and are moved in only once all of them
// convert. For "{1,x}" with ToLong the second element fails, and the caller gets the failure code
// with count 0.
template <typename T, typename Convert>
int ConvertArray(std::string_view text, std::string_view keyword, std::vector<T>& values, long& count, int failure,
                 Convert convert) {
    std::vector<std::string> elements;
    long n = 0;
    int code = GetArguments(text, keyword, elements, n);
    values.clear();
    count = 0;
    if (code != SUCCESS) return code;
    std::vector<T> result;
    result.reserve(elements.size());
    for (const std::string& e : elements) {
        T v{};
        if (!convert(e, v)) return failure;
        result.push_back(v);
    }
    values = std::move(result);
    count = n;
    return SUCCESS;
}

// The conversions of a value's text: false when the text is not one.
bool ToBool(const std::string& text, bool& v) { return TokenToBool(text, v) == SUCCESS; }
bool ToLong(const std::string& text, long& v) {
    return Portable::ScanLong(std::string_view(text), v) == Portable::ScanStatus::Ok;
}
bool ToReal(const std::string& text, double& v) {
    return Portable::ScanDouble(std::string_view(text), v) == Portable::ScanStatus::Ok;
}

// The keyword's value converted; `value` is changed only on success.
template <typename T, typename Convert>
int ConvertArgument(std::string_view text, std::string_view keyword, T& value, int failure, Convert convert) {
    // The raw word is read first, so a missing keyword answers KEYWORD_NOT_FOUND before any
    // conversion. The result passes through the temporary v, so a failed conversion leaves `value`
    // untouched.
    std::string word;
    int code = GetArgument(text, keyword, word);
    if (code != SUCCESS) return code;
    T v{};
    if (!convert(word, v)) return failure;
    value = v;
    return SUCCESS;
}

// The separator goes only before the second and later elements. A count of 0 or below skips the
// loop. The append callback decides how one element is written.
template <typename T, typename Append>
std::string Brace(const T* values, long count, const char* separator, Append append) {
    std::string out = "{";
    for (long i = 0; i < count; ++i) {
        if (i > 0) out += separator;
        append(out, values[i]);
    }
    out += '}';
    return out;
}

}  // namespace

std::string LTrim(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    return b == npos ? std::string() : std::string(text.substr(b));
}

std::string RTrim(std::string_view text) {
    std::size_t e = text.find_last_not_of(' ');
    return e == npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string Trim(std::string_view text) {
    std::size_t b = text.find_first_not_of(' ');
    if (b == npos) return std::string();
    return std::string(text.substr(b, text.find_last_not_of(' ') - b + 1));
}

std::string Pad(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += ' ';
    out += text;
    out += ' ';
    return out;
}

std::string StrRev(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

std::string MakeString(std::string_view text) { return std::string(text); }

std::string AssembleString(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t;
    return out;
}

void KillStringArray(std::vector<std::string>& texts) { std::vector<std::string>().swap(texts); }

bool IsSpecialChar(char c) { return c == '"' || c == '\\'; }

bool TagPresent(std::string_view text, std::string_view tag) { return text.find(tag) != npos; }

// Trimming first means the word ends at the first inner blank. With none, find gives npos and
// substr takes the rest; "  run fast" gives "run".
std::string GetCommand(std::string_view text) {
    std::string trimmed = Trim(text);
    return trimmed.substr(0, trimmed.find(' '));
}

int TokenToBool(std::string_view text, bool& flag) {
    std::string t = Trim(text);
    if (t == "on" || t == "true") {
        flag = true;
        return SUCCESS;
    }
    if (t == "off" || t == "false") {
        flag = false;
        return SUCCESS;
    }
    return NOT_A_BOOLEAN;
}

const char* BoolToToken(bool flag) { return flag ? "true" : "false"; }

bool IsArray(std::string_view text, std::string_view keyword) { return FindArray(text, keyword) != npos; }

// The value stops at the next blank, so a quoted string containing blanks is cut here and needs
// GetString. A keyword at the very end yields "" with SUCCESS.
int GetArgument(std::string_view text, std::string_view keyword, std::string& value) {
    std::size_t start = FindValue(text, keyword);
    if (start == npos) return KEYWORD_NOT_FOUND;
    std::size_t end = text.find(' ', start);
    value.assign(text.substr(start, end == npos ? npos : end - start));
    return SUCCESS;
}

int GetArgument(std::string_view text, std::string_view keyword, bool& value) {
    return ConvertArgument(text, keyword, value, NOT_A_BOOLEAN, ToBool);
}

int GetArgument(std::string_view text, std::string_view keyword, long& value) {
    return ConvertArgument(text, keyword, value, NOT_AN_INTEGER, ToLong);
}

int GetArgument(std::string_view text, std::string_view keyword, double& value) {
    return ConvertArgument(text, keyword, value, NOT_A_REAL, ToReal);
}

// Unlike GetArgument, the value may hold blanks, since only an unescaped closing quote ends it. A
// backslash makes the next character literal, so the value "a\"b" yields a"b.
int GetString(std::string_view text, std::string_view keyword, std::string& value) {
    std::size_t start = FindValue(text, keyword);
    if (start == npos) return KEYWORD_NOT_FOUND;
    if (start >= text.size() || text[start] != '"') return RUNAWAY_STRING;
    std::string out;
    std::size_t i = start + 1;
    for (;;) {
        if (i >= text.size()) return RUNAWAY_STRING;
        char c = text[i];
        if (c == '"') break;
        if (c == '\\') {
            // A backslash as the last character leaves nothing to escape and
            // no closing quote.
            if (++i >= text.size()) return RUNAWAY_STRING;
            c = text[i];
        }
        out += c;
        ++i;
    }
    if (i == start + 1) return RUNAWAY_STRING;  // the empty string ""
    value = std::move(out);
    return SUCCESS;
}

// Starts with one element, so the text before the first comma fills it, and each unescaped comma
// opens the next. Characters, blanks included, are kept as they stand. "{a,b\,c}" gives "a" and
// "b,c"; a trailing backslash just ends the scan.
std::vector<std::string> ParseArray(std::string_view text, long& count) {
    assert(!text.empty() && text[0] == '{');
    std::vector<std::string> elements(1);
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '}') break;
        if (c == ',') {
            elements.emplace_back();
            continue;
        }
        if (c == '\\') {
            if (++i >= text.size()) break;
            c = text[i];
        }
        elements.back() += c;
    }
    count = static_cast<long>(elements.size());
    return elements;
}

// Uses FindKeyword rather than FindArray to tell an absent keyword (array cleared) from a present
// one with no brace (NO_ARRAY, array untouched).
int GetArguments(std::string_view text, std::string_view keyword, std::vector<std::string>& values, long& count) {
    std::size_t after = 0;
    if (FindKeyword(text, keyword, after) == npos) {
        values.clear();
        count = 0;
        return KEYWORD_NOT_FOUND;
    }
    std::size_t brace = text.find('{', after);
    if (brace == npos) return NO_ARRAY;
    values = ParseArray(text.substr(brace), count);
    return SUCCESS;
}

int GetArguments(std::string_view text, std::string_view keyword, std::vector<bool>& values, long& count) {
    return ConvertArray(text, keyword, values, count, NOT_A_BOOLEAN, ToBool);
}

int GetArguments(std::string_view text, std::string_view keyword, std::vector<long>& values, long& count) {
    return ConvertArray(text, keyword, values, count, NOT_AN_INTEGER, ToLong);
}

int GetArguments(std::string_view text, std::string_view keyword, std::vector<double>& values, long& count) {
    return ConvertArray(text, keyword, values, count, NOT_A_REAL, ToReal);
}

std::string ArrayToArray(const long* values, long count) {
    return Brace(values, count, ", ", [](std::string& out, long v) { Portable::AppendLong(out, v); });
}

std::string ArrayToArray(const double* values, long count) {
    return Brace(values, count, ", ", [](std::string& out, double v) { Portable::AppendGeneral(out, v, 12); });
}

// Texts are copied exactly as they are, with no quotes or escapes added and only "," between them.
std::string ArrayToArray(const std::string* values, long count) {
    return Brace(values, count, ",", [](std::string& out, const std::string& v) { out += v; });
}

std::string ArrayToArray(const std::vector<long>& values) {
    return ArrayToArray(values.data(), static_cast<long>(values.size()));
}

std::string ArrayToArray(const std::vector<double>& values) {
    return ArrayToArray(values.data(), static_cast<long>(values.size()));
}

std::string ArrayToArray(const std::vector<std::string>& values) {
    return ArrayToArray(values.data(), static_cast<long>(values.size()));
}

}  // namespace TParseFunction
