#include "FileHandler/ArffFiler.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "KQmessage/Exception.h"
#include "Portable/Portable.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"
#include "Vorn/Tools/Map/StringTools.h"

namespace {

// The conversion's errors carry their message alone.
[[noreturn]] void Fail(const std::string& message) { throw TException(message); }

bool IsBlank(char c) { return Portable::IsScanBlank(c); }

// Rows are written in slices of about this size.
constexpr std::size_t kSlice = 1 << 16;

// One character of UTF-8 text at text[at]: its code point and its length in
// bytes, or length 0 where the bytes there are not UTF-8 (a stray or missing
// continuation byte, an overlong form, a surrogate, or past U+10FFFF).
struct CodePoint {
    char32_t value;
    std::size_t length;
};

CodePoint Decode(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (text.size() - at < length) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
    return {value, length};
}

// Unicode's control characters (C0, DEL and C1) but tab: no reader takes a
// line break inside a name; the others, read at best inside quotes and meant
// by no one as a name, are refused with it.
bool IsControl(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

// The blanks beyond ASCII that Python's readers split a bare name at and
// strip from the edges of a quoted one (WEKA takes them as letters).
bool IsWideBlank(char32_t c) {
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text with each byte of a control character or of what is not UTF-8
// shown as \xHH, so that a message names it legibly.
std::string Shown(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = Decode(text, at);
        const std::size_t length = c.length ? c.length : 1;
        if (c.length && !IsControl(c.value)) {
            shown.append(text, at, length);
        } else {
            for (std::size_t i = at; i < at + length; ++i) {
                const unsigned b = static_cast<unsigned char>(text[i]);
                shown += "\\x";
                shown += kHex[b >> 4];
                shown += kHex[b & 0xF];
            }
        }
        at += length;
    }
    return shown;
}

// A name or tag must be UTF-8 text without control characters but tab:
// "<what> <text> is not UTF-8 text" or "... holds a control character".
void CheckText(const std::string& what, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = Decode(text, at);
        if (c.length == 0) Fail(what + " " + Shown(text) + " is not UTF-8 text");
        if (IsControl(c.value)) Fail(what + " " + Shown(text) + " holds a control character");
        at += c.length;
    }
}

// Whether the text holds a blank beyond ASCII.
bool HoldsWideBlank(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = Decode(text, at);
        if (c.length && IsWideBlank(c.value)) return true;
        at += c.length ? c.length : 1;
    }
    return false;
}

// Where a name lies once the blanks at its edges are skipped, as readers
// skip them: [first, last).
std::pair<std::size_t, std::size_t> Inner(const std::string& name) {
    std::size_t first = 0, last = name.size();
    while (first < last && IsBlank(name[first])) ++first;
    while (last > first && IsBlank(name[last - 1])) --last;
    return {first, last};
}

// Whether a reader could not read a text bare at that place, the text
// without blanks at its edges and not empty.
bool NeedsQuotes(const std::string& inner, TArffFiler::Field field) {
    // A bare '?' is a missing value: the class would be lost.
    if (field == TArffFiler::Field::Tag && inner == "?") return true;
    for (char c : inner)
        if (c == ',' || c == '\'' || c == '"' || c == '\\' || c == '%' || c == '{' || c == '}' || IsBlank(c))
            return true;
    return HoldsWideBlank(inner);
}

// The text in single quotes, its quotes and backslashes escaped.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

TArffFiler::TArffFiler(Data& data, TArffSettings settings)
    : data_(data), settings_(std::move(settings)), nIn_(data.GetNumInputs()), nOut_(data.GetNumOutputs()) {
    const TArffSettings& s = settings_;
    // A class needs an output to come from.
    if (nOut_ < 1) Fail("Source data file has no outputs");
    if (s.masks) {
        if (s.outputMasks.size() != s.outputTags.size()) Fail("Number of Masks does not match number of Tags");
        if (static_cast<long>(s.outputMasks.size()) != nOut_)
            Fail("Number of output masks does not match number of outputs");
        // Room grows mask by mask, once a mask has shown its values: many
        // outputs with short masks must not reserve outputs x outputs.
        for (const std::string& mask : s.outputMasks) {
            std::vector<double> values = ReadMask(mask);
            maskValues_.insert(maskValues_.end(), values.begin(), values.end());
        }
    } else if (nOut_ > 1) {
        Fail("Cannot save more than one output");
    }
    if (static_cast<long>(s.inputNames.size()) != nIn_) Fail("Number of input names does not match number of inputs");

    CheckText("Relation name", s.relationName);
    for (const std::string& name : s.inputNames) CheckText("Input name", name);
    if (s.masks)
        for (const std::string& tag : s.outputTags) CheckText("Output tag", tag);

    // Readers refuse repeated attribute names or read repeated tags wrong.
    // Names are compared as scipy and WEKA read them, and as liac-arff does,
    // which takes "q" for q.
    std::set<std::string> names, liacNames;
    for (const std::string& name : s.inputNames)
        if (!names.insert(ReadBack(name)).second || !liacNames.insert(LiacReadBack(name)).second)
            Fail("Duplicate attribute name " + name);
    if (names.count("class") || liacNames.count("class")) Fail("Duplicate attribute name class");
    if (s.masks) {
        std::set<std::string> tags;
        for (std::size_t k = 0; k < s.outputTags.size(); ++k) {
            const std::string& tag = s.outputTags[k];
            // An empty class value, or one of blanks alone, is no name that
            // readers agree on.
            const std::string read = ReadBack(tag);
            if (read.empty()) Fail("Output tag " + std::to_string(k + 1) + " is empty or holds only blanks");
            if (!tags.insert(read).second) Fail("Duplicate output tag " + tag);
        }
    }
}

std::vector<double> TArffFiler::ReadMask(const std::string& mask) const {
    std::vector<std::string> pieces;
    TStringTools::Tokenize(mask, pieces, ":");  // empty pieces drop out
    if (static_cast<long>(pieces.size()) != nOut_)
        Fail("Number of values in output mask " + mask + " does not match number of outputs");
    std::vector<double> values;
    values.reserve(pieces.size());
    for (const std::string& piece : pieces) {
        double v = 0.0;
        std::size_t used = 0;
        bool ok = Portable::ScanDouble(piece, v, &used) == Portable::ScanStatus::Ok;
        while (ok && used < piece.size() && IsBlank(piece[used])) ++used;
        if (!ok || used != piece.size()) Fail("Output mask " + mask + " holds a value that is not a number");
        values.push_back(v);
    }
    return values;
}

void TArffFiler::Classify() {
    classified_ = true;
    classes_.clear();
    if (!settings_.masks) return;
    const long rows = data_.GetNumDataRows();
    const long masks = static_cast<long>(settings_.outputMasks.size());
    classes_.reserve(static_cast<std::size_t>(rows));
    std::vector<double> in(static_cast<std::size_t>(nIn_)), out(static_cast<std::size_t>(nOut_));
    data_.Cue();
    for (long r = 0; r < rows; ++r) {
        data_.GetNextRow(in.data(), out.data(), nullptr);
        // The last mask that equals the outputs exactly names the class.
        long found = -1;
        for (long k = masks - 1; k >= 0 && found < 0; --k) {
            const double* m = maskValues_.data() + k * nOut_;
            bool same = true;
            for (long j = 0; j < nOut_ && same; ++j) same = out[static_cast<std::size_t>(j)] == m[j];
            if (same) found = k;
        }
        if (found < 0) Fail("Unable to find output mask for class");
        classes_.push_back(found);
    }
}

void TArffFiler::Write(std::ostream& out) {
    if (!classified_) Classify();
    const TArffSettings& s = settings_;
    std::string text = "@RELATION " + Name(s.relationName, Field::Relation) + "\n\n";
    for (const std::string& name : s.inputNames) text += "@ATTRIBUTE " + Name(name, Field::Attribute) + " REAL\n";
    text += "@ATTRIBUTE class ";
    std::vector<std::string> tags;
    if (s.masks) {
        // A tag is written without the blanks at its edges, in the class line
        // and in the rows alike: scipy would read {x ,y} as 'x ' and 'y' but
        // a row's "x " as 'x', and refuse it. When one tag needs quotes, all
        // have them: scipy reads every row with the quoting of the first.
        tags.reserve(s.outputTags.size());
        bool quoteAll = false;
        for (const std::string& tag : s.outputTags) {
            tags.push_back(Name(tag, Field::Tag));
            quoteAll = quoteAll || tags.back().front() == '\'';
        }
        if (quoteAll)
            for (std::string& tag : tags)
                if (tag.front() != '\'') tag = Quoted(tag);
        text += TParseFunction::ArrayToArray(tags) + "\n";
    } else {
        text += "REAL\n";
    }
    text += "@DATA\n";

    const long rows = data_.GetNumDataRows();
    std::vector<double> in(static_cast<std::size_t>(nIn_)), outputs(static_cast<std::size_t>(nOut_));
    data_.Cue();
    for (long r = 0; r < rows; ++r) {
        data_.GetNextRow(in.data(), outputs.data(), nullptr);
        for (double v : in) {
            Portable::AppendGeneralExact(text, v, 6);
            text += ',';
        }
        if (s.masks)
            text += tags[static_cast<std::size_t>(classes_[static_cast<std::size_t>(r)])];
        else
            Portable::AppendGeneralExact(text, outputs[0], 6);
        text += '\n';
        if (text.size() >= kSlice) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
}

std::string TArffFiler::Name(const std::string& text, Field field) {
    const auto [first, last] = Inner(text);
    // Empty, or nothing but blanks: quoted whole.
    if (first == last) return Quoted(text);
    const std::string inner = text.substr(first, last - first);
    const std::string written = NeedsQuotes(inner, field) ? Quoted(inner) : inner;
    // The blanks at the edges stay bare, outside any quotes, where every
    // reader drops them; a tag drops them itself.
    if (field == Field::Tag) return written;
    return text.substr(0, first) + written + text.substr(last);
}

std::string TArffFiler::LiacReadBack(const std::string& name) {
    // liac-arff takes the name as written, quotes and escapes and all, and
    // drops every quote at its ends.
    const std::string written = Name(name, Field::Attribute);
    auto [first, last] = Inner(written);
    while (first < last && (written[first] == '\'' || written[first] == '"')) ++first;
    while (first < last && (written[last - 1] == '\'' || written[last - 1] == '"')) --last;
    return written.substr(first, last - first);
}

std::string TArffFiler::ReadBack(const std::string& text) {
    // Readers drop the blanks at the edges of a name, as they stand bare;
    // scipy drops wider blanks there too, inside the quotes.
    std::size_t first = text.size(), last = 0;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = Decode(text, at);
        const std::size_t length = c.length ? c.length : 1;
        const bool blank = c.length && (c.value < 0x80 ? IsBlank(text[at]) : IsWideBlank(c.value));
        if (!blank) {
            first = std::min(first, at);
            last = at + length;
        }
        at += length;
    }
    return first < last ? text.substr(first, last - first) : std::string();
}
