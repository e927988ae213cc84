/*
 * Tests the FileTools reader and writer of the bracketed statement format: how input splits into
 * tokens, every statement form, nested comments, errors with their message, category and location,
 * number reading, writing byte for byte, a written file read back, and TInputEnd's count of bytes
 * left. Describe turns each TStatement into a short text, so a whole read compares as one string
 * such as "beg:Data] | tok:1 | END". Catch turns a thrown TException into a Raised record, so
 * error cases sit in tables beside the good ones. ChunkedBuf feeds the same text through stream
 * buffers of many sizes, so words and comments fall across buffer ends. Each case builds its own
 * stream and FileTools, so nothing read in one case carries into the next.
 */
#include "FileHandler/FileTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "support/RunProgram.h"

namespace {

// One statement as a short text: tok:x, beg:Tag] or beg:Tag..., val:T=V] or
// val:T=V... (the trailing "..." marks an open statement), END.
std::string Describe(const TStatement& s) {
    // A statement left open means its closing ']' was not read, and Describe marks it with "..."
    // where a closed one gets "]".
    std::string open = s.open ? "..." : "]";
    switch (s.type) {
        // An END should carry no tag, value or open flag; any of them shows up as "END with texts"
        // rather than passing as a plain END.
        case StateEnd: return s.tag || s.value || s.open ? "END with texts" : "END";
        // A token holds only its tag, so a value or open flag is reported as "with extras" instead
        // of being dropped from the text.
        case StateToken: return "tok:" + s.tag.value_or("<none>") + (s.value || s.open ? " with extras" : "");
        case StateBegin: return "beg:" + s.tag.value_or("<none>") + open + (s.value ? " with value" : "");
        case StateTagVal: return "val:" + s.tag.value_or("<none>") + "=" + s.value.value_or("<none>") + open;
        // Any other type, such as StateVersion, prints as its number, so an unexpected kind can
        // never read like one of the four forms above.
        default: return "type " + std::to_string(s.type);
    }
}

// Reads `count` statements with a fixed block tag and mode.
std::string ReadStatements(const std::string& text, const char* blockdef, bool bare, int count) {
    // The block tag is passed unchanged to every call, so a begin read here does not open a block;
    // tests that need that track the block tag themselves.
    std::istringstream in(text);
    FileTools ft;
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Statements are joined by " | ", so reading "[Rows=12]" twice yields "val:Rows=12] |
        // END".
        if (i) out += " | ";
        out += Describe(ft.GetStatement(blockdef, in, bare));
    }
    return out;
}

// The record of one caught TException; raised stays false when nothing was thrown. The two
// has-flags tell a missing category or location apart from an empty one, since message-only errors
// give null for both.
struct Raised {
    bool raised = false;
    std::string message, category, location;
    bool hasCategory = false, hasLocation = false;
};

// Only TException is caught; any other exception leaves Catch and fails the test that called it.
Raised Catch(const std::function<void()>& f) {
    Raised r;
    try {
        f();
    } catch (const TException& e) {
        r.raised = true;
        r.message = e.Message() ? *e.Message() : "<none>";
        r.hasCategory = e.Category() != nullptr;
        r.hasLocation = e.Location() != nullptr;
        if (r.hasCategory) r.category = *e.Category();
        if (r.hasLocation) r.location = *e.Location();
    }
    return r;
}

// Hands its text out `chunk` bytes at a time, or (chunk 0) one character at a
// time with no buffer at all, so that words meet the buffer's end.
class ChunkedBuf : public std::streambuf {
public:
    // The whole text is held in memory; chunk sets how many bytes each refill of the get area
    // hands out.
    ChunkedBuf(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    int_type underflow() override {
        // In chunk-zero mode no get area is ever set, so the stream must call underflow or uflow
        // for every single character; underflow only peeks, leaving pos_ unchanged.
        if (chunk_ == 0) return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_]) : traits_type::eof();
        // Bytes still left in the current window are handed out before a new chunk is copied.
        if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Once pos_ has passed the last byte there is nothing more to copy, and the stream sees
        // end of input.
        if (pos_ >= text_.size()) return traits_type::eof();
        // A separate copy of each chunk: a look past its end is caught.
        std::size_t n = std::min(chunk_, text_.size() - pos_);
        // The next n bytes are copied into window_; a 10-byte text with chunk 3 arrives as windows
        // of 3, 3, 3 and 1 bytes.
        window_.assign(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                       text_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        // The get area covers exactly this window, so the stream's next refill comes back here
        // once it is used up.
        setg(window_.data(), window_.data(), window_.data() + n);
        // pos_ counts bytes already copied out, not bytes the stream has consumed; those are
        // tracked by gptr inside the window.
        pos_ += n;
        return traits_type::to_int_type(*gptr());
    }
    int_type uflow() override {
        // With a chunk size the default uflow calls underflow and then steps past the character;
        // only chunk-zero mode must consume by hand.
        if (chunk_ != 0) return std::streambuf::uflow();
        // Chunk-zero mode consumes one character by moving pos_ forward, the counterpart of
        // underflow's peek.
        return pos_ < text_.size() ? traits_type::to_int_type(text_[pos_++]) : traits_type::eof();
    }

private:
    // The full input; it is never changed, only copied out a piece at a time.
    std::string text_;
    std::size_t chunk_;
    // The index of the next byte not yet handed to the stream.
    std::size_t pos_ = 0;
    // Holds only the current chunk, so the stream never sees the bytes after it.
    std::vector<char> window_;
};

// Builders for the statements the checker and writer tests hand in; tags and values are set
// directly, with the open flag off.
TStatement Token(const char* t) { return TStatement{StateToken, t, std::nullopt, false}; }
TStatement Begin(const char* t) { return TStatement{StateBegin, t, std::nullopt, false}; }
TStatement Val(const char* t, const char* v) { return TStatement{StateTagVal, t, v, false}; }
// A value-initialised TStatement is taken as a plain END with no texts; Describe shows it as "END"
// and PutStatement writes nothing for it.
TStatement End() { return TStatement{}; }

}  // namespace

TEST(FileTools, TokensSplitAtBlanksCommasAndSpecialCharacters) {
    struct Case {
        const char* input;
        std::vector<std::string> tokens;  // followed by the empty end token
    } cases[] = {
        {"12,13", {"12", "13"}},
        {"a<b", {"a", "<", "b"}},
        {"Name=Value", {"Name", "=", "Value"}},
        {"[~Data]", {"[~", "Data", "]"}},
        {"[ ~x", {"[", "~x"}},
        {"-1.5e3 (x):'q' \"s\"", {"-1.5e3", "(x):'q'", "\"s\""}},
        {"x/*c*/y */", {"x", "y", "*", "/"}},
        {"/", {"/"}},
        {"\t\r\n \x7f", {}},
    };
    // Asking again once input is used up must give the empty token again, so the end of input is
    // the same on every later call.
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        FileTools ft;
        for (const std::string& t : c.tokens) EXPECT_EQ(ft.GetToken(in), t) << c.input;
        EXPECT_EQ(ft.GetToken(in), "") << c.input;
        EXPECT_EQ(ft.GetToken(in), "") << c.input << " (asked again)";
    }
}

// Each case reads count statements with a fixed block tag. bare selects group mode, in which items
// such as "A=1" stand inside one bracket without brackets of their own. An open statement leaves
// the next word unread: "[Weights\n0.5" gives an open begin, then the token 0.5. FormatVersion
// statements are skipped wherever they stand, except in group mode, where one is just an item.
TEST(FileTools, ReadsEveryStatementForm) {
    struct Case {
        const char* name;
        std::string input;
        const char* blockdef;
        bool bare;
        int count;
        const char* expected;
    } cases[] = {
        {"tagged value", "[Rows=12]", nullptr, false, 2, "val:Rows=12] | END"},
        {"tagged value with blanks and commas", "[ Rows , = 12 ]", nullptr, false, 1, "val:Rows=12]"},
        {"block begins alike", "[Tag] [Tag ] [Tag,]", nullptr, false, 3, "beg:Tag] | beg:Tag] | beg:Tag]"},
        {"open block begin hands back the next character", "[Weights\n0.5", nullptr, false, 3,
         "beg:Weights... | tok:0.5 | END"},
        {"open tagged value", "[A = 1 B]", nullptr, false, 2, "val:A=1... | tok:B"},
        {"open block begin at the end of input", "[Weights", nullptr, false, 2, "beg:Weights... | END"},
        {"comment between = and value", "[A = /* c */ 5]", nullptr, false, 1, "val:A=5]"},
        {"specials other than [ are tokens", "= < >", nullptr, false, 3, "tok:= | tok:< | tok:>"},
        {"end of input without a block, every time", "", nullptr, false, 3, "END | END | END"},
        {"empty block tag is no block", "", "", false, 1, "END"},
        {"version statement is skipped", "[FormatVersion = 1.0]\n\n[DataSet]", nullptr, false, 2, "beg:DataSet] | END"},
        {"version statements anywhere, any case", "x [formatversion=0.5] [FORMATVERSION = 1] y", nullptr, false, 3,
         "tok:x | tok:y | END"},
        {"version statement inside a block", "[FormatVersion = 1.0] [~Data]", "Data", false, 1, "END"},
        {"an open version statement is a tagged value", "[FormatVersion = 1.0 x", nullptr, false, 2,
         "val:FormatVersion=1.0... | tok:x"},
        {"end tag matches without regard to case", "1 [~data]", "Data", false, 2, "tok:1 | END"},
        {"end tag with blanks", "[~ Data ]", "Data", false, 1, "END"},
        {"nested comment", "/* a /* b */ c */ 7", nullptr, false, 1, "tok:7"},
        {"empty comment", "/**/7", nullptr, false, 1, "tok:7"},
        {"slash right after a nested comment ends the outer one", "/* /* *//7", nullptr, false, 1, "tok:7"},
        {"slash after a blank does not", "/* /* */ / */ 7", nullptr, false, 1, "tok:7"},
        {"CR LF lines", "[FormatVersion = 1.0]\r\n\r\n[Data]\r\n1 2\r\n[Rows = 3]\r\n[~Data]\r\n", "Data", false, 5,
         "beg:Data] | tok:1 | tok:2 | val:Rows=3] | END"},
        {"bytes from 128 up are blanks",
         "\xff"
         "7\xa0"
         "8\x80[A\xff=\xff"
         "5\xff]\xff",
         nullptr, false, 4, "tok:7 | tok:8 | val:A=5] | END"},
        {"group items", "A=0.25 B ]", nullptr, true, 2, "val:A=0.25... | beg:B]"},
        {"group items without blanks", "A=1,B=2]", nullptr, true, 2, "val:A=1... | val:B=2]"},
        {"version statement is an item in a group", "FormatVersion=1.0]", nullptr, true, 1, "val:FormatVersion=1.0]"},
    };
    // Each read runs under Catch, so a case that throws reports its message and the remaining
    // cases still run.
    for (const Case& c : cases) {
        Raised r;
        std::string got;
        r = Catch([&] { got = ReadStatements(c.input, c.blockdef, c.bare, c.count); });
        EXPECT_FALSE(r.raised) << c.name << ": " << r.message;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// The same text must give the same statements whether the buffer hands out one character with no
// buffer, one to seven bytes, or all of it at once.
TEST(FileTools, ReadsAlikeWhateverTheStreamBuffersSize) {
    const std::string text =
        "[FormatVersion = 1.0]\n[Data]\n[Rows = 12345]\n/* a /* b */ c */ 0.125 -17,3x\r\n"
        "[Weights\n[ Longer_Tag , = some_longer_value ]\n[A=1 ]\n[~data]\n";
    const char* expected =
        "beg:Data] | val:Rows=12345] | tok:0.125 | tok:-17 | tok:3x | beg:Weights... | "
        "val:Longer_Tag=some_longer_value] | val:A=1] | END";
    // Chunk sizes 1, 2, 3, 5 and 7 put buffer ends inside tags, values, comments and CR LF pairs;
    // 64 holds the whole text in one window.
    for (std::size_t chunk : {0, 1, 2, 3, 5, 7, 64}) {
        ChunkedBuf buf(text, chunk);
        std::istream in(&buf);
        FileTools ft;
        std::string got;
        // The block tag starts as none and becomes "Data" after the first closed begin, so
        // "[~data]" later ends that block; the open begin "[Weights" leaves it unchanged. The loop
        // stops at the first END.
        for (const char* block = nullptr;;) {
            TStatement s = ft.GetStatement(block, in, false);
            got += Describe(s);
            if (s.type == StateEnd) break;
            got += " | ";
            if (s.type == StateBegin && !s.open) block = "Data";
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
    }
}

// Each bad input must fail with its exact message. Errors with a category also carry the function
// named as the location. "number-expected" from an overflowing version is message-only, with
// neither category nor location.
TEST(FileTools, RejectsBadStatementsWithTheirMessages) {
    const char* statement = "FileTools::GetStatement";
    struct Case {
        const char* name;
        std::string input;
        const char* blockdef;
        bool bare;
        const char* message;
        const char* category;  // null: message-only error
        const char* location;
    } cases[] = {
        {"version above 1.0", "[FormatVersion = 1.5]", nullptr, false, "Illegal Format Version", "Bad File", statement},
        {"version overflowing", "[FormatVersion = 1e400]", nullptr, false, "number-expected", nullptr, nullptr},
        {"end tag of another block", "[~DataSet]", "Data", false, "Unexpected End Tag", "Bad File", statement},
        {"end tag with no block open", "[~Data]", nullptr, false, "Unexpected End Tag", "Bad File", statement},
        {"end tag without a name", "[~", "Data", false, "Unexpected End Tag", "Bad File", statement},
        {"end tag followed by another token", "[~Data x]", "Data", false, "Expected ']'", "Bad File", statement},
        {"end tag at the end of input", "[~Data", "Data", false, "Expected ']'", "Bad File", statement},
        {"end of input inside a block", " ", "Data", false, "Unexpected end of file", "Bad File", statement},
        {"end of input after [", "[", nullptr, false, "Unexpected end of file", "Bad File", statement},
        {"end of input after =", "[A =", nullptr, false, "Unexpected end of file", "Bad File", statement},
        {"end of input in a group", "", "Data", true, "Unexpected end of file", "Bad File", statement},
        {"] where a statement begins", "]", nullptr, false, "Unexpected special character", "Bad File", statement},
        {"tag begins with a special", "[=A]", nullptr, false, "Unexpected special character", "Bad File", statement},
        {"value begins with a special", "[A = ]", nullptr, false, "Unexpected special character", "Bad File",
         statement},
        {"[ in a group", "[A]", nullptr, true, "Unexpected special character", "Bad File", statement},
        {"[~ in a group", "[~A]", "A", true, "Unexpected special character", "Bad File", statement},
        {"comment left open", "7 /* open", nullptr, false, "Unexpected end of file during comment", "Bad Comment",
         "FileTools::GetComment"},
        {"/*/ is no comment", "/*/", nullptr, false, "Unexpected end of file during comment", "Bad Comment",
         "FileTools::GetComment"},
        {"nested comments must each close", "/* /* */ / 7", nullptr, false, "Unexpected end of file during comment",
         "Bad Comment", "FileTools::GetComment"},
    };
    // Some failures print a trace line before they throw; it is captured here only to keep the
    // output quiet, and its text is checked in tests of its own.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Raised r = Catch([&] { ReadStatements(c.input, c.blockdef, c.bare, 3); });
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r.raised) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        // The expected category's presence must match exactly, so a message-only error that gained
        // a category would fail, and so would the reverse.
        EXPECT_EQ(r.hasCategory, c.category != nullptr) << c.name;
        EXPECT_EQ(r.hasLocation, c.location != nullptr) << c.name;
        if (c.category) {
            EXPECT_EQ(r.category, c.category) << c.name;
        }
        if (c.location) {
            EXPECT_EQ(r.location, c.location) << c.name;
        }
    }
}

// A version that is not a number prints "p=" and the word, then throws a message-only
// "number-expected" rather than a Bad File error.
TEST(FileTools, AVersionThatIsNoNumberIsWrittenToStandardOutput) {
    testing::internal::CaptureStdout();
    Raised r = Catch([] { ReadStatements("[FormatVersion = x]", nullptr, false, 1); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "p=x\n");
    EXPECT_EQ(r.message, "number-expected");
    EXPECT_FALSE(r.hasCategory);
}

// Numbers taken in one sweep of the buffer read as word by word, across
// buffer ends and whatever separates them, and leave the stream where word
// by word reading leaves it.
TEST(FileTools, GetTokenDoublesReadsAsWordByWord) {
    // The text mixes blanks, tabs, commas, CR LF, comments between digits, a trailing x after
    // 7e-3, -0 and 1e-400, so the single sweep meets each kind of separator.
    const std::string text =
        "1 -2.5\t+3e2,\r\n.5  6. 7e-3x 8/* c */9/**/ 10\n-0 1e-400 12345678.12345678 0.1\t\t[~Data] \n 11";
    // Thirteen words precede "[~Data]": 1, -2.5, +3e2, .5, 6., 7e-3x, 8, 9, 10, -0, 1e-400,
    // 12345678.12345678 and 0.1.
    const long count = 13;
    for (std::size_t chunk : {0, 1, 3, 7, 8, 9, 16, 64, 4096}) {
        ChunkedBuf bufA(text, chunk), bufB(text, chunk);
        std::istream a(&bufA), b(&bufB);
        FileTools ftA, ftB;
        // Both vectors start with 42.0, so the test also shows that GetTokenDoubles appends to
        // what is already there rather than replacing it.
        std::vector<double> got{42.0}, want{42.0};
        ftA.GetTokenDoubles("Data", a, count, got);
        // The reference reads each word with GetToken and converts it with str2double, the
        // word-by-word path that the sweep has to match.
        for (long i = 0; i < count; ++i) want.push_back(FileTools::str2double(b, ftB.GetToken(b)));
        ASSERT_EQ(got.size(), want.size()) << "chunk " << chunk;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i], want[i]) << "value " << i << ", chunk " << chunk;
            // EXPECT_EQ treats -0 and 0 as equal, so the sign bit is compared on its own to show
            // -0 stays negative.
            EXPECT_EQ(std::signbit(got[i]), std::signbit(want[i])) << "value " << i << ", chunk " << chunk;
        }
        // Reading the rest of both streams shows the sweep consumed exactly what word-by-word
        // reading did.
        std::string restA(std::istreambuf_iterator<char>(a), {}), restB(std::istreambuf_iterator<char>(b), {});
        EXPECT_EQ(restA, restB) << "chunk " << chunk;
        // Only the one tab that ends "0.1" is taken; the second tab and the end tag stay for the
        // caller.
        EXPECT_EQ(restA, "\t[~Data] \n 11") << "chunk " << chunk;
    }

    // A word that is no number fails as it does alone; what was read stays.
    std::istringstream in("1 2 x3 4");
    FileTools ft;
    std::vector<double> got;
    testing::internal::CaptureStdout();
    Raised r = Catch([&] { ft.GetTokenDoubles("Data", in, 4, got); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "p=x3\n");
    EXPECT_EQ(r.message, "number-expected");
    EXPECT_EQ(got, (std::vector<double>{1, 2}));
}

// Numbers read alike in place and across buffer ends; whatever is no word
// fails as the statement it begins would in GetStateTokenDouble.
TEST(FileTools, GetTokenDoubleReadsWordsAndRejectsOtherStatements) {
    // "3e2x" reads as 300 with its trailing x ignored, and the FormatVersion statement between two
    // numbers is skipped.
    const std::string text = "0.5 -2,3e2x/* c */12345.678\r\n[FormatVersion = 1.0] 4[~data]";
    for (std::size_t chunk : {0, 1, 3, 7, 64}) {
        ChunkedBuf buf(text, chunk);
        std::istream in(&buf);
        FileTools ft;
        std::vector<double> got;
        for (int i = 0; i < 5; ++i) got.push_back(ft.GetTokenDouble("Data", in));
        EXPECT_EQ(got, (std::vector<double>{0.5, -2, 300, 12345.678, 4})) << "chunk " << chunk;
        // After five numbers the next statement must be the end of block "Data", reached through
        // "[~data]" with its different case.
        FileTools::GetStateEnd(ft.GetStatement("Data", in, false), in);
    }

    // Statements that are not words fail in GetStateTokenDouble or GetStatement, as the table's
    // location shows; words that are no number, such as "/" or "=", print "p=" and the word and
    // then fail as message-only.
    const char* token = "FileTools::GetStateTokenDouble";
    const char* statement = "FileTools::GetStatement";
    struct Case {
        const char* input;
        const char* message;
        const char* location;  // null: message-only error
        const char* printed;
    } cases[] = {
        {"[~Data]", "Token (number) expected", token, ""},    {"[Rows = 2]", "Token (number) expected", token, ""},
        {" ", "Unexpected end of file", statement, ""},       {"[~Other]", "Unexpected End Tag", statement, ""},
        {"]", "Unexpected special character", statement, ""}, {"x1 ", "number-expected", nullptr, "p=x1\n"},
        {"/ 1", "number-expected", nullptr, "p=/\n"},         {"= 1", "number-expected", nullptr, "p==\n"},
    };
    // A fresh stream and FileTools per case, with stdout captured, so each printed trace is
    // compared on its own.
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        FileTools ft;
        testing::internal::CaptureStdout();
        Raised r = Catch([&] { ft.GetTokenDouble("Data", in); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.input;
        ASSERT_TRUE(r.raised) << c.input;
        EXPECT_EQ(r.message, c.message) << c.input;
        EXPECT_EQ(r.hasLocation, c.location != nullptr) << c.input;
        if (c.location) {
            EXPECT_EQ(r.category, "Bad File") << c.input;
            EXPECT_EQ(r.location, c.location) << c.input;
        }
    }
}

// TakeSpecial takes the special character alone; any other token stays.
TEST(FileTools, TakeSpecialLeavesOtherTokensUnread) {
    // TakeSpecial looks at the next token after blanks and comments, and takes it only if it is
    // that single character. "[~" is one token, so it is not a '[' and stays. Empty input takes
    // nothing and leaves the empty end token.
    struct Case {
        const char* input;
        char special;
        bool taken;
        const char* next;  // the token after
    } cases[] = {
        {" /* c */ [a", '[', true, "a"}, {"[~Data]", '[', false, "[~"}, {"/ x", '[', false, "/"},
        {"0.5 [a]", '[', false, "0.5"},  {"\t]", ']', true, ""},        {"", '[', false, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        FileTools ft;
        EXPECT_EQ(ft.TakeSpecial(in, c.special), c.taken) << c.input;
        EXPECT_EQ(ft.GetToken(in), c.next) << c.input;
    }
}

// One million nested comment levels must close and let the 7 after them be read, and the same
// depth left unclosed must still report the comment error. A tag of three million characters is
// read whole.
TEST(FileTools, HostileNestingNeitherOverflowsNorLoses) {
    const std::size_t depth = 1000000;
    std::string open;
    for (std::size_t i = 0; i < depth; ++i) open += "/*";
    std::string closed = open;
    for (std::size_t i = 0; i < depth; ++i) closed += "*/";
    EXPECT_EQ(ReadStatements(closed + " 7", nullptr, false, 2), "tok:7 | END");
    Raised r = Catch([&] { ReadStatements(open + std::string(depth - 1, ' '), nullptr, false, 1); });
    EXPECT_EQ(r.message, "Unexpected end of file during comment");
    std::string overlong(3000000, 'w');
    EXPECT_EQ(ReadStatements("[" + overlong + " = 1]", nullptr, false, 1), "val:" + overlong + "=1]");
}

// Blanks (NUL bytes among them, as a crash may leave in a file's tail) are
// skipped, but an endless run of them, as /dev/zero gives, is no text.
TEST(FileTools, AnEndlessRunOfBlanksIsRefused) {
    // The limit is 16 MiB, 16,777,216 bytes: exactly that many NUL bytes before a statement still
    // read, and one byte more, NUL or space alike, is refused.
    const std::size_t most = std::size_t(16) << 20;
    EXPECT_EQ(ReadStatements(std::string(most, '\0') + "[Rows = 1]", nullptr, false, 2), "val:Rows=1] | END");
    for (const std::string& tail : {std::string(most + 1, '\0'), std::string(most + 1, ' ')}) {
        Raised r = Catch([&] { ReadStatements(tail + "[Rows = 1]", nullptr, false, 1); });
        EXPECT_EQ(r.message, "More than 16 MB of blanks in a row");
        EXPECT_EQ(r.category, "Bad File");
        EXPECT_EQ(r.location, "FileTools::GetStatement");
    }
    // /dev/zero never ends, so without the limit the reader would skip blanks forever; it must
    // stop with the same message.
    std::ifstream zero;
    ASSERT_TRUE(FileTools::OpenInput(zero, "/dev/zero"));
    EXPECT_EQ(Catch([&] { FileTools().GetStatement(nullptr, zero, false); }).message,
              "More than 16 MB of blanks in a row");
}

// Tags are matched without regard to case ("data" against "DATA"), and so is an expected value
// ("LINEAR" against "linear"). A null tag takes any begin. "3x" reads as 3, since trailing
// characters after the digits are ignored.
TEST(FileTools, CheckersAcceptTheExpectedStatement) {
    std::istringstream in;
    EXPECT_EQ(FileTools::GetStateBegin(Begin("data"), in, "DATA"), "data");
    EXPECT_EQ(FileTools::GetStateBegin(Begin("Any"), in, nullptr), "Any");
    EXPECT_NO_THROW(FileTools::GetStateEnd(End(), in));
    EXPECT_EQ(FileTools::GetStateTagValString(Val("rows", "Abc"), in, "Rows"), "Abc");
    EXPECT_NO_THROW(FileTools::GetStateTagValString(Val("Method", "LINEAR"), in, "method", "linear"));
    EXPECT_EQ(FileTools::GetStateTagValLong(Val("Rows", "-12"), in, "ROWS"), -12);
    EXPECT_EQ(FileTools::GetStateTagValLong(Val("Rows", "3x"), in, "Rows"), 3);
    EXPECT_EQ(FileTools::GetStateTagValDouble(Val("Rate", "0.25"), in, "rate"), 0.25);
    EXPECT_EQ(FileTools::GetStateTokenDouble(Token("2.5e-3x"), in), 0.0025);
    // The smallest long is written as -9223372036854775807L - 1 because 9223372036854775808 does
    // not fit in a long literal.
    EXPECT_EQ(FileTools::str2long(in, "-9223372036854775808"), -9223372036854775807L - 1);
    EXPECT_EQ(FileTools::str2double(in, ".75"), 0.75);
}

// Each checker fed the wrong kind of statement, the wrong tag or the wrong value throws a Bad File
// error naming itself. A value that is not an integer, or that overflows a long, fails as
// message-only.
TEST(FileTools, CheckersRejectOtherStatementsWithTheirMessages) {
    std::istringstream in;
    struct Case {
        std::function<void()> check;
        const char* message;
        const char* location;  // null: message-only error
    } cases[] = {
        {[&] { FileTools::GetStateBegin(Token("x"), in, nullptr); }, "start of block expected",
         "FileTools::GetStateBegin"},
        {[&] { FileTools::GetStateBegin(Begin("Data"), in, "DataSet"); }, "[DataSet] expected",
         "FileTools::GetStateBegin"},
        {[&] { FileTools::GetStateBegin(Val("Data", "1"), in, "Data"); }, "[Data] expected",
         "FileTools::GetStateBegin"},
        {[&] { FileTools::GetStateEnd(Begin("Data"), in); }, "End Tag expected", "FileTools::GetStateEnd"},
        {[&] { FileTools::GetStateTagValString(Val("Inputs", "3"), in, "Rows"); }, "[Rows = <string>] expectedInputs",
         "FileTools::GetStateTagValString"},
        {[&] { FileTools::GetStateTagValString(End(), in, "Rows"); }, "[Rows = <string>] expected",
         "FileTools::GetStateTagValString"},
        {[&] { FileTools::GetStateTagValString(Begin("Rows"), in, "Rows", "3"); }, "[Rows = <string>] expectedRows",
         "FileTools::GetStateTagValString"},
        {[&] { FileTools::GetStateTagValString(Val("Method", "cubic"), in, "Method", "Linear"); },
         "[Method = Linear] expected", "FileTools::GetStateTagValString"},
        {[&] { FileTools::GetStateTagValLong(Begin("Rows"), in, "Rows"); }, "[Rows = <integer>] expected",
         "FileTools::GetStateTagValLong"},
        {[&] { FileTools::GetStateTagValDouble(Val("Rates", "1"), in, "Rate"); }, "[Rate = <number>] expected",
         "FileTools::GetStateTagValDouble"},
        {[&] { FileTools::GetStateTokenDouble(Begin("1"), in); }, "Token (number) expected",
         "FileTools::GetStateTokenDouble"},
        {[&] { FileTools::GetStateTagValLong(Val("Rows", "x3"), in, "Rows"); }, "integer-expected", nullptr},
        {[&] { FileTools::GetStateTagValLong(Val("Rows", "9223372036854775808"), in, "Rows"); }, "integer-expected",
         nullptr},
        {[&] { FileTools::GetStateTagValDouble(Val("Rate", "."), in, "Rate"); }, "number-expected", nullptr},
        {[&] { FileTools::GetStateTokenDouble(Token("-1e999"), in); }, "number-expected", nullptr},
    };
    // stdout is captured so that GetStateTokenDouble's printed trace does not reach the test
    // output.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Raised r = Catch(c.check);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(r.raised) << c.message;
        EXPECT_EQ(r.message, c.message);
        // Category and location appear together or not at all: errors that carry a location are
        // Bad File, and message-only ones carry neither.
        EXPECT_EQ(r.hasCategory, c.location != nullptr) << c.message;
        EXPECT_EQ(r.hasLocation, c.location != nullptr) << c.message;
        if (c.location) {
            EXPECT_EQ(r.category, "Bad File") << c.message;
            EXPECT_EQ(r.location, c.location) << c.message;
        }
    }
}

// GetStateTokenDouble prints "p=" with the bad word before throwing, while str2long prints
// nothing; both throw message-only errors.
TEST(FileTools, ANumberThatIsNoNumberIsWrittenToStandardOutputFirst) {
    std::istringstream in;
    testing::internal::CaptureStdout();
    Raised r = Catch([&] { FileTools::GetStateTokenDouble(Token("abc"), in); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "p=abc\n");
    EXPECT_EQ(r.message, "number-expected");
    testing::internal::CaptureStdout();
    r = Catch([&] { FileTools::str2long(in, "abc"); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "integers write no trace";
    EXPECT_EQ(r.message, "integer-expected");
}

// With brackets each statement takes its own line; without, it is a bare item followed by a space.
// An END with no tag writes nothing. Doubles are written in fixed notation with the given digits,
// so 1e20 at 2 digits gives twenty-one digits and ".00", and -2.5 at 0 digits gives "-2".
TEST(FileTools, WritersWriteByteForByte) {
    struct Case {
        std::function<void(std::ostream&)> write;
        const char* expected;
    } cases[] = {
        {[](std::ostream& o) {
             FileTools::PutStatement(TStatement{StateEnd, "Data", {}, false}, o, true);
         },
         "[~Data]\n"},
        {[](std::ostream& o) { FileTools::PutStatement(End(), o, true); }, ""},
        {[](std::ostream& o) { FileTools::PutStatement(Token("0.5"), o, true); }, "0.5 "},
        {[](std::ostream& o) { FileTools::PutStatement(Token("0.5"), o, false); }, "0.5 "},
        {[](std::ostream& o) { FileTools::PutStatement(Begin("Data"), o, true); }, "[Data]\n"},
        {[](std::ostream& o) { FileTools::PutStatement(Begin("Data"), o, false); }, "Data "},
        {[](std::ostream& o) { FileTools::PutStatement(Val("Rows", "12"), o, true); }, "[Rows = 12]\n"},
        {[](std::ostream& o) { FileTools::PutStatement(Val("Rows", "12"), o, false); }, "Rows=12 "},
        {[](std::ostream& o) {
             FileTools::PutStatement(TStatement{StateVersion, {}, {}, false}, o, true);
         },
         "[FormatVersion = 1.0]\n\n"},
        {[](std::ostream& o) { FileTools::PutStateVersion(o); }, "[FormatVersion = 1.0]\n\n"},
        {[](std::ostream& o) { FileTools::PutStateBegin(o, "Data", true); }, "[Data]\n"},
        {[](std::ostream& o) { FileTools::PutStateBegin(o, "B", false); }, "B "},
        {[](std::ostream& o) { FileTools::PutStateEnd(o, "Data"); }, "[~Data]\n"},
        {[](std::ostream& o) { FileTools::PutStateEnd(o, ""); }, ""},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "Method", "linear", true); }, "[Method = linear]\n"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "Inputs", 4L, true); }, "[Inputs = 4]\n"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "N", -9223372036854775807L - 1, false); },
         "N=-9223372036854775808 "},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "Rate", 0.5, 9, false); }, "Rate=0.500000000 "},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "X", 1234.5, 15, true); }, "[X = 1234.500000000000000]\n"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "X", -2.5, 0, true); }, "[X = -2]\n"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "X", 1e20, 2, true); }, "[X = 100000000000000000000.00]\n"},
        {[](std::ostream& o) {
             // A group is an open bracket, bare items written with brackets off, then a close
             // bracket with a line end, giving "[A=0.5 B ]\n".
             FileTools::PutStateOpenBracket(o, true);
             FileTools::PutStateTagVal(o, "A", 0.5, 1, false);
             FileTools::PutStateBegin(o, "B", false);
             FileTools::PutStateCloseBracket(o, true, true);
         },
         "[A=0.5 B ]\n"},
        {[](std::ostream& o) { FileTools::PutStateCloseBracket(o, true, false); }, "]"},
        {[](std::ostream& o) {
             // With brackets off, both the open and the close bracket write nothing.
             FileTools::PutStateOpenBracket(o, false);
             FileTools::PutStateCloseBracket(o, false, true);
         },
         ""},
        {[](std::ostream& o) { FileTools::PutBlankLine(o); }, "\n"},
    };
    // Each writer runs on a fresh string stream, so the expected text is the complete output of
    // that call.
    for (const Case& c : cases) {
        std::ostringstream out;
        c.write(out);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// "[ ~a]" reads as the begin tag "~a", but "[~a]" is an end tag: a bracketed
// tag that begins with '~' is refused before anything is written. Without
// brackets, or with the '~' further on, it reads back and is written.
TEST(FileTools, TagsThatWouldReadBackAsEndTagsAreRefused) {
    // The blank after '[' keeps "~a" from joining "[" into the end-tag token "[~", so this reads
    // back as a begin whose tag is "~a".
    std::istringstream in("[ ~a]");
    const TStatement read = FileTools().GetStatement(nullptr, in, false);
    EXPECT_EQ(Describe(read), "beg:~a]");
    struct Case {
        std::function<void(std::ostream&)> write;
        const char* location;
    } cases[] = {
        {[&](std::ostream& o) { FileTools::PutStatement(read, o, true); }, "FileTools::PutStatement"},
        {[](std::ostream& o) { FileTools::PutStatement(Val("~a", "1"), o, true); }, "FileTools::PutStatement"},
        {[](std::ostream& o) { FileTools::PutStateBegin(o, "~a", true); }, "FileTools::PutStateBegin"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "~a", "x", true); }, "FileTools::PutStateTagVal"},
        {[](std::ostream& o) { FileTools::PutStateTagVal(o, "~a", 4L, true); }, "FileTools::PutStateTagVal"},
    };
    // The refusal must come before any byte is written, so a failed statement leaves no partial
    // text in the output.
    for (const Case& c : cases) {
        std::ostringstream out;
        Raised r = Catch([&] { c.write(out); });
        EXPECT_EQ(r.message, "Tag \"~a\" would read back as an end tag");
        EXPECT_EQ(r.category, "Bad Parameter");
        EXPECT_EQ(r.location, c.location);
        EXPECT_EQ(out.str(), "");
    }
    // Without brackets a leading '~' is written as it is, and a '~' that is not first is fine even
    // in brackets.
    std::ostringstream out;
    FileTools::PutStatement(read, out, false);
    FileTools::PutStateTagVal(out, "~b", "x", false);
    FileTools::PutStateBegin(out, "a~", true);
    EXPECT_EQ(out.str(), "~a ~b=x [a~]\n");
}

TEST(FileTools, AWrittenFileReadsBack) {
    TestSupport::TempDir dir;
    std::string path = dir.File("net.txt");
    {
        // Binary mode writes "\n" as one byte on every platform, and the file is closed when this
        // block ends, before it is read.
        std::ofstream out(path, std::ios::binary);
        FileTools::PutStateVersion(out);
        FileTools::PutStateBegin(out, "Data", true);
        FileTools::PutStateTagVal(out, "Rows", 2L, true);
        FileTools::PutStateTagVal(out, "Rate", 0.125, 3, true);
        FileTools::PutStateOpenBracket(out, true);
        FileTools::PutStateTagVal(out, "A", "x", false);
        FileTools::PutStateBegin(out, "B", false);
        FileTools::PutStateCloseBracket(out, true, true);
        FileTools::PutStatement(Token("-1.5"), out, true);
        FileTools::PutStatement(Token("2e3"), out, true);
        FileTools::PutBlankLine(out);
        FileTools::PutStateEnd(out, "Data");
    }
    std::ifstream in(path, std::ios::binary);
    FileTools ft;
    // The begin's tag, as read, becomes the block tag for every later read, so "[~Data]" ends that
    // block.
    std::string data = FileTools::GetStateBegin(ft.GetStatement(nullptr, in, false), in, "Data");
    EXPECT_EQ(FileTools::GetStateTagValLong(ft.GetStatement(data, in, false), in, "Rows"), 2);
    EXPECT_EQ(FileTools::GetStateTagValDouble(ft.GetStatement(data, in, false), in, "Rate"), 0.125);
    // The group's '[' is taken as a plain token, and its items are then read in group mode with
    // bare set.
    EXPECT_EQ(ft.GetToken(in), "[");
    EXPECT_EQ(Describe(ft.GetStatement(data, in, true)), "val:A=x...");
    EXPECT_EQ(Describe(ft.GetStatement(data, in, true)), "beg:B]");
    EXPECT_EQ(FileTools::GetStateTokenDouble(ft.GetStatement(data, in, false), in), -1.5);
    EXPECT_EQ(FileTools::GetStateTokenDouble(ft.GetStatement(data, in, false), in), 2000.0);
    // The first check meets "[~Data]"; the second, with no block open, meets the end of input,
    // which also reads as END.
    FileTools::GetStateEnd(ft.GetStatement(data, in, false), in);
    FileTools::GetStateEnd(ft.GetStatement(nullptr, in, false), in);
}

namespace {

// A stream buffer that cannot seek, as a pipe's.
class NoSeekBuffer : public std::stringbuf {
public:
    explicit NoSeekBuffer(const std::string& text) : std::stringbuf(text) {}

protected:
    // A failed position, as pos_type(-1) reports it, is how a stream without seeking, such as a
    // pipe, answers every seek.
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(-1); }
};

}  // namespace

// Readers bound declared counts by the bytes left; where the input ends is
// found once, as it is opened.
TEST(TInputEnd, TellsTheBytesLeftOfARegularFileOrASeekableStreamOnly) {
    std::istringstream abc("abc");
    // A default TInputEnd has measured nothing and knows no bytes left, whatever the stream holds.
    EXPECT_EQ(TInputEnd().BytesLeft(abc), std::nullopt);

    std::istringstream text("[Rows = 12] rest");
    FileTools ft;
    ft.GetStatement(nullptr, text, false);
    // Measured after the first statement is read, the end lies five bytes on, " rest". After
    // "rest" is read, none are left.
    const std::optional<TInputEnd> end = TInputEnd::Measure(text);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->BytesLeft(text), 5);
    EXPECT_EQ(ft.GetToken(text), "rest") << "measuring leaves the stream where it was";
    EXPECT_EQ(end->BytesLeft(text), 0);

    NoSeekBuffer pipe("[Rows = 12]");
    std::istream piped(&pipe);
    // Measuring a stream that cannot seek still succeeds, but the count of bytes left stays
    // unknown.
    const std::optional<TInputEnd> unknown = TInputEnd::Measure(piped);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->BytesLeft(piped), std::nullopt);

    TestSupport::TempDir dir;
    const std::string file = dir.File("in.txt");
    TestSupport::WriteFile(file, "[Rows = 12]\n");
    std::ifstream in;
    TInputEnd fileEnd;
    // The file's 12 bytes are all left when it is opened; after "[Rows = 12]" only the '\n'
    // remains.
    ASSERT_TRUE(FileTools::OpenInput(in, file, fileEnd));
    EXPECT_EQ(fileEnd.BytesLeft(in), 12);
    ft.GetStatement(nullptr, in, false);
    EXPECT_EQ(fileEnd.BytesLeft(in), 1);

    // A device may seek and still read without end; a folder is no input.
    std::ifstream zero;
    TInputEnd zeroEnd;
    // /dev/zero opens and may seek, yet it has no end to count to, so its bytes left stay unknown.
    ASSERT_TRUE(FileTools::OpenInput(zero, "/dev/zero", zeroEnd));
    EXPECT_EQ(zeroEnd.BytesLeft(zero), std::nullopt);
    std::ifstream folder;
    // OpenInput refuses a folder and returns false.
    EXPECT_FALSE(FileTools::OpenInput(folder, dir.Path(), zeroEnd));
}
