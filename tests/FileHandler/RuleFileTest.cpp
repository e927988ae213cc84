/*
 * Tests the reader and writer of fuzzy rule files. A rule set built in code is written and
 * compared byte for byte with a stored fixture, read back into expression trees, and written
 * again. Small helpers build MF sets, MF lists, atoms, operator nodes and rules. Others render a
 * loaded tree as compact text such as "and(a is x, b)", so parse results can be compared as
 * strings. Antecedents are parsed by wrapping one rule in a complete file, and every error is
 * compared by the text RaisedTexts captures. Later tests cover nesting limits, case-insensitive
 * name clashes, the file and pipe forms, and the memory that declared counts cost.
 */
#include "FileHandler/RuleFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "FileHandler/FuzzyMFFiler.h"
#include "KQmessage/Exception.h"
#include "Portable/Portable.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

// ---- building rule sets ---------------------------------------------------

// A set of triangular MFs with the given labels (an empty text: no label).
std::unique_ptr<TBasicMFSet> MakeSet(const char* name, std::initializer_list<const char*> labels) {
    // All MFs share the shape 0, 0.5, 1 over the range 0 to 1, so the tests tell them apart only
    // by label and index. The count is the number of labels given.
    auto set = std::make_unique<TBasicMFSet>("Triangular", name, static_cast<long>(labels.size()), 0.0, 1.0);
    long j = 0;
    for (const char* label : labels) {
        std::optional<std::string> text;
        // An empty label leaves the optional unset, so the MF has no name. Later tests use this to
        // reach the "has no name" errors of the writers.
        if (*label) text = label;
        // j follows the order of the labels, so the k-th label is mfnum k in atoms. For example,
        // in MakeSet("InputA", {"A", "B", "C"}), "C" is MF 2.
        set->SetMF(j, std::make_unique<TTriangularMF>(std::move(text), 0.0, 0.5, 1.0));
        ++j;
    }
    return set;
}

std::unique_ptr<TMFSetList> MakeList(const char* name, std::vector<std::unique_ptr<TBasicMFSet>> sets) {
    auto list = std::make_unique<TMFSetList>(static_cast<long>(sets.size()), name);
    // Slot i receives sets[i], which is moved out. The position in the argument list therefore
    // becomes the variable number used by atoms.
    for (std::size_t i = 0; i < sets.size(); ++i) list->SetMFSet(static_cast<long>(i), std::move(sets[i]));
    return list;
}

// The variadic form lets callers pass unique_ptr temporaries directly. The fold pushes them in
// argument order, so the first set is varnum 0.
template <class... Sets>
std::unique_ptr<TMFSetList> List(const char* name, Sets... sets) {
    std::vector<std::unique_ptr<TBasicMFSet>> v;
    (v.push_back(std::move(sets)), ...);
    return MakeList(name, std::move(v));
}

// The value defaults to 1.0. AtomText leaves it out, while the writer always prints it, as in "<a
// is x 1>".
TRuleExpression Atom(long var, long mf, double value = 1.0, bool negated = false) {
    return TRuleExpression(TRuleAtom(var, mf, value, negated));
}

// Each operand is appended with position -1. The expected trees below show the operands come back
// in the order given.
TRuleExpression Node(const char* op, std::vector<TRuleExpression> operands) {
    TRuleExprList node(op, 0);
    for (auto& e : operands) node.InsertExpression(std::move(e), -1);
    return TRuleExpression(std::move(node));
}

template <class... E>
TRuleExpression Op(const char* op, E... operands) {
    std::vector<TRuleExpression> v;
    (v.push_back(std::move(operands)), ...);
    return Node(op, std::move(v));
}

// Even an empty initializer list yields a consequence list with no entries, not a null list; rule
// 2 of the fixture relies on this.
TRule MakeRule(TRuleExpression antecedent, std::initializer_list<TRuleAtom> consequences) {
    auto list = std::make_unique<TRuleConsequenceList>(0);
    for (const TRuleAtom& a : consequences) list->InsertConsequence(a, -1);
    return TRule(std::make_unique<TRuleExpression>(std::move(antecedent)), std::move(list));
}

// The fixture's rule set: two inputs of three MFs, two outputs of two.
std::unique_ptr<TFuzzyRuleSet> FixtureRuleSet() {
    // The fixture has five rules covering nested and/or/not, negated atoms, atoms without an MF
    // (mfnum -1), values other than 1, and an empty consequence list. The table in the round-trip
    // test below is these same trees as read back.
    auto set = std::make_unique<TFuzzyRuleSet>();
    set->inputMFs = List("Inputs", MakeSet("InputA", {"A", "B", "C"}), MakeSet("InputB", {"A", "B", "C"}));
    set->outputMFs = List("Outputs", MakeSet("OutputA", {"A", "B"}), MakeSet("OutputB", {"A", "B"}));
    set->rules = std::make_unique<TRuleList>("EFuNN", 0);
    TRuleList& r = *set->rules;
    // Atom(1, 2, 0.612) is "InputB is C 0.612": variable 1 of the inputs, its MF 2.
    r.InsertRule(MakeRule(Op("and", Atom(0, 0, 0.8), Atom(1, 2, 0.612)), {TRuleAtom(0, 1)}), -1);
    r.InsertRule(MakeRule(Op("and", Op("or", Atom(0, 0, 0.5), Atom(1, 1)), Op("not", Atom(1, 2, 0.25, true))),
                          {TRuleAtom(0, 0), TRuleAtom(1, 1, 0.123456789, true)}),
                 -1);
    // MF -1 makes an atom about the variable alone. Negated, it renders as "InputA not" rather
    // than "is not".
    r.InsertRule(MakeRule(Op("or", Op("or", Atom(0, -1), Atom(1, -1, 0.3)), Atom(0, -1, 1.0, true)), {}), -1);
    // 1e-05 checks that the writer keeps the exponent form for small values.
    r.InsertRule(MakeRule(Op("not", Op("and", Atom(0, 1, 1e-05), Atom(1, 0))), {TRuleAtom(1, -1, 0.5)}), -1);
    r.InsertRule(MakeRule(Op("and", Atom(0, 2, 0.9), Atom(1, 0, 0.1), Atom(0, 1, 0.2)),
                          {TRuleAtom(0, 0, 0.75), TRuleAtom(1, 1, 0.25)}),
                 -1);
    return set;
}

// ---- reading and writing --------------------------------------------------

std::string Saved(const TFuzzyRuleSet& set) {
    std::ostringstream out;
    // The stream overload of SaveRules writes to memory, so the exact bytes can be compared.
    TRuleFile().SaveRules(out, set);
    return out.str();
}

std::unique_ptr<TFuzzyRuleSet> Loaded(const std::string& text) {
    std::istringstream in(text);
    // The stream overload of LoadRules returns the new rule set. Reader errors are raised, never
    // returned as null, as the tests below show.
    return TRuleFile().LoadRules(in);
}

std::string MFLists(const TMFSetList& inputs, const TMFSetList& outputs) {
    std::ostringstream out;
    // Inputs come before outputs, which is the order the MF part of a rule file has. Files with
    // hand-written rules are built around this text.
    TFuzzyMFFiler::SaveMFList(out, inputs);
    TFuzzyMFFiler::SaveMFList(out, outputs);
    return out.str();
}

// Compact texts of trees: "and(or(a is x, b), not(c is not z 0.5))".
std::string AtomText(const TRuleAtom& a, const TMFSetList& list) {
    // Assumes named sets and MFs, since the optional names are dereferenced directly.
    std::string s = *list.GetMFSet(a.varnum)->Name();
    if (a.mfnum >= 0) {
        s += a.negated ? " is not " : " is ";
        s += *list.GetMFSet(a.varnum)->GetMF(a.mfnum)->Name();
    } else if (a.negated) {
        s += " not";
    }
    // A value of 1 is left out, and others get six significant digits. For example, 0.123456789
    // becomes 0.123457, matching what the writer stores.
    if (a.value != 1.0) s += " " + Portable::FormatGeneral(a.value, 6);
    return s;
}

std::string Tree(const TRuleExpression* e, const TMFSetList& list) {
    // A null pointer renders as "null", and an expression that is neither atom nor list renders as
    // "empty", so such cases show up in the comparison.
    if (!e) return "null";
    if (e->GetKind() == TRuleExpression::ExprAtom) return AtomText(*e->GetAtom(), list);
    if (e->GetKind() != TRuleExpression::ExprList) return "empty";
    const TRuleExprList& node = *e->GetExprList();
    std::string s = node.GetOperator() + "(";
    for (long i = 0; i < node.GetNumSubExpressions(); ++i) {
        if (i > 0) s += ", ";
        s += Tree(node.GetExpression(i), list);
    }
    return s + ")";
}

std::string Consequences(const TRule& rule, const TMFSetList& outputs) {
    std::string s;
    const TRuleConsequenceList* c = rule.GetConsequences();
    // A null consequence list renders like an empty one, which is why the round-trip test
    // separately asserts it is not null.
    for (long i = 0; c && i < c->GetNumConsequences(); ++i) {
        if (i > 0) s += "; ";
        s += AtomText(*c->GetConsequence(i), outputs);
    }
    return s;
}

// ---- the fixture ----------------------------------------------------------

const std::string kFixture = TestSupport::ReadFile(TestSupport::DataFile("rules_2in_2out.rul"));

// The set built in code must produce exactly the stored fixture, so any change to the output
// format fails here first.
TEST(RuleFileTest, TheWriterWritesTheFixtureByteForByte) { EXPECT_EQ(Saved(*FixtureRuleSet()), kFixture); }

TEST(RuleFileTest, TheFixtureReadsBackToItsTreesAndWritesTheSameBytes) {
    std::unique_ptr<TFuzzyRuleSet> set = Loaded(kFixture);
    ASSERT_NE(set, nullptr);
    // The rule type is kept as the rule list's name, and the list names come back from the MF
    // part.
    EXPECT_EQ(set->rules->GetName(), "EFuNN");
    EXPECT_EQ(*set->inputMFs->ListName(), "Inputs");
    EXPECT_EQ(*set->outputMFs->ListName(), "Outputs");
    // Rule 2's 0.123456789 is expected as 0.123457, because the file holds only six significant
    // digits. Rule 3's empty consequence list renders as "".
    const char* const expected[][2] = {
        {"and(InputA is A 0.8, InputB is C 0.612)", "OutputA is B"},
        {"and(or(InputA is A 0.5, InputB is B), not(InputB is not C 0.25))", "OutputA is A; OutputB is not B 0.123457"},
        {"or(or(InputA, InputB 0.3), InputA not)", ""},
        {"not(and(InputA is B 1e-05, InputB is A))", "OutputB 0.5"},
        {"and(InputA is C 0.9, InputB is A 0.1, InputA is B 0.2)", "OutputA is A 0.75; OutputB is B 0.25"},
    };
    // Asserting the count first stops the loop from indexing rules that were not read.
    ASSERT_EQ(set->rules->GetNumRules(), 5);
    for (long i = 0; i < 5; ++i) {
        const TRule& rule = *set->rules->GetRule(i);
        EXPECT_EQ(Tree(rule.GetAntecedent(), *set->inputMFs), expected[i][0]) << "rule " << i;
        EXPECT_EQ(Consequences(rule, *set->outputMFs), expected[i][1]) << "rule " << i;
        ASSERT_NE(rule.GetConsequences(), nullptr);
    }
    // Writing the loaded set must give the same bytes, so the trees carry all that the writer
    // needs.
    EXPECT_EQ(Saved(*set), kFixture);
}

TEST(RuleFileTest, CrLfLineEndsReadLikeLf) {
    std::string crlf;
    // Each LF becomes CR LF. Reading that and writing again must yield the LF-only fixture, so the
    // CRs are dropped on reading.
    for (char c : kFixture) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Saved(*Loaded(crlf)), kFixture);
}

TEST(RuleFileTest, AnEmptyRuleListHasNothingBetweenItsBeginAndEnd) {
    auto set = FixtureRuleSet();
    // No rule is inserted, so the list is empty whatever its second constructor argument is.
    set->rules = std::make_unique<TRuleList>("REFuNN", 3);
    const std::string text = Saved(*set);
    // With no rules, the begin and end tags are separated by a single blank line.
    const std::string tail = "[~MFList]\n\n[RuleList]\n\n[~RuleList]\n\n[~FuzzyRules]\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // rfind with start position 0 can only match at 0, so this checks that the text starts with
    // the header.
    EXPECT_EQ(text.rfind("[FormatVersion = 1.0]\n\n[FuzzyRules]\n[RuleType = REFuNN]\n\n[MFList]\n", 0), 0u);
    auto back = Loaded(text);
    EXPECT_EQ(back->rules->GetNumRules(), 0);
    EXPECT_EQ(back->rules->GetName(), "REFuNN");
    // The empty list must also survive a second write unchanged.
    EXPECT_EQ(Saved(*back), text);
}

// ---- the writer -----------------------------------------------------------

// Lists of variables a, b, c with MFs x, y, z.
std::unique_ptr<TMFSetList> AbcList() {
    // a, b, c are varnums 0 to 2, and x, y, z are mfnums 0 to 2 of each.
    return List("Inputs", MakeSet("a", {"x", "y", "z"}), MakeSet("b", {"x", "y", "z"}), MakeSet("c", {"x", "y", "z"}));
}

// Depth is passed straight to SaveExpression. At 0 the expression is written as a top level one,
// and the last check of the next test shows what depth 2 changes.
std::string ExpressionText(const TRuleExpression* e, int depth = 0) {
    std::ostringstream out;
    TRuleFile().SaveExpression(depth, out, *AbcList(), e);
    return out.str();
}

TEST(RuleFileTest, ExpressionTexts) {
    // A default expression and an operator node without operands both write as "NULL".
    TRuleExpression empty;
    TRuleExprList noOperands("and", 2);
    const TRuleExpression none(std::move(noOperands));
    const struct {
        TRuleExpression expr;
        const char* text;
    } cases[] = {
        {Op("and", Atom(0, -1), Op("or", Atom(1, -1), Atom(2, -1))), "<a 1> and (<b 1> or <c 1>)"},
        {Op("not", Op("and", Atom(0, 0), Atom(1, 1))), "not (<a is x 1> and <b is y 1>)"},
        {Op("NOT", Atom(0, 0)), "NOT <a is x 1>"},
        {Op("or", Op("or", Atom(0, 0), Atom(1, 0)), Atom(2, 0)), "(<a is x 1> or <b is x 1>) or <c is x 1>"},
        {Op("and", Atom(0, 0), Atom(1, 0), Atom(2, 0)), "<a is x 1> and <b is x 1> and <c is x 1>"},
        {Op("and", Atom(0, 0, 0.5)), "<a is x 0.5>"},  // one operand: the node is not written
        {Op("no-op", Atom(0, 0)), "<a is x 1>"},
        {Op(")", Atom(0, 0)), "<a is x 1> )"},  // postfix
        {Op("(", Atom(0, 0)), "( <a is x 1>"},  // prefix
        {Op("not", Atom(0, 0), Atom(1, 0)), "<a is x 1> not <b is x 1>"},
        {Op("not", Op("not", Atom(0, 0))), "not not <a is x 1>"},
        {Op("and", Op("and", Op("or", Atom(0, 0), Atom(1, 0)), Atom(2, 0)), Atom(1, 2)),
         "((<a is x 1> or <b is x 1>) and <c is x 1>) and <b is z 1>"},
        {TRuleExpression(none), "NULL"},
        {TRuleExpression(), "NULL"},
    };
    // Each case copies nothing: the writer reads the const expression through a pointer.
    for (const auto& c : cases) EXPECT_EQ(ExpressionText(&c.expr), c.text);
    // A null pointer writes "NULL" like the empty kinds.
    EXPECT_EQ(ExpressionText(nullptr), "NULL");
    // Below the top, two operands take brackets.
    const TRuleExpression pair = Op("or", Atom(0, 0), Atom(1, 0));
    // At depth 2 a two-operand node is wrapped in brackets even though it is the expression passed
    // in.
    EXPECT_EQ(ExpressionText(&pair, 2), "(<a is x 1> or <b is x 1>)");
}

TEST(RuleFileTest, AtomTextsAndValues) {
    const struct {
        TRuleAtom atom;
        const char* text;
    } cases[] = {
        {TRuleAtom(0, -1, 1.0, false), "<a 1>"},
        {TRuleAtom(0, -1, 0.25, true), "<a not 0.25>"},
        {TRuleAtom(1, 2, 0.8, false), "<b is z 0.8>"},
        {TRuleAtom(2, 1, 0.2, true), "<c is not y 0.2>"},
        {TRuleAtom(0, 0, 0.123456789), "<a is x 0.123457>"},
        {TRuleAtom(0, 0, 1e-05), "<a is x 1e-05>"},
        {TRuleAtom(0, 0, 1234567.0), "<a is x 1.23457e+06>"},
        {TRuleAtom(0, 0, -0.5), "<a is x -0.5>"},
    };
    auto list = AbcList();
    for (const auto& c : cases) {
        std::ostringstream out;
        // SaveAtom always writes the value, even 1. It uses six significant digits and switches to
        // exponent form for very large or small values, for example 1234567 becomes 1.23457e+06.
        TRuleFile().SaveAtom(out, *list, c.atom);
        EXPECT_EQ(out.str(), c.text);
    }
}

// A proposition that points outside its lists, or a list whose variable or
// MF has no name, is refused before anything is written.
TEST(RuleFileTest, UnwritablePropositionsAreRefusedBeforeAnythingIsWritten) {
    const struct {
        TRuleAtom atom;
        bool inAntecedent;
        const char* error;
    } cases[] = {
        {TRuleAtom(2, 0), true, "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet"},
        {TRuleAtom(-1, 0), true, "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet"},
        {TRuleAtom(0, 3), true, "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF"},
        {TRuleAtom(0, -2), false, "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF"},
        {TRuleAtom(2, -1), false, "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet"},
    };
    for (const auto& c : cases) {
        auto set = FixtureRuleSet();
        set->rules = std::make_unique<TRuleList>("EFuNN", 0);
        // In the antecedent case, the bad atom is the second operand of an and, so the check must
        // reach past the first proposition. Otherwise the bad atom is the consequence.
        TRuleExpression antecedent = c.inAntecedent ? Op("and", Atom(0, 0), TRuleExpression(c.atom)) : Atom(0, 0);
        set->rules->InsertRule(MakeRule(std::move(antecedent), {c.inAntecedent ? TRuleAtom(0, 0) : c.atom}), -1);
        std::ostringstream out;
        // RaisedTexts gives the raised error as "message | category | location", or "no error"
        // when nothing is raised.
        EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }), c.error);
        // An empty stream shows the checks run before the first byte is written.
        EXPECT_EQ(out.str(), "");
    }
    // A name is wanted whether or not a rule uses it.
    auto set = FixtureRuleSet();
    // Set 1 is replaced by one whose MF 1 has no label. The error comes from the MF list writer,
    // which runs before any rule is written.
    set->inputMFs->SetMFSet(1, MakeSet("InputB", {"A", "", "C"}));
    std::ostringstream out;
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }),
              "MF 1 of MF set InputB has no name | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    set = FixtureRuleSet();
    // An output set with no name and no MFs is refused by the MF list writer as well.
    set->outputMFs->SetMFSet(1, std::make_unique<TBasicMFSet>("Triangular", std::nullopt, 0, 0.0, 1.0));
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }),
              "MF set 1 has no name | Bad Parameter | TFuzzyMFFiler::SaveMFList");
    // out is shared by both failed calls, so an empty text shows neither wrote anything.
    EXPECT_EQ(out.str(), "");

    // A proposition alone: a variable whose slot is empty, or an MF, has no name.
    auto list = List("Inputs", MakeSet("InputA", {"A", ""}));
    // A list with one slot that is never filled: variable 0 has no set, so SaveAtom reports it as
    // having no name.
    auto empty = std::make_unique<TMFSetList>(1, "Inputs");
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveAtom(out, *empty, TRuleAtom(0, -1)); }),
              "Variable 0 has no name | Bad Parameter | TRuleFile::SaveAtom");
    // MF 1 of InputA was given an empty label, so only the MF name is missing.
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveAtom(out, *list, TRuleAtom(0, 1)); }),
              "MF 1 of variable InputA has no name | Bad Parameter | TRuleFile::SaveAtom");
    EXPECT_EQ(out.str(), "");
}

// ---- the reader: antecedents ----------------------------------------------

// Inputs a, b, c, d with MFs x, y, z; InputA with labels that look like
// number words; level with number labels in reverse order.
std::unique_ptr<TMFSetList> TableInputs() {
    // Varnums run a 0, b 1, c 2, d 3, InputA 4, level 5. level's labels run "2", "1", "0", so a
    // label's text never equals its position. Reading "<level is 2>" as MF 0 therefore shows
    // labels are matched as names.
    return List("Inputs", MakeSet("a", {"x", "y", "z"}), MakeSet("b", {"x", "y", "z"}), MakeSet("c", {"x", "y", "z"}),
                MakeSet("d", {"x", "y", "z"}), MakeSet("InputA", {"A", "B", "Info", "Nano"}),
                MakeSet("level", {"2", "1", "0"}));
}

std::unique_ptr<TMFSetList> TableOutputs() { return List("Outputs", MakeSet("OutputA", {"A", "B"})); }

std::string RuleFileWith(const std::string& rules) {
    // The rules text must bring its own line ends and blank lines, since it is placed between the
    // RuleList tags as given.
    return "[FormatVersion = 1.0]\n\n[FuzzyRules]\n[RuleType = EFuNN]\n\n" + MFLists(*TableInputs(), *TableOutputs()) +
           "[RuleList]\n\n" + rules + "[~RuleList]\n\n[~FuzzyRules]\n";
}

// The tree of the antecedent `text`, or the error's category and location.
std::string ParsedAntecedent(const std::string& text) {
    // set stays null when loading raises, which is how the error branch is chosen.
    std::unique_ptr<TFuzzyRuleSet> set;
    std::string error =
        RaisedTexts([&] { set = Loaded(RuleFileWith("if " + text + "\n  then <OutputA is A 1>\n\n")); });
    // Drops the message field ("Bad Rule File" for reader errors), leaving the category and
    // location that the cases list.
    if (!set) return error.substr(error.find(" | ") + 3);
    return Tree(set->rules->GetRule(0)->GetAntecedent(), *set->inputMFs);
}

TEST(RuleFileTest, AntecedentTreesAndErrors) {
    // The numbered locations name the check in LoadExpression that refused the text. The cases
    // below show which inputs reach each one.
    const char* const ill1 = "Ill formed expression | TRuleFile::LoadExpression(1)";
    const char* const ill2 = "Ill formed expression | TRuleFile::LoadExpression(2)";
    const char* const ill5 = "Ill formed expression | TRuleFile::LoadExpression(5)";
    const char* const ill6 = "Ill formed expression | TRuleFile::LoadExpression(6)";
    const char* const atomError = "| TRuleFile::LoadAtom";
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        // Precedence: not over and over or; and-runs make one node, or groups from the left.
        {"<a> and <b> or <c>", "or(and(a, b), c)"},
        {"<a> or <b> and <c>", "or(a, and(b, c))"},
        {"not <a> and <b>", "and(not(a), b)"},
        {"<a> and <b> and <c> and <d>", "and(a, b, c, d)"},
        {"<a> or <b> or <c>", "or(or(a, b), c)"},
        {"<a> or <b> and <c> or <d>", "or(or(a, and(b, c)), d)"},
        {"<a> and not <b> or not not <c>", "or(and(a, not(b)), not(not(c)))"},
        // Brackets group and leave no node; a bracketed and on the left joins the run.
        {"not (<a> and <b>)", "not(and(a, b))"},
        {"(<a> and <b>) and <c>", "and(a, b, c)"},
        {"<a> and (<b> and <c>)", "and(a, and(b, c))"},
        {"(<a> or <b>) and <c>", "and(or(a, b), c)"},
        {"<a> and (<b> or <c>) and <d>", "and(a, or(b, c), d)"},
        {"(<a> or <b>) or <c>", "or(or(a, b), c)"},
        {"(<a>)", "a"},
        {"( <a> )", "a"},
        {"not ( not <a> )", "not(not(a))"},
        {"( ( <a> or <b> ) and <c> ) or <d>", "or(and(or(a, b), c), d)"},
        // The operator text stays as written.
        {"<a> AND <b> And <c>", "AND(a, b, c)"},
        {"NOT <a> OR <b>", "OR(NOT(a), b)"},
        // Propositions: every form, names in any case, labels that look like words of numbers.
        {"<a is x> and <b is not y> and <c is z 0.5> and <d is not x 0.25>",
         "and(a is x, b is not y, c is z 0.5, d is not x 0.25)"},
        {"<a> or <a 0.3> or <a not> or <a not 0.2>", "or(or(or(a, a 0.3), a not), a not 0.2)"},
        {"<inputa IS a 1>", "InputA is A"},
        {"<INPUTA is NOT b 0.5>", "InputA is not B 0.5"},
        {"<InputA is Info> and <InputA is nano 0.5> and <InputA is not Info>",
         "and(InputA is Info, InputA is Nano 0.5, InputA is not Info)"},
        {"<a is x 1e-05> and <a 0.5x>", "and(a is x 1e-05, a 0.5)"},
        // Labels are names, never positions.
        {"<level is 2> and <level is 1 0.5> and <level is not 0 0.25>",
         "and(level is 2, level is 1 0.5, level is not 0 0.25)"},
        {"<a is 0>", "Invalid classification name " + std::string(atomError)},
        // Brackets written together are one token that is no operator.
        {"((<a> or <b>) and <c>) or <d>", ill1},
        {"<a> and (<b> or (<c> and <d>))", ill2},
        // Missing and misplaced operands and operators.
        {"", ill1},
        {"NULL", ill1},
        {"and <a>", ill1},
        {"foo", ill1},
        {"<a> <b>", ill2},
        {"<a> foo", ill2},
        {"not and <a>", ill2},
        {"( ) <a>", ill2},
        {"<a> and", ill5},
        {"<a> and and <b>", ill5},
        {"<a> or )", ill5},
        {"(<a>) <b>", ill5},
        {"(<a>) not <b>", ill5},
        {"(<a>) and", ill6},
        {"(<a>) or or <b>", ill6},
        {"(<a> and <b>", "Missing right bracket | TRuleFile::LoadExpression"},
        {"( ( <a> )", "Missing right bracket | TRuleFile::LoadExpression"},
        {"<a> and <b>)", "Extra right bracket | TRuleFile::LoadExpression"},
        {"(<a>) )", "Extra right bracket | TRuleFile::LoadExpression"},
        // Propositions that do not read.
        {"<e is x>", "Invalid input or output name " + std::string(atomError)},
        {"<>", "Invalid input or output name " + std::string(atomError)},
        {"<a is w>", "Invalid classification name " + std::string(atomError)},
        {"<a is>", "Invalid classification name " + std::string(atomError)},
        {"<a is x 0.5 1 2>", "'>' expected " + std::string(atomError)},
        {"<a is x y>", "Extra parameter, '>' expected " + std::string(atomError)},
        {"<a is x y 0.5>", "Extra parameter, '>' expected " + std::string(atomError)},
        {"<a is not x y>", "Extra parameter(s), '>' expected " + std::string(atomError)},
        {"<a not 0.5 1>", "'>' expected " + std::string(atomError)},
        {"<a foo 0.5>", "'is' or 'not' expected " + std::string(atomError)},
    };
    // Each case wraps the text in a one-rule file whose consequence is "<OutputA is A 1>".
    for (const auto& c : cases) EXPECT_EQ(ParsedAntecedent(c.text), c.expected) << "antecedent: " << c.text;
}

// Names match without regard to case, so names alike would resolve to one
// of them: two variables of one list, or two MFs of one variable, named
// alike are refused when read and when written, whether or not a rule uses
// them. MFs of different variables, and an input and an output, may share
// a name.
TEST(RuleFileTest, NamesAlikeWithoutRegardToCaseAreRefused) {
    const std::string alike = " are the same without regard to case";
    const struct {
        std::unique_ptr<TMFSetList> inputs, outputs;
        std::string error;  // empty: accepted
    } cases[] = {
        {List("Inputs", MakeSet("InputA", {"A", "B"}), MakeSet("inputa", {"A"})), TableOutputs(),
         "Variable names \"InputA\" and \"inputa\"" + alike},
        {List("Inputs", MakeSet("a", {"x"}), MakeSet("b", {"Low", "High", "low"})), TableOutputs(),
         "MF names \"Low\" and \"low\" of variable b" + alike},
        {TableInputs(), List("Outputs", MakeSet("OutputA", {"A", "A"})),
         "MF names \"A\" and \"A\" of variable OutputA" + alike},
        {List("Inputs", MakeSet("a", {"x", "y"}), MakeSet("b", {"X", "Y"}), MakeSet("outputa", {"a"})), TableOutputs(),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto set = std::make_unique<TFuzzyRuleSet>();
        // cases is a const array, so its unique_ptrs cannot be moved out. Clone gives the set its
        // own lists and leaves the originals for MFLists below.
        set->inputMFs = c.inputs->Clone();
        set->outputMFs = c.outputs->Clone();
        set->rules = std::make_unique<TRuleList>("EFuNN", 0);
        // The rule uses only variable 0, MF 0, so clashes elsewhere are found though no rule
        // refers to them.
        set->rules->InsertRule(MakeRule(Atom(0, 0), {TRuleAtom(0, 0)}), -1);
        std::ostringstream out;
        EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }),
                  c.error.empty() ? "no error" : c.error + " | Bad Parameter | TRuleFile::SaveRules");
        // The writer writes either the whole file or nothing.
        EXPECT_EQ(out.str().empty(), !c.error.empty());

        // The MF list filer writes these lists without complaint, since this call is not guarded,
        // so the clashing names do reach the reader.
        const std::string text = "[FormatVersion = 1.0]\n\n[FuzzyRules]\n[RuleType = EFuNN]\n\n" +
                                 MFLists(*c.inputs, *c.outputs) +
                                 "[RuleList]\n\nif <a is x>\n  then <OutputA is A>\n\n[~RuleList]\n\n[~FuzzyRules]\n";
        // The reader reports the same clash, prefixed with "Bad Rule File" and located in
        // LoadRules.
        EXPECT_EQ(RaisedTexts([&] { Loaded(text); }),
                  c.error.empty() ? "no error" : "Bad Rule File | " + c.error + " | TRuleFile::LoadRules");
    }
    // The operations that read one expression or proposition check their list too.
    auto inputs = List("Inputs", MakeSet("a", {"x"}), MakeSet("A", {"x"}));
    // The list holds "a" and "A", which clash, so both calls refuse it whatever the stream holds.
    std::istringstream in("<a is x> then");
    std::optional<std::string> token;
    TRuleAtom atom;
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().LoadExpression(token, 1, 1, in, *inputs); }),
              "Bad Rule File | Variable names \"a\" and \"A\"" + alike + " | TRuleFile::LoadExpression");
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().LoadAtom(in, *inputs, atom); }),
              "Bad Rule File | Variable names \"a\" and \"A\"" + alike + " | TRuleFile::LoadAtom");
}

TEST(RuleFileTest, RefusedPropositionsFirstWriteTheirTraceToStandardOutput) {
    const struct {
        const char* text;
        const char* category;
        const char* trace;
    } cases[] = {
        {"<a foo>", "'is' or 'not' expected", "foo\n"},
        {"<a foo 0.5>", "'is' or 'not' expected", "foo\n"},
        {"<a not foo>", "illegal atom format", "2\n"},
    };
    for (const auto& c : cases) {
        // This is googletest's internal capture of standard output, used to see the trace written
        // before the error is raised.
        testing::internal::CaptureStdout();
        const std::string error =
            RaisedTexts([&] { Loaded(RuleFileWith(std::string("if ") + c.text + " then NULL\n")); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace) << c.text;
        EXPECT_EQ(error, std::string("Bad Rule File | ") + c.category + " | TRuleFile::LoadAtom") << c.text;
    }
}

// A value beyond the range of a double is a number all the same: it fails
// with the conversion's own error, which first writes "p=" and the text.
TEST(RuleFileTest, AValueOutOfRangeFailsAsTheConversionDoes) {
    const struct {
        const char* text;
        const char* trace;
    } cases[] = {
        {"<a is x 1e999>", "p=1e999\n"},
        {"<a is not x -1e999>", "p=-1e999\n"},
        {"<a 1e999>", "p=1e999\n"},
        {"<a not 1e999>", "p=1e999\n"},
    };
    for (const auto& c : cases) {
        const std::string file = RuleFileWith(std::string("if ") + c.text + " then NULL\n");
        testing::internal::CaptureStdout();
        const std::string error = RaisedTexts([&] { Loaded(file); });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.trace) << c.text;
        EXPECT_EQ(error, "number-expected | <none> | <none>") << c.text;
    }
    // A value too small to hold reads as the nearest one, 0.
    EXPECT_EQ(ParsedAntecedent("<a is x 1e-999>"), "a is x 0");
}

TEST(RuleFileTest, LoadExpressionLeavesTheTokenThatEndedTheOperand) {
    auto list = AbcList();
    TRuleFile reader;
    // The stream goes on past "then", so the test can see where reading stopped.
    std::istringstream in("<a is x> and <b> then <c>");
    std::optional<std::string> token;
    // token is empty, so the first token is read from the stream.
    auto expr = reader.LoadExpression(token, 1, 1, in, *list);
    EXPECT_EQ(Tree(expr.get(), *list), "and(a is x, b)");
    ASSERT_TRUE(token.has_value());
    // The token that ended the expression is handed back, so the caller can check for "then"
    // without rereading it.
    EXPECT_EQ(*token, "then");

    std::istringstream rest("  ");
    token.reset();
    // A stream holding only blanks yields a null expression, not an error.
    EXPECT_EQ(reader.LoadExpression(token, 1, 1, rest, *list), nullptr);

    // A token handed in is the first token of the operand.
    std::istringstream after("a is y> or <b> THEN");
    // A token already in hand is used before the stream, here the opening "<" of the first
    // proposition.
    token = "<";
    expr = reader.LoadExpression(token, 1, 1, after, *list);
    EXPECT_EQ(Tree(expr.get(), *list), "or(a is y, b)");
    // The ending token keeps its case as written.
    EXPECT_EQ(*token, "THEN");

    // A proposition must be followed by an operator or "then".
    std::istringstream ended("<a>");
    token.reset();
    // The stream ends right after the proposition with no operator or "then", which the check
    // numbered 2 refuses.
    EXPECT_EQ(RaisedTexts([&] { reader.LoadExpression(token, 1, 1, ended, *list); }),
              "Bad Rule File | Ill formed expression | TRuleFile::LoadExpression(2)");
}

TEST(RuleFileTest, PriorityTable) {
    const struct {
        const char* token;
        long row[4];
    } cases[] = {
        {"and", {2, 1, 80, 80}}, {"OR", {2, 1, 75, 73}},  {"Not", {1, 1, 90, 1000}}, {"(", {1, 1, 20, 1000}},
        {")", {2, 2, 1000, 20}}, {"<", {1, 2, 900, 900}}, {"THEN", {2, 1, 0, 0}},    {"((", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},      {">", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Every entry starts at -1, so an output the call leaves unset would show up as a
        // mismatch.
        long row[4] = {-1, -1, -1, -1};
        // GetPriority is static and returns its four values through reference parameters. Tokens
        // match regardless of case, and a token it does not know, such as "((", "" or ">", gets
        // all zeros.
        TRuleFile::GetPriority(c.token, row[0], row[1], row[2], row[3]);
        EXPECT_EQ(std::vector<long>(row, row + 4), std::vector<long>(c.row, c.row + 4)) << c.token;
    }
}

TEST(RuleFileTest, DeeplyNestedAntecedentsAreRefusedWithoutExhaustingTheStack) {
    std::string nots;
    // 100000 nested "not"s must be refused with an error rather than crash by deep recursion.
    for (int i = 0; i < 100000; ++i) nots += "not ";
    EXPECT_EQ(ParsedAntecedent(nots + "<a>"), "Expression nested too deeply | TRuleFile::LoadExpression");
    std::string brackets;
    for (int i = 0; i < 100000; ++i) brackets += "( ";
    EXPECT_EQ(ParsedAntecedent(brackets + "<a>"), "Expression nested too deeply | TRuleFile::LoadExpression");
    // A run of "or" nests one node in the next, a level per "or": the error
    // says so. A thousand levels read.
    const std::string run =
        "Too many 'or' in a row: each 'or' of a run nests the expression one level deeper, and "
        "1000 levels is the most | TRuleFile::LoadExpression";
    std::string ors = "<a>";
    // This builds 1000 "or"s after "<a>", so 1000 levels: the most allowed, so it reads.
    for (int i = 0; i < 1000; ++i) ors += " or <b>";
    // Only the start of the tree is compared, since the full text is long.
    EXPECT_EQ(ParsedAntecedent(ors).substr(0, 6), "or(or(");
    // One more "or" makes 1001 levels and is refused with the run error.
    EXPECT_EQ(ParsedAntecedent(ors + " or <c>"), run);
    // Far longer runs, about 101001 "or"s, get the same run error, not a crash.
    for (int i = 0; i < 100000; ++i) ors += " or <b>";
    EXPECT_EQ(ParsedAntecedent(ors), run);
    // What a short run joins may be what nests too deeply.
    std::string deep;
    // The run of two "or"s is short, but the 1000 "not"s it joins exceed the nesting limit on
    // their own.
    for (int i = 0; i < 1000; ++i) deep += "not ";
    EXPECT_EQ(ParsedAntecedent("<a> or <b> or " + deep + "<c>"),
              "Expression nested too deeply | TRuleFile::LoadExpression");
    // A long run of "and" is one node, however long.
    std::string ands = "<a>";
    for (int i = 0; i < 100000; ++i) ands += " and <b>";
    auto set = Loaded(RuleFileWith("if " + ands + " then NULL\n"));
    // 100000 "and"s join 100001 operands in one node, so no nesting limit applies.
    EXPECT_EQ(set->rules->GetRule(0)->GetAntecedent()->GetExprList()->GetNumSubExpressions(), 100001);
    // Nesting well within the limit reads.
    std::string nested;
    // 100 levels of "not (": brackets leave no node, so the tree is 100 nested nots.
    for (int i = 0; i < 100; ++i) nested += "not ( ";
    nested += "<a>";
    for (int i = 0; i < 100; ++i) nested += " )";
    EXPECT_EQ(ParsedAntecedent(nested).substr(0, 12), "not(not(not(");
}

// ---- the reader: rules and frames ------------------------------------------

TEST(RuleFileTest, RuleShapes) {
    const struct {
        const char* rules;
        const char* expected;  // antecedent => consequences, per rule
    } cases[] = {
        {"if <a is x 0.5> and <b is y 1> then <OutputA is A 1> and <OutputA is B 0.25>\n",
         "and(a is x 0.5, b is y) => OutputA is A; OutputA is B 0.25|"},
        {"IF <a>\n  THEN <OutputA not>\n  AND <outputa is not b 0.5>\n\n", "a => OutputA not; OutputA is not B 0.5|"},
        {"if <a>\n  then NULL\n\nif <b> then <OutputA>\n", "a => |b => OutputA|"},
        // "then" right before the list's end: a rule without consequences, and the end.
        {"if <a> then <OutputA>\nif <b>\n  then\n", "a => OutputA|b => |"},
        // Whatever follows "then" other than "<" is passed over.
        {"if <a> then [Extra] and <OutputA is B>\n", "a => OutputA is B|"},
        {"if <a> then foo <OutputA>\n", "End Tag expected"},
        {"/* comment */ if <a> /* and <b> */ then <OutputA> /* x */\n", "a => OutputA|"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> set;
        std::string error = RaisedTexts([&] { set = Loaded(RuleFileWith(c.rules)); });
        std::string got;
        if (!set) {
            // Only the message field is kept, such as "End Tag expected".
            got = error.substr(0, error.find(" | "));
        } else {
            for (long i = 0; i < set->rules->GetNumRules(); ++i) {
                const TRule& rule = *set->rules->GetRule(i);
                // "|" ends each rule, so a rule without consequences shows as "a => |".
                got += Tree(rule.GetAntecedent(), *set->inputMFs) + " => " + Consequences(rule, *set->outputMFs) + "|";
            }
        }
        EXPECT_EQ(got, c.expected) << c.rules;
    }
}

TEST(RuleFileTest, MalformedFiles) {
    // A complete good file. Each case edits one part of it to reach one error of the reader or its
    // frame.
    const std::string good = RuleFileWith("if <a> then <OutputA>\n\n");
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {Replace(good, "[~RuleList]\n\n[~FuzzyRules]\n", "if"),
         "Bad Rule File | Missing 'then' | TRuleFile::LoadRules"},
        {RuleFileWith("if <a> then <OutputA> and foo\n"),
         "Bad Rule File | Consequence expected after 'and' | TRuleFile::LoadRules"},
        {RuleFileWith("if <a> then <OutputA> and\n"),
         "Bad Rule File | Consequence expected after 'and' | TRuleFile::LoadRules"},
        {RuleFileWith("if <a> then <a>\n"), "Bad Rule File | Invalid input or output name | TRuleFile::LoadAtom"},
        {RuleFileWith("if <a> then <OutputA is x>\n"),
         "Bad Rule File | Invalid classification name | TRuleFile::LoadAtom"},
        {RuleFileWith("if <OutputA> then <OutputA>\n"),
         "Bad Rule File | Invalid input or output name | TRuleFile::LoadAtom"},
        // The frame's own errors.
        {Replace(good, "[~RuleList]\n\n[~FuzzyRules]\n", ""),
         "Unexpected end of file | Bad File | FileTools::GetStatement"},
        {Replace(good, "[~RuleList]", "[~Rules]"), "Unexpected End Tag | Bad File | FileTools::GetStatement"},
        {Replace(good, "[~FuzzyRules]", "foo"), "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {Replace(good, "[RuleList]", "[Rules]"), "[RuleList] expected | Bad File | FileTools::GetStateBegin"},
        {Replace(good, "[FuzzyRules]", "[Rules]"), "[FuzzyRules] expected | Bad File | FileTools::GetStateBegin"},
        {Replace(good, "[RuleType = EFuNN]", ""),
         "[RuleType = <string>] expectedMFList | Bad File | FileTools::GetStateTagValString"},
        {Replace(good, "[NumberOfMF = 3]", "[NumberOfMF = x]"), "integer-expected | <none> | <none>"},
        {"", "[FuzzyRules] expected | Bad File | FileTools::GetStateBegin"},
    };
    // Errors of the frame come from FileTools with category "Bad File". Errors in rule text come
    // from TRuleFile with message "Bad Rule File".
    for (const auto& c : cases) EXPECT_EQ(RaisedTexts([&] { Loaded(c.text); }), c.error) << c.text;
}

// A value comes back with the digits it was written with, and an operator
// node of one operand other than "not" comes back as its operand.
TEST(RuleFileTest, WhatARoundTripLoses) {
    auto set = FixtureRuleSet();
    set->rules = std::make_unique<TRuleList>("EFuNN", 0);
    // The writer does not write a one-operand "or" node, so the rule reads back as the bare atom.
    // 2/3 is stored as 0.666667.
    set->rules->InsertRule(MakeRule(Op("or", Atom(0, 0, 0.123456789)), {TRuleAtom(0, 0, 2.0 / 3.0)}), -1);
    auto back = Loaded(Saved(*set));
    const TRule& rule = *back->rules->GetRule(0);
    EXPECT_EQ(Tree(rule.GetAntecedent(), *back->inputMFs), "InputA is A 0.123457");
    // The read value equals the six-digit literal exactly, not the original 0.123456789.
    EXPECT_EQ(rule.GetAntecedent()->GetAtom()->value, 0.123457);
    EXPECT_EQ(rule.GetConsequences()->GetConsequence(0)->value, 0.666667);
}

// An operator node with no operands, and a "not" of two, are written but
// do not read back.
TEST(RuleFileTest, TreesThatDoNotReadBack) {
    const struct {
        TRuleExpression expr;
        const char* error;
    } cases[] = {
        {TRuleExpression(TRuleExprList("and", 0)), "Ill formed expression | TRuleFile::LoadExpression(1)"},
        {Op("not", Atom(0, 0), Atom(1, 0)), "Ill formed expression | TRuleFile::LoadExpression(2)"},
        {Op("and", Op("or", Op("or", Atom(0, 0), Atom(1, 0)), Atom(0, 1)), Atom(1, 1)),
         "Ill formed expression | TRuleFile::LoadExpression(1)"},
    };
    for (const auto& c : cases) {
        auto set = FixtureRuleSet();
        set->rules = std::make_unique<TRuleList>("EFuNN", 0);
        // The case is const, so its expression is copied into the rule. The third case writes "(("
        // at its start, which reads as one token that is no operator.
        set->rules->InsertRule(MakeRule(TRuleExpression(c.expr), {}), -1);
        const std::string text = Saved(*set);
        const std::string error = RaisedTexts([&] { Loaded(text); });
        // Only category and location are compared. The message field is dropped as in
        // ParsedAntecedent.
        EXPECT_EQ(error.substr(error.find(" | ") + 3), c.error);
    }
}

// ---- files -----------------------------------------------------------------

TEST(RuleFileTest, FileFormsWriteCompleteFilesOnly) {
    TestSupport::TempDir dir;
    const std::string file = dir.File("rules.rul");
    // The path overload of SaveRules, whose output must match the fixture exactly.
    TRuleFile().SaveRules(file, *FixtureRuleSet());
    EXPECT_EQ(TestSupport::ReadFile(file), kFixture);
    EXPECT_EQ(Saved(*TRuleFile().LoadRules(file)), kFixture);

    // A rule set that cannot be written leaves the old file as it was.
    auto bad = FixtureRuleSet();
    // Variable 5 does not exist in the inputs, so writing fails at the check.
    bad->rules->InsertRule(MakeRule(Atom(5, 0), {}), -1);
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(file, *bad); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
    // The failed save left the earlier file intact.
    EXPECT_EQ(TestSupport::ReadFile(file), kFixture);

    const std::string missing = dir.File("no/such/dir/rules.rul");
    // The message includes the system's reason for the failure.
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(missing, *FixtureRuleSet()); }),
              "Unable to create file " + missing + ": No such file or directory | <none> | <none>");
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().LoadRules(missing); }),
              "Unable to open file " + missing + " | <none> | <none>");
}

// The largest memory this process has held so far, in KiB.
long PeakKiB() {
    struct rusage usage;
    // The return value of getrusage is not checked. On Linux, ru_maxrss is in kilobytes.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads `text` as a rule file through a named pipe, whose size is not known
// beforehand; `read` receives the rule set, and the error text is returned.
std::string LoadThroughPipe(const std::string& text, std::unique_ptr<TFuzzyRuleSet>& read) {
    TestSupport::TempDir dir;
    const std::string pipe = dir.File("rules.pipe");
    // mkfifo returns 0 on success. 0600 gives the owner read and write.
    EXPECT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end is opened, so the writer needs its own thread. The
    // temporary ofstream closes at the end of the statement, which gives the reader end of file.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << text; });
    const std::string error = RaisedTexts([&] { read = TRuleFile().LoadRules(pipe); });
    // The writer is joined before dir is removed at scope end.
    writer.join();
    return error;
}

// Through a pipe, counts of sets and MFs cannot be checked against the size
// of the file: the lists grow as sets and MFs are read, so a few lines that
// declare a hundred million of them (gigabytes of slots) cost no more than
// they deliver.
TEST(RuleFileTest, DeclaredCountsCostWhatAPipeDelivers) {
    const std::string head = "[FuzzyRules]\n[RuleType = x]\n[MFList]\n[MFListInfo]\n";
    const std::string set = "[MFSet]\n[MFSetInfo]\n[Name=a Index=0 Type=T ]\n[LowerBound=0 UpperBound=1 ]\n";
    // The first text declares 100 million variables and the second one set of 100 million MFs.
    // Both stop there, so the reader hits end of file.
    const std::string texts[] = {
        head + "[VariablesRepresented = 100000000]\n[ListName = In]\n[~MFListInfo]\n",
        head + "[VariablesRepresented = 1]\n[ListName = In]\n[~MFListInfo]\n" + set +
            "[NumberOfMF = 100000000]\n[~MFSetInfo]\n",
    };
    for (const std::string& text : texts) {
        std::unique_ptr<TFuzzyRuleSet> read;
        const long before = PeakKiB();
        EXPECT_EQ(LoadThroughPipe(text, read), "Unexpected end of file | Bad File | FileTools::GetStatement");
        // 64 * 1024 KiB is 64 MiB, far below what slots for 100 million entries would take if
        // reserved up front.
        EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
    }
    std::unique_ptr<TFuzzyRuleSet> read;
    // The whole fixture must also read through a pipe and write back unchanged.
    EXPECT_EQ(LoadThroughPipe(kFixture, read), "no error");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Saved(*read), kFixture);
}

TEST(RuleFileTest, IncompleteRuleSetsAreRefused) {
    auto set = FixtureRuleSet();
    // With the output list gone, the writer refuses the set before writing.
    set->outputMFs.reset();
    std::ostringstream out;
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }),
              "Rule set without its MF lists or rule list | Bad Parameter | TRuleFile::SaveRules");
    set = FixtureRuleSet();
    // The rule type is written inside "[RuleType = ...]", and a name with a space is refused.
    set->rules = std::make_unique<TRuleList>("two words", 0);
    EXPECT_EQ(RaisedTexts([&] { TRuleFile().SaveRules(out, *set); }),
              "Rule type is not a single word: \"two words\" | Bad Parameter | TRuleFile::SaveRules");
    // Neither refused call wrote anything to the shared stream.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
