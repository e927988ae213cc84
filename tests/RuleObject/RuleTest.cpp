/*
 * Tests the rule building blocks: atoms, the three slot-based lists of consequences,
 * subexpressions and rules, and the expression trees built from them. Each list keeps a count of
 * elements in use and a separate slot count, and positions take -1 as shorthand for the end.
 * Out-of-range positions are checked through RaisedTexts, which reports the raised text for each
 * refused call. The ownership rules are pinned down: copy and the copy constructors rebuild whole
 * trees, AssignFrom hands the parts over and empties the source, and destroy empties the target.
 * Small helpers turn lists into strings of varnums so that order can be compared in one check.
 */
#include "RuleObject/Rule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Raised.h"

using TestSupport::RaisedTexts;

namespace {

// The varnums of a consequence list's atoms in use, e.g. "1 2 3".
std::string Varnums(const TRuleConsequenceList& list) {
    // A space goes before every entry but the first, so an empty list gives "" and three atoms
    // give "1 2 3".
    std::string s;
    for (long k = 0; k < list.GetNumConsequences(); ++k) {
        if (!s.empty()) s += ' ';
        s += std::to_string(list.GetConsequence(k)->varnum);
    }
    return s;
}

// A rule whose antecedent is the atom <varnum v> and whose one consequence
// is the atom <varnum v>; the rule list tests tell rules apart by v.
TRule MakeRule(long v) {
    // The list starts with no slots; inserting at -1 appends and grows it to one slot.
    auto consequences = std::make_unique<TRuleConsequenceList>(0);
    consequences->InsertConsequence(TRuleAtom(v, 0), -1);
    // The rule takes ownership of both parts, which are passed in as unique_ptrs.
    return TRule(std::make_unique<TRuleExpression>(TRuleAtom(v, 0)), std::move(consequences));
}

// Lists rules by the varnum of each antecedent atom, so MakeRule(1) to MakeRule(3) give "1 2 3".
// This works only for rules whose antecedent is a single atom, as MakeRule builds them.
std::string RuleIds(const TRuleList& list) {
    std::string s;
    for (long k = 0; k < list.GetNumRules(); ++k) {
        if (!s.empty()) s += ' ';
        s += std::to_string(list.GetRule(k)->GetAntecedent()->GetAtom()->varnum);
    }
    return s;
}

// "and"(<0,1>, "not"(<2,3>))
TRuleExprList AndOfAtomAndNot() {
    // The inner "not" node is filled first and then moved into the outer node. The "and" node ends
    // with the atom <0,1> at position 0 and the "not" node at position 1.
    TRuleExprList notNode("not", 0);
    notNode.InsertExpression(TRuleExpression(TRuleAtom(2, 3)), -1);
    TRuleExprList andNode("and", 0);
    andNode.InsertExpression(TRuleExpression(TRuleAtom(0, 1)), -1);
    andNode.InsertExpression(TRuleExpression(std::move(notNode)), -1);
    return andNode;
}

}  // namespace

// A default atom has varnum 0, mfnum 0, value 1.0 and is not negated. Copying keeps all four
// fields, including a negative mfnum.
TEST(RuleAtomTest, DefaultsAndCopy) {
    TRuleAtom a;
    EXPECT_EQ(a.varnum, 0);
    EXPECT_EQ(a.mfnum, 0);
    EXPECT_EQ(a.value, 1.0);
    EXPECT_FALSE(a.negated);
    TRuleAtom b(TRuleAtom(3, -1, 0.25, true));
    EXPECT_EQ(b.varnum, 3);
    EXPECT_EQ(b.mfnum, -1);
    EXPECT_EQ(b.value, 0.25);
    EXPECT_TRUE(b.negated);
}

// Starting from zero slots, each append grows the slot count by exactly one. After k appends, the
// count and the slot count both equal k.
TEST(RuleContainerTest, AppendsGrowTheSlotCountOneByOne) {
    TRuleConsequenceList consequences(0);
    TRuleExprList node("and", 0);
    TRuleList rules("REFuNN", 0);
    for (long k = 1; k <= 5; ++k) {
        consequences.InsertConsequence(TRuleAtom(k, 0), -1);
        node.InsertExpression(TRuleExpression(TRuleAtom(k, 0)), -1);
        rules.InsertRule(MakeRule(k), -1);
        EXPECT_EQ(consequences.GetNumConsequences(), k);
        EXPECT_EQ(consequences.GetMaxNumConsequences(), k);
        EXPECT_EQ(node.GetNumSubExpressions(), k);
        EXPECT_EQ(node.GetMaxNumExpressions(), k);
        EXPECT_EQ(rules.GetNumRules(), k);
        EXPECT_EQ(rules.GetMaxNumRules(), k);
    }
    EXPECT_EQ(Varnums(consequences), "1 2 3 4 5");
    EXPECT_EQ(RuleIds(rules), "1 2 3 4 5");
    // Free slots are used before the array grows.
    TRuleConsequenceList roomy(3);
    roomy.InsertConsequence(TRuleAtom(), -1);
    EXPECT_EQ(roomy.GetNumConsequences(), 1);
    EXPECT_EQ(roomy.GetMaxNumConsequences(), 3);
}

TEST(RuleContainerTest, InsertReplaceAndRemoveKeepTheOrder) {
    TRuleConsequenceList list(0);
    for (long v : {1, 2, 3}) list.InsertConsequence(TRuleAtom(v, 0), -1);

    // Inserting at position p shifts the element at p and every later one up by one. Inserting 8
    // at 2 into "9 1 2 3" gives "9 1 8 2 3", and a position equal to the count appends.
    list.InsertConsequence(TRuleAtom(9, 0), 0);
    EXPECT_EQ(Varnums(list), "9 1 2 3");
    list.InsertConsequence(TRuleAtom(8, 0), 2);
    EXPECT_EQ(Varnums(list), "9 1 8 2 3");
    list.InsertConsequence(TRuleAtom(7, 0), 5);  // at the count: appends
    EXPECT_EQ(Varnums(list), "9 1 8 2 3 7");

    // For replace, -1 means the last element, so 6 takes the place of 7. Position 0 swaps out the
    // first element.
    list.ReplaceConsequence(TRuleAtom(6, 0), -1);
    EXPECT_EQ(Varnums(list), "9 1 8 2 3 6");
    list.ReplaceConsequence(TRuleAtom(5, 0), 0);
    EXPECT_EQ(Varnums(list), "5 1 8 2 3 6");

    // Removing closes the gap: dropping index 2 from "5 1 8 2 3 6" gives "5 1 2 3 6", and -1 then
    // drops the last element.
    list.RemoveConsequence(2);
    EXPECT_EQ(Varnums(list), "5 1 2 3 6");
    list.RemoveConsequence(-1);
    EXPECT_EQ(Varnums(list), "5 1 2 3");
    list.RemoveConsequence(0);
    EXPECT_EQ(Varnums(list), "1 2 3");
    EXPECT_EQ(list.GetMaxNumConsequences(), 6);  // removing frees no slot

    // Removing the only element leaves the count at 0 while its one slot stays.
    TRuleConsequenceList one(0);
    one.InsertConsequence(TRuleAtom(), -1);
    one.RemoveConsequence(-1);
    EXPECT_EQ(one.GetNumConsequences(), 0);
    EXPECT_EQ(one.GetMaxNumConsequences(), 1);
}

// A new slot count is taken only when it exceeds the count in use. With 3 rules, 2 and 3 are
// refused and 5 and 7 are accepted; with 0 elements, 1 is accepted and -1 is refused.
TEST(RuleContainerTest, SetSlotsNeverDropsElements) {
    TRuleList rules("REFuNN", 10);
    for (long v : {1, 2, 3}) rules.InsertRule(MakeRule(v), -1);
    rules.SetMaxNumRules(2);
    EXPECT_EQ(rules.GetMaxNumRules(), 10);
    rules.SetMaxNumRules(3);
    EXPECT_EQ(rules.GetMaxNumRules(), 10);
    rules.SetMaxNumRules(5);
    EXPECT_EQ(rules.GetMaxNumRules(), 5);
    EXPECT_EQ(RuleIds(rules), "1 2 3");
    rules.SetMaxNumRules(7);
    EXPECT_EQ(rules.GetMaxNumRules(), 7);
    EXPECT_EQ(RuleIds(rules), "1 2 3");

    TRuleExprList node("or", 4);
    EXPECT_EQ(node.GetMaxNumExpressions(), 4);
    EXPECT_EQ(node.GetNumSubExpressions(), 0);
    node.SetMaxNumExpressions(1);
    EXPECT_EQ(node.GetMaxNumExpressions(), 1);  // may shrink while above the count
    TRuleConsequenceList consequences(2);
    consequences.SetMaxNumConsequences(-1);
    EXPECT_EQ(consequences.GetMaxNumConsequences(), 2);
}

// Positions outside the range raise instead of reaching past the slots.
TEST(RuleContainerTest, PositionsOutOfRangeAreRefused) {
    TRuleConsequenceList consequences(0);
    TRuleExprList node("and", 0);
    TRuleList rules("REFuNN", 5);
    for (long v : {1, 2, 3}) {
        consequences.InsertConsequence(TRuleAtom(v, 0), -1);
        node.InsertExpression(TRuleExpression(TRuleAtom(v, 0)), -1);
        rules.InsertRule(MakeRule(v), -1);
    }
    TRuleList empty("REFuNN", 2);
    // Together the cases bracket the valid positions. Insert takes -1 up to the count, replace and
    // remove take -1 up to count-1 (with -1 needing at least one element), and get takes 0 up to
    // count-1 only. Free slots past the count are never valid positions.
    struct Case {
        const char* what;
        std::function<void()> f;
        std::string expected;
    };
    // Each expected text joins the message, the error kind and the class::method that raised it
    // with " | "; the method name is appended per case.
    const std::string cons = "Consequence number out of bounds | Bad Parameter | TRuleConsequenceList::";
    const std::string expr = "Expression number out of bounds | Bad Parameter | TRuleExprList::";
    const std::string rule = "Rule number out of bounds | Bad Parameter | TRuleList::";
    const std::vector<Case> cases = {
        {"insert beyond the count", [&] { consequences.InsertConsequence(TRuleAtom(), 4); },
         cons + "InsertConsequence"},
        {"insert below -1", [&] { node.InsertExpression(TRuleExpression(), -2); }, expr + "InsertExpression"},
        {"insert into free slots beyond the count", [&] { rules.InsertRule(MakeRule(9), 4); }, rule + "InsertRule"},
        {"replace at the count", [&] { consequences.ReplaceConsequence(TRuleAtom(), 3); }, cons + "ReplaceConsequence"},
        {"replace below -1", [&] { node.ReplaceExpression(TRuleExpression(), -2); }, expr + "ReplaceExpression"},
        {"replace the last of none", [&] { empty.ReplaceRule(MakeRule(9), -1); }, rule + "ReplaceRule"},
        {"remove at the count", [&] { node.RemoveExpression(3); }, expr + "RemoveExpression"},
        {"remove the last of none", [&] { empty.RemoveRule(-1); }, rule + "RemoveRule"},
        {"remove below -1", [&] { consequences.RemoveConsequence(-5); }, cons + "RemoveConsequence"},
        {"get at the count", [&] { consequences.GetConsequence(3); }, cons + "GetConsequence"},
        {"get a free slot", [&] { rules.GetRule(3); }, rule + "GetRule"},
        {"get below 0", [&] { node.GetExpression(-1); }, expr + "GetExpression"},
    };
    // The checks that follow show that a refused call changes neither the contents nor the slot
    // count.
    for (const Case& c : cases) EXPECT_EQ(RaisedTexts(c.f), c.expected) << c.what;
    // Nothing changed.
    EXPECT_EQ(Varnums(consequences), "1 2 3");
    EXPECT_EQ(node.GetNumSubExpressions(), 3);
    EXPECT_EQ(RuleIds(rules), "1 2 3");
    EXPECT_EQ(rules.GetMaxNumRules(), 5);
}

// copy rebuilds the tree level by level, giving new node pointers with the same operators and
// atoms. The slot count of the copied node equals its count, 2.
TEST(RuleExpressionTest, CopyIsDeepAndIndependent) {
    TRuleExpression source(AndOfAtomAndNot());
    TRuleExpression copy;
    copy.copy(source);

    ASSERT_EQ(copy.GetKind(), TRuleExpression::ExprList);
    TRuleExprList* node = copy.GetExprList();
    EXPECT_NE(node, source.GetExprList());
    EXPECT_EQ(node->GetOperator(), "and");
    EXPECT_EQ(node->GetNumSubExpressions(), 2);
    EXPECT_EQ(node->GetMaxNumExpressions(), 2);
    TRuleExprList* notNode = node->GetExpression(1)->GetExprList();
    ASSERT_NE(notNode, nullptr);
    EXPECT_NE(notNode, source.GetExprList()->GetExpression(1)->GetExprList());
    EXPECT_EQ(notNode->GetOperator(), "not");
    EXPECT_EQ(notNode->GetExpression(0)->GetAtom()->mfnum, 3);

    // Changing the copy's atom and its nested "not" atom leaves the source untouched, so no node
    // is shared.
    node->ReplaceExpression(TRuleExpression(TRuleAtom(7, 7)), 0);
    notNode->GetExpression(0)->GetAtom()->negated = true;
    EXPECT_EQ(source.GetExprList()->GetExpression(0)->GetAtom()->varnum, 0);
    EXPECT_FALSE(source.GetExprList()->GetExpression(1)->GetExprList()->GetExpression(0)->GetAtom()->negated);

    // The operator node's copy constructor copies as deeply.
    TRuleExprList nodeCopy(*source.GetExprList());
    nodeCopy.GetExpression(0)->GetAtom()->varnum = 5;
    EXPECT_EQ(source.GetExprList()->GetExpression(0)->GetAtom()->varnum, 0);

    // Copying an empty expression empties the target and leaves no operator node behind.
    TRuleExpression empty;
    copy.copy(empty);
    EXPECT_EQ(copy.GetKind(), TRuleExpression::ExprEmpty);
    EXPECT_EQ(copy.GetExprList(), nullptr);
}

// AssignFrom moves the atom pointer itself, not a copy, and leaves the source empty. Assigning an
// expression to itself keeps its content.
TEST(RuleExpressionTest, AssignFromMovesAndDestroyEmpties) {
    TRuleExpression a(TRuleAtom(4, 2, 0.5, false));
    TRuleAtom* atom = a.GetAtom();
    TRuleExpression b(AndOfAtomAndNot());
    b.AssignFrom(a);  // b's old tree is released
    EXPECT_EQ(b.GetKind(), TRuleExpression::ExprAtom);
    EXPECT_EQ(b.GetAtom(), atom);
    EXPECT_EQ(a.GetKind(), TRuleExpression::ExprEmpty);
    EXPECT_EQ(a.GetAtom(), nullptr);
    b.AssignFrom(b);
    EXPECT_EQ(b.GetAtom(), atom);
    b.destroy();
    EXPECT_EQ(b.GetKind(), TRuleExpression::ExprEmpty);
    EXPECT_EQ(b.GetAtom(), nullptr);

    // A part of an expression's own tree may be moved up into it.
    TRuleExpression tree(AndOfAtomAndNot());
    tree.AssignFrom(*tree.GetExprList()->GetExpression(1));
    ASSERT_EQ(tree.GetKind(), TRuleExpression::ExprList);
    EXPECT_EQ(tree.GetExprList()->GetOperator(), "not");
    tree.copy(*tree.GetExprList()->GetExpression(0));
    ASSERT_EQ(tree.GetKind(), TRuleExpression::ExprAtom);
    EXPECT_EQ(tree.GetAtom()->varnum, 2);
}

// A default node has the operator "no-op" and no slots.
TEST(RuleExprListTest, ConstructionAndAssignFrom) {
    TRuleExprList noop;
    EXPECT_EQ(noop.GetOperator(), "no-op");
    EXPECT_EQ(noop.GetMaxNumExpressions(), 0);
    EXPECT_EQ(noop.GetNumSubExpressions(), 0);

    TRuleExprList source = AndOfAtomAndNot();
    const TRuleExpression* first = source.GetExpression(0);
    TRuleExprList target;
    // AssignFrom keeps the element pointers and leaves the source with an empty operator, no
    // elements and no slots. Assigning a node to itself is harmless.
    target.AssignFrom(source);
    EXPECT_EQ(target.GetOperator(), "and");
    EXPECT_EQ(target.GetNumSubExpressions(), 2);
    EXPECT_EQ(target.GetExpression(0), first);
    EXPECT_EQ(source.GetOperator(), "");
    EXPECT_EQ(source.GetNumSubExpressions(), 0);
    EXPECT_EQ(source.GetMaxNumExpressions(), 0);
    target.AssignFrom(target);
    EXPECT_EQ(target.GetNumSubExpressions(), 2);
}

TEST(RuleTest, MovingARuleInHandsOverItsParts) {
    TRule rule = MakeRule(4);
    TRuleExpression* antecedent = rule.GetAntecedent();
    TRuleConsequenceList* consequences = rule.GetConsequences();
    TRuleList list("REFuNN", 0);
    // Inserting a moved rule keeps its antecedent and consequence pointers, so nothing is copied.
    list.InsertRule(std::move(rule), -1);
    EXPECT_EQ(list.GetRule(0)->GetAntecedent(), antecedent);
    EXPECT_EQ(list.GetRule(0)->GetConsequences(), consequences);

    TRule other;
    // Assigning from a rule held in a list empties that rule in place, leaving both of its parts
    // null.
    other.AssignFrom(*list.GetRule(0));
    EXPECT_EQ(other.GetAntecedent(), antecedent);
    EXPECT_EQ(list.GetRule(0)->GetAntecedent(), nullptr);
    EXPECT_EQ(list.GetRule(0)->GetConsequences(), nullptr);
    other.AssignFrom(other);
    EXPECT_EQ(other.GetConsequences(), consequences);
    other.destroy();
    EXPECT_EQ(other.GetAntecedent(), nullptr);
    EXPECT_EQ(other.GetConsequences(), nullptr);

    // Copying a rule with a null antecedent keeps the null and still gives the copy its own
    // consequence list.
    TRule halfRule(nullptr, std::make_unique<TRuleConsequenceList>(1));
    TRule halfCopy(halfRule);
    EXPECT_EQ(halfCopy.GetAntecedent(), nullptr);
    ASSERT_NE(halfCopy.GetConsequences(), nullptr);
    EXPECT_NE(halfCopy.GetConsequences(), halfRule.GetConsequences());
}

TEST(RuleListTest, AppendListCopiesDeeply) {
    TRuleList a("REFuNN", 0);
    TRuleList b("REFuNN", 0);
    for (long v : {1, 2}) a.InsertRule(MakeRule(v), -1);
    for (long v : {3, 4, 5}) b.InsertRule(MakeRule(v), -1);
    // AppendList copies b's rules deeply: the appended antecedents and consequence lists are new
    // objects. Changing them leaves b as it was.
    a.AppendList(b);
    EXPECT_EQ(RuleIds(a), "1 2 3 4 5");
    EXPECT_EQ(RuleIds(b), "3 4 5");
    EXPECT_NE(a.GetRule(2)->GetAntecedent(), b.GetRule(0)->GetAntecedent());
    EXPECT_NE(a.GetRule(2)->GetConsequences(), b.GetRule(0)->GetConsequences());
    a.GetRule(2)->GetConsequences()->ReplaceConsequence(TRuleAtom(9, 9), 0);
    EXPECT_EQ(b.GetRule(0)->GetConsequences()->GetConsequence(0)->varnum, 3);
    // b is released on its own; nothing is shared.
    b.RemoveRule(0);
    EXPECT_EQ(RuleIds(a), "1 2 3 4 5");

    // Appending a list to itself doubles it to ten rules, in order.
    a.AppendList(a);
    EXPECT_EQ(RuleIds(a), "1 2 3 4 5 1 2 3 4 5");
}

TEST(RuleListTest, AssignFromMovesTheWholeList) {
    TRuleList a("REFuNN", 0);
    for (long v : {1, 2}) a.InsertRule(MakeRule(v), -1);
    TRuleList b("Other", 4);
    b.InsertRule(MakeRule(7), -1);
    // AssignFrom carries over the name, the rules and a's slot count of 2, replacing b's 4. It
    // leaves a nameless and empty, with no slots.
    b.AssignFrom(a);  // b's rule is released
    EXPECT_EQ(b.GetName(), "REFuNN");
    EXPECT_EQ(RuleIds(b), "1 2");
    EXPECT_EQ(b.GetMaxNumRules(), 2);
    EXPECT_EQ(a.GetName(), "");
    EXPECT_EQ(a.GetNumRules(), 0);
    EXPECT_EQ(a.GetMaxNumRules(), 0);
    b.AssignFrom(b);
    EXPECT_EQ(RuleIds(b), "1 2");

    // Replacing and removing release what the rules held.
    b.ReplaceRule(MakeRule(8), -1);
    b.RemoveRule(0);
    EXPECT_EQ(RuleIds(b), "8");
}
