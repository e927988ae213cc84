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

// Calls visit(x, degree) for the samples at lower, lower + step, ...
// (accumulated) up to upper, with the degree of `mf` at each.
template <class Visit>
void ForEachSample(const TBasicMF& mf, double lower, double upper, long steps, Visit&& visit) {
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
    // The positions accumulate, as stored networks were built so; a step
    // that no longer moves them (equal bounds, 0 steps, a step lost in
    // rounding) ends the sampling instead of repeating it for ever.
    double at = low;
    for (;;) {
        const double x = halved ? at * 2.0 : at;
        visit(x, mf.Activate(x));
        const double next = at + step;
        if (!(next > at) || next > high) break;
        at = next;
    }
}

// Whether `x`, a non-zero result, was rounded below the normal range, to a
// subnormal number or to 0.
bool BelowNormal(double x) { return std::fabs(x) < std::numeric_limits<double>::min(); }

// The sums of a centroid as the doubles take them: of x times weighted
// degree (value times degree), and of weighted degrees; and what of them
// was rounded below the normal range.
struct Moments {
    double sum = 0.0, total = 0.0;
    long degrees = 0;           // non-zero degrees below the normal range
    long weighted = 0;          // weighted degrees the value took below it (or to 0)
    long products = 0;          // products x w below it
    bool degreeless = false;    // the MF's degree at a sample is not a number
    double degreelessAt = 0.0;  // the first such sample
};

// A weighted degree is rounded where the value takes it below the normal
// range; 1 times a degree is the degree itself, whatever its size.
bool WeightRounded(double value, double degree, double w) {
    return value != 1.0 && value != 0.0 && degree != 0.0 && BelowNormal(w);
}

Moments Sample(const TBasicMF& mf, double value, double lower, double upper, long steps) {
    Moments m;
    ForEachSample(mf, lower, upper, steps, [&](double x, double degree) {
        if (std::isnan(degree) && !m.degreeless) {
            m.degreeless = true;
            m.degreelessAt = x;
        }
        const double w = value * degree;
        const double product = x * w;
        // One test for the common case, where none of the three is 0 or
        // below the normal range.
        if (!(std::min(std::min(std::fabs(degree), std::fabs(w)), std::fabs(product)) >=
              std::numeric_limits<double>::min())) {
            if (degree != 0.0 && BelowNormal(degree)) ++m.degrees;
            if (WeightRounded(value, degree, w)) ++m.weighted;
            if (x != 0.0 && w != 0.0 && BelowNormal(product)) ++m.products;
        }
        m.sum += product;
        m.total += w;
    });
    return m;
}

// x w 2^exponent, rounded once where the result is a normal number: the
// fractions' product rounds as x w would without the limits of the
// doubles' exponent, and the power of 2 is exact.
double ScaledProduct(double x, double w, int exponent) {
    int xExponent = 0, wExponent = 0;
    const double xFraction = std::frexp(x, &xExponent);
    const double wFraction = std::frexp(w, &wExponent);
    return std::ldexp(xFraction * wFraction, xExponent + wExponent + exponent);
}

// The sum of the products x w at the scale 2^exponent, taken from the
// products themselves: their magnitudes add up to less than 2^1022, so that
// no partial sum overflows, while a product that still falls below the
// normal range lies some 2^-1970 below the largest one, beneath any
// rounding the sum can show. Each product and each sum then rounds as the
// doubles would without the limits of their exponent.
struct Scaled {
    double sum = 0.0;
    int exponent = 0;
};

Scaled SumScaled(const TBasicMF& mf, double value, double lower, double upper, long steps) {
    // 2^reach bounds |x w| (each below 2^(ilogb x + ilogb w + 2)) times
    // the number of products.
    int largest = std::numeric_limits<int>::min();
    double products = 0.0;
    ForEachSample(mf, lower, upper, steps, [&](double x, double degree) {
        const double w = value * degree;
        if (x == 0.0 || w == 0.0 || !std::isfinite(w)) return;
        largest = std::max(largest, std::ilogb(x) + std::ilogb(w) + 2);
        products += 1.0;
    });
    Scaled s;
    if (products == 0.0) return s;
    const int reach = largest + std::ilogb(products) + 1;
    s.exponent = 1022 - reach;
    ForEachSample(mf, lower, upper, steps,
                  [&](double x, double degree) { s.sum += ScaledProduct(x, value * degree, s.exponent); });
    return s;
}

// sum 2^-exponent / total: the quotient rounds once, as unscaled sums would
// give it.
double ScaledQuotient(double sum, int exponent, double total) {
    int sumExponent = 0, totalExponent = 0;
    const double sumFraction = std::frexp(sum, &sumExponent);
    const double totalFraction = std::frexp(total, &totalExponent);
    return std::ldexp(sumFraction / totalFraction, sumExponent - totalExponent - exponent);
}

// How far the roundings below the normal range may move a centroid is
// judged in long double, whose exponent holds every product of two doubles
// (down to 2^-2148) and every sum of them a run can take as a normal
// number.
static_assert(std::numeric_limits<long double>::max_exponent >= 2 * std::numeric_limits<double>::max_exponent + 64,
              "long double holds the sum of any products of doubles");
static_assert(std::numeric_limits<long double>::min_exponent <=
                  2 * (std::numeric_limits<double>::min_exponent - std::numeric_limits<double>::digits),
              "long double holds any product of doubles as a normal number");

// How far the roundings below the normal range may move the centroid
// `centre`: the sums of |x - centre| over the samples whose degree (times
// the value) or weighted degree may be off, in units of 2^-1075: a degree
// below the normal range by up to 2 (the MF's last place), a degree of 0
// beside such a one by up to 1 (an exponential's tail ends in 0s that
// stand for less than 2^-1075), a weighted degree by 1 (half its last
// place); and the sum of |x w|, the scale at which the sums round in any
// case.
struct Spread {
    long double degrees = 0.0L, weights = 0.0L;
    long double absolute = 0.0L;
};

Spread SpreadAbout(const TBasicMF& mf, double value, double lower, double upper, long steps, double centre) {
    Spread s;
    long double lastZero = -1.0L;  // the distance of the sample before, when its degree was an uncounted 0
    bool lastTiny = false;
    ForEachSample(mf, lower, upper, steps, [&](double x, double degree) {
        const double w = value * degree;
        s.absolute += std::fabs(static_cast<long double>(x) * w);
        const long double distance = std::fabs(static_cast<long double>(x) - centre);
        const bool tiny = degree != 0.0 && BelowNormal(degree);
        if (tiny) {
            s.degrees += 2.0L * distance;
            if (lastZero >= 0.0L) s.degrees += lastZero;
        } else if (degree == 0.0 && lastTiny) {
            s.degrees += distance;
        }
        lastZero = degree == 0.0 && !lastTiny ? distance : -1.0L;
        lastTiny = tiny;
        if (WeightRounded(value, degree, w)) s.weights += distance;
    });
    return s;
}

// Whether every degree of `mf` is above 0, so that a degree of 0 is one
// rounded below the smallest double: a Gaussian's of non-zero width.
bool NowhereZero(const TBasicMF& mf) {
    const auto* gaussian = dynamic_cast<const TGaussianMF*>(&mf);
    return gaussian && gaussian->Width() != 0.0;
}

// Why a proposition has no centroid.
enum class Fault { None, Degreeless, Overflow, Degrees, Weighted, NotFinite, ValueZero, NoSample };

struct Defuzzified {
    double centroid;
    Fault fault;
    double degreelessAt;
};

// The centroid of `mf`, or why it has none. The degrees and weighted
// degrees are those the doubles give, and so is their sum; the products
// and their sum are the doubles' where no product falls below the normal
// range and the sum does not overflow, else taken at a scale that keeps
// them as the doubles would without those limits. A degree or weighted
// degree rounded below the normal range is an error the value does not
// cancel; it counts only where what it may move the centroid by reaches
// 2^-53 of the sum of |x| times weighted degree over their sum (the
// centroid itself where the positions have one sign), the rounding every
// centroid has, so that the written digits are as sure as any centroid's.
Defuzzified Defuzzify(const TBasicMF& mf, double value, double lower, double upper, long steps) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const Moments m = Sample(mf, value, lower, upper, steps);
    if (m.degreeless) return {kNaN, Fault::Degreeless, m.degreelessAt};
    if (!std::isfinite(m.total)) return {kNaN, Fault::Overflow, 0.0};
    double centroid = m.sum / m.total;
    if (m.products > 0 || !std::isfinite(m.sum)) {
        const Scaled s = SumScaled(mf, value, lower, upper, steps);
        centroid = ScaledQuotient(s.sum, s.exponent, m.total);
    }
    const bool rounded = m.degrees > 0 || m.weighted > 0;
    // Every weighted degree rounded to 0 leaves nothing to weigh.
    if (rounded && m.total == 0.0) return {kNaN, m.weighted > 0 ? Fault::Weighted : Fault::Degrees, 0.0};
    if (!std::isfinite(centroid)) {
        const Fault why = m.total != 0.0    ? Fault::NotFinite
                          : value == 0.0    ? Fault::ValueZero
                          : NowhereZero(mf) ? Fault::Degrees
                                            : Fault::NoSample;
        return {kNaN, why, 0.0};
    }
    if (rounded) {
        const Spread s = SpreadAbout(mf, value, lower, upper, steps, centroid);
        const long double allowed = std::ldexp(s.absolute, 1075 - 53);
        const long double degrees = std::fabs(static_cast<long double>(value)) * s.degrees;
        if (!(degrees <= allowed)) return {kNaN, Fault::Degrees, 0.0};
        if (!(degrees + s.weights <= allowed)) return {kNaN, Fault::Weighted, 0.0};
    }
    return {centroid, Fault::None, 0.0};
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
        const Defuzzified d = Defuzzify(mf, atom.value, set.LowerBound(), set.UpperBound(), steps);
        switch (d.fault) {
            case Fault::None: return d.centroid;
            case Fault::Degreeless:
                why = "its MF has no degree at ";
                Portable::AppendGeneralInRange(why, d.degreelessAt, 15);
                break;
            case Fault::Overflow: why = "its weighted sums overflow"; break;
            case Fault::Degrees: why = "its MF's degrees fall below the smallest normal number"; break;
            case Fault::Weighted: why = "its value times a degree falls below the smallest normal number"; break;
            case Fault::NotFinite: why = "it is not a finite number"; break;
            case Fault::ValueZero: why = "its value is 0"; break;
            case Fault::NoSample: why = "no sample lies inside its MF"; break;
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
    return Defuzzify(*mf, value, lower, upper, steps).centroid;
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
