#include "FuNN/RuleExtraction/SVornFRE.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/Measures.h"
#include "Portable/Portable.h"
#include "Vorn/SVorn/SVorn.h"
#include "fuzzy/BasicMF.h"

namespace {

constexpr const char* kDefuzzify = "TSVornFRE::DefuzzifyMF";
constexpr const char* kInsert = "TSVornFRE::Insert";

void CheckSteps(long steps, const char* location) {
    if (steps < 0) throw TException("Negative number of steps", "Bad Parameter", location);
}

// A rule the insertion cannot hold: the message names the rule as users
// count it, from 1, and says what is wrong.
[[noreturn]] void BadRuleSet(long rule, const std::string& problem) {
    throw TException("Rule " + Portable::FormatLong(rule) + ": " + problem, "Bad Rule Set", kInsert);
}

std::string Counted(long n, const char* noun) { return Portable::FormatLong(n) + " " + noun + (n == 1 ? "" : "s"); }

// The set in slot `index`; an empty slot is refused like a position outside
// the list.
const TBasicMFSet& SetAt(const TMFSetList& list, long index) {
    const TBasicMFSet* set = list.GetMFSet(index);
    if (!set) throw TException("Invalid MF set number", "Bad Parameter", "TMFSetList::GetMFSet");
    return *set;
}

// The MF in slot `index`; an empty slot is refused like a bad MF number.
const TBasicMF& MFAt(const TBasicMFSet& set, long index) {
    const TBasicMF* mf = set.GetMF(index);
    if (!mf) throw TException("Bad MF Number", "Invalid Parameter", "TBasicMFSet::GetMF");
    return *mf;
}

// One side of the rules: the antecedent's propositions stand for the inputs,
// the consequences for the outputs, each at its variable's position.
struct Side {
    bool input;
    const TMFSetList& list;
    const char* item;      // "proposition" or "consequence"
    const char* variable;  // "input" or "output"

    // The variable as the rule file names it: its set's name, else its number.
    std::string Variable(long index) const {
        const TBasicMFSet* set = list.GetMFSet(index);
        if (set && set->Name()) return *set->Name();
        return std::string(variable) + " " + Portable::FormatLong(index + 1);
    }
    std::string Item(long position) const { return std::string(item) + " " + Portable::FormatLong(position + 1); }
};

std::string MFName(const TBasicMF& mf, long index) {
    return mf.Name() ? *mf.Name() : "MF " + Portable::FormatLong(index + 1);
}

// The MF that `atom`, found at `position` of its side, names. The centroid
// gives one weight per variable, so the atom must name the variable of its
// position, without "not", and an MF of it.
const TBasicMF& CheckAtom(const TRuleAtom& atom, long position, const Side& side, long rule) {
    const long variables = side.list.VariablesRepresented();
    if (atom.varnum < 0 || atom.varnum >= variables)
        BadRuleSet(rule, side.Item(position) + " names " + side.variable + " " + Portable::FormatLong(atom.varnum + 1) +
                             " of " + Portable::FormatLong(variables));
    if (atom.varnum < position)
        BadRuleSet(rule, side.Item(position) + " names " + side.Variable(atom.varnum) + " a second time");
    if (atom.varnum > position)
        BadRuleSet(rule, side.Item(position) + " names " + side.Variable(atom.varnum) + " where " +
                             side.Variable(position) + " is expected");
    if (atom.negated) BadRuleSet(rule, side.Item(position) + " is negated, 'not' not allowed");
    const TBasicMFSet& set = SetAt(side.list, position);
    if (atom.mfnum == -1) BadRuleSet(rule, side.Item(position) + " names no MF of " + side.Variable(position));
    if (atom.mfnum < 0 || atom.mfnum >= set.NumberOfMF())
        BadRuleSet(rule, side.Item(position) + " names MF " + Portable::FormatLong(atom.mfnum + 1) + " of " +
                             side.Variable(position) + ", which has " + Counted(set.NumberOfMF(), "MF"));
    return MFAt(set, atom.mfnum);
}

// The rule's count of items against the side's variables; `given` of them
// have been checked.
void CheckCount(long given, const Side& side, long rule) {
    const long variables = side.list.VariablesRepresented();
    if (given > variables) BadRuleSet(rule, Counted(given, side.item) + " for " + Counted(variables, side.variable));
    if (given < variables) BadRuleSet(rule, std::string("no ") + side.item + " for " + side.Variable(given));
}

// Refuses an operator other than "and": the centroids cannot hold it.
void CheckOperator(const TRuleExprList& node, long rule) {
    const std::string& op = node.GetOperator();
    if (Portable::EqualNoCase(op, "and")) return;
    if (Portable::EqualNoCase(op, "not")) BadRuleSet(rule, "'" + op + "' not allowed");
    BadRuleSet(rule, "'" + op + "' not allowed, the propositions must be joined by 'and'");
}

// Walks the propositions of rule `number` (counted from 1) in the order
// their weights are set, each with its side, its position, the set its
// position decides and the MF it names: visit(side, position, set, mf,
// atom). The rule must be one "and" of one proposition per input, in the
// inputs' order, and one consequence per output, in theirs, as rulemine
// writes them; every fault of its shape is raised here.
template <class Visit>
void WalkRule(const TRule& rule, long number, const TMFSetList& inputs, const TMFSetList& outputs, Visit visit) {
    const Side in{true, inputs, "proposition", "input"};
    const Side out{false, outputs, "consequence", "output"};

    // A bare atom stands for an "and" of that one atom; no antecedent for
    // one of none.
    const TRuleExpression* antecedent = rule.GetAntecedent();
    const TRuleExprList* node = nullptr;
    long operands = 0;
    if (antecedent && antecedent->GetKind() == TRuleExpression::ExprAtom) {
        operands = 1;
    } else if (antecedent && antecedent->GetKind() == TRuleExpression::ExprList) {
        node = antecedent->GetExprList();
        CheckOperator(*node, number);
        operands = node->GetNumSubExpressions();
    }
    const long nIn = std::min(operands, inputs.VariablesRepresented());
    for (long j = 0; j < nIn; ++j) {
        const TRuleExpression& operand = node ? *node->GetExpression(j) : *antecedent;
        if (operand.GetKind() == TRuleExpression::ExprList) {
            CheckOperator(*operand.GetExprList(), number);
            BadRuleSet(number, "operand " + Portable::FormatLong(j + 1) + " is a bracketed 'and', not a proposition");
        }
        if (operand.GetKind() != TRuleExpression::ExprAtom)
            BadRuleSet(number, "operand " + Portable::FormatLong(j + 1) + " is empty");
        const TRuleAtom& atom = *operand.GetAtom();
        const TBasicMF& mf = CheckAtom(atom, j, in, number);
        visit(in, j, SetAt(inputs, j), mf, atom);
    }
    CheckCount(operands, in, number);

    const TRuleConsequenceList* consequences = rule.GetConsequences();
    const long given = consequences ? consequences->GetNumConsequences() : 0;
    const long nOut = std::min(given, outputs.VariablesRepresented());
    for (long k = 0; k < nOut; ++k) {
        const TRuleAtom& atom = *consequences->GetConsequence(k);
        const TBasicMF& mf = CheckAtom(atom, k, out, number);
        visit(out, k, SetAt(outputs, k), mf, atom);
    }
    CheckCount(given, out, number);
}

// The weighted sums of a centroid: sum of x times degree, and of degrees,
// with every position x taken times `scale` (a power of 2). The value
// cancels out of their ratio up to rounding. Below the normal range a
// weighted degree, or its product with x, is rounded to a multiple of
// 2^-1074 instead of to its own last place; each such sample may move the
// centroid by up to 2^-1074 (reach + 1 + |centroid|) / |total|, an error
// the value does not cancel. That counts only where it is not far below
// the rounding every centroid has (see Unsure).
struct Moments {
    double sum = 0.0, total = 0.0;
    double scale = 1.0;
    double reach = 0.0;         // the largest |x| sampled may have, scaled
    long rounded = 0;           // samples whose weighted degree or its product with x left the normal range
    bool degreeless = false;    // the MF's degree at a sample is not a number
    double degreelessAt = 0.0;  // the first such sample, unscaled

    bool Overflowed() const { return !std::isfinite(sum) || !std::isfinite(total); }
    // Whether the roundings below the normal range may move the centroid
    // by more than 2^-64 of the larger of reach and |centroid|: 2^11 below
    // the 2^-53 of it by which the ordinary roundings of the value's
    // products and of the quotient may move it at any value. Within that a
    // centroid's 15 written digits change only where those ordinary
    // roundings could change them too. Where the weighted degrees total
    // less than 2^-1010 any such rounding is refused, unless every
    // position is 0.
    bool Unsure() const {
        if (rounded == 0) return false;
        if (total == 0.0) return true;  // every weighted degree underflowed
        const double centroid = std::fabs(sum / total);
        const double size = std::max(reach, centroid);
        if (!std::isfinite(centroid) || size == 0.0) return false;
        // rounded 2^-1074 (reach + 1 + c) / |total| > 2^-64 size, in terms
        // that neither overflow nor leave the normal range.
        const double errors = static_cast<double>(rounded) * (reach / size + 1.0 / size + centroid / size);
        return !(errors <= std::ldexp(std::fabs(total), 1074 - 64));
    }
    bool Exact() const { return !degreeless && !Overflowed() && !Unsure(); }
    // sum / total lies between the scaled bounds, so dividing by the power
    // of 2 neither rounds nor overflows.
    double Centroid() const { return sum / total / scale; }
};

// Whether `product` of two non-zero factors was rounded below the normal
// range, to a subnormal number or to 0.
bool BelowNormal(double product) { return std::fabs(product) < std::numeric_limits<double>::min(); }

Moments SampleScaled(const TBasicMF& mf, double value, double lower, double upper, long steps, double scale) {
    const double low = lower * scale;
    const double high = upper * scale;
    const double step = (high - low) / static_cast<double>(steps);
    // The positions accumulate, as stored networks were built so; a step
    // that no longer moves x (equal bounds, 0 steps, a step lost in
    // rounding) ends the sampling instead of repeating it for ever.
    Moments m;
    m.scale = scale;
    m.reach = std::max(std::fabs(low), std::fabs(high));
    double x = low;
    for (;;) {
        const double position = scale == 1.0 ? x : x / scale;
        const double degree = mf.Activate(position);
        if (std::isnan(degree) && !m.degreeless) {
            m.degreeless = true;
            m.degreelessAt = position;
        }
        // 1 times a degree is the degree itself, whatever its size.
        const double w = value * degree;
        const double product = x * w;
        if ((value != 1.0 && value != 0.0 && degree != 0.0 && BelowNormal(w)) ||
            (x != 0.0 && w != 0.0 && BelowNormal(product)))
            ++m.rounded;
        m.sum += product;
        m.total += w;
        const double next = x + step;
        if (!(next > x) || next > high) break;
        x = next;
    }
    return m;
}

// A power of 2 scales positions, steps and products alike without rounding,
// so a range whose width or sums leave the doubles is sampled in the same
// places at a scale that keeps every position within [-1, 1]: then |sum|
// never exceeds |total|, and only a value so large that the degrees' total
// overflows stays out of reach.
Moments Sample(const TBasicMF& mf, double value, double lower, double upper, long steps) {
    const bool finite = std::isfinite(lower) && std::isfinite(upper);
    if (!finite || std::isfinite(upper - lower)) {
        const Moments m = SampleScaled(mf, value, lower, upper, steps, 1.0);
        if (!finite || std::isfinite(m.sum) || !std::isfinite(m.total)) return m;
    }
    // The sums or the width overflowed, so the larger bound is far from 0;
    // a scale above 1 would not help.
    const int exponent = std::ilogb(std::max(std::fabs(lower), std::fabs(upper)));
    return SampleScaled(mf, value, lower, upper, steps, exponent < 0 ? 1.0 : std::ldexp(1.0, -exponent - 1));
}

// The centroid of a proposition of rule `number`; one that is not a finite
// number (no network file holds it), or that the value's extremes would
// make another, is refused with what it lacks.
double Centroid(const Side& side, long position, const TBasicMFSet& set, const TBasicMF& mf, const TRuleAtom& atom,
                long steps, long number) {
    // The message is made only on failure: every proposition comes here.
    std::string why;
    if (set.UpperBound() < set.LowerBound()) {
        why = "the upper bound of " + side.Variable(position) + " is below its lower bound";
    } else {
        const Moments m = Sample(mf, atom.value, set.LowerBound(), set.UpperBound(), steps);
        const double centroid = m.Centroid();
        if (m.Exact() && std::isfinite(centroid)) return centroid;
        if (m.degreeless) {
            why = "its MF has no degree at ";
            Portable::AppendGeneralInRange(why, m.degreelessAt, 15);
        } else if (m.Overflowed()) {
            why = "its weighted sums overflow";
        } else if (m.Unsure()) {
            // The MF's own degrees are at fault when a value of 1, which
            // leaves them as they are, fares no better.
            const bool own = atom.value == 1.0 || Sample(mf, 1.0, set.LowerBound(), set.UpperBound(), steps).Unsure();
            why = own ? "its MF's degrees fall below the smallest normal number"
                      : "its value times a degree falls below the smallest normal number";
        } else {
            why = m.total != 0.0      ? "it is not a finite number"
                  : atom.value == 0.0 ? "its value is 0"
                                      : "no sample lies inside its MF";
        }
    }
    BadRuleSet(number, side.Item(position) + ", " + side.Variable(position) + " is " + MFName(mf, atom.mfnum) +
                           ", has no centroid: " + why);
}

// The atom of the first MF with the largest degree at `x` (ties keep the
// lower-numbered MF), its degree as the value.
TRuleAtom BestAtom(const TBasicMFSet& set, long varnum, double x, std::vector<double>& degrees) {
    if (set.NumberOfMF() == 0) set.GetMF(0);  // raises "Bad MF Number": there is no MF to name
    set.ActivateAll(x, degrees);
    const long best = Measures::FirstGreatest(degrees.data(), static_cast<long>(degrees.size()));
    return TRuleAtom(varnum, best, degrees[static_cast<std::size_t>(best)], false);
}

}  // namespace

double TSVornFRE::DefuzzifyMF(const TBasicMF* mf, double value, double lower, double upper, long steps) {
    assert(mf && "a proposition's MF is looked up before it is defuzzified");
    CheckSteps(steps, kDefuzzify);
    if (upper < lower) return std::numeric_limits<double>::quiet_NaN();
    const Moments m = Sample(*mf, value, lower, upper, steps);
    return m.Exact() ? m.Centroid() : std::numeric_limits<double>::quiet_NaN();
}

std::unique_ptr<TSVorn> TSVornFRE::Insert(const TFuzzyRuleSet& rules, long steps) {
    assert(rules.inputMFs && rules.rules && rules.outputMFs && "a rule set holds all three parts");
    CheckSteps(steps, kInsert);
    const TMFSetList& inputs = *rules.inputMFs;
    const TMFSetList& outputs = *rules.outputMFs;
    const long nIn = inputs.VariablesRepresented();
    const long nRules = rules.rules->GetNumRules();
    const long nOut = outputs.VariablesRepresented();

    // Every rule is checked before the network is made, so that its size
    // follows from propositions the file really holds: a few sets and rules
    // of the wrong shape never cost a network of their product.
    const TRuleList& list = *rules.rules;
    for (long r = 0; r < nRules; ++r)
        WalkRule(*list.GetRule(r), r + 1, inputs, outputs,
                 [](const Side&, long, const TBasicMFSet&, const TBasicMF&, const TRuleAtom&) {});

    auto network = std::make_unique<TSVorn>(nIn, nRules, nOut);
    TBasicConnections& toEvolving = *network->NConnections(1, 2);
    TBasicConnections& toOutput = *network->NConnections(2, 3);
    for (long r = 0; r < nRules; ++r) {
        WalkRule(
            *list.GetRule(r), r + 1, inputs, outputs,
            [&](const Side& side, long position, const TBasicMFSet& set, const TBasicMF& mf, const TRuleAtom& atom) {
                const double centroid = Centroid(side, position, set, mf, atom, steps, r + 1);
                if (side.input)
                    *toEvolving.NWeight(position, r) = centroid;
                else
                    *toOutput.NWeight(r, position) = centroid;
            });
    }
    return network;
}

std::unique_ptr<TFuzzyRuleSet> TSVornFRE::Extract(TSVorn& network, const TMFSetList& inputs,
                                                  const TMFSetList& outputs) {
    const long nIn = network.GetLayer(1)->GetNumNeurons();
    const long nNodes = network.GetLayer(2)->GetNumNeurons();
    const long nOut = network.GetLayer(3)->GetNumNeurons();
    TBasicConnections& toEvolving = *network.NConnections(1, 2);
    TBasicConnections& toOutput = *network.NConnections(2, 3);

    auto list = std::make_unique<TRuleList>("SVornFRE", 0);
    std::vector<double> degrees;
    for (long r = 0; r < nNodes; ++r) {
        TRuleExprList conjunction("and", 0);
        for (long j = 0; j < nIn; ++j)
            conjunction.InsertExpression(
                TRuleExpression(BestAtom(SetAt(inputs, j), j, *toEvolving.NWeight(j, r), degrees)), -1);
        auto consequences = std::make_unique<TRuleConsequenceList>(0);
        for (long k = 0; k < nOut; ++k)
            consequences->InsertConsequence(BestAtom(SetAt(outputs, k), k, *toOutput.NWeight(r, k), degrees), -1);
        list->InsertRule(TRule(std::make_unique<TRuleExpression>(std::move(conjunction)), std::move(consequences)), -1);
    }

    auto ruleSet = std::make_unique<TFuzzyRuleSet>();
    ruleSet->inputMFs = inputs.Clone();
    ruleSet->rules = std::move(list);
    ruleSet->outputMFs = outputs.Clone();
    return ruleSet;
}
