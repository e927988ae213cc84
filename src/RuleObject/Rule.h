// Fuzzy rules in memory: if <antecedent> then <consequences>.
//
//   TRuleAtom             one proposition: variable varnum is (not) MF mfnum
//   TRuleExpression       an antecedent node: empty, an atom or an operator node
//   TRuleExprList         an operator node ("and", "or", "not") and its operands
//   TRule                 an antecedent and a consequence list
//   TRuleConsequenceList  the consequences of a rule
//   TRuleList             the rules of one kind, named by their rule type
//
// Propositions name variables and MFs by position only: varnum is the
// position of the variable's MF set in the MF set list of its side, mfnum the
// position of the MF in that set.
//
// Every part is owned by exactly one holder and released with it. Elements
// handed to a container by value are moved in when the caller passes an
// rvalue; copies (the copy constructors, copy, AppendList) are deep.
//
// The three containers keep a slot count beside the count in use, and grow
// it by one slot when an insertion finds every slot used; the storage below
// grows geometrically, so appending n elements costs O(n).
#ifndef RULEOBJECT_RULE_H
#define RULEOBJECT_RULE_H

#include <memory>
#include <string>
#include <vector>

class TRuleExprList;
class TRuleConsequenceList;

class TRuleAtom {
public:
    TRuleAtom() = default;
    TRuleAtom(long varnum, long mfnum, double value = 1.0, bool negated = false)
        : varnum(varnum), mfnum(mfnum), value(value), negated(negated) {}

    long varnum = 0;       // the variable's MF set in the list of its side
    long mfnum = 0;        // the MF in that set; -1 names no MF
    double value = 1.0;    // strength (the extractors keep the weight here)
    bool negated = false;  // "is not"
};

class TRuleExpression {
public:
    // Kinds.
    enum : long { ExprEmpty = 0, ExprAtom = 1, ExprList = 2 };

    TRuleExpression();
    explicit TRuleExpression(const TRuleAtom& atom);
    explicit TRuleExpression(std::unique_ptr<TRuleExprList> node);
    explicit TRuleExpression(TRuleExprList&& node);
    TRuleExpression(const TRuleExpression& other);  // deep
    TRuleExpression(TRuleExpression&& other) noexcept;
    TRuleExpression& operator=(const TRuleExpression& other);  // deep
    TRuleExpression& operator=(TRuleExpression&& other) noexcept;
    ~TRuleExpression();

    long GetKind() const { return kind; }
    // The atom (kind 1) or operator node (kind 2); null for other kinds.
    TRuleAtom* GetAtom() const { return atom.get(); }
    TRuleExprList* GetExprList() const { return node.get(); }

    // Becomes a deep copy of `other`: the whole tree is copied.
    void copy(const TRuleExpression& other);
    // Releases the atom or operator node and becomes empty.
    void destroy();
    // Takes over `other`'s kind and part; `other` becomes empty.
    void AssignFrom(TRuleExpression& other);

private:
    long kind = ExprEmpty;
    std::unique_ptr<TRuleAtom> atom;
    std::unique_ptr<TRuleExprList> node;
};

class TRuleExprList {
public:
    // Operator "no-op", no slots, no operands.
    TRuleExprList();
    // The operator text and the number of (empty) slots; none in use.
    TRuleExprList(std::string op, long slots);
    TRuleExprList(const TRuleExprList& other) = default;  // deep: operands copy deeply
    TRuleExprList(TRuleExprList&& other) noexcept;
    TRuleExprList& operator=(const TRuleExprList& other) = default;
    TRuleExprList& operator=(TRuleExprList&& other) noexcept;

    const std::string& GetOperator() const { return op; }
    long GetNumSubExpressions() const { return numSubExpressions; }
    long GetMaxNumExpressions() const { return static_cast<long>(slots.size()); }

    // Takes over the operator, slots and counts; `other` is left with no
    // operator text, no slots and no operands.
    void AssignFrom(TRuleExprList& other);

    // Position -1 inserts at the end. "Bad Parameter" outside -1 .. count.
    void InsertExpression(TRuleExpression expr, long exprnum);
    // Position -1 is the last operand. "Bad Parameter" outside -1 .. count - 1.
    void ReplaceExpression(TRuleExpression expr, long exprnum);
    void RemoveExpression(long exprnum);
    // Operand `exprnum`; "Bad Parameter" outside 0 .. count - 1.
    TRuleExpression* GetExpression(long exprnum);
    const TRuleExpression* GetExpression(long exprnum) const;
    // n slots when n is above the count in use; otherwise nothing.
    void SetMaxNumExpressions(long n);

private:
    std::string op;
    std::vector<TRuleExpression> slots;  // size() is maxNumExpressions
    long numSubExpressions = 0;
};

class TRuleConsequenceList {
public:
    // `slots` default atoms, none in use.
    explicit TRuleConsequenceList(long slots = 0);

    long GetNumConsequences() const { return numConsequences; }
    long GetMaxNumConsequences() const { return static_cast<long>(slots.size()); }

    void InsertConsequence(const TRuleAtom& atom, long exprnum);
    void ReplaceConsequence(const TRuleAtom& atom, long exprnum);
    void RemoveConsequence(long exprnum);
    TRuleAtom* GetConsequence(long exprnum);
    const TRuleAtom* GetConsequence(long exprnum) const;
    void SetMaxNumConsequences(long n);

private:
    std::vector<TRuleAtom> slots;
    long numConsequences = 0;
};

class TRule {
public:
    TRule();
    // Takes both parts over; either may be null.
    TRule(std::unique_ptr<TRuleExpression> antecedent, std::unique_ptr<TRuleConsequenceList> consequences);
    TRule(const TRule& other);  // deep
    TRule(TRule&& other) noexcept;
    TRule& operator=(const TRule& other);
    TRule& operator=(TRule&& other) noexcept;
    ~TRule();

    TRuleExpression* GetAntecedent() const { return antecedent.get(); }
    TRuleConsequenceList* GetConsequences() const { return consequences.get(); }

    // Releases both parts; both become none.
    void destroy();
    // Takes over both parts; `other` is left with none.
    void AssignFrom(TRule& other);

private:
    std::unique_ptr<TRuleExpression> antecedent;
    std::unique_ptr<TRuleConsequenceList> consequences;
};

class TRuleList {
public:
    // The rule type (e.g. "REFuNN") and the number of empty slots.
    TRuleList(std::string name, long slots);

    const std::string& GetName() const { return name; }
    long GetNumRules() const { return numRules; }
    long GetMaxNumRules() const { return static_cast<long>(slots.size()); }

    // Takes over name, slots and counts; `other` is left empty.
    void AssignFrom(TRuleList& other);
    // Appends a deep copy of every rule of `other`, in order.
    void AppendList(const TRuleList& other);

    void InsertRule(TRule rule, long exprnum);
    void ReplaceRule(TRule rule, long exprnum);
    void RemoveRule(long exprnum);
    TRule* GetRule(long exprnum);
    const TRule* GetRule(long exprnum) const;
    void SetMaxNumRules(long n);

private:
    std::string name;
    std::vector<TRule> slots;
    long numRules = 0;
};

#endif
