/*
 * Converts between a trained EFuNN and a Zadeh-Mamdani rule set, in both directions. Extraction
 * first checks the network's shape and takes its MF set lists from TFuNNRule::GetNetMF. It then
 * reads each rule node's condition-to-rule and rule-to-action weights, and Strongest picks, for
 * each variable, the MF with the greatest weight. Insertion reads the MF counts of both lists and
 * builds an EFuNN of that shape with one rule node per rule. It then writes the input centres,
 * each rule's proposition and consequence strengths, and last the output singletons, raising
 * through BadRuleSet at the first malformed part.
 */
#include "FuNN/RuleExtraction/EFuNNFuzzyRule.h"

#include <string>
#include <utility>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/Connections.h"
#include "Portable/Portable.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EFuNN/EFuNNFiler.h"

namespace {

// Locations reported with errors; BadRuleSet always reports at the insertion's location.
constexpr const char* kRulemine = "TEFuNNFuzzyRule::rulemine";
constexpr const char* kRIEFuNN = "TEFuNNFuzzyRule::RIEFuNN";

// The MF of `count` (from `first` on) with the greatest weight, the first of
// equal ones, and that weight.
template <class Weight>
std::pair<long, double> Strongest(long first, long count, Weight weight) {
    // best counts from first, so the result is the MF's position within its variable and indexes
    // that variable's MF set directly. Starting from weight(first) with a strict comparison keeps
    // the earliest of equal weights: weights 0.2, 0.7, 0.7 give {1, 0.7}.
    long best = 0;
    double bestWeight = weight(first);
    for (long j = 0; j < count; ++j) {
        const double w = weight(first + j);
        if (w > bestWeight) {
            best = j;
            bestWeight = w;
        }
    }
    return {best, bestWeight};
}

[[noreturn]] void BadRuleSet(const std::string& message) { throw TException(message, "Bad Rule Set", kRIEFuNN); }

// Rules, propositions, variables and MFs are counted from 1, as users count
// them: `index` is the position counted from 0.
std::string Numbered(const char* what, long index) { return std::string(what) + " " + Portable::FormatLong(index + 1); }

// Adds an s unless n is 1: Counted(1, "input") gives "1 input", Counted(3, "input") "3 inputs",
// Counted(0, "input") "0 inputs".
std::string Counted(long n, const char* noun) { return Portable::FormatLong(n) + " " + noun + (n == 1 ? "" : "s"); }

// The MF counts of a list's sets, each set present.
std::vector<long> MFCounts(const TMFSetList* list, const char* side) {
    // Runs before the network is built, so a missing list or set ends the insertion with nothing
    // made.
    if (!list) BadRuleSet(std::string("No ") + side + " MF set list");
    std::vector<long> counts;
    counts.reserve(static_cast<std::size_t>(list->VariablesRepresented()));
    for (long v = 0; v < list->VariablesRepresented(); ++v) {
        const TBasicMFSet* set = list->GetMFSet(v);
        if (!set) BadRuleSet(std::string("No MF set for ") + Numbered(side, v));
        counts.push_back(set->NumberOfMF());
    }
    return counts;
}

// The centre of a triangular MF; the type text names the shape's class.
double Centre(const TBasicMF* mf, const char* side, long variable, long slot) {
    if (!mf) BadRuleSet("No " + Numbered("MF", slot) + " for " + Numbered(side, variable));
    const std::string& type = mf->Type();
    // The type text is compared without case and then confirmed by a cast. A matching type text
    // whose class does not match falls through to the same "Unknown type of MF" error as any other
    // shape. Both shoulders read their centre through TCentredMF.
    if (Portable::EqualNoCase(type, TBasicMF::kTriangular)) {
        if (const auto* triangle = dynamic_cast<const TTriangularMF*>(mf)) return triangle->Centre();
    } else if (Portable::EqualNoCase(type, TBasicMF::kLShoulderTriangular) ||
               Portable::EqualNoCase(type, TBasicMF::kRShoulderTriangular)) {
        if (const auto* shoulder = dynamic_cast<const TCentredMF*>(mf)) return shoulder->Centre();
    }
    throw TException("Unknown type of MF", "Bad Parameter", kRIEFuNN);
}

// The operand of `node` at position k, which must stand for an input: an
// atom naming an MF of an input, or an operator node (passed over: null).
const TRuleAtom* Proposition(const TRuleExprList& node, long k, const std::vector<long>& inputMF,
                             const std::string& rule) {
    const TRuleExpression* operand = node.GetExpression(k);
    // An operand that is itself an operator node yields null; the caller skips it, and no weight
    // is written for that position.
    if (operand->GetKind() == TRuleExpression::ExprList) return nullptr;
    const TRuleAtom* atom = operand->GetAtom();
    if (!atom) BadRuleSet(rule + ": " + Numbered("proposition", k) + " is empty");
    const auto inputs = static_cast<long>(inputMF.size());
    if (atom->varnum < 0 || atom->varnum >= inputs)
        BadRuleSet(rule + ": " + Numbered("proposition", k) + " names " + Numbered("input", atom->varnum) + " of " +
                   Portable::FormatLong(inputs));
    const long mfs = inputMF[static_cast<std::size_t>(atom->varnum)];
    // The -1 case is caught before the range check so that an atom naming only a variable gets its
    // own message.
    if (atom->mfnum == -1)
        BadRuleSet(rule + ": " + Numbered("proposition", k) + " names no MF of " + Numbered("input", atom->varnum));
    if (atom->mfnum < 0 || atom->mfnum >= mfs)
        BadRuleSet(rule + ": " + Numbered("proposition", k) + " names " + Numbered("MF", atom->mfnum) + " of " +
                   Numbered("input", atom->varnum) + ", which has " + Portable::FormatLong(mfs));
    return atom;
}

}  // namespace

std::unique_ptr<TFuzzyRuleSet> TEFuNNFuzzyRule::rulemine(TEFuNN& network, const TFuNNLabel& labels) {
    // Raises "Invalid Network Type" for a network not of the EFuNN shape, before anything is made.
    TEFuNNFiler::CheckEFuNN(network, kRulemine);
    auto ruleSet = std::make_unique<TFuzzyRuleSet>();
    // Fills both MF set lists from the network's centres, its singletons and the labels. A label
    // mismatch throws here, and the partly made rule set is released with the unique_ptr.
    TFuNNRule::GetNetMF(network, labels, ruleSet->inputMFs, ruleSet->outputMFs);

    const TConditionLayer& condition = network.GetConditionLayer();
    const TFuNNOutputLayer& output = network.GetOutputFuzzyLayer();
    // The 2-to-3 set is indexed (condition neuron, rule node) and the 3-to-4 set (rule node,
    // action neuron); the lambdas below keep that argument order.
    TBasicConnections& toRules = *network.NConnections(2, 3);
    TBasicConnections& toActions = *network.NConnections(3, 4);
    const long inputs = condition.GetNumInputs();
    const long outputs = output.GetNumNeurons();
    const long ruleNodes = network.GetRuleLayer().GetNumNeurons();

    ruleSet->rules = std::make_unique<TRuleList>("rulemine", 0);
    for (long r = 0; r < ruleNodes; ++r) {
        auto antecedent = std::make_unique<TRuleExprList>("and", 0);
        for (long i = 0; i < inputs; ++i) {
            const auto [mf, weight] =
                Strongest(condition.GetFirstNeuronOfInput(i), condition.GetMFPerInput()[static_cast<std::size_t>(i)],
                          [&](long c) { return *toRules.NWeight(c, r); });
            antecedent->InsertExpression(TRuleExpression(TRuleAtom(i, mf, weight, false)), -1);
        }
        auto consequences = std::make_unique<TRuleConsequenceList>(0);
        for (long o = 0; o < outputs; ++o) {
            const auto [mf, weight] =
                Strongest(output.GetFirstActionOfOutput(o), output.GetMFPerOutput()[static_cast<std::size_t>(o)],
                          [&](long a) { return *toActions.NWeight(r, a); });
            // Only consequence strengths are capped: a rule-to-action weight of 1.3 becomes 1.0,
            // while a condition-to-rule weight of 1.3 stays 1.3 in the antecedent.
            consequences->InsertConsequence(TRuleAtom(o, mf, weight > 1.0 ? 1.0 : weight, false), -1);
        }
        ruleSet->rules->InsertRule(
            TRule(std::make_unique<TRuleExpression>(std::move(antecedent)), std::move(consequences)), -1);
    }
    return ruleSet;
}

std::unique_ptr<TEFuNN> TEFuNNFuzzyRule::RIEFuNN(const TFuzzyRuleSet& rules) {
    // Both lists' counts are read before the rule list is checked, so a missing MF list is
    // reported ahead of a missing rule list.
    const std::vector<long> inputMF = MFCounts(rules.inputMFs.get(), "input");
    const std::vector<long> outputMF = MFCounts(rules.outputMFs.get(), "output");
    if (!rules.rules) BadRuleSet("No rule list");
    const TRuleList& list = *rules.rules;
    const auto inputs = static_cast<long>(inputMF.size());
    const auto outputs = static_cast<long>(outputMF.size());

    // The network takes its shape from these counts, so each input has exactly as many condition
    // neurons as its set has MFs, and the loops below index only existing neurons.
    auto network = std::make_unique<TEFuNN>(inputs, inputMF.data(), list.GetNumRules(), outputMF.data(), outputs);
    const TConditionLayer& condition = network->GetConditionLayer();
    const TFuNNOutputLayer& output = network->GetOutputFuzzyLayer();
    TBasicConnections& centres = *network->NConnections(1, 2);
    TBasicConnections& toRules = *network->NConnections(2, 3);
    TBasicConnections& toActions = *network->NConnections(3, 4);
    TBasicConnections& singletons = *network->NConnections(4, 5);

    for (long i = 0; i < inputs; ++i) {
        const TBasicMFSet& set = *rules.inputMFs->GetMFSet(i);
        // On the input-to-condition set, NWeight(i, c) is the centre of condition neuron c; MF j
        // of input i reaches its neuron through GetMFNeuronForInputAndClass.
        for (long j = 0; j < set.NumberOfMF(); ++j)
            *centres.NWeight(i, condition.GetMFNeuronForInputAndClass(i, j)) = Centre(set.GetMF(j), "input", i, j);
    }

    for (long r = 0; r < list.GetNumRules(); ++r) {
        const std::string rule = Numbered("Rule", r);
        const TRule& each = *list.GetRule(r);
        const TRuleExpression* antecedent = each.GetAntecedent();
        const TRuleExprList* node = antecedent ? antecedent->GetExprList() : nullptr;
        if (!node) BadRuleSet(rule + ": the antecedent is not an operator node");
        // Subexpressions past the first `inputs` are never read, and fewer are refused: 2
        // propositions for 3 inputs give "Rule 1: 2 propositions for 3 inputs".
        if (node->GetNumSubExpressions() < inputs)
            BadRuleSet(rule + ": " + Counted(node->GetNumSubExpressions(), "proposition") + " for " +
                       Counted(inputs, "input"));
        // Each atom's value becomes the weight from the named condition neuron into rule node r;
        // when two atoms name the same MF, the later value stays.
        for (long k = 0; k < inputs; ++k)
            if (const TRuleAtom* atom = Proposition(*node, k, inputMF, rule))
                *toRules.NWeight(condition.GetMFNeuronForInputAndClass(atom->varnum, atom->mfnum), r) = atom->value;

        const TRuleConsequenceList* consequences = each.GetConsequences();
        // A rule without a consequence list counts as having 0 consequences, so it passes only
        // when there are no outputs.
        const long given = consequences ? consequences->GetNumConsequences() : 0;
        if (given < outputs)
            BadRuleSet(rule + ": " + Counted(given, "consequence") + " for " + Counted(outputs, "output"));
        // A consequence stands for the output at its position.
        for (long o = 0; o < outputs; ++o) {
            // The MF is checked against output o's count, whatever variable the atom names. The
            // value is written as it stands, without extraction's 1.0 cap.
            const TRuleAtom& atom = *consequences->GetConsequence(o);
            const long mfs = outputMF[static_cast<std::size_t>(o)];
            if (atom.mfnum == -1) BadRuleSet(rule + ": " + Numbered("consequence", o) + " names no MF");
            if (atom.mfnum < 0 || atom.mfnum >= mfs)
                BadRuleSet(rule + ": " + Numbered("consequence", o) + " names " + Numbered("MF", atom.mfnum) +
                           " of an output which has " + Portable::FormatLong(mfs));
            *toActions.NWeight(r, output.GetMFNeuronForOutputAndClass(o, atom.mfnum)) = atom.value;
        }
    }

    // On the action-to-output set, NWeight(action neuron, o) is that neuron's singleton, so each
    // output MF's centre becomes the singleton of its action neuron.
    for (long o = 0; o < outputs; ++o) {
        const TBasicMFSet& set = *rules.outputMFs->GetMFSet(o);
        for (long j = 0; j < set.NumberOfMF(); ++j)
            *singletons.NWeight(output.GetMFNeuronForOutputAndClass(o, j), o) = Centre(set.GetMF(j), "output", o, j);
    }
    // Reached only when every rule passed; any earlier throw destroys the partly filled network
    // with its unique_ptr.
    return network;
}
