#include "FileHandler/FileTools.h"

#include <cassert>
#include <climits>
#include <initializer_list>
#include <iostream>
#include <streambuf>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"

namespace {

// A blank is any byte outside '!'..'~' (so CR, DEL and every byte from 128
// up) and the comma. Indexed by the unsigned byte, as the stream buffer hands
// bytes out as 0..255 and the end of input as a distinct -1.
enum : unsigned char { kBlank, kWord, kSpecial };

struct ClassTable {
    unsigned char of[256];
};

constexpr ClassTable MakeClassTable() {
    ClassTable t{};
    for (int i = 0; i < 256; ++i) t.of[i] = (i < '!' || i > '~' || i == ',') ? kBlank : kWord;
    const char specials[] = "[]/*=<>";
    for (int i = 0; specials[i] != '\0'; ++i) t.of[static_cast<unsigned char>(specials[i])] = kSpecial;
    return t;
}

constexpr ClassTable kClass = MakeClassTable();
constexpr int kEof = std::char_traits<char>::eof();

bool IsSpecial(char c) { return kClass.of[static_cast<unsigned char>(c)] == kSpecial; }

// The stream reads as a formatted get() leaves it: failed at the end.
void MarkEnd(std::istream& in) { in.setstate(std::ios::eofbit | std::ios::failbit); }

// A stream that has failed or ended reads as the end of input, as it would
// through get().
bool Readable(std::istream& in) {
    if (in.good()) return true;
    in.setstate(std::ios::failbit);
    return false;
}

// Skips blanks and returns the next character without taking it, or kEof.
int PeekNonBlank(std::streambuf* sb, std::istream& in) {
    if (!Readable(in)) return kEof;
    for (;;) {
        int c = sb->sgetc();
        if (c == kEof) {
            MarkEnd(in);
            return kEof;
        }
        if (kClass.of[c] != kBlank) return c;
        sb->sbumpc();
    }
}

[[noreturn]] void BadFile(std::string message, const char* location) {
    throw TException(std::move(message), "Bad File", location);
}

[[noreturn]] void BadStatement(const char* message) { BadFile(message, "FileTools::GetStatement"); }

std::string_view TextOf(const std::optional<std::string>& text) {
    assert(text && "statement text missing");
    return text ? std::string_view(*text) : std::string_view();
}

// Writes the parts through one sentry and straight into the buffer.
void Write(std::ostream& out, std::initializer_list<std::string_view> parts) {
    std::ostream::sentry ok(out);
    if (!ok) return;
    std::streambuf* sb = out.rdbuf();
    for (std::string_view p : parts) {
        if (sb->sputn(p.data(), static_cast<std::streamsize>(p.size())) != static_cast<std::streamsize>(p.size())) {
            out.setstate(std::ios::badbit);
            return;
        }
    }
}

bool HasTag(const TStatement& s, int type, const char* tag) {
    return s.type == type && s.tag && Portable::EqualNoCase(*s.tag, tag);
}

}  // namespace

// ---- reading ------------------------------------------------------------

void FileTools::ReadToken(std::streambuf* sb, std::istream& in) {
    token_.clear();
    if (!Readable(in)) return;
    for (;;) {
        int c = sb->sgetc();
        if (c == kEof) {
            MarkEnd(in);
            return;
        }
        unsigned char k = kClass.of[c];
        if (k == kBlank) {
            sb->sbumpc();
            continue;
        }
        if (k == kSpecial) {
            int d = sb->snextc();
            if (d == kEof) {
                MarkEnd(in);
            } else if (c == '/' && d == '*') {
                sb->sbumpc();
                SkipComment(sb, in);
                continue;
            } else if (c == '[' && d == '~') {
                sb->sbumpc();
                token_.assign("[~");
                return;
            }
            token_.assign(1, static_cast<char>(c));
            return;
        }
        do {
            token_.push_back(static_cast<char>(c));
            c = sb->snextc();
        } while (c != kEof && kClass.of[c] == kWord);
        if (c == kEof)
            MarkEnd(in);
        else if (kClass.of[c] == kBlank)
            sb->sbumpc();
        return;
    }
}

// Nested comments are counted, not recursed into, so no input can exhaust the
// stack. After a nested comment closes, the previous character is taken to be
// the '*' of its "/*", so "/* /* */ /" ends at the final '/'.
void FileTools::SkipComment(std::streambuf* sb, std::istream& in) {
    std::size_t depth = 1;
    int prev = ' ';
    for (;;) {
        int c = Readable(in) ? sb->sbumpc() : kEof;
        if (c == kEof) {
            MarkEnd(in);
            throw TException("Unexpected end of file during comment", "Bad Comment", "FileTools::GetComment");
        }
        if (prev == '*' && c == '/') {
            if (--depth == 0) return;
            prev = '*';
        } else if (prev == '/' && c == '*') {
            ++depth;
            prev = ' ';
        } else {
            prev = c;
        }
    }
}

std::string FileTools::GetToken(std::istream& in) {
    ReadToken(in.rdbuf(), in);
    return token_;
}

void FileTools::GetComment(std::istream& in) { SkipComment(in.rdbuf(), in); }

TStatement FileTools::GetStatement(std::string_view blockdef, std::istream& in, bool bare) {
    std::streambuf* sb = in.rdbuf();
    for (;;) {  // repeats only after a version statement
        ReadToken(sb, in);
        if (token_.size() == 1 && token_[0] == ']') BadStatement("Unexpected special character");
        if (token_.empty()) {
            if (!blockdef.empty()) BadStatement("Unexpected end of file");
            return TStatement{};
        }
        if (!bare) {
            if (token_ == "[~") {
                if (blockdef.empty()) BadStatement("Unexpected End Tag");
                ReadToken(sb, in);
                if (!Portable::EqualNoCase(token_, blockdef)) BadStatement("Unexpected End Tag");
                ReadToken(sb, in);
                if (token_ != "]") BadStatement("Expected ']'");
                return TStatement{};
            }
            if (token_ != "[") return TStatement{StateToken, token_, std::nullopt, false};
            ReadToken(sb, in);
        }
        if (token_.empty()) BadStatement("Unexpected end of file");
        if (IsSpecial(token_[0])) BadStatement("Unexpected special character");

        TStatement s{StateBegin, token_, std::nullopt, false};
        int c = PeekNonBlank(sb, in);
        if (c == ']') {
            sb->sbumpc();
            return s;
        }
        if (c != '=') {
            s.open = true;
            return s;
        }
        sb->sbumpc();
        ReadToken(sb, in);
        if (token_.empty()) BadStatement("Unexpected end of file");
        if (IsSpecial(token_[0])) BadStatement("Unexpected special character");
        s.type = StateTagVal;
        if (PeekNonBlank(sb, in) != ']') {
            s.value = token_;
            s.open = true;
            return s;
        }
        sb->sbumpc();
        if (bare || !Portable::EqualNoCase(*s.tag, "FormatVersion")) {
            s.value = token_;
            return s;
        }
        if (str2double(in, token_) > 1.0) BadStatement("Illegal Format Version");
    }
}

// ---- checkers -----------------------------------------------------------

std::string FileTools::GetStateBegin(TStatement s, std::istream&, const char* name) {
    if (s.type != StateBegin || (name && !Portable::EqualNoCase(TextOf(s.tag), name))) {
        if (!name) BadFile("start of block expected", "FileTools::GetStateBegin");
        BadFile("[" + std::string(name) + "] expected", "FileTools::GetStateBegin");
    }
    return std::move(*s.tag);
}

void FileTools::GetStateEnd(const TStatement& s, std::istream&) {
    if (s.type != StateEnd) BadFile("End Tag expected", "FileTools::GetStateEnd");
}

std::string FileTools::GetStateTagValString(TStatement s, std::istream&, const char* tag) {
    assert(tag);
    if (!HasTag(s, StateTagVal, tag))
        BadFile("[" + std::string(tag) + " = <string>] expected" + (s.tag ? *s.tag : std::string()),
                "FileTools::GetStateTagValString");
    return std::move(*s.value);
}

void FileTools::GetStateTagValString(const TStatement& s, std::istream&, const char* tag, const char* expected) {
    assert(tag && expected);
    if (!HasTag(s, StateTagVal, tag))
        BadFile("[" + std::string(tag) + " = <string>] expected" + (s.tag ? *s.tag : std::string()),
                "FileTools::GetStateTagValString");
    if (!Portable::EqualNoCase(TextOf(s.value), expected))
        BadFile("[" + std::string(tag) + " = " + expected + "] expected", "FileTools::GetStateTagValString");
}

long FileTools::GetStateTagValLong(const TStatement& s, std::istream& in, const char* tag) {
    assert(tag);
    if (!HasTag(s, StateTagVal, tag))
        BadFile("[" + std::string(tag) + " = <integer>] expected", "FileTools::GetStateTagValLong");
    return str2long(in, TextOf(s.value));
}

double FileTools::GetStateTagValDouble(const TStatement& s, std::istream& in, const char* tag) {
    assert(tag);
    if (!HasTag(s, StateTagVal, tag))
        BadFile("[" + std::string(tag) + " = <number>] expected", "FileTools::GetStateTagValDouble");
    return str2double(in, TextOf(s.value));
}

double FileTools::GetStateTokenDouble(const TStatement& s, std::istream& in) {
    if (s.type != StateToken) BadFile("Token (number) expected", "FileTools::GetStateTokenDouble");
    return str2double(in, TextOf(s.tag));
}

long FileTools::str2long(std::istream&, std::string_view text) {
    long n = 0;
    if (Portable::ScanLong(text, n) != Portable::ScanStatus::Ok) throw TException("integer-expected", nullptr);
    return n;
}

double FileTools::str2double(std::istream&, std::string_view text) {
    double x = 0.0;
    if (Portable::ScanDouble(text, x) != Portable::ScanStatus::Ok) {
        std::string line = "p=";
        line.append(text);
        line += '\n';
        std::cout << line << std::flush;
        throw TException("number-expected", nullptr);
    }
    return x;
}

// ---- writers ------------------------------------------------------------

void FileTools::PutStatement(const TStatement& s, std::ostream& out, bool bracket) {
    switch (s.type) {
        case StateEnd:
            assert(bracket && "an end tag is always bracketed");
            if (s.tag) Write(out, {"[~", *s.tag, "]\n"});
            return;
        case StateToken:
            Write(out, {TextOf(s.tag), " "});
            return;
        case StateBegin:
            if (bracket)
                Write(out, {"[", TextOf(s.tag), "]\n"});
            else
                Write(out, {TextOf(s.tag), " "});
            return;
        case StateTagVal:
            if (bracket)
                Write(out, {"[", TextOf(s.tag), " = ", TextOf(s.value), "]\n"});
            else
                Write(out, {TextOf(s.tag), "=", TextOf(s.value), " "});
            return;
        case StateVersion:
            assert(bracket && "the version statement is always bracketed");
            Write(out, {"[FormatVersion = 1.0]\n\n"});
            return;
        default:
            assert(!"unknown statement type");
    }
}

void FileTools::PutStateVersion(std::ostream& out) { PutStatement(TStatement{StateVersion, {}, {}, false}, out, true); }

void FileTools::PutStateBegin(std::ostream& out, std::string_view tag, bool bracket) {
    if (bracket)
        Write(out, {"[", tag, "]\n"});
    else
        Write(out, {tag, " "});
}

void FileTools::PutStateEnd(std::ostream& out, std::string_view tag) {
    if (!tag.empty()) Write(out, {"[~", tag, "]\n"});
}

void FileTools::PutStateTagVal(std::ostream& out, std::string_view tag, std::string_view text, bool bracket) {
    if (bracket)
        Write(out, {"[", tag, " = ", text, "]\n"});
    else
        Write(out, {tag, "=", text, " "});
}

void FileTools::PutStateTagVal(std::ostream& out, std::string_view tag, long n, bool bracket) {
    PutStateTagVal(out, tag, std::string_view(Portable::FormatLong(n)), bracket);
}

void FileTools::PutStateTagVal(std::ostream& out, std::string_view tag, double x, long decimals, bool bracket) {
    // "%.*f" takes an int; a negative precision means the default of 6.
    int d = decimals < 0 ? -1 : decimals > INT_MAX ? INT_MAX : static_cast<int>(decimals);
    PutStateTagVal(out, tag, std::string_view(Portable::FormatFixed(x, d)), bracket);
}

void FileTools::PutStateOpenBracket(std::ostream& out, bool bracket) {
    if (bracket) Write(out, {"["});
}

void FileTools::PutStateCloseBracket(std::ostream& out, bool bracket, bool newline) {
    if (bracket) Write(out, {newline ? "]\n" : "]"});
}

void FileTools::PutBlankLine(std::ostream& out) { Write(out, {"\n"}); }
