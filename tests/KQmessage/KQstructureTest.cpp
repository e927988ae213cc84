/*
 * These tests pin down TKQstructure, a keyword with an ordered list of tags whose values are
 * themselves structures, stored as text atoms. They also cover TException, which carries a
 * message, category, location and a shared details structure. The cases run through building a
 * structure with AssignRef, looking tags up and converting their values, removing tags, and
 * growing or copying the storage. They also run text through Parse and ToString and check the
 * errors raised on missing tags, wrong types and malformed text.
 */
#include "KQmessage/KQstructure.h"

#include <gtest/gtest.h>

#include <string>

#include "support/Raised.h"

using TestSupport::Raised;

namespace {

std::string DetailsText(const TException& e) { return e.Details() ? e.Details()->ToString() : "<none>"; }

}  // namespace

// An absent text is a null pointer, not an empty string, and a copy holds the same details pointer
// as its source.
TEST(TException, AbsentTextsDifferFromEmptyOnesAndCopiesShareDetails) {
    TException none;
    EXPECT_EQ(none.Message(), nullptr);
    EXPECT_EQ(none.Category(), nullptr);
    EXPECT_EQ(none.Location(), nullptr);
    TException messageOnly("m", nullptr);
    EXPECT_EQ(*messageOnly.Message(), "m");
    EXPECT_EQ(messageOnly.Category(), nullptr);
    TException full("m", "", "A::B", new TKQstructure("error"));
    EXPECT_EQ(*full.Category(), "");
    TException copy = full;
    EXPECT_EQ(copy.Details(), full.Details());
    EXPECT_EQ(copy.Details()->GetKeyword(), "error");
}

// Doubles are written with six decimals, so 0.0000004 is stored as "0.000000" and reads back as
// 0.0. Lookups ignore case, as "rate" and "SMALL" show.
TEST(TKQstructure, StoresEveryValueAsAnAtomOfText) {
    TKQstructure s("Params");
    s.AssignRef("Rate", 0.5);
    s.AssignRef("Count", 12L);
    s.AssignRef("Small", 0.0000004);
    s.AssignRef("On", true);
    s.AssignRef("Name", "OneOfN");
    EXPECT_EQ(s.ToString(), "(Params :Rate 0.500000 :Count 12 :Small 0.000000 :On true :Name OneOfN)");
    EXPECT_EQ(s.DerefThrow("rate").GetKeyword(), "0.500000");
    EXPECT_EQ(s.DerefDoubleThrow("SMALL"), 0.0);
}

// "Method" overwrites the value of "method" and keeps the first spelling and position, so two tags
// remain.
TEST(TKQstructure, ReplacesATagInPlaceWithoutRegardToCase) {
    TKQstructure s("x");
    s.AssignRef("method", "a");
    s.AssignRef("other", "b");
    s.AssignRef("Method", "c");
    ASSERT_EQ(s.GetNumTags(), 2);
    EXPECT_EQ(s.GetTag(0), "method");
    EXPECT_EQ(s.DerefThrow("METHOD").GetKeyword(), "c");
    // Assigning the very structure a tag holds keeps it alive.
    TKQstructure* v = s.DerefNull("other");
    s.AssignRef("other", v);
    EXPECT_EQ(s.DerefThrow("other").GetKeyword(), "b");
    // Index 2 is one past the two tags. The category is checked for null before it is
    // dereferenced.
    EXPECT_EQ(Raised([&] { s.GetTag(2); }).Category() ? *Raised([&] { s.GetTag(2); }).Category() : "", "Bad Parameter");
}

// The 17th tag grows the capacity from 16 to 32. A copy's capacity equals its tag count (3), and
// its next assignment grows it to 16 while the source keeps its 3 tags.
TEST(TKQstructure, CapacityDoublesFromSixteenAndCopiesAreExact) {
    TKQstructure s("x");
    EXPECT_EQ(s.GetCapacity(), 16);
    for (int i = 0; i < 17; ++i) s.AssignRef(("t" + std::to_string(i)).c_str(), static_cast<long>(i));
    EXPECT_EQ(s.GetCapacity(), 32);
    TKQstructure small("y");
    small.AssignRef("a", 1L);
    small.AssignRef("b", 2L);
    small.AssignRef("c", 3L);
    TKQstructure copy(small);
    EXPECT_EQ(copy.GetCapacity(), 3);
    copy.AssignRef("d", 4L);
    EXPECT_EQ(copy.GetCapacity(), 16);
    EXPECT_EQ(small.GetNumTags(), 3);
    TKQstructure assigned;
    assigned = small;
    // Self-assignment must leave the contents intact, as the ToString check below confirms.
    assigned = assigned;
    EXPECT_EQ(assigned.ToString(), "(y :a 1 :b 2 :c 3)");
}

// With three tags, removing "FIRST" (case ignored) moves "third" into slot 0. Removing an absent
// tag changes nothing.
TEST(TKQstructure, RemoveMovesTheLastEntryIntoTheGap) {
    TKQstructure s("x");
    s.AssignRef("first", 1L);
    s.AssignRef("second", 2L);
    s.AssignRef("third", 3L);
    s.remove("FIRST");
    s.remove("absent");
    EXPECT_EQ(s.ToString(), "(x :third 3 :second 2)");
}

// Booleans are read as true or false in any case. Any other text raises a type error.
TEST(TKQstructure, DerefErrorsCarryTheirTextsAndDetails) {
    TKQstructure s("x");
    s.AssignRef("yes", "yes");
    s.AssignRef("b1", "true");
    s.AssignRef("b2", "TRUE");
    s.AssignRef("b3", "False");
    EXPECT_TRUE(s.DerefBoolThrow("b1"));
    EXPECT_TRUE(s.DerefBoolThrow("b2"));
    EXPECT_FALSE(s.DerefBoolThrow("b3"));

    struct Case {
        TException e;
        const char* message;
        const char* location;
        const char* details;
    } cases[] = {
        {Raised([&] { s.DerefThrow("Rows"); }), "cannot find keyword Rows", "TKQstructure::DerefThrow",
         "(error :type invalid-message :expected Rows)"},
        {Raised([&] { s.DerefBoolThrow("missing"); }), "cannot find keyword missing", "TKQstructure::DerefThrow",
         "(error :type invalid-message :expected missing)"},
        {Raised([&] { s.DerefBoolThrow("yes"); }), "boolean field expected", "TKQstructure::DerefBoolThrow",
         "(error :type type-error :expected boolean)"},
        {Raised([&] { s.CheckMessage("gone", ""); }), "invalid message: expected gone", "TKQstructure::CheckMessage",
         "(error :type invalid-message :expected gone)"},
        {Raised([&] { s.CheckMessage("yes", "no"); }), "invalid message: expected value no",
         "TKQstructure::CheckMessage", "(error :type invalid-message :tag yes :expected-value no)"},
        {Raised([] { str2longThrow("abc"); }), "abc is not a long", "str2longThrow",
         "(error :type invalid-message :integer-expected abc)"},
        {Raised([] { str2longThrow("99999999999999999999"); }), "99999999999999999999 is not a long", "str2longThrow",
         "(error :type invalid-message :integer-expected 99999999999999999999)"},
        {Raised([] { str2doubleThrow("x1"); }), "x1 is not a double", "str2doubleThrow",
         "(error :type invalid-message :number-expected x1)"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.e.Message(), nullptr);
        EXPECT_EQ(*c.e.Message(), c.message);
        // Every one of these errors has an empty category, unlike the "Bad Parameter" category of
        // parse errors.
        EXPECT_EQ(*c.e.Category(), "");
        EXPECT_EQ(*c.e.Location(), c.location);
        EXPECT_EQ(DetailsText(c.e), c.details);
    }
    // The tag matches without regard to case, and an empty expected value accepts any value. A
    // given expected value is also compared without regard to case.
    s.CheckMessage("YES", "");
    s.CheckMessage("yes", "YES");
    // Leading spaces are skipped and trailing text is ignored; only text with no leading number,
    // or out of range, raises.
    EXPECT_EQ(str2doubleThrow(" 2.5x"), 2.5);
    EXPECT_EQ(str2longThrow("12abc"), 12);
}

// Each text must come back unchanged. "a:b" stays a single value atom.
TEST(TKQstructure, TextFormReadsBackAsWritten) {
    const char* texts[] = {
        "error",
        "(data :rows 2 :inputs 3 :name a:b)",
        "(error :type invalid-message :tag (inner :x 1) :expected-value v)",
    };
    for (const char* t : texts) {
        const char* p = t;
        auto s = TKQstructure::Parse(p);
        EXPECT_EQ(s->ToString(), t);
    }
    // A bracketed keyword with no tags comes back as a bare atom, with the surrounding spaces
    // skipped.
    const char* bare = "  (error)  ";
    auto atom = TKQstructure::Parse(bare);
    EXPECT_EQ(atom->GetNumTags(), 0);
    EXPECT_EQ(atom->ToString(), "error");
}

TEST(TKQstructure, MalformedTextIsAnError) {
    // A keyword, tag or value that is missing or special is reported on the
    // error stream too; other malformed text only raises.
    struct Case {
        const char* text;
        bool specialLine;
    } cases[] = {{"", true},         {"(", true},    {"(a :", true}, {"(a :b)", true}, {"(a b)", false},
                 {"(a :b c", false}, {"x y", false}, {"(:a)", true}, {")", true},      {"(a :(b) c)", true}};
    for (const Case& c : cases) {
        const char* p = c.text;
        // Stderr is captured around each parse, so a warning line is checked against the case that
        // produced it.
        testing::internal::CaptureStderr();
        TException e = Raised([&] { TKQstructure::Parse(p); });
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(e.Category(), nullptr) << c.text;
        EXPECT_EQ(*e.Category(), "Bad Parameter") << c.text;
        EXPECT_EQ(err, c.specialLine ? "special character unexpected\n" : "") << c.text;
    }
}

// Parsing, copying and printing each handle a chain 200,000 levels deep, and the printed text must
// equal the input.
TEST(TKQstructure, DeepNestingNeitherOverflowsTheStackNorLeaks) {
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "(k :t ";
    text += "leaf";
    text += std::string(depth, ')');
    const char* p = text.c_str();
    auto s = TKQstructure::Parse(p);
    TKQstructure copy(*s);
    EXPECT_EQ(copy.ToString(), text);
}

// GetToken advances t past each token and returns a delimiter as a token of its own. A colon
// inside "a:b" stays in the word, and the end of the text gives "".
TEST(TKQstructure, TokensAndCommandLines) {
    const char* t = "  (a:b :c)";
    EXPECT_EQ(GetToken(t, "():"), "(");
    EXPECT_EQ(GetToken(t, "():"), "a:b");
    EXPECT_EQ(GetToken(t, "():"), ":");
    EXPECT_EQ(GetToken(t, "():"), "c");
    EXPECT_EQ(GetToken(t, "():"), ")");
    EXPECT_EQ(GetToken(t, "():"), "");
    char p[] = "prog", a[] = "a", b[] = "b";
    char* argv[] = {p, a, b};
    // argv[0] is skipped and each argument is followed by a space, so a count of 1 gives "".
    EXPECT_EQ(ConcatCmdArgs(3, argv), "a b ");
    EXPECT_EQ(ConcatCmdArgs(1, argv), "");
}
