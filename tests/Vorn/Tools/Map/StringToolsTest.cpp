/*
 * Checks the TStringTools helpers with tables of cases. Tokenize splits on any of a set of
 * delimiter characters and replaces the output vector's old contents. FindAndReplace makes one
 * left-to-right pass that never searches replaced text again. HasSubstring is case sensitive.
 * StgToBool accepts only the exact texts "1" and "0". Trim removes spaces but no other blanks.
 * ToUpper changes only ASCII letters. ToString writes integers in decimal and doubles in general
 * notation with six significant digits.
 */
#include "Vorn/Tools/Map/StringTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Raised.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(StringToolsTest, TokenizeGivesTheRunsBetweenDelimiters) {
    struct Case {
        std::string text, delimiters;
        Tokens tokens;
    };
    // A run of delimiters gives no empty tokens: "1:0::1:" yields three. An empty delimiter set
    // keeps the whole text as one token. Text that is empty or made only of delimiters gives none.
    const Case cases[] = {
        {"1:0::1:", ":", {"1", "0", "1"}}, {":a:", ":", {"a"}}, {"", ":", {}}, {":::", ":", {}}, {"abc", "", {"abc"}},
        {"a b,c", " ,", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // The vector starts with stale tokens, so the cases show that Tokenize clears it rather
        // than appending.
        Tokens tokens{"old", "tokens"};
        TStringTools::Tokenize(c.text, tokens, c.delimiters);
        EXPECT_EQ(tokens, c.tokens) << "'" << c.text << "'";
    }
}

TEST(StringToolsTest, FindAndReplaceReplacesLeftToRightWithoutRescanning) {
    struct Case {
        std::string text, search, replacement, result;
    };
    // "aaa" with "a" to "aa" ends with six a's rather than looping, because inserted text is not
    // searched again. "aaaa" with "aa" to "b" gives "bb", because the search resumes after each
    // match, so matches never overlap.
    const Case cases[] = {
        {"{1,2,}", ",}", "}", "{1,2}"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"abc", "x", "y", "abc"},
        {"aaaa", "aa", "b", "bb"},
        {"class CLASSNAME", "CLASSNAME", "MyCLASSNAME", "class MyCLASSNAME"},
        {"x-x-", "x", "", "--"},
        {"", "a", "b", ""},
        // An empty search text leaves the text as it is.
        {"abc", "", "z", "abc"},
        {"abc", "", "", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TStringTools::FindAndReplace(c.text, c.search, c.replacement), c.result)
            << "'" << c.text << "' '" << c.search << "'";
    }
}

TEST(StringToolsTest, FindAndReplaceOnALongTextWithManyReplacements) {
    // Ten megabytes with 50,000 replacements that change the length: one
    // pass, so this is quick even under the sanitizers.
    std::string block(200, 'x');
    std::string text;
    for (int i = 0; i < 50000; ++i) text += block + ",}";
    std::string result = TStringTools::FindAndReplace(text, ",}", "}");
    // Each replacement is one character shorter, so the result is 50,000 characters shorter.
    ASSERT_EQ(result.size(), text.size() - 50000);
    // The result opens with the first block shortened to 201 characters, then the first x of the
    // next block.
    EXPECT_EQ(result.substr(0, 202), block + "}" + "x");
    EXPECT_EQ(result.find(",}"), std::string::npos);
}

TEST(StringToolsTest, HasSubstring) {
    EXPECT_TRUE(TStringTools::HasSubstring("abcdef", "cde"));
    // An empty search text counts as found in any text, even an empty one.
    EXPECT_TRUE(TStringTools::HasSubstring("abc", ""));
    EXPECT_TRUE(TStringTools::HasSubstring("", ""));
    EXPECT_FALSE(TStringTools::HasSubstring("abc", "abcd"));
    EXPECT_FALSE(TStringTools::HasSubstring("abc", "C"));
}

TEST(StringToolsTest, StgToBoolTakesOnlyOneAndZero) {
    EXPECT_TRUE(TStringTools::StgToBool("1"));
    EXPECT_FALSE(TStringTools::StgToBool("0"));
    // Spaces around the digit, an empty text, "01" and words all raise the same error.
    for (const char* bad : {"true", "false", " 1", "1 ", "", "01", "2"}) {
        EXPECT_EQ(TestSupport::RaisedTexts([&] { TStringTools::StgToBool(bad); }),
                  "Invalid boolean string in TStringTools::HasSubstring | Bad Parameter | TStringTools::StgToBool")
            << "'" << bad << "'";
    }
}

TEST(StringToolsTest, TrimRemovesOnlySpaces) {
    struct Case {
        std::string text, result;
    };
    // Only ' ' is removed. Tabs at either end stay, and trimming stops at the first tab, so " \tx"
    // keeps "\tx".
    const Case cases[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta \t", "\ta \t"}, {" \tx", "\tx"}, {"ab", "ab"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TStringTools::Trim(text);
        EXPECT_EQ(text, c.result) << "'" << c.text << "'";
    }
}

TEST(StringToolsTest, ToUpperChangesOnlyAsciiLetters) {
    std::string text = "Fruit_class9 az{}";
    text += static_cast<char>(0xE9);  // a byte above 127 stays as it is
    text += static_cast<char>(0xFF);
    TStringTools::ToUpper(text);
    std::string expected = "FRUIT_CLASS9 AZ{}";
    expected += static_cast<char>(0xE9);
    expected += static_cast<char>(0xFF);
    EXPECT_EQ(text, expected);
}

TEST(StringToolsTest, ToStringWritesDecimalAndGeneralNotation) {
    EXPECT_EQ(TStringTools::ToString(3), "3");
    EXPECT_EQ(TStringTools::ToString(-42), "-42");
    EXPECT_EQ(TStringTools::ToString(1234567890123L), "1234567890123");
    EXPECT_EQ(TStringTools::ToString(-7L), "-7");
    struct Case {
        double x;
        const char* text;
    };
    // The expected texts follow printf's %g. 0.1234567 rounds to six digits, 0.00001 falls below
    // 1e-4 and turns to exponent form, and 1234567 needs seven digits, so it becomes 1.23457e+06
    // while 123456 stays whole.
    const Case cases[] = {
        {-0.25, "-0.25"},        {1.0, "1"},         {0.5, "0.5"},       {2.0, "2"},
        {0.1234567, "0.123457"}, {0.00001, "1e-05"}, {0.0001, "0.0001"}, {1234567.0, "1.23457e+06"},
        {123456.0, "123456"},    {0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(TStringTools::ToString(c.x), c.text) << c.x;
}

}  // namespace
