// Text functions for parameter texts: blank-separated words in which a
// keyword is followed by its value (one word, a quoted string or a brace
// array). They find keywords, read and convert values, trim and pad texts,
// and write arrays back as brace texts.
//
// A blank is the space character and nothing else: tabs, carriage returns
// and other white space are ordinary characters here. Nothing throws or
// writes; the look-ups answer with one of the result codes below.
#ifndef TESSEL4_PARSEFUNCTIONS_PARSEFUNCTION_H
#define TESSEL4_PARSEFUNCTIONS_PARSEFUNCTION_H

#include <string>
#include <string_view>
#include <vector>

namespace TParseFunction {

// Result codes of the look-ups; 0 is success.
constexpr int SUCCESS = 0;
constexpr int KEYWORD_NOT_FOUND = -201;  // keyword absent as a whole word
constexpr int RUNAWAY_STRING = -203;     // no opening quote, empty "", or no closing quote
constexpr int NOT_A_REAL = -205;
constexpr int NOT_AN_INTEGER = -206;
constexpr int NOT_A_BOOLEAN = -207;
constexpr int NO_ARRAY = -208;  // keyword present but no '{' after it

std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
std::string Pad(std::string_view text);  // " " + text + " "
std::string StrRev(std::string_view text);
std::string MakeString(std::string_view text);
// The texts joined with no separator.
std::string AssembleString(const std::vector<std::string>& texts);
// Arrays are vectors that free themselves; this only empties one and gives
// back its memory.
void KillStringArray(std::vector<std::string>& texts);

bool IsSpecialChar(char c);  // '"' and '\\'
// Plain, case-sensitive substring test.
bool TagPresent(std::string_view text, std::string_view tag);
// First word of the trimmed text; "" for a blank text.
std::string GetCommand(std::string_view text);

// "on"/"true" give true, "off"/"false" false (after trimming, case exact);
// anything else is NOT_A_BOOLEAN and leaves the flag alone.
int TokenToBool(std::string_view text, bool& flag);
const char* BoolToToken(bool flag);  // "true" / "false"

// True when the keyword is present and a '{' stands anywhere after it.
bool IsArray(std::string_view text, std::string_view keyword);

// The word after the keyword (up to the next blank; "" when nothing follows),
// converted as asked. On failure the value is left as it was.
int GetArgument(std::string_view text, std::string_view keyword, std::string& value);
int GetArgument(std::string_view text, std::string_view keyword, bool& value);
int GetArgument(std::string_view text, std::string_view keyword, long& value);
int GetArgument(std::string_view text, std::string_view keyword, double& value);

// The quoted string after the keyword, backslash escapes resolved.
int GetString(std::string_view text, std::string_view keyword, std::string& value);

// Elements of the brace array that `text` starts with (its '{'): split at
// unescaped commas, ended by an unescaped '}' or the end of the text; a
// backslash makes the next character ordinary. '{}' has one empty element.
std::vector<std::string> ParseArray(std::string_view text, long& count);

// The brace array after the keyword (the first '{' after it, wherever it
// stands). Texts: absent keyword clears the array (count 0); NO_ARRAY leaves
// both alone. Typed forms: every failure clears the array and zeroes count.
int GetArguments(std::string_view text, std::string_view keyword, std::vector<std::string>& values, long& count);
int GetArguments(std::string_view text, std::string_view keyword, std::vector<bool>& values, long& count);
int GetArguments(std::string_view text, std::string_view keyword, std::vector<long>& values, long& count);
int GetArguments(std::string_view text, std::string_view keyword, std::vector<double>& values, long& count);

// Brace texts: '{1, 2, 3}', reals with 12 significant digits, texts as
// '{a,b,c}'; a count below 1 gives "{}".
std::string ArrayToArray(const long* values, long count);
std::string ArrayToArray(const double* values, long count);
std::string ArrayToArray(const std::string* values, long count);
std::string ArrayToArray(const std::vector<long>& values);
std::string ArrayToArray(const std::vector<double>& values);
std::string ArrayToArray(const std::vector<std::string>& values);

}  // namespace TParseFunction

#endif
