/*
 * Small string helpers built on std::string searches. Tokenize and FindAndReplace each walk the
 * text once, resuming each search where the last match ended. The number formatters pass through
 * to Portable.
 */
#include "Vorn/Tools/Map/StringTools.h"

#include <cctype>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"

void TStringTools::Tokenize(const std::string& text, std::vector<std::string>& tokens, const std::string& delimiters) {
    tokens.clear();
    // Leading delimiters are skipped. With "," as delimiter, "a,,b," gives {"a", "b"}: runs of
    // delimiters never yield empty tokens.
    std::string::size_type start = text.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        std::string::size_type end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = text.find_first_not_of(delimiters, end);
    }
}

std::string TStringTools::FindAndReplace(std::string text, std::string search, std::string replacement) {
    if (search.empty()) return text;
    std::string::size_type found = text.find(search);
    if (found == std::string::npos) return text;
    // The untouched stretches and the replacements are appended in turn to
    // a new text, so the cost stays linear however many replacements a long
    // text holds.
    std::string result;
    result.reserve(text.size());
    std::string::size_type from = 0;
    // Each search resumes after the end of the previous match. For "aaa", "aa" and "b", the match
    // at 0 is replaced and the search resumes at 2, so the result is "ba".
    for (; found != std::string::npos; found = text.find(search, from)) {
        result.append(text, from, found - from);
        result += replacement;
        from = found + search.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

bool TStringTools::HasSubstring(std::string text, std::string part) { return text.find(part) != std::string::npos; }

bool TStringTools::StgToBool(std::string text) {
    if (text == "1") return true;
    if (text == "0") return false;
    throw TException("Invalid boolean string in TStringTools::HasSubstring", "Bad Parameter",
                     "TStringTools::StgToBool");
}

void TStringTools::Trim(std::string& text) {
    std::string::size_type last = text.find_last_not_of(' ');
    // A text made only of spaces, or an empty one, ends up empty. Tabs and other whitespace are
    // kept.
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(' '));
}

void TStringTools::ToUpper(std::string& text) {
    // toupper takes the byte as unsigned: a negative char is undefined there.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string TStringTools::ToString(int n) { return Portable::FormatLong(n); }

std::string TStringTools::ToString(long n) { return Portable::FormatLong(n); }

std::string TStringTools::ToString(double x) { return Portable::FormatGeneral(x, 6); }
