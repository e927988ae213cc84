// The bracketed structured-text format that data, network, label, MF set and
// rule files are written in: a tokenizer, a statement reader, small checkers
// that accept one expected statement or raise, and writers that put
// statements back byte for byte.
//
//   [Tag] ... [~Tag]    a block and its end tag
//   [Tag = Value]       a tagged value
//   word                a bare token inside a block
//   [A=0.5 B ]          a group: statements without brackets
//   /* ... */           comments between tokens; they nest
//
// Texts are std::string. A statement's tag and value are std::optional: an
// absent text (nullopt) differs from an empty one, as the end-of-input and
// end-tag statements carry no tag at all.
#ifndef FILEHANDLER_FILETOOLS_H
#define FILEHANDLER_FILETOOLS_H

#include <ios>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Portable/Portable.h"

enum : int {
    StateEnd = 0,
    StateToken = 1,
    StateBegin = 2,
    StateTagVal = 3,
    StateVersion = 5,  // written only; the reader consumes it silently
};

struct TStatement {
    int type = StateEnd;
    std::optional<std::string> tag;    // the tag or the token; absent in StateEnd
    std::optional<std::string> value;  // the value of a StateTagVal
    bool open = false;                 // read without its closing "]"
};

// Where an input ends, when that can be known, found once as it is opened:
// readers bound the counts a file declares by the bytes left after their
// read position, so that a short file cannot make them reserve gigabytes.
// Known for a regular file (FileTools::OpenInput) and a stream that can
// seek (a string); unknown for a pipe and a device, which may seek and
// still read without end.
class TInputEnd {
public:
    // Unknown.
    TInputEnd() = default;
    // The end of a stream that can seek, measured now, the stream left where
    // it was; unknown for one that cannot. Nothing when the stream could not
    // be put back where it was.
    static std::optional<TInputEnd> Measure(std::istream& in);

    // The bytes after the read position of `in` (the input this end is
    // of); nothing when the end is unknown.
    std::optional<long> BytesLeft(std::istream& in) const;

private:
    friend class FileTools;
    explicit TInputEnd(std::streamoff end) : end_(end) {}
    std::optional<std::streamoff> end_;
};

class FileTools {
public:
    // The small error object of the format's MF-count blocks: the message, the
    // stream being read and a code that is always 0.
    struct Error {
        Error(std::istream* stream, std::string message) : message(std::move(message)), stream(stream) {}
        std::string message;
        std::istream* stream;
        int code = 0;
    };

    // The next token; the empty text at the end of the input. Comments are
    // skipped. "[~" is one token, every other special character one of its own.
    std::string GetToken(std::istream& in);
    // Skips the rest of a comment whose "/*" has been read.
    void GetComment(std::istream& in);

    // The next statement. `blockdef` names the innermost open block (null or
    // empty: no block is open); its end tag, matched without regard to case,
    // comes back as StateEnd, as does the end of the input outside any block.
    // `bare` reads the items of a group, which carry no brackets. The
    // "[FormatVersion = 1.0]" statement is checked and skipped.
    TStatement GetStatement(std::string_view blockdef, std::istream& in, bool bare);
    TStatement GetStatement(const char* blockdef, std::istream& in, bool bare) {
        return GetStatement(blockdef ? std::string_view(blockdef) : std::string_view(), in, bare);
    }

    // The next token as a number. A word is converted at once; anything else
    // is read on as the statement it begins, inside the block `blockdef`, and
    // checked with GetStateTokenDouble, so it fails as a misplaced statement.
    double GetTokenDouble(std::string_view blockdef, std::istream& in);
    // `count` such numbers, one by one onto the end of `values`.
    void GetTokenDoubles(std::string_view blockdef, std::istream& in, long count, std::vector<double>& values);

    // Whether the text reads back as exactly one word: not empty, no blank
    // (a byte outside '!'..'~', or the comma) and none of "[]/*=<>".
    static bool IsWord(std::string_view text);

    // Names that files compare without regard to case must differ in more
    // than case. The positions of the first two of `count` names (`name(i)`
    // a pointer, null for no name) that are the same without regard to case;
    // none when all differ.
    template <class Name>
    static std::optional<std::pair<long, long>> SameWithoutCase(long count, Name name) {
        std::unordered_map<std::string, long> seen;
        std::string key;
        for (long i = 0; i < count; ++i) {
            const std::string* text = name(i);
            if (!text) continue;
            key.clear();
            for (char c : *text) key.push_back(Portable::ToLowerAscii(c));
            auto [at, added] = seen.emplace(key, i);
            if (!added) return std::pair<long, long>(at->second, i);
        }
        return std::nullopt;
    }

    // True when `s` is of `type` (StateBegin, StateTagVal, ...) with tag
    // `tag` in any case: the one statement-tag test of every reader.
    static bool HasTag(const TStatement& s, int type, std::string_view tag);

    // Every reader's error for file content: `message` in category "Bad
    // File" at `location`.
    [[noreturn]] static void BadFile(std::string message, const char* location);
    // The text of a file that ends inside a statement, a label list or a group.
    static constexpr const char* kUnexpectedEnd = "Unexpected end of file";

    // Skips blanks (not comments) and returns the next character without
    // taking it, or EOF at the end of the input.
    static int SkipBlanks(std::istream& in);
    // Skips blanks and comments; when the next token is the special
    // character `c` ("[~" is not "["), takes it and answers true, otherwise
    // leaves it unread.
    bool TakeSpecial(std::istream& in, char c);

    // Checkers: each accepts one kind of statement or raises a "Bad File"
    // error. The stream is not read; it is there for the caller's symmetry.
    // A null `name` accepts any block begin; returns the block's tag.
    static std::string GetStateBegin(TStatement s, std::istream& in, const char* name);
    static void GetStateEnd(const TStatement& s, std::istream& in);

    // Opens `file` to read its bytes. False when it cannot be opened, and
    // for a folder, which opens on some systems and then fails at the
    // first read with the library's own text instead of the caller's.
    static bool OpenInput(std::ifstream& in, const std::string& file);
    // The same, telling where the input ends when it is a regular file.
    static bool OpenInput(std::ifstream& in, const std::string& file, TInputEnd& end);
    // Returns the value of [tag = value].
    static std::string GetStateTagValString(TStatement s, std::istream& in, const char* tag);
    // Checks that the value of [tag = value] equals `expected` (any case).
    static void GetStateTagValString(const TStatement& s, std::istream& in, const char* tag, const char* expected);
    static long GetStateTagValLong(const TStatement& s, std::istream& in, const char* tag);
    static double GetStateTagValDouble(const TStatement& s, std::istream& in, const char* tag);
    static double GetStateTokenDouble(const TStatement& s, std::istream& in);

    // Numbers as the formatted scan reads them ("3x" gives 3). Failures raise
    // the message-only errors "integer-expected" and "number-expected";
    // str2double first writes "p=" and the text as a line to standard output.
    static long str2long(std::istream& in, std::string_view text);
    static double str2double(std::istream& in, std::string_view text);

    // Writers. Every line ends in '\n'; nothing is flushed. A bracketed tag
    // that begins with '~' would read back as an end tag: it raises "Bad
    // Parameter" and nothing is written.
    static void PutStatement(const TStatement& s, std::ostream& out, bool bracket);
    static void PutStateVersion(std::ostream& out);
    static void PutStateBegin(std::ostream& out, std::string_view tag, bool bracket);
    // An empty tag writes nothing.
    static void PutStateEnd(std::ostream& out, std::string_view tag);
    static void PutStateTagVal(std::ostream& out, std::string_view tag, std::string_view text, bool bracket);
    static void PutStateTagVal(std::ostream& out, std::string_view tag, long n, bool bracket);
    static void PutStateTagVal(std::ostream& out, std::string_view tag, double x, long decimals, bool bracket);
    // A real without its decimals would silently become an integer.
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    static void PutStateTagVal(std::ostream& out, std::string_view tag, T x, bool bracket) = delete;
    static void PutStateOpenBracket(std::ostream& out, bool bracket);
    static void PutStateCloseBracket(std::ostream& out, bool bracket, bool newline);
    static void PutBlankLine(std::ostream& out);

private:
    // Reads the next token into word_ and tells its kind (a special character
    // stands for itself). word_ views the stream's buffer, or token_ (reused,
    // so reading allocates nothing once it has grown to the longest word), and
    // is valid until the stream is read again.
    enum { kNoToken = -1, kWordToken = 256, kEndTagToken = 257 };
    int ReadToken(std::streambuf* sb, std::istream& in);
    // GetStatement, from the token `t` already read.
    TStatement StatementFrom(int t, std::string_view blockdef, std::istream& in, bool bare);
    void SkipComment(std::streambuf* sb, std::istream& in);

    std::string token_;
    std::string_view word_;
};

#endif
