// TFuNNRule's REFuNN family: rule extraction from a fuzzy network's weights
// (REFuNN, node location, Kestrel2), the driver that wraps the rules in a rule
// set, and the way back: a FuNN built from rules, MF sets written into a
// network.
//
// The networks these read may come from anywhere in the library, so every
// layer and weight set is checked before an index reaches it: the layers'
// look-ups are not range-tested.

#include <iostream>
#include <string>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNN.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "FuNN/RuleExtraction/FuzzyShape.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "RuleObject/FuzzyRuleSet.h"
#include "RuleObject/Rule.h"
#include "fuzzy/BasicMF.h"
#include "fuzzy/BasicMFSet.h"

namespace {

using FuNNRuleDetail::LayerIs;
using FuNNRuleDetail::Refuse;
using FuNNRuleDetail::RequireLayer;

long Size(const TBasicNetwork& net, long layer) { return net.GetLayer(layer)->GetNumNeurons(); }

// The condition layer at `layer` when its MF blocks cover exactly the
// neurons of the input layer below it and its own neurons; else a refusal.
const TConditionLayer& Condition(const TBasicNetwork& net, long layer, const char* location) {
    const auto* condition = dynamic_cast<const TConditionLayer*>(net.GetLayer(layer));
    if (condition == nullptr || !condition->Covers(Size(net, layer - 1))) {
        Refuse("Condition layer does not fit the network", location);
    }
    return *condition;
}

// The defuzzifying layer at `layer` when its MF blocks cover exactly the
// action neurons of the layer below it.
const TFuNNOutputLayer& Defuzzifier(const TBasicNetwork& net, long layer, const char* location) {
    const auto* output = dynamic_cast<const TFuNNOutputLayer*>(net.GetLayer(layer));
    if (output == nullptr || !output->Covers(Size(net, layer - 1))) {
        Refuse("Defuzzifying layer does not fit the network", location);
    }
    return *output;
}

TBasicConnections& Weights(const TBasicNetwork& net, long from, long to, const char* location) {
    TBasicConnections* set = net.NConnections(from, to);
    if (!set->Exists()) Refuse("No weights between the layers", location);
    return *set;
}

// The six layers the REFuNN and Kestrel2 methods read, checked.
struct FuzzyLayers {
    const TConditionLayer* condition;
    const TFuNNOutputLayer* output;
    TBasicConnections* toRules;    // 2 -> 3
    TBasicConnections* toActions;  // 3 -> 4
    long rules;
    long actions;
};

FuzzyLayers SixLayers(const TBasicNetwork& net, const char* location) {
    const FuNNRuleDetail::FuzzyShape shape = FuNNRuleDetail::FindShape(net, location);
    // Fuzzy on both sides: layers 2 and 5 are the condition and
    // defuzzifying layers and fit the layers around them. Either side may
    // have no variables: no rule then names one.
    if (!shape.fuzzyInputs || !shape.fuzzyOutputs) Refuse("Not a six-layer fuzzy network", location);
    return {&dynamic_cast<const TConditionLayer&>(*net.GetLayer(2)),
            &dynamic_cast<const TFuNNOutputLayer&>(*net.GetLayer(5)),
            &Weights(net, 2, 3, location),
            &Weights(net, 3, 4, location),
            Size(net, 3),
            Size(net, 4)};
}

// The pairs (variable of neuron n, its MF position) of a fuzzy layer's
// `count` neurons, traced on standard output one pair a line.
template <class FuzzyLayer>
std::vector<TNodePair> FuzzyPairs(const FuzzyLayer& layer, const std::vector<long>& variableOf, long count) {
    std::vector<TNodePair> pairs;
    pairs.reserve(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n) {
        pairs.push_back({variableOf[static_cast<std::size_t>(n)], layer.GetMFIdxForNeuron(n)});
    }
    for (const TNodePair& p : pairs) std::cout << p.variable << ' ' << p.mf << '\n';
    std::cout.flush();
    return pairs;
}

// (n, -1) for each of `count` plain neurons.
std::vector<TNodePair> PlainPairs(long count) {
    std::vector<TNodePair> pairs;
    pairs.reserve(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n) pairs.push_back({n, -1});
    return pairs;
}

// Appends `atom` to the operator node `op`, making the node on first use.
void Append(std::unique_ptr<TRuleExprList>& node, const char* op, const TRuleAtom& atom) {
    if (!node) node = std::make_unique<TRuleExprList>(op, 0);
    node->InsertExpression(TRuleExpression(atom), -1);
}

void Append(std::unique_ptr<TRuleConsequenceList>& list, const TRuleAtom& atom) {
    if (!list) list = std::make_unique<TRuleConsequenceList>(0);
    list->InsertConsequence(atom, -1);
}

// A rule when both parts were made.
void AppendRule(TRuleList& rules, std::unique_ptr<TRuleExprList> antecedent,
                std::unique_ptr<TRuleConsequenceList> consequences) {
    if (!antecedent || !consequences) return;
    rules.InsertRule(TRule(std::make_unique<TRuleExpression>(std::move(antecedent)), std::move(consequences)), -1);
}

TRuleAtom ActionAtom(const TFuNNOutputLayer& output, long action, double value) {
    return TRuleAtom(output.GetOutputOfNode()[static_cast<std::size_t>(action)], output.GetMFIdxForNeuron(action),
                     value, false);
}

// ---- insertion ----

[[noreturn]] void RefuseRuleSet(const char* message) {
    throw TException(message, "Bad Rule Set", "TFuNNRule::InsertRENet", nullptr);
}

std::vector<long> MFCounts(const TMFSetList& list) {
    std::vector<long> counts;
    counts.reserve(static_cast<std::size_t>(list.VariablesRepresented()));
    for (long i = 0; i < list.VariablesRepresented(); ++i) {
        const TBasicMFSet* set = list.GetMFSet(i);
        if (set == nullptr) RefuseRuleSet("Rule set has an empty MF set");
        counts.push_back(set->NumberOfMF());
    }
    return counts;
}

// The proposition must name an MF of the rule set: the layers' look-ups
// would otherwise address a neuron outside the network.
void RequireMF(const TRuleAtom& atom, const std::vector<long>& counts) {
    if (atom.varnum < 0 || atom.varnum >= static_cast<long>(counts.size()) || atom.mfnum < 0 ||
        atom.mfnum >= counts[static_cast<std::size_t>(atom.varnum)]) {
        RefuseRuleSet("Rule names an MF outside the MF sets");
    }
}

void InsertCondition(TFuNN& net, const TRuleAtom& atom, const std::vector<long>& inMF, long rule) {
    RequireMF(atom, inMF);
    const long neuron = net.GetConditionLayer().GetMFNeuronForInputAndClass(atom.varnum, atom.mfnum);
    net.SetWeightValue(2, neuron, rule, atom.value);
}

// ---- MF positions ----

// Set i of `list`, with the network's MF count. A missing list has no set
// for any variable; a side without variables asks for none.
const TBasicMFSet& SetOf(const TMFSetList* list, long i, long count, const char* countLocation) {
    const TBasicMFSet* set = list ? list->GetMFSet(i) : nullptr;
    if (set == nullptr) throw TException("Invalid MF set number", "Bad Parameter", "TMFSetList::GetMFSet", nullptr);
    if (set->NumberOfMF() != count) {
        throw TException("Number of Fuzzy MF not appropriate for this network", "Bad Parameter", countLocation,
                         nullptr);
    }
    return *set;
}

// The centre of MF j of k: a left shoulder first, a right shoulder last,
// triangles between.
double Position(const TBasicMFSet& set, long j, long k, const std::string& side) {
    const TBasicMF* mf = set.GetMF(j);
    if (mf == nullptr) throw TException("Bad MF Number", "Invalid Parameter", "TBasicMFSet::GetMF", nullptr);
    const char* type = TBasicMF::kTriangular;
    const char* should = "Centred";
    if (j == 0) {
        type = TBasicMF::kLShoulderTriangular;
        should = "LeftShouldered";
    } else if (j == k - 1) {
        type = TBasicMF::kRShoulderTriangular;
        should = "RightShouldered";
    }
    if (!Portable::EqualNoCase(mf->Type(), type)) {
        throw TException("Inappropriate " + side + " MF type: Should be " + should, "Bad Parameter",
                         "TFuNNRule::SetNetMF");
    }
    // The type text names exactly one class.
    if (const auto* triangle = dynamic_cast<const TTriangularMF*>(mf)) return triangle->Centre();
    return dynamic_cast<const TCentredMF&>(*mf).Centre();
}

// The positions of every MF of every variable, variable by variable.
std::vector<double> Positions(const TMFSetList* list, long variables, const std::vector<long>& counts,
                              const char* countLocation, const std::string& side) {
    std::vector<const TBasicMFSet*> sets;
    for (long v = 0; v < variables; ++v) {
        sets.push_back(&SetOf(list, v, counts[static_cast<std::size_t>(v)], countLocation));
    }
    std::vector<double> positions;
    for (long v = 0; v < variables; ++v) {
        const long k = counts[static_cast<std::size_t>(v)];
        for (long j = 0; j < k; ++j) positions.push_back(Position(*sets[static_cast<std::size_t>(v)], j, k, side));
    }
    return positions;
}

}  // namespace

std::unique_ptr<TRuleList> TFuNNRule::REFuNN(TBasicNetwork& network, double in, double out) {
    const char* location = "TFuNNRule::REFuNN";
    if (!Portable::EqualNoCase(network.GetNetworkNType(), "FuNN")) {
        Refuse("REFuNN only works on FuNN", location);
    }
    const FuzzyLayers f = SixLayers(network, location);
    auto rules = std::make_unique<TRuleList>("REFuNN", 0);
    std::vector<long> neurons;
    for (long r = 0; r < f.rules; ++r) {
        std::unique_ptr<TRuleExprList> antecedent;
        for (long v = 0; v < f.condition->GetNumInputs(); ++v) {
            f.condition->GetNeuronsForInput(v, neurons);
            long best = -1;
            double bestWeight = 0.0;
            for (long c : neurons) {
                const double w = *f.toRules->NWeight(c, r);
                // Only a strictly larger weight replaces: the first of equals wins.
                if (w > 0.0 && w > in && (best < 0 || w > bestWeight)) {
                    best = c;
                    bestWeight = w;
                }
            }
            if (best >= 0) Append(antecedent, "and", TRuleAtom(v, f.condition->GetMFIdxForNeuron(best), bestWeight));
        }
        std::unique_ptr<TRuleConsequenceList> consequences;
        for (long a = 0; a < f.actions; ++a) {
            const double w = *f.toActions->NWeight(r, a);
            if (w > out) Append(consequences, ActionAtom(*f.output, a, w));
        }
        AppendRule(*rules, std::move(antecedent), std::move(consequences));
    }
    return rules;
}

std::vector<TNodePair> TFuNNRule::GetInputNodes(TBasicNetwork& network) {
    const long source = network.GetInputLayer() + 1;
    const char* location = "TFuNNRule::GetInputNodes";
    if (!LayerIs(network, source, "FuzzyCondition")) {
        return PlainPairs(RequireLayer(network, network.GetInputLayer(), location).GetNumNeurons());
    }
    const TConditionLayer& condition = Condition(network, source, location);
    return FuzzyPairs(condition, condition.GetInputOfNode(), condition.GetNumNeurons());
}

std::vector<TNodePair> TFuNNRule::GetOutputNodes(TBasicNetwork& network) {
    const long last = network.GetOutputLayer();
    const char* location = "TFuNNRule::GetOutputNodes";
    if (!LayerIs(network, last, "Defuzzify")) return PlainPairs(RequireLayer(network, last, location).GetNumNeurons());
    const TFuNNOutputLayer& output = Defuzzifier(network, last, location);
    return FuzzyPairs(output, output.GetOutputOfNode(), output.GetNumActions());
}

std::unique_ptr<TRuleList> TFuNNRule::ExtractNodeLocation(TBasicNetwork& network, double in, double out) {
    const char* location = "TFuNNRule::ExtractNodeLocation";
    const long inputLayer = network.GetInputLayer();
    const long source = LayerIs(network, inputLayer + 1, "FuzzyCondition") ? inputLayer + 1 : inputLayer;
    const long ruleLayer = source + 1;
    const long target = ruleLayer + 1;
    if (source < 0 || target >= network.GetNumLayers()) Refuse("Network has no rule layer", location);
    const std::vector<TNodePair> sourceNodes = GetInputNodes(network);
    const std::vector<TNodePair> targetNodes = GetOutputNodes(network);
    // The pairs come from the network's input and output ends; they must
    // name the neurons of the layers around the rule layer one to one.
    if (static_cast<long>(sourceNodes.size()) != Size(network, source) ||
        static_cast<long>(targetNodes.size()) != Size(network, target)) {
        Refuse("Node pairs do not fit the layers", location);
    }
    TBasicConnections& toRules = Weights(network, source, ruleLayer, location);
    TBasicConnections& fromRules = Weights(network, ruleLayer, target, location);

    auto rules = std::make_unique<TRuleList>("RENet", 0);
    const long nSource = Size(network, source);
    const long nTarget = Size(network, target);
    for (long r = 0; r < Size(network, ruleLayer); ++r) {
        std::unique_ptr<TRuleExprList> antecedent;
        for (long s = 0; s < nSource; ++s) {
            const double w = *toRules.NWeight(s, r);
            const TNodePair& p = sourceNodes[static_cast<std::size_t>(s)];
            if (w > in) {
                Append(antecedent, "or", TRuleAtom(p.variable, p.mf, w, false));
            } else if (w < -in) {
                Append(antecedent, "or", TRuleAtom(p.variable, p.mf, -w, true));
            }
        }
        std::unique_ptr<TRuleConsequenceList> consequences;
        for (long t = 0; t < nTarget; ++t) {
            const double w = *fromRules.NWeight(r, t);
            const TNodePair& p = targetNodes[static_cast<std::size_t>(t)];
            if (w > out) {
                Append(consequences, TRuleAtom(p.variable, p.mf, w, false));
            } else if (w < -out) {
                Append(consequences, TRuleAtom(p.variable, p.mf, -w, true));
            }
        }
        AppendRule(*rules, std::move(antecedent), std::move(consequences));
    }
    return rules;
}

std::unique_ptr<TRuleList> TFuNNRule::ExtractKestrel2(TBasicNetwork& network, double threshold) {
    const FuzzyLayers f = SixLayers(network, "TFuNNRule::ExtractKestrel2");
    auto rules = std::make_unique<TRuleList>("REFuNN", 0);
    std::vector<long> neurons;
    for (long v = 0; v < f.condition->GetNumInputs(); ++v) {
        f.condition->GetNeuronsForInput(v, neurons);
        for (long c : neurons) {
            for (long a = 0; a < f.actions; ++a) {
                double sum = 0.0;
                for (long r = 0; r < f.rules; ++r) sum += *f.toRules->NWeight(c, r) * *f.toActions->NWeight(r, a);
                std::cout << sum << '\n';
                if (sum > threshold) {
                    auto consequences = std::make_unique<TRuleConsequenceList>(0);
                    consequences->InsertConsequence(ActionAtom(*f.output, a, sum), -1);
                    auto antecedent =
                        std::make_unique<TRuleExpression>(TRuleAtom(v, f.condition->GetMFIdxForNeuron(c), 1.0, false));
                    rules->InsertRule(TRule(std::move(antecedent), std::move(consequences)), -1);
                }
            }
        }
    }
    std::cout.flush();
    return rules;
}

std::unique_ptr<TFuNN> TFuNNRule::InsertRENet(const TFuzzyRuleSet& ruleSet, double min, double max) {
    if (!ruleSet.inputMFs || !ruleSet.rules || !ruleSet.outputMFs) RefuseRuleSet("Rule set incomplete");
    if (!(min <= max)) {
        throw TException("Minimum weight above maximum", "Bad Parameter", "TFuNNRule::InsertRENet", nullptr);
    }
    const std::vector<long> inMF = MFCounts(*ruleSet.inputMFs);
    const std::vector<long> outMF = MFCounts(*ruleSet.outputMFs);
    const TRuleList& rules = *ruleSet.rules;
    auto net = std::make_unique<TFuNN>(static_cast<long>(inMF.size()), inMF.data(), rules.GetNumRules(), outMF.data(),
                                       static_cast<long>(outMF.size()));
    net->Initialise(min, max);
    const TFuNNOutputLayer& output = net->GetOutputFuzzyLayer();
    for (long r = 0; r < rules.GetNumRules(); ++r) {
        const TRule& rule = *rules.GetRule(r);
        // A rule without an antecedent or consequences sets none of those
        // weights: its neuron keeps the random ones.
        if (const TRuleExpression* antecedent = rule.GetAntecedent()) {
            if (antecedent->GetKind() == TRuleExpression::ExprAtom) {
                InsertCondition(*net, *antecedent->GetAtom(), inMF, r);
            } else if (antecedent->GetKind() == TRuleExpression::ExprList) {
                const TRuleExprList& node = *antecedent->GetExprList();
                for (long k = 0; k < node.GetNumSubExpressions(); ++k) {
                    const TRuleExpression& operand = *node.GetExpression(k);
                    if (operand.GetKind() == TRuleExpression::ExprList) RefuseRuleSet("Antecedent too deep");
                    if (operand.GetKind() == TRuleExpression::ExprAtom) {
                        InsertCondition(*net, *operand.GetAtom(), inMF, r);
                    }
                }
            }
        }
        if (const TRuleConsequenceList* consequences = rule.GetConsequences()) {
            for (long k = 0; k < consequences->GetNumConsequences(); ++k) {
                const TRuleAtom& atom = *consequences->GetConsequence(k);
                RequireMF(atom, outMF);
                net->SetWeightValue(3, r, output.GetMFNeuronForOutputAndClass(atom.varnum, atom.mfnum), atom.value);
            }
        }
    }
    return net;
}

void TFuNNRule::SetNetMF(TBasicNetwork& network, const TMFSetList* inputs, const TMFSetList* outputs) {
    const FuNNRuleDetail::FuzzyShape shape = FuNNRuleDetail::FindShape(network, "TFuNNRule::SetNetMF");

    // Plain inputs count 0 MFs: their sets are checked too.
    std::vector<long> inMF = shape.inputMF;
    inMF.resize(static_cast<std::size_t>(shape.inputs), 0);
    const std::vector<double> centres = Positions(inputs, shape.inputs, inMF, "TFuNNRule::SetNetMF", "Input");
    if (shape.fuzzyInputs) {
        TBasicConnections& set = Weights(network, 1, 2, "TFuNNRule::SetNetMF");
        // Conditions are numbered input by input: condition c is neuron c.
        long c = 0;
        for (long i = 0; i < shape.inputs; ++i) {
            for (long j = 0; j < inMF[static_cast<std::size_t>(i)]; ++j, ++c) {
                *set.NWeight(i, c) = centres[static_cast<std::size_t>(c)];
            }
        }
    }

    if (!shape.fuzzyOutputs) return;
    // The output side's own location text, one colon and all.
    const std::vector<double> singletons =
        Positions(outputs, shape.outputs, shape.outputMF, "TFuNNRule:SetNetMF", "Output");
    TBasicConnections& set = Weights(network, shape.actionLayer, shape.outputLayer, "TFuNNRule::SetNetMF");
    long a = 0;
    for (long o = 0; o < shape.outputs; ++o) {
        for (long j = 0; j < shape.outputMF[static_cast<std::size_t>(o)]; ++j, ++a) {
            *set.NWeight(a, o) = singletons[static_cast<std::size_t>(a)];
        }
    }
}

void TFuNNRule::ExtractFuzzyRules(TBasicNetwork& network, std::unique_ptr<TFuzzyRuleSet>& ruleSet,
                                  std::unique_ptr<TKQstructure> settings, const TFuNNLabel* labels) {
    double in = 0.0;
    double out = 0.0;
    std::string method = "REFuNN";
    if (settings) {
        const auto number = [&](const TKQstructure* value) { return str2doubleThrow(value->GetKeyword().c_str()); };
        if (const TKQstructure* v = settings->DerefNull("threshold")) out = number(v);
        const TKQstructure* inValue = settings->DerefNull("thresholdin");
        in = inValue ? number(inValue) : out;
        if (const TKQstructure* v = settings->DerefNull("thresholdout")) out = number(v);
        if (const TKQstructure* v = settings->DerefNull("method")) method = v->GetKeyword();
    }
    std::unique_ptr<TFuNNLabel> defaults;
    if (labels == nullptr) {
        defaults = GenerateNames(network);
        labels = defaults.get();
    }
    ruleSet = std::make_unique<TFuzzyRuleSet>();
    // The lists are made for the rule set alone: they move in, no copy needed.
    GetNetMF(network, *labels, ruleSet->inputMFs, ruleSet->outputMFs);
    if (Portable::EqualNoCase(method, "REFuNN")) {
        ruleSet->rules = REFuNN(network, in, out);
    } else if (Portable::EqualNoCase(method, "NodeLocation")) {
        ruleSet->rules = ExtractNodeLocation(network, in, out);
    } else if (Portable::EqualNoCase(method, "Kestrel2")) {
        ruleSet->rules = ExtractKestrel2(network, in);
    } else {
        std::cout << method << '\n' << std::flush;
    }
}
