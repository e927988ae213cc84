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

// The sums of a centroid: of x times weighted degree (value times degree),
// and of weighted degrees. The first is kept at the scale 2^exponent, so
// that a range whose products would overflow, or fall below the normal
// range, still sums them as the doubles would without those limits; the
// positions and the degrees are never scaled. Below the normal range a
// degree, a weighted degree or a product is rounded to a multiple of
// 2^-1074 instead of to its own last place, an error the value does not
// cancel. That counts only where it is not far below the rounding every
// centroid has (see Unsure).
struct Moments {
    double sum = 0.0, total = 0.0;
    double absolute = 0.0;  // the sum of |weighted degree|, which bounds |sum| / reach
    int exponent = 0;
    double value = 1.0;
    double reach = 0.0;         // the largest |x| the range holds
    long degrees = 0;           // non-zero degrees below the normal range
    long weighted = 0;          // weighted degrees the value took below it (or to 0)
    long products = 0;          // products, as scaled, below it
    bool degreeless = false;    // the MF's degree at a sample is not a number
    double degreelessAt = 0.0;  // the first such sample

    bool Overflowed() const { return !std::isfinite(sum) || !std::isfinite(total); }
    // sum / total, back at the positions' scale: the quotient rounds once,
    // as unscaled sums would give it.
    double Centroid() const {
        if (exponent == 0) return sum / total;
        int sumExponent = 0, totalExponent = 0;
        const double sumFraction = std::frexp(sum, &sumExponent);
        const double totalFraction = std::frexp(total, &totalExponent);
        return std::ldexp(sumFraction / totalFraction, sumExponent - totalExponent - exponent);
    }
    // Whether the roundings below the normal range of the first `kinds`
    // of degrees, weighted degrees and products may move the centroid by
    // more than 2^-64 of the larger of reach and |centroid|: 2^11 below the
    // 2^-53 of it by which the ordinary roundings of the value's products
    // and of the quotient may move it at any value. Within that a
    // centroid's 15 written digits change only where those ordinary
    // roundings could change them too. A weighted degree off by e moves
    // the centroid by up to e (reach + |centroid|) / |total|, a degree off
    // by e by |value| times that, and a product off by e (as scaled) by
    // e 2^-exponent / |total|; e is at most 2^-1074. Unless every position
    // is 0, nothing is sure where every weighted degree underflowed.
    bool Unsure(int kinds = 3) const {
        const long d = degrees, w = kinds >= 2 ? weighted : 0, p = kinds >= 3 ? products : 0;
        if (d == 0 && w == 0 && p == 0) return false;
        if (total == 0.0) return true;
        const double centroid = std::fabs(Centroid());
        const double size = std::max(reach, centroid);
        if (!std::isfinite(centroid) || size == 0.0) return false;
        // In terms that neither overflow nor leave the normal range; the
        // products' term is rounded up to a power of 2.
        const double spread = reach / size + centroid / size;
        const double errors = (static_cast<double>(d) * std::fabs(value) + static_cast<double>(w)) * spread +
                              static_cast<double>(p) * std::ldexp(2.0, -exponent - std::ilogb(size));
        return !(errors <= std::ldexp(std::fabs(total), 1074 - 64));
    }
    bool Exact() const { return !degreeless && !Overflowed() && !Unsure(); }
};

// Whether `x`, a non-zero result, was rounded below the normal range, to a
// subnormal number or to 0.
bool BelowNormal(double x) { return std::fabs(x) < std::numeric_limits<double>::min(); }

// x w 2^exponent, rounded once where the result is a normal number: the
// fractions' product rounds as x w would without the limits of the
// doubles' exponent, and the power of 2 is exact.
double ScaledProduct(double x, double w, int exponent) {
    int xExponent = 0, wExponent = 0;
    const double xFraction = std::frexp(x, &xExponent);
    const double wFraction = std::frexp(w, &wExponent);
    return std::ldexp(xFraction * wFraction, xExponent + wExponent + exponent);
}

// Counts what of one sample was rounded below the normal range.
void CountRounded(Moments& m, double x, double degree, double w, double product) {
    if (degree != 0.0 && BelowNormal(degree)) ++m.degrees;
    // 1 times a degree is the degree itself, whatever its size.
    if (m.value != 1.0 && m.value != 0.0 && degree != 0.0 && BelowNormal(w)) ++m.weighted;
    if (x != 0.0 && w != 0.0 && BelowNormal(product)) ++m.products;
}

// The samples at lower, lower + step, ... (accumulated) up to upper, the
// products x w summed at the scale 2^exponent (0 unless `scaled`).
template <bool scaled>
Moments SampleAt(const TBasicMF& mf, double value, double lower, double upper, long steps, int exponent) {
    // A finite range whose width is no double (from -1e308 to 1e308) is
    // stepped at half its size and each position doubled back. Both bounds
    // are then beyond 2^969 and the step beyond 2^900, so every position
    // is 0 or far from the subnormal numbers, where halving and doubling
    // are exact: the positions are those of doubles wide enough to hold
    // the width.
    const bool halved = std::isfinite(lower) && std::isfinite(upper) && !std::isfinite(upper - lower);
    const double low = halved ? lower * 0.5 : lower;
    const double high = halved ? upper * 0.5 : upper;
    const double step = (high - low) / static_cast<double>(steps);
    Moments m;
    m.exponent = exponent;
    m.value = value;
    m.reach = std::max(std::fabs(lower), std::fabs(upper));
    // The positions accumulate, as stored networks were built so; a step
    // that no longer moves them (equal bounds, 0 steps, a step lost in
    // rounding) ends the sampling instead of repeating it for ever.
    double at = low;
    for (;;) {
        const double x = halved ? at * 2.0 : at;
        const double degree = mf.Activate(x);
        if (std::isnan(degree) && !m.degreeless) {
            m.degreeless = true;
            m.degreelessAt = x;
        }
        const double w = value * degree;
        const double product = scaled ? ScaledProduct(x, w, exponent) : x * w;
        // One test for the common case, where none of the three is 0 or
        // below the normal range.
        if (!(std::min(std::min(std::fabs(degree), std::fabs(w)), std::fabs(product)) >=
              std::numeric_limits<double>::min()))
            CountRounded(m, x, degree, w, product);
        m.sum += product;
        m.total += w;
        m.absolute += std::fabs(w);
        const double next = at + step;
        if (!(next > at) || next > high) break;
        at = next;
    }
    return m;
}

// The samples of the centroid of `mf`. Where the products x w would
// overflow their sum, or fall below the normal range, they are summed
// again at a power-of-2 scale that puts |sum| below 2^1000 and
// |sum| / |total| below 2^1000 too: every product then lies far above the
// normal range's floor, or so far below the sum that its rounding cannot
// show. Only weighted degrees that overflow their own sum, or that the MF
// or the value take below the normal range, stay out of reach.
Moments Sample(const TBasicMF& mf, double value, double lower, double upper, long steps) {
    Moments m = SampleAt<false>(mf, value, lower, upper, steps, 0);
    if (m.degreeless || !std::isfinite(m.total) || (std::isfinite(m.sum) && m.products == 0)) return m;
    if (!std::isfinite(m.reach) || m.reach == 0.0 || m.absolute == 0.0) return m;
    const int weights = std::isfinite(m.absolute) ? std::ilogb(m.absolute) + 1 : 1025;
    const int exponent = 1000 - (std::ilogb(m.reach) + 1) - std::max(0, weights);
    return exponent == 0 ? m : SampleAt<true>(mf, value, lower, upper, steps, exponent);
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
            // The first of the MF's degrees, the weighted degrees and the
            // products whose roundings, with those of the ones before, are
            // too many.
            why = m.Unsure(1)   ? "its MF's degrees fall below the smallest normal number"
                  : m.Unsure(2) ? "its value times a degree falls below the smallest normal number"
                                : "a position times a weighted degree falls below the smallest normal number";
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
