#include "FileHandler/FileTools.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <streambuf>
#include <utility>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Portable/Portable.h"
#include "Portable/System.h"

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

// The stream reads as a formatted get() leaves it: failed at the end.
void MarkEnd(std::istream& in) { in.setstate(std::ios::eofbit | std::ios::failbit); }

// A stream that has failed or ended reads as the end of input, as it would
// through get().
bool Readable(std::istream& in) {
    if (in.good()) return true;
    in.setstate(std::ios::failbit);
    return false;
}

// The characters waiting in a stream buffer are scanned in place and taken
// in one step. The buffer's own protected accessors are reached through
// member pointers formed in a derived class, which the language allows.
struct GetArea : std::streambuf {
    static constexpr char* (std::streambuf::*Next)() const = &GetArea::gptr;
    static constexpr char* (std::streambuf::*End)() const = &GetArea::egptr;
    static constexpr void (std::streambuf::*Bump)(int) = &GetArea::gbump;

    // Where the characters waiting in the buffer start and end, at most what
    // one gbump can count; an unbuffered stream buffer shows none.
    static std::pair<const char*, const char*> Waiting(std::streambuf* sb) {
        const char* g = (sb->*Next)();
        const char* e = (sb->*End)();
        if (e - g > INT_MAX) e = g + INT_MAX;
        return {g, e};
    }
};

// Takes the run of characters of class `k` that waits in the buffer and
// returns where it starts and ends.
template <unsigned char k>
std::pair<const char*, const char*> TakeRun(std::streambuf* sb) {
    const auto [g, e] = GetArea::Waiting(sb);
    const char* p = g;
    while (p < e && kClass.of[static_cast<unsigned char>(*p)] == k) ++p;
    (sb->*GetArea::Bump)(static_cast<int>(p - g));
    return {g, p};
}

// The common case of a token: blanks, then a word that ends inside the
// buffer, before a blank (taken too) or a special character (left). It is
// taken in one step and handed back in place; anything else takes nothing
// and gives the empty view.
std::string_view TakeBufferedWord(std::streambuf* sb) {
    const auto [g, e] = GetArea::Waiting(sb);
    const char* p = g;
    while (p < e && kClass.of[static_cast<unsigned char>(*p)] == kBlank) ++p;
    const char* word = p;
    while (p < e && kClass.of[static_cast<unsigned char>(*p)] == kWord) ++p;
    if (p == word || p == e) return {};
    std::string_view text(word, static_cast<std::size_t>(p - word));
    if (kClass.of[static_cast<unsigned char>(*p)] == kBlank) ++p;
    (sb->*GetArea::Bump)(static_cast<int>(p - g));
    return text;
}

// The common case of a number in a row: blanks, then a word that is one
// whole number and ends inside [p, e), as TakeBufferedWord takes it: the
// position after it (and after the blank that ends it). Null for anything
// else: a word that goes on after the number ("3x") or may go on past the
// buffer is left to the token reader.
const char* ScanBufferedNumber(const char* p, const char* e, double& x) {
    while (p < e && kClass.of[static_cast<unsigned char>(*p)] == kBlank) ++p;
    std::size_t used = 0;
    if (p == e || Portable::ScanDouble(std::string_view(p, static_cast<std::size_t>(e - p)), x, &used) !=
                      Portable::ScanStatus::Ok)
        return nullptr;
    p += used;
    if (p == e || kClass.of[static_cast<unsigned char>(*p)] == kWord) return nullptr;
    return kClass.of[static_cast<unsigned char>(*p)] == kBlank ? p + 1 : p;
}

// Text has a token now and then: a longer run of blanks is no text (an
// endless device such as /dev/zero would otherwise be read for ever).
constexpr std::size_t kMostBlanks = std::size_t(16) << 20;

// Skips blanks and returns the next character without taking it, or kEof.
int NextNonBlank(std::streambuf* sb, std::istream& in) {
    std::size_t skipped = 0;
    for (;;) {
        int c = sb->sgetc();
        if (c == kEof) {
            MarkEnd(in);
            return kEof;
        }
        if (kClass.of[c] != kBlank) return c;
        auto run = TakeRun<kBlank>(sb);
        if (run.first == run.second) {
            sb->sbumpc();
            ++skipped;
        } else {
            skipped += static_cast<std::size_t>(run.second - run.first);
        }
        if (skipped > kMostBlanks) FileTools::BadFile("More than 16 MB of blanks in a row", "FileTools::GetStatement");
    }
}

int PeekNonBlank(std::streambuf* sb, std::istream& in) { return Readable(in) ? NextNonBlank(sb, in) : kEof; }

// Hands the character just taken back to the stream. A stream that cannot
// take it back reads as ended.
void Unget(std::streambuf* sb, std::istream& in) {
    if (sb->sungetc() == kEof) in.setstate(std::ios::badbit);
}

[[noreturn]] void BadStatement(const char* message) { FileTools::BadFile(message, "FileTools::GetStatement"); }

std::string_view TextOf(const std::optional<std::string>& text) {
    assert(text && "statement text missing");
    return text ? std::string_view(*text) : std::string_view();
}

// "[~" is the format's end tag: a bracketed tag that begins with '~' would
// read back as the end of a block, so it is refused before anything is
// written. (Read, "[ ~a]" is the begin tag "~a"; that cannot be written.)
void CheckBracketedTag(std::string_view tag, const char* location) {
    if (!tag.empty() && tag.front() == '~')
        throw TException("Tag \"" + std::string(tag) + "\" would read back as an end tag", "Bad Parameter", location);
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

}  // namespace

bool FileTools::HasTag(const TStatement& s, int type, std::string_view tag) {
    return s.type == type && s.tag && Portable::EqualNoCase(*s.tag, tag);
}

// ---- reading ------------------------------------------------------------

int FileTools::ReadToken(std::streambuf* sb, std::istream& in) {
    word_ = {};
    if (!Readable(in)) return kNoToken;
    for (;;) {
        word_ = TakeBufferedWord(sb);
        if (!word_.empty()) return kWordToken;
        int c = NextNonBlank(sb, in);
        if (c == kEof) return kNoToken;
        if (kClass.of[c] == kSpecial) {
            int d = sb->snextc();
            if (d == kEof) {
                MarkEnd(in);
            } else if (c == '/' && d == '*') {
                sb->sbumpc();
                SkipComment(sb, in);
                continue;
            } else if (c == '[' && d == '~') {
                sb->sbumpc();
                word_ = "[~";
                return kEndTagToken;
            }
            token_.assign(1, static_cast<char>(c));
            word_ = token_;
            return c;
        }
        // A word that reaches the end of the buffer is collected across refills.
        token_.clear();
        for (;;) {
            auto run = TakeRun<kWord>(sb);
            if (run.first != run.second) {
                token_.append(run.first, run.second);
            } else {
                token_.push_back(static_cast<char>(c));
                sb->sbumpc();
            }
            c = sb->sgetc();
            if (c == kEof) {
                MarkEnd(in);
                break;
            }
            if (kClass.of[c] != kWord) {
                if (kClass.of[c] == kBlank) sb->sbumpc();
                break;
            }
        }
        word_ = token_;
        return kWordToken;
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
    return std::string(word_);
}

void FileTools::GetComment(std::istream& in) { SkipComment(in.rdbuf(), in); }

bool FileTools::IsWord(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (kClass.of[static_cast<unsigned char>(c)] != kWord) return false;
    return true;
}

int FileTools::SkipBlanks(std::istream& in) { return PeekNonBlank(in.rdbuf(), in); }

bool FileTools::TakeSpecial(std::istream& in, char c) {
    std::streambuf* sb = in.rdbuf();
    for (;;) {
        int first = PeekNonBlank(sb, in);
        if (first != '/' && first != '[') {
            if (first != static_cast<unsigned char>(c)) return false;
            sb->sbumpc();
            return true;
        }
        // Both may begin a longer token: "/*" a comment, "[~" an end tag.
        int second = sb->snextc();
        if (first == '/' && second == '*') {
            sb->sbumpc();
            SkipComment(sb, in);
            continue;
        }
        if (first == c && !(first == '[' && second == '~')) return true;
        Unget(sb, in);
        return false;
    }
}

TStatement FileTools::GetStatement(std::string_view blockdef, std::istream& in, bool bare) {
    return StatementFrom(ReadToken(in.rdbuf(), in), blockdef, in, bare);
}

double FileTools::GetTokenDouble(std::string_view blockdef, std::istream& in) {
    std::streambuf* sb = in.rdbuf();
    if (in.good()) {
        const auto [g, e] = GetArea::Waiting(sb);
        double x = 0.0;
        if (const char* p = ScanBufferedNumber(g, e, x)) {
            (sb->*GetArea::Bump)(static_cast<int>(p - g));
            word_ = {};
            return x;
        }
    }
    int t = ReadToken(sb, in);
    if (t == kWordToken) return str2double(in, word_);
    return GetStateTokenDouble(StatementFrom(t, blockdef, in, false), in);
}

void FileTools::GetTokenDoubles(std::string_view blockdef, std::istream& in, long count, std::vector<double>& values) {
    std::streambuf* sb = in.rdbuf();
    while (count > 0) {
        if (in.good()) {
            // The numbers that wait whole in the buffer are taken in one sweep.
            const auto [g, e] = GetArea::Waiting(sb);
            const char* p = g;
            double x = 0.0;
            for (const char* q; count > 0 && (q = ScanBufferedNumber(p, e, x)); p = q, --count) values.push_back(x);
            (sb->*GetArea::Bump)(static_cast<int>(p - g));
            if (count == 0) return;
        }
        values.push_back(GetTokenDouble(blockdef, in));
        --count;
    }
}

TStatement FileTools::StatementFrom(int t, std::string_view blockdef, std::istream& in, bool bare) {
    std::streambuf* sb = in.rdbuf();
    auto requireWord = [](int token) {  // a tag or a value
        if (token == kNoToken) BadStatement(kUnexpectedEnd);
        if (token != kWordToken) BadStatement("Unexpected special character");
    };
    for (;; t = ReadToken(sb, in)) {  // repeats only after a version statement
        if (t == ']') BadStatement("Unexpected special character");
        if (t == kNoToken) {
            if (!blockdef.empty()) BadStatement(kUnexpectedEnd);
            return TStatement{};
        }
        TStatement s;
        if (!bare) {
            if (t == kEndTagToken) {
                if (blockdef.empty()) BadStatement("Unexpected End Tag");
                ReadToken(sb, in);
                if (!Portable::EqualNoCase(word_, blockdef)) BadStatement("Unexpected End Tag");
                if (ReadToken(sb, in) != ']') BadStatement("Expected ']'");
                return s;
            }
            if (t != '[') {
                s.type = StateToken;
                s.tag.emplace(word_);
                return s;
            }
            t = ReadToken(sb, in);
        }
        requireWord(t);

        // The word is copied before the next read can move the buffer.
        s.type = StateBegin;
        s.tag.emplace(word_);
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
        requireWord(ReadToken(sb, in));
        s.type = StateTagVal;
        s.value.emplace(word_);
        if (PeekNonBlank(sb, in) != ']') {
            s.open = true;
            return s;
        }
        sb->sbumpc();
        if (bare || !Portable::EqualNoCase(*s.tag, "FormatVersion")) return s;
        if (str2double(in, *s.value) > 1.0) BadStatement("Illegal Format Version");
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
        case StateToken: Write(out, {TextOf(s.tag), " "}); return;
        case StateBegin:
            if (bracket) CheckBracketedTag(TextOf(s.tag), "FileTools::PutStatement");
            if (bracket)
                Write(out, {"[", TextOf(s.tag), "]\n"});
            else
                Write(out, {TextOf(s.tag), " "});
            return;
        case StateTagVal:
            if (bracket) CheckBracketedTag(TextOf(s.tag), "FileTools::PutStatement");
            if (bracket)
                Write(out, {"[", TextOf(s.tag), " = ", TextOf(s.value), "]\n"});
            else
                Write(out, {TextOf(s.tag), "=", TextOf(s.value), " "});
            return;
        case StateVersion:
            assert(bracket && "the version statement is always bracketed");
            Write(out, {"[FormatVersion = 1.0]\n\n"});
            return;
        default: assert(!"unknown statement type");
    }
}

void FileTools::PutStateVersion(std::ostream& out) { PutStatement(TStatement{StateVersion, {}, {}, false}, out, true); }

void FileTools::PutStateBegin(std::ostream& out, std::string_view tag, bool bracket) {
    if (bracket) CheckBracketedTag(tag, "FileTools::PutStateBegin");
    if (bracket)
        Write(out, {"[", tag, "]\n"});
    else
        Write(out, {tag, " "});
}

void FileTools::PutStateEnd(std::ostream& out, std::string_view tag) {
    if (!tag.empty()) Write(out, {"[~", tag, "]\n"});
}

void FileTools::PutStateTagVal(std::ostream& out, std::string_view tag, std::string_view text, bool bracket) {
    if (bracket) CheckBracketedTag(tag, "FileTools::PutStateTagVal");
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

void FileTools::BadFile(std::string message, const char* location) {
    throw TException(std::move(message), "Bad File", location);
}

std::optional<TInputEnd> TInputEnd::Measure(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return TInputEnd();
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return TInputEnd();
    const std::streampos last = buffer->pubseekoff(0, std::ios::end, std::ios::in);
    if (buffer->pubseekpos(here, std::ios::in) != here) return std::nullopt;
    if (last == std::streampos(-1) || last < here) return TInputEnd();
    return TInputEnd(std::streamoff(last));
}

std::optional<long> TInputEnd::BytesLeft(std::istream& in) const {
    if (!end_ || !in.rdbuf()) return std::nullopt;
    const std::streampos here = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    if (here == std::streampos(-1)) return std::nullopt;
    return static_cast<long>(std::max<std::streamoff>(0, *end_ - std::streamoff(here)));
}

bool FileTools::OpenInput(std::ifstream& in, const std::string& file) {
    TInputEnd end;
    return OpenInput(in, file, end);
}

bool FileTools::OpenInput(std::ifstream& in, const std::string& file, TInputEnd& end) {
    const Portable::FileStatus status = Portable::StatusOf(file);
    if (status.kind == Portable::FileKind::Folder) return false;
    in.open(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) return false;
    end = status.kind == Portable::FileKind::Regular ? TInputEnd(status.size) : TInputEnd();
    return true;
}
