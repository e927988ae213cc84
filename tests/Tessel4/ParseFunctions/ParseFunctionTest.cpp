/*
 * Tests the free functions of TParseFunction on whole parameter texts. GetArgument finds a keyword
 * as a blank-bounded word and gives the next word, converting it to long, double or bool when
 * asked. GetString reads a quoted value with backslash escapes, and GetArguments with ParseArray
 * split a brace list into elements. Failures come back as negative codes. A single target is left
 * alone, and a typed array is emptied. Trimming and formatting helpers are checked as well.
 */
#include "Tessel4/ParseFunctions/ParseFunction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PF = TParseFunction;

using Texts = std::vector<std::string>;

TEST(TParseFunction, FindsAKeywordOnlyAsAWholeBlankBoundedWordFirstOccurrence) {
    struct Case {
        const char* text;
        const char* keyword;
        int code;
        const char* word;
    } cases[] = {
        {"Inputs 3 Outputs 2", "Inputs", 0, "3"},
        {"Inputs 3 Outputs 2", "Outputs", 0, "2"},
        {"Inputs 3 Outputs 2", " Inputs ", 0, "3"},  // the keyword is trimmed
        {"Inputs 3 Outputs 2", "Input", -201, "?"},
        {"Inputs 3 Outputs 2", "puts", -201, "?"},
        {"Inputs     3", "Inputs", 0, "3"},
        {"InputsX 1 Inputs 2", "Inputs", 0, "2"},  // a longer word is passed over
        {"Inputs 4 Inputs 5", "Inputs", 0, "4"},   // the first occurrence wins
        {"Inputs\t3", "Inputs", -201, "?"},        // a tab is no separator
        {"A 1\tInputs 3", "Inputs", -201, "?"},
        {"Inputs 3 Epochs", "Epochs", 0, ""},  // last word: empty value
        {"Inputs 3 Epochs   ", "Epochs", 0, ""},
        {"Name \"x Inputs 9\" Inputs 3", "Inputs", 0, "9\""},  // quotes are not seen
        {"Inputs 3", "3", 0, ""},
        {"", "Inputs", -201, "?"},
    };
    for (const Case& c : cases) {
        // Starting from "?" shows that rows returning -201 leave the word untouched.
        std::string word = "?";
        EXPECT_EQ(PF::GetArgument(c.text, c.keyword, word), c.code) << c.text << " / " << c.keyword;
        EXPECT_EQ(word, c.word) << c.text << " / " << c.keyword;
        // No text here has a '{' after the keyword, so IsArray is false in every row.
        EXPECT_EQ(PF::IsArray(c.text, c.keyword), false);
    }
    // TagPresent is a case-sensitive substring test that even spans words, as "s 3 O" shows.
    EXPECT_TRUE(PF::TagPresent("Inputs 3 Outputs 2", "Input"));
    EXPECT_TRUE(PF::TagPresent("Inputs 3 Outputs 2", "s 3 O"));
    EXPECT_FALSE(PF::TagPresent("Inputs 3", "inputs"));
}

TEST(TParseFunction, TokenToBoolAcceptsOnlyTheFourLowerCaseWords) {
    struct Case {
        const char* text;
        int code;
        bool flag;
    } cases[] = {
        {"on", 0, true},     {"true", 0, true},  {"off", 0, false},    {"false", 0, false},
        {"  on  ", 0, true}, {"ON", -207, true}, {"On", -207, true},   {"True", -207, true},
        {"1", -207, true},   {"", -207, true},   {"\ton", -207, true}, {"o n", -207, true},
    };
    for (const Case& c : cases) {
        bool flag = true;  // untouched on failure
        // On success rows the flag starts as the opposite of the expected value, so the write can
        // be seen. On failure rows it starts true and must stay true.
        if (c.code == 0) flag = !c.flag;
        EXPECT_EQ(PF::TokenToBool(c.text, flag), c.code) << "'" << c.text << "'";
        EXPECT_EQ(flag, c.flag) << "'" << c.text << "'";
    }
    EXPECT_STREQ(PF::BoolToToken(true), "true");
    EXPECT_STREQ(PF::BoolToToken(false), "false");
}

TEST(TParseFunction, TypedArgumentsConvertTheWordOrLeaveTheValueAlone) {
    struct LongCase {
        const char* text;
        int code;
        long value;
    } longs[] = {
        {"N 12", 0, 12},     {"N -7 M 1", 0, -7}, {"N 12abc", 0, 12},
        {"N abc", -206, 99}, {"N", -206, 99},     {"N 99999999999999999999", -206, 99},
        {"M 1", -201, 99},
    };
    for (const LongCase& c : longs) {
        long v = 99;
        EXPECT_EQ(PF::GetArgument(c.text, "N", v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct RealCase {
        const char* text;
        int code;
        double value;
    } reals[] = {
        {"R 0.5", 0, 0.5},      {"R -2e3x", 0, -2000.0}, {"R .", -205, 9.0}, {"R x", -205, 9.0},
        {"R 1e400", -205, 9.0}, {"R", -205, 9.0},        {"S 1", -201, 9.0},
    };
    for (const RealCase& c : reals) {
        double v = 9.0;
        EXPECT_EQ(PF::GetArgument(c.text, "R", v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct BoolCase {
        const char* text;
        int code;
        bool value;
    } bools[] = {
        {"Log on", 0, true},    {"Log true", 0, true}, {"Log off", 0, false},   {"Log false", 0, false},
        {"Log On", -207, true}, {"Log", -207, true},   {"Logs on", -201, true},
    };
    for (const BoolCase& c : bools) {
        bool v = !c.value;
        if (c.code != 0) v = true;
        EXPECT_EQ(PF::GetArgument(c.text, "Log", v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(TParseFunction, GetStringResolvesEscapesAndRefusesRunawayStrings) {
    struct Case {
        const char* text;
        int code;
        const char* value;
    } cases[] = {
        {"Name \"a b\" X 1", 0, "a b"},  {"Name   \"x\"", 0, "x"},       {R"(Name "say \"hi\"")", 0, R"(say "hi")"},
        {R"(Name "a\\b")", 0, R"(a\b)"}, {R"(Name "a\nb")", 0, "anb"},   {"Name \"a#{b}\"", 0, "a#{b}"},
        {"Name \"\"", -203, "old"},      {"Name abc", -203, "old"},      {"Name \"abc", -203, "old"},
        {R"(Name "abc\")", -203, "old"}, {R"(Name "abc\)", -203, "old"}, {"Name", -203, "old"},
        {"Names \"x\"", -201, "old"},
    };
    for (const Case& c : cases) {
        std::string v = "old";
        EXPECT_EQ(PF::GetString(c.text, "Name", v), c.code) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(TParseFunction, ParseArraySplitsAtUnescapedCommasUpToTheClosingBrace) {
    struct Case {
        const char* text;
        Texts elements;
    } cases[] = {
        {"{1,2,3}", {"1", "2", "3"}},
        {"{}", {""}},
        {"{1,,3}", {"1", "", "3"}},
        {"{,}", {"", ""}},
        {"{1,}", {"1", ""}},
        {R"({a\,b})", {"a,b"}},
        {R"({a\}b,\\})", {"a}b", "\\"}},
        {"{1, 2}", {"1", " 2"}},
        {"{1,2", {"1", "2"}},  // unterminated: the text's end closes it
        {"{1,2} 3,4}", {"1", "2"}},
        {"{\"x\",{y}", {"\"x\"", "{y"}},
        {"{a\\", {"a"}},
    };
    for (const Case& c : cases) {
        long count = -1;
        EXPECT_EQ(PF::ParseArray(c.text, count), c.elements) << c.text;
        // The count always equals the number of elements returned.
        EXPECT_EQ(count, static_cast<long>(c.elements.size())) << c.text;
    }
}

TEST(TParseFunction, GetArgumentsTakesTheFirstBraceAfterTheKeyword) {
    Texts values{"old"};
    long count = 7;
    // The first '{' after the keyword is taken even past other keywords, so A gets B's list.
    EXPECT_EQ(PF::GetArguments("A 5 B {1,2}", "A", values, count), 0);
    EXPECT_EQ(values, (Texts{"1", "2"}));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(PF::IsArray("A 5 B {1,2}", "A"));
    // "B 5" does not occur in the text, so IsArray is false.
    EXPECT_FALSE(PF::IsArray("A 5 B {1,2}", "B 5"));

    values = {"old"};
    count = 7;
    // The keyword exists but no '{' follows it, so -208 leaves both values and count untouched.
    EXPECT_EQ(PF::GetArguments("B {1} A 5", "A", values, count), -208);  // untouched
    EXPECT_EQ(values, Texts{"old"});
    EXPECT_EQ(count, 7);

    // A missing keyword empties the values and zeroes the count.
    EXPECT_EQ(PF::GetArguments("B {1}", "A", values, count), -201);  // emptied
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(count, 0);

    EXPECT_EQ(PF::GetArguments("Names {sepal length,petal} X {z}", "Names", values, count), 0);
    EXPECT_EQ(values, (Texts{"sepal length", "petal"}));
}

TEST(TParseFunction, TypedArraysConvertEveryElementOrComeBackEmpty) {
    struct Case {
        const char* text;
        int longCode, realCode, boolCode;
    } cases[] = {
        {"K {1, 2,3}", 0, 0, -207}, {"K {1,x,3}", -206, -205, -207}, {"K {on,off}", -206, -205, 0},
        {"K {0.5,2}", 0, 0, -207},  // "%ld" reads the 0 of 0.5
        {"K {}", -206, -205, -207}, {"K 5", -208, -208, -208},       {"J {1}", -201, -201, -201},
    };
    for (const Case& c : cases) {
        std::vector<long> longs{42};
        std::vector<double> reals{4.2};
        std::vector<bool> bools{true};
        long n1 = 9, n2 = 9, n3 = 9;
        EXPECT_EQ(PF::GetArguments(c.text, "K", longs, n1), c.longCode) << c.text;
        EXPECT_EQ(PF::GetArguments(c.text, "K", reals, n2), c.realCode) << c.text;
        EXPECT_EQ(PF::GetArguments(c.text, "K", bools, n3), c.boolCode) << c.text;
        if (c.longCode != 0) {
            EXPECT_TRUE(longs.empty() && n1 == 0) << c.text;
        }
        if (c.realCode != 0) {
            EXPECT_TRUE(reals.empty() && n2 == 0) << c.text;
        }
        if (c.boolCode != 0) {
            EXPECT_TRUE(bools.empty() && n3 == 0) << c.text;
        }
    }
    std::vector<long> longs;
    std::vector<double> reals;
    std::vector<bool> bools;
    long n = 0;
    ASSERT_EQ(PF::GetArguments("K {1, 2,3}", "K", longs, n), 0);
    EXPECT_EQ(longs, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(n, 3);
    ASSERT_EQ(PF::GetArguments("K {0.5, -1e2}", "K", reals, n), 0);
    EXPECT_EQ(reals, (std::vector<double>{0.5, -100.0}));
    // Blanks around flag words are trimmed, so " on" and "off " both convert.
    ASSERT_EQ(PF::GetArguments("K { on,off }", "K", bools, n), 0);
    EXPECT_EQ(bools, (std::vector<bool>{true, false}));
    EXPECT_EQ(n, 2);
}

TEST(TParseFunction, ArrayToArrayWritesBraceTexts) {
    // Numbers are joined by ", " and texts by "," with no blank. A negative count gives "{}".
    EXPECT_EQ(PF::ArrayToArray(std::vector<long>{1, 2, 3}), "{1, 2, 3}");
    EXPECT_EQ(PF::ArrayToArray(std::vector<long>{-5}), "{-5}");
    EXPECT_EQ(PF::ArrayToArray(std::vector<long>{}), "{}");
    // Doubles keep twelve significant digits, so 1/3 prints as twelve 3s, and very large values
    // switch to exponent form.
    EXPECT_EQ(PF::ArrayToArray(std::vector<double>{1.0 / 3.0}), "{0.333333333333}");
    EXPECT_EQ(PF::ArrayToArray(std::vector<double>{0.5, 1.25, 1e20}), "{0.5, 1.25, 1e+20}");
    EXPECT_EQ(PF::ArrayToArray(Texts{"a", "b", "c d"}), "{a,b,c d}");
    EXPECT_EQ(PF::ArrayToArray(Texts{}), "{}");
    const long one[] = {1};
    EXPECT_EQ(PF::ArrayToArray(one, -1), "{}");
}

TEST(TParseFunction, TrimmingTouchesBlanksOnly) {
    struct Case {
        const char* text;
        const char* trim;
        const char* ltrim;
        const char* rtrim;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
    };
    for (const Case& c : cases) {
        // Only the blank character is trimmed, so tabs survive at both ends.
        EXPECT_EQ(PF::Trim(c.text), c.trim);
        EXPECT_EQ(PF::LTrim(c.text), c.ltrim);
        EXPECT_EQ(PF::RTrim(c.text), c.rtrim);
    }
    // GetCommand gives the first word after the leading blanks, and the empty text for an
    // all-blank line.
    EXPECT_EQ(PF::GetCommand("  load  file x "), "load");
    EXPECT_EQ(PF::GetCommand("   "), "");
    EXPECT_EQ(PF::Pad("a"), " a ");
    EXPECT_EQ(PF::StrRev("abc"), "cba");
    EXPECT_EQ(PF::AssembleString(Texts{"a", "", "bc"}), "abc");
}

TEST(TParseFunction, ValuesHaveNoLengthLimit) {
    std::string word(5000, 'w');
    std::string element(3000, 'e');
    // The word, the quoted string and the list element are all far longer than a typical line, and
    // each comes back whole.
    std::string text = "Word " + word + " Name \"" + word + "\" List {" + element + ",x}";
    std::string v;
    ASSERT_EQ(PF::GetArgument(text, "Word", v), 0);
    EXPECT_EQ(v, word);
    ASSERT_EQ(PF::GetString(text, "Name", v), 0);
    EXPECT_EQ(v, word);
    Texts list;
    long n = 0;
    ASSERT_EQ(PF::GetArguments(text, "List", list, n), 0);
    EXPECT_EQ(list, (Texts{element, "x"}));
}
