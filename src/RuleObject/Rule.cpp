/*
 * Implements the rule containers on top of one set of slot helpers. Each helper works on a vector
 * of slots plus a separate count of the slots in use. TRuleExprList, TRuleConsequenceList and
 * TRuleList each pass their own vector, count, error text and location to these helpers, so bounds
 * and shifting rules are the same everywhere. Antecedents form a tree: a TRuleExpression owns
 * either an atom or a TRuleExprList, whose slots hold further expressions. Copies walk the whole
 * tree. The AssignFrom methods move the source's parts into locals before releasing their own, so
 * taking over an object nested inside the receiver stays valid.
 */
#include "RuleObject/Rule.h"

#include <algorithm>
#include <utility>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"

namespace {

// The slot operations that the three containers share. `slots.size()` is
// the container's slot count; elements 0 .. count - 1 are in use and the
// rest are empty slots (default elements).

[[noreturn]] void OutOfBounds(const char* message, const char* location) {
    // The category is always "Bad Parameter", and the location names the public method that was
    // called.
    throw TException(message, "Bad Parameter", location, nullptr);
}

// Valid positions are 0 .. count, and -1 is the same as count. Example: count 3 with 3 slots and
// an insert at 1. A fourth slot is added, elements 1 and 2 move to 2 and 3, the new element lands
// in 1, and count becomes 4. A spare empty slot is reused instead of adding one.
template <class T>
void Insert(std::vector<T>& slots, long& count, T&& element, long pos, const char* message, const char* location) {
    if (pos == -1) pos = count;
    if (pos < 0 || pos > count) OutOfBounds(message, location);
    // One slot more when all are in use; the vector's own growth keeps
    // repeated appends linear.
    if (count == static_cast<long>(slots.size())) slots.emplace_back();
    // The source and target ranges overlap, so moving from the back keeps each element from being
    // overwritten before it is moved.
    std::move_backward(slots.begin() + pos, slots.begin() + count, slots.begin() + count + 1);
    slots[pos] = std::move(element);
    ++count;
}

// Maps -1 to the last element in use. With count 0, -1 stays -1 and is rejected like any other
// position.
long InUse(long pos, long count, const char* message, const char* location) {
    if (pos == -1) pos = count - 1;
    if (pos < 0 || pos >= count) OutOfBounds(message, location);
    return pos;
}

template <class T>
void Replace(std::vector<T>& slots, long count, T&& element, long pos, const char* message, const char* location) {
    pos = InUse(pos, count, message, location);
    slots[pos] = std::move(element);  // releases what was there
}

// Example: count 4 and a removal at 1. Element 1 is taken aside, elements 2 and 3 move to 1 and 2,
// slot 3 is reset, and count becomes 3. The slot count stays at 4.
template <class T>
void Remove(std::vector<T>& slots, long& count, long pos, const char* message, const char* location) {
    pos = InUse(pos, count, message, location);
    // Taken out first, so that it is released after the others have moved.
    [[maybe_unused]] T removed = std::move(slots[pos]);
    std::move(slots.begin() + pos + 1, slots.begin() + count, slots.begin() + pos);
    // The freed slot gets a default element, so every slot past count stays empty.
    slots[count - 1] = T();
    --count;
}

// Unlike Insert, Replace and Remove, this helper does not accept -1.
template <class T>
T* Get(std::vector<T>& slots, long count, long pos, const char* message, const char* location) {
    if (pos < 0 || pos >= count) OutOfBounds(message, location);
    return &slots[pos];
}

// Only an n above the count in use has any effect. Example: count 2 and 10 slots. n 5 leaves 5
// slots, dropping only empty ones. n 12 adds empty slots. n 2 or less does nothing.
template <class T>
void SetSlots(std::vector<T>& slots, long count, long n) {
    if (n <= count) return;
    slots.resize(n);
}

}  // namespace

// ----------------------------------------------------------- TRuleExpression

TRuleExpression::TRuleExpression() = default;

// The atom is copied into storage owned by this expression.
TRuleExpression::TRuleExpression(const TRuleAtom& a) : kind(ExprAtom), atom(std::make_unique<TRuleAtom>(a)) {}

// A null node gives an empty expression rather than a list kind with no node.
TRuleExpression::TRuleExpression(std::unique_ptr<TRuleExprList> n)
    : kind(n ? ExprList : ExprEmpty), node(std::move(n)) {}

TRuleExpression::TRuleExpression(TRuleExprList&& n)
    : kind(ExprList), node(std::make_unique<TRuleExprList>(std::move(n))) {}

// The list copy uses TRuleExprList's defaulted copy, which copies every slot's expression, so the
// whole subtree is duplicated.
TRuleExpression::TRuleExpression(const TRuleExpression& other) : kind(other.kind) {
    if (other.atom) atom = std::make_unique<TRuleAtom>(*other.atom);
    if (other.node) node = std::make_unique<TRuleExprList>(*other.node);
}

// The source is left with the empty kind and no parts, so its kind never claims a part it no
// longer has.
TRuleExpression::TRuleExpression(TRuleExpression&& other) noexcept
    : kind(other.kind), atom(std::move(other.atom)), node(std::move(other.node)) {
    other.kind = ExprEmpty;
}

TRuleExpression& TRuleExpression::operator=(const TRuleExpression& other) {
    copy(other);
    return *this;
}

TRuleExpression& TRuleExpression::operator=(TRuleExpression&& other) noexcept {
    AssignFrom(other);
    return *this;
}

TRuleExpression::~TRuleExpression() = default;

void TRuleExpression::copy(const TRuleExpression& other) {
    if (&other == this) return;
    // Copied aside first: `other` may lie inside this expression's tree.
    TRuleExpression copied(other);
    AssignFrom(copied);
}

void TRuleExpression::destroy() {
    kind = ExprEmpty;
    atom.reset();
    node.reset();
}

// Example: a parent taking over one of its own operands. `other` lives in the parent's node, so
// its parts must be out before `node` is overwritten, which releases that node.
void TRuleExpression::AssignFrom(TRuleExpression& other) {
    if (&other == this) return;
    // Everything is taken from `other` before the old parts are released,
    // as `other` may be one of them.
    long k = other.kind;
    std::unique_ptr<TRuleAtom> a = std::move(other.atom);
    std::unique_ptr<TRuleExprList> n = std::move(other.node);
    other.kind = ExprEmpty;
    kind = k;
    atom = std::move(a);
    node = std::move(n);
}

// ------------------------------------------------------------- TRuleExprList

TRuleExprList::TRuleExprList() : op("no-op") {}

// Creates n empty slots with none in use. The SetSlots rule applies, so n of 0 or less leaves no
// slots.
TRuleExprList::TRuleExprList(std::string op, long n) : op(std::move(op)) { SetMaxNumExpressions(n); }

// The source is cleared explicitly, leaving its count 0 to match its empty slots.
TRuleExprList::TRuleExprList(TRuleExprList&& other) noexcept
    : op(std::move(other.op)), slots(std::move(other.slots)), numSubExpressions(other.numSubExpressions) {
    other.op.clear();
    other.slots.clear();
    other.numSubExpressions = 0;
}

TRuleExprList& TRuleExprList::operator=(TRuleExprList&& other) noexcept {
    AssignFrom(other);
    return *this;
}

// After the move into `taken`, `other` is already empty. Releasing the old slots, which may
// contain `other`, therefore destroys nothing still needed.
void TRuleExprList::AssignFrom(TRuleExprList& other) {
    if (&other == this) return;
    TRuleExprList taken(std::move(other));  // `other` may lie inside this node
    op = std::move(taken.op);
    slots = std::move(taken.slots);
    numSubExpressions = taken.numSubExpressions;
}

// The expression is taken by value, so a caller passing an rvalue moves its tree in without
// copying.
void TRuleExprList::InsertExpression(TRuleExpression expr, long exprnum) {
    Insert(slots, numSubExpressions, std::move(expr), exprnum, "Expression number out of bounds",
           "TRuleExprList::InsertExpression");
}

void TRuleExprList::ReplaceExpression(TRuleExpression expr, long exprnum) {
    Replace(slots, numSubExpressions, std::move(expr), exprnum, "Expression number out of bounds",
            "TRuleExprList::ReplaceExpression");
}

void TRuleExprList::RemoveExpression(long exprnum) {
    Remove(slots, numSubExpressions, exprnum, "Expression number out of bounds", "TRuleExprList::RemoveExpression");
}

TRuleExpression* TRuleExprList::GetExpression(long exprnum) {
    return Get(slots, numSubExpressions, exprnum, "Expression number out of bounds", "TRuleExprList::GetExpression");
}

const TRuleExpression* TRuleExprList::GetExpression(long exprnum) const {
    // Shares the bounds check of the non-const version, which changes nothing.
    return const_cast<TRuleExprList*>(this)->GetExpression(exprnum);
}

void TRuleExprList::SetMaxNumExpressions(long n) { SetSlots(slots, numSubExpressions, n); }

// ------------------------------------------------------ TRuleConsequenceList

TRuleConsequenceList::TRuleConsequenceList(long n) { SetMaxNumConsequences(n); }

// The caller's atom is copied into a temporary that the slot then takes over.
void TRuleConsequenceList::InsertConsequence(const TRuleAtom& atom, long exprnum) {
    Insert(slots, numConsequences, TRuleAtom(atom), exprnum, "Consequence number out of bounds",
           "TRuleConsequenceList::InsertConsequence");
}

void TRuleConsequenceList::ReplaceConsequence(const TRuleAtom& atom, long exprnum) {
    Replace(slots, numConsequences, TRuleAtom(atom), exprnum, "Consequence number out of bounds",
            "TRuleConsequenceList::ReplaceConsequence");
}

void TRuleConsequenceList::RemoveConsequence(long exprnum) {
    Remove(slots, numConsequences, exprnum, "Consequence number out of bounds",
           "TRuleConsequenceList::RemoveConsequence");
}

TRuleAtom* TRuleConsequenceList::GetConsequence(long exprnum) {
    return Get(slots, numConsequences, exprnum, "Consequence number out of bounds",
               "TRuleConsequenceList::GetConsequence");
}

const TRuleAtom* TRuleConsequenceList::GetConsequence(long exprnum) const {
    return const_cast<TRuleConsequenceList*>(this)->GetConsequence(exprnum);
}

void TRuleConsequenceList::SetMaxNumConsequences(long n) { SetSlots(slots, numConsequences, n); }

// --------------------------------------------------------------------- TRule

TRule::TRule() = default;

TRule::TRule(std::unique_ptr<TRuleExpression> a, std::unique_ptr<TRuleConsequenceList> c)
    : antecedent(std::move(a)), consequences(std::move(c)) {}

// A null part in `other` stays null in the copy.
TRule::TRule(const TRule& other) {
    if (other.antecedent) antecedent = std::make_unique<TRuleExpression>(*other.antecedent);
    if (other.consequences) consequences = std::make_unique<TRuleConsequenceList>(*other.consequences);
}

TRule::TRule(TRule&& other) noexcept = default;

// The copy is made before anything is released, so a copy that fails leaves this rule unchanged.
TRule& TRule::operator=(const TRule& other) {
    if (&other != this) {
        TRule copied(other);
        AssignFrom(copied);
    }
    return *this;
}

TRule& TRule::operator=(TRule&& other) noexcept {
    AssignFrom(other);
    return *this;
}

TRule::~TRule() = default;

void TRule::destroy() {
    antecedent.reset();
    consequences.reset();
}

// Both parts are taken into locals before the old ones are released, in the same order as the
// expression and list versions.
void TRule::AssignFrom(TRule& other) {
    if (&other == this) return;
    std::unique_ptr<TRuleExpression> a = std::move(other.antecedent);
    std::unique_ptr<TRuleConsequenceList> c = std::move(other.consequences);
    antecedent = std::move(a);
    consequences = std::move(c);
}

// ----------------------------------------------------------------- TRuleList

TRuleList::TRuleList(std::string name, long n) : name(std::move(name)) { SetMaxNumRules(n); }

// The source ends with no name, no slots and count 0, which keeps its count consistent with its
// slots.
void TRuleList::AssignFrom(TRuleList& other) {
    if (&other == this) return;
    name = std::move(other.name);
    other.name.clear();
    slots = std::move(other.slots);
    other.slots.clear();
    numRules = other.numRules;
    other.numRules = 0;
}

// Example: a list of 2 rules appended to itself ends with 4 rules. Inserting straight from
// `other.slots` would grow and reallocate the vector being read.
void TRuleList::AppendList(const TRuleList& other) {
    // Copied aside first, so that a list can be appended to itself.
    std::vector<TRule> copies(other.slots.begin(), other.slots.begin() + other.numRules);
    for (TRule& rule : copies) InsertRule(std::move(rule), -1);
}

// As with expressions, -1 appends, and positions must lie in 0 .. count.
void TRuleList::InsertRule(TRule rule, long exprnum) {
    Insert(slots, numRules, std::move(rule), exprnum, "Rule number out of bounds", "TRuleList::InsertRule");
}

void TRuleList::ReplaceRule(TRule rule, long exprnum) {
    Replace(slots, numRules, std::move(rule), exprnum, "Rule number out of bounds", "TRuleList::ReplaceRule");
}

void TRuleList::RemoveRule(long exprnum) {
    Remove(slots, numRules, exprnum, "Rule number out of bounds", "TRuleList::RemoveRule");
}

TRule* TRuleList::GetRule(long exprnum) {
    return Get(slots, numRules, exprnum, "Rule number out of bounds", "TRuleList::GetRule");
}

const TRule* TRuleList::GetRule(long exprnum) const { return const_cast<TRuleList*>(this)->GetRule(exprnum); }

void TRuleList::SetMaxNumRules(long n) { SetSlots(slots, numRules, n); }
