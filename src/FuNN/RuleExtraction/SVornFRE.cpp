#include "FuNN/RuleExtraction/SVornFRE.h"

#include <cassert>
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

[[noreturn]] void BadRuleSet(const char* problem, long rule) {
    throw TException("Bad Rule Set", std::string(problem) + " in rule " + Portable::FormatLong(rule), kInsert);
}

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

// Walks the propositions of rule `number` (counted from 1) in the order
// their weights are set, each with the set its position decides and the MF
// it names: visit(input, position, set, mf, atom). Every fault of the rule's
// shape or of an MF it names is raised here, in that order.
template <class Visit>
void WalkRule(const TRule& rule, long number, const TMFSetList& inputs, const TMFSetList& outputs, Visit visit) {
    const long nIn = inputs.VariablesRepresented();
    const long nOut = outputs.VariablesRepresented();

    // A bare atom stands for an "and" of that one atom.
    const TRuleExpression* antecedent = rule.GetAntecedent();
    const TRuleExprList* node = nullptr;
    long operands = 0;
    if (antecedent && antecedent->GetKind() == TRuleExpression::ExprAtom) {
        operands = 1;
    } else if (antecedent && antecedent->GetKind() == TRuleExpression::ExprList) {
        node = antecedent->GetExprList();
        operands = node->GetNumSubExpressions();
    }
    if (operands < nIn) BadRuleSet("Fewer operands than inputs", number);
    for (long j = 0; j < nIn; ++j) {
        const TRuleAtom* atom = node ? node->GetExpression(j)->GetAtom() : antecedent->GetAtom();
        if (!atom) BadRuleSet("An operand that is not a proposition", number);
        const TBasicMFSet& set = SetAt(inputs, j);
        visit(true, j, set, MFAt(set, atom->mfnum), *atom);
    }

    const TRuleConsequenceList* consequences = rule.GetConsequences();
    if ((consequences ? consequences->GetNumConsequences() : 0) < nOut)
        BadRuleSet("Fewer consequences than outputs", number);
    for (long k = 0; k < nOut; ++k) {
        const TRuleAtom& atom = *consequences->GetConsequence(k);
        const TBasicMFSet& set = SetAt(outputs, k);
        visit(false, k, set, MFAt(set, atom.mfnum), atom);
    }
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
    const double step = (upper - lower) / static_cast<double>(steps);
    if (upper < lower) return std::numeric_limits<double>::quiet_NaN();

    // The positions accumulate, as stored networks were built so; a step
    // that no longer moves x (equal bounds, 0 steps, a step lost in
    // rounding) ends the sampling instead of repeating it for ever.
    double sum = 0.0, total = 0.0, x = lower;
    for (;;) {
        const double w = value * mf->Activate(x);
        sum += x * w;
        total += w;
        const double next = x + step;
        if (!(next > x) || next > upper) break;
        x = next;
    }
    return sum / total;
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
                 [](bool, long, const TBasicMFSet&, const TBasicMF&, const TRuleAtom&) {});

    auto network = std::make_unique<TSVorn>(nIn, nRules, nOut);
    TBasicConnections& toEvolving = *network->NConnections(1, 2);
    TBasicConnections& toOutput = *network->NConnections(2, 3);
    for (long r = 0; r < nRules; ++r) {
        WalkRule(*list.GetRule(r), r + 1, inputs, outputs,
                 [&](bool input, long position, const TBasicMFSet& set, const TBasicMF& mf, const TRuleAtom& atom) {
                     const double centroid =
                         DefuzzifyMF(&mf, atom.value, set.LowerBound(), set.UpperBound(), steps);
                     if (input)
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
        list->InsertRule(TRule(std::make_unique<TRuleExpression>(std::move(conjunction)), std::move(consequences)),
                         -1);
    }

    auto ruleSet = std::make_unique<TFuzzyRuleSet>();
    ruleSet->inputMFs = inputs.Clone();
    ruleSet->rules = std::move(list);
    ruleSet->outputMFs = outputs.Clone();
    return ruleSet;
}
