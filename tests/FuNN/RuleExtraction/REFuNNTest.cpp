// The REFuNN family on small FuNNs whose rules are worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNN.h"
#include "FuNN/FuNNLabel.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "RuleObject/FuzzyRuleSet.h"
#include "RuleObject/Rule.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "fuzzy/BasicMF.h"
#include "fuzzy/BasicMFSet.h"
#include "support/Raised.h"

using TestSupport::RaisedTexts;

namespace {

// "!v:m=value" for a negated atom.
std::string Describe(const TRuleAtom& a) {
    // An atom prints as variable, MF and value, with a leading "!" when it is negated; six
    // significant digits make 0.6 print as "0.6" and 1.0 as "1".
    return std::string(a.negated ? "!" : "") + std::to_string(a.varnum) + ":" + std::to_string(a.mfnum) + "=" +
           Portable::FormatGeneral(a.value, 6);
}

// An expression is an atom, empty, or an operator node whose subexpressions are described in
// order, separated by spaces and wrapped in "op(...)".
std::string Describe(const TRuleExpression& e) {
    if (e.GetKind() == TRuleExpression::ExprAtom) return Describe(*e.GetAtom());
    if (e.GetKind() == TRuleExpression::ExprEmpty) return "empty";
    const TRuleExprList& node = *e.GetExprList();
    std::string s = node.GetOperator() + "(";
    for (long k = 0; k < node.GetNumSubExpressions(); ++k) s += (k ? " " : "") + Describe(*node.GetExpression(k));
    return s + ")";
}

// The rules one per line: "antecedent -> consequence ...".
std::string Describe(const TRuleList& rules) {
    // Each rule takes one line, with its consequences after " ->", so a whole rule list can be
    // compared as a single string.
    std::string s;
    for (long r = 0; r < rules.GetNumRules(); ++r) {
        const TRule& rule = *rules.GetRule(r);
        s += Describe(*rule.GetAntecedent()) + " ->";
        const TRuleConsequenceList& c = *rule.GetConsequences();
        for (long k = 0; k < c.GetNumConsequences(); ++k) s += " " + Describe(*c.GetConsequence(k));
        s += "\n";
    }
    return s;
}

// Shared by the hand-built networks: two inputs of 2 and 3 MFs (five conditions) and one output of
// 2 MFs.
const long kInMF[] = {2, 3};
const long kOutMF[] = {2};

// Two inputs of 2 and 3 MFs (conditions c0 c1 | c2 c3 c4), four rule
// neurons, one output of two MFs (actions a0 a1).
//   rule 0: c0 .3  c1 .6 | c2 .4  c3 .4  c4 .1   a0 .5  a1 .9
//   rule 1: c0 -.7 c1 0  | c2 .15 c3 .25 c4 0    a0 .7  a1 -.8
//   rule 2: every condition 0 or below, c4 -.5   a0 .9
//   rule 3: c0 .8                                every action 0
std::unique_ptr<TFuNN> HandNet() {
    // Four rule neurons; weight layer 2 joins conditions to rules and layer 3 joins rules to
    // actions, each set through (layer, source, target).
    auto net = std::make_unique<TFuNN>(2, kInMF, 4, kOutMF, 1);
    // Rows are conditions and columns are rules, the transpose of the table above, so rule 2's -.2
    // for c1 sits in row 1.
    const double toRules[5][4] = {{0.3, -0.7, 0.0, 0.8},
                                  {0.6, 0.0, -0.2, 0.0},
                                  {0.4, 0.15, 0.0, 0.0},
                                  {0.4, 0.25, 0.0, 0.0},
                                  {0.1, 0.0, -0.5, 0.0}};
    const double toActions[4][2] = {{0.5, 0.9}, {0.7, -0.8}, {0.9, 0.0}, {0.0, 0.0}};
    for (long c = 0; c < 5; ++c)
        for (long r = 0; r < 4; ++r) net->SetWeightValue(2, c, r, toRules[c][r]);
    for (long r = 0; r < 4; ++r)
        for (long a = 0; a < 2; ++a) net->SetWeightValue(3, r, a, toActions[r][a]);
    return net;
}

// GetWeightLayer also reports a count, which is dropped here; the values come with the source
// neuron outer and the target inner.
std::vector<double> WeightLayer(const TFuNN& net, long layer) {
    long count = 0;
    std::vector<double> values;
    net.GetWeightLayer(layer, count, values);
    return values;
}

// A list of shoulder, triangle ..., shoulder sets with the given centres.
std::unique_ptr<TMFSetList> MFList(const char* name, const std::vector<std::vector<double>>& centres) {
    // Every set spans 0 to 1. The first MF is a left shoulder from its centre to the next centre,
    // the last is a right shoulder from the previous centre to its own, and each middle MF is a
    // triangle over its two neighbours.
    auto list = std::make_unique<TMFSetList>(static_cast<long>(centres.size()), name);
    for (std::size_t v = 0; v < centres.size(); ++v) {
        const std::vector<double>& c = centres[v];
        const auto k = static_cast<long>(c.size());
        auto set = std::make_unique<TBasicMFSet>("Triangular", "V" + std::to_string(v), k, 0.0, 1.0);
        for (long j = 0; j < k; ++j) {
            const auto u = static_cast<std::size_t>(j);
            if (j == 0) {
                // With a single centre there is no next one, so the shoulder runs to 1.0 and c[1]
                // is never read.
                set->SetMF(j, std::make_unique<TLShoulderTriangularMF>("L", c[u], k > 1 ? c[u + 1] : 1.0));
            } else if (j == k - 1) {
                set->SetMF(j, std::make_unique<TRShoulderTriangularMF>("R", c[u - 1], c[u]));
            } else {
                set->SetMF(j, std::make_unique<TTriangularMF>("T", c[u - 1], c[u], c[u + 1]));
            }
        }
        list->SetMFSet(static_cast<long>(v), std::move(set));
    }
    return list;
}

}  // namespace

// For each rule, REFuNN keeps per input the condition with the largest weight strictly above the
// input threshold, plus every action strictly above the output threshold, and it drops any rule
// that ends up with no condition or no action.
TEST(REFuNN, TakesTheStrongestConditionPerInputAndEveryActionAboveTheThreshold) {
    auto net = HandNet();
    struct Case {
        double in, out;
        const char* rules;
    } cases[] = {
        // Rule 0: c2 and c3 tie at .4, the first wins; a0 at exactly .5 is
        // not above. Rule 1: c2 .15 is not above .2. Rules 2 and 3 lack a part.
        {0.2, 0.5,
         "and(0:1=0.6 1:0=0.4) -> 0:1=0.9\n"
         "and(1:1=0.25) -> 0:0=0.7\n"},
        // At 0 a negative or zero weight still never enters: input 0 of
        // rule 1 has none; rule 2 has no condition above 0; rule 3 no action.
        {0.0, 0.0,
         "and(0:1=0.6 1:0=0.4) -> 0:0=0.5 0:1=0.9\n"
         "and(1:1=0.25) -> 0:0=0.7\n"},
        // A negative threshold lets no negative weight in either.
        {-1.0, 0.8, "and(0:1=0.6 1:0=0.4) -> 0:1=0.9\n"},
    };
    // The third case traces as follows: rule 0 keeps only a1's .9 above .8, rule 1's only action
    // above 0 is .7, which fails .8, and rule 2 has no positive condition, so one rule remains.
    for (const Case& c : cases) {
        auto rules = TFuNNRule::REFuNN(*net, c.in, c.out);
        // The list carries the method's name, which the driver tests compare against "RENet" from
        // node location.
        EXPECT_EQ(rules->GetName(), "REFuNN");
        EXPECT_EQ(Describe(*rules), c.rules) << c.in << " " << c.out;
    }
}

TEST(REFuNN, RefusesEveryNetworkButAFuNN) {
    const long mf[] = {2};
    // The EFuNN has the same kind of counts as a FuNN but is still refused by REFuNN.
    TEFuNN efunn(1, mf, 1, mf, 1);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::REFuNN(efunn, 0.0, 0.0); }),
              "REFuNN only works on FuNN | Invalid Network Type | TFuNNRule::REFuNN");
}

// Node location makes each rule an "or" of every condition whose weight magnitude is strictly
// beyond the input threshold, with negative weights as negated atoms of the absolute value;
// actions are chosen the same way with the output threshold.
TEST(REFuNN, NodeLocationTakesWeightsBeyondEitherThresholdAndTracesTheNodePairs) {
    auto net = HandNet();
    testing::internal::CaptureStdout();
    // Rule 2 has a0's .9 but its c4 -.5 is not beyond .5, and rule 3 has c0's .8 but no action, so
    // neither makes a rule.
    auto rules = TFuNNRule::ExtractNodeLocation(*net, 0.5, 0.5);
    // Conditions first, then actions.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0\n0 1\n1 0\n1 1\n1 2\n0 0\n0 1\n");
    EXPECT_EQ(rules->GetName(), "RENet");
    // -.7 becomes a negated .7; .5 and -.5 give nothing; rule 3 has no
    // consequence.
    EXPECT_EQ(Describe(*rules),
              "or(0:1=0.6) -> 0:1=0.9\n"
              "or(!0:0=0.7) -> 0:0=0.7 !0:1=0.8\n");
}

// On a plain network each neuron is its own variable with MF -1, and no node pairs are printed.
TEST(REFuNN, NodeLocationOnAPlainNetworkNamesNoMFs) {
    const long sizes[] = {0, 2, 2, 2};
    TConnectedNetwork net(4, sizes);
    net.Connect(1, 2);
    // NWeight(source, target): rule 0 gets .9 from input 0 and -.6 from input 1, and sends .4 to
    // output 1.
    net.Connect(2, 3);
    *net.NConnections(1, 2)->NWeight(0, 0) = 0.9;
    *net.NConnections(1, 2)->NWeight(1, 0) = -0.6;
    *net.NConnections(2, 3)->NWeight(0, 1) = 0.4;
    *net.NConnections(1, 2)->NWeight(1, 1) = 0.7;  // no consequence: no rule
    testing::internal::CaptureStdout();
    // The input threshold .5 admits .9 and -.6 (as !1), and the output threshold .3 admits .4.
    auto rules = TFuNNRule::ExtractNodeLocation(net, 0.5, 0.3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Describe(*rules), "or(0:-1=0.9 !1:-1=0.6) -> 1:-1=0.4\n");
}

TEST(REFuNN, NodeLocationRefusesNodePairsThatDoNotFitTheLayers) {
    // The output layer (4) has three neurons, the target layer (3) two: the
    // output end's pairs cannot name the target's neurons.
    const long sizes[] = {0, 2, 1, 2, 3};
    TConnectedNetwork wide(5, sizes);
    // Layers 1 to 4 are chained so that weights exist; only the layer sizes disagree.
    for (long l = 1; l < 4; ++l) wide.Connect(l, l + 1);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractNodeLocation(wide, 0.0, 0.0); }),
              "Node pairs do not fit the layers | Invalid Network Type | TFuNNRule::ExtractNodeLocation");
    // Too few layers for a rule and a target layer; no weights to read.
    const long three[] = {0, 2, 2};
    // Three layers leave no room for both a rule layer and a target layer.
    TConnectedNetwork flat(3, three);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractNodeLocation(flat, 0.0, 0.0); }),
              "Network has no rule layer | Invalid Network Type | TFuNNRule::ExtractNodeLocation");
    const long four[] = {0, 2, 2, 2};
    // Four layers with no Connect call, so there is no weight matrix to read.
    TConnectedNetwork unconnected(4, four);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractNodeLocation(unconnected, 0.0, 0.0); }),
              "No weights between the layers | Invalid Network Type | TFuNNRule::ExtractNodeLocation");
}

// On a FuNN there is one node pair per condition and per action, each printed as "variable mf";
// condition 4 is input 1's MF 2.
TEST(REFuNN, NodePairsOfAFuzzyAndAPlainNetwork) {
    auto net = HandNet();
    testing::internal::CaptureStdout();
    const std::vector<TNodePair> in = TFuNNRule::GetInputNodes(*net);
    const std::vector<TNodePair> out = TFuNNRule::GetOutputNodes(*net);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 0\n0 1\n1 0\n1 1\n1 2\n0 0\n0 1\n");
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[4].variable, 1);
    EXPECT_EQ(in[4].mf, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].mf, 1);

    // The plain network's pairs come from layer 1 (three neurons) and the last layer (two), with
    // mf -1 and nothing printed.
    const long sizes[] = {0, 3, 1, 2};
    TConnectedNetwork plain(4, sizes);
    testing::internal::CaptureStdout();
    const std::vector<TNodePair> pin = TFuNNRule::GetInputNodes(plain);
    const std::vector<TNodePair> pout = TFuNNRule::GetOutputNodes(plain);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(pin.size(), 3u);
    EXPECT_EQ(pin[2].variable, 2);
    EXPECT_EQ(pin[2].mf, -1);
    ASSERT_EQ(pout.size(), 2u);
    EXPECT_EQ(pout[1].variable, 1);
    EXPECT_EQ(pout[1].mf, -1);
}

TEST(REFuNN, NodePairsOfANetworkWithoutAnInputLayerAreRefused) {
    // One layer: its input layer (1) does not exist.
    const long sizes[] = {2};
    // With one layer, layer 1 does not exist.
    TConnectedNetwork single(1, sizes);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetInputNodes(single); }),
              "The network has no layer 1 | Invalid Network Type | TFuNNRule::GetInputNodes");
    // With no layers, the last layer index is -1, which the message shows.
    TConnectedNetwork none(0, nullptr);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetOutputNodes(none); }),
              "The network has no layer -1 | Invalid Network Type | TFuNNRule::GetOutputNodes");
}

// Kestrel2 sums, for each condition-action pair, the products of the weights through every rule,
// then prints every sum and keeps a rule "condition=1 -> action=sum" only for sums strictly above
// the threshold.
TEST(REFuNN, Kestrel2SumsTheProductsThroughTheRuleLayer) {
    // One input of two MFs, two rules, one output of two MFs.
    //   c0 -> r0 .5, r1 1     r0 -> a0 .2, a1 .4
    //   c1 -> r0 -1, r1 .25   r1 -> a0 .6, a1 -.2
    // Sums: c0a0 .7, c0a1 0, c1a0 -.05, c1a1 -.45.
    const long mf[] = {2};
    // Both tables are 2 by 2, so one loop sets layer 2 (condition to rule) and layer 3 (rule to
    // action) with the same indices.
    TFuNN net(1, mf, 2, mf, 1);
    const double toRules[2][2] = {{0.5, 1.0}, {-1.0, 0.25}};
    const double toActions[2][2] = {{0.2, 0.4}, {0.6, -0.2}};
    for (long i = 0; i < 2; ++i) {
        for (long j = 0; j < 2; ++j) {
            net.SetWeightValue(2, i, j, toRules[i][j]);
            net.SetWeightValue(3, i, j, toActions[i][j]);
        }
    }
    struct Case {
        double threshold;
        const char* rules;
    } cases[] = {
        {0.0, "0:0=1 -> 0:0=0.7\n"},
        {-0.1, "0:0=1 -> 0:0=0.7\n0:0=1 -> 0:1=0\n0:1=1 -> 0:0=-0.05\n"},
        {0.7, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        auto rules = TFuNNRule::ExtractKestrel2(net, c.threshold);
        // The sums are printed in condition-outer, action-inner order whatever the threshold.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "0.7\n0\n-0.05\n-0.45\n");
        EXPECT_EQ(rules->GetName(), "REFuNN");
        EXPECT_EQ(Describe(*rules), c.rules) << c.threshold;
    }
    const long sizes[] = {0, 2, 2, 2, 2, 1};
    // Six layers alone are not enough, because these layers are plain.
    TConnectedNetwork plain(6, sizes);
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractKestrel2(plain, 0.0); }),
              "Not a six-layer fuzzy network | Invalid Network Type | TFuNNRule::ExtractKestrel2");
    // Fuzzy inputs but a plain last layer.
    const long twoByTwo[] = {2, 2};
    // Swapping in a condition layer for two inputs of 2 MFs makes the input side fuzzy, but the
    // last layer stays plain, so the network is still refused.
    auto condition = std::make_unique<TConditionLayer>(&plain, 2, 4);
    condition->init(2, twoByTwo);
    plain.SetLayer(2, std::move(condition));
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractKestrel2(plain, 0.0); }),
              "Not a six-layer fuzzy network | Invalid Network Type | TFuNNRule::ExtractKestrel2");
}

// A six-layer network may have no outputs (fuzzynew makes such an EFuNN):
// its rules would have no consequence, so there are none, and the empty
// output side is still fuzzy.
TEST(REFuNN, ASixLayerNetworkWithoutOutputsGivesAnEmptyRuleList) {
    // Two rule neurons, zero outputs and no output MF counts.
    TFuNN funn(2, kInMF, 2, nullptr, 0);
    funn.Initialise(0.5, 0.5);
    auto refunn = TFuNNRule::REFuNN(funn, 0.0, 0.0);
    EXPECT_EQ(refunn->GetName(), "REFuNN");
    EXPECT_EQ(refunn->GetNumRules(), 0);

    TEFuNN efunn(2, kInMF, 2, nullptr, 0);
    efunn.Initialise(0.5, 0.5);
    testing::internal::CaptureStdout();
    // With no actions there are no sums to print, even at a threshold of -1.
    auto kestrel = TFuNNRule::ExtractKestrel2(efunn, -1.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(kestrel->GetName(), "REFuNN");
    EXPECT_EQ(kestrel->GetNumRules(), 0);

    // The driver: both lists, the output one empty, and no rules.
    std::unique_ptr<TFuzzyRuleSet> set;
    // With null settings and null labels the driver still builds both MF lists; the output list
    // has no variables.
    TFuNNRule::ExtractFuzzyRules(funn, set, nullptr, nullptr);
    ASSERT_TRUE(set && set->rules && set->inputMFs && set->outputMFs);
    EXPECT_EQ(set->rules->GetNumRules(), 0);
    EXPECT_EQ(set->inputMFs->VariablesRepresented(), 2);
    EXPECT_EQ(set->outputMFs->VariablesRepresented(), 0);
}

// A side without variables needs no MF set list.
TEST(REFuNN, SetNetMFTakesNoListForASideWithoutVariables) {
    TFuNN noOutputs(2, kInMF, 1, nullptr, 0);
    auto inputs = MFList("Inputs", {{0.1, 0.9}, {0.2, 0.45, 0.8}});
    // The null output list is accepted because the network has no output variables; layer 1
    // receives the input centres in condition order.
    TFuNNRule::SetNetMF(noOutputs, inputs.get(), nullptr);
    EXPECT_EQ(WeightLayer(noOutputs, 1), (std::vector<double>{0.1, 0.9, 0.2, 0.45, 0.8}));

    TFuNN noInputs(0, nullptr, 1, kOutMF, 1);
    auto outputs = MFList("Outputs", {{0.25, 0.75}});
    // With no inputs the null input list is accepted; layer 4 receives the output MF positions.
    TFuNNRule::SetNetMF(noInputs, nullptr, outputs.get());
    EXPECT_EQ(WeightLayer(noInputs, 4), (std::vector<double>{0.25, 0.75}));

    // A side with variables still needs its list.
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::SetNetMF(noOutputs, nullptr, nullptr); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::SetNetMF(noInputs, nullptr, nullptr); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
}

namespace {

// Inputs of 2 and 3 MFs, an output of 2 MFs, and two rules:
//   and(0:1=.6 1:0=.4) -> 0:1=.9
//   1:2=.3 -> 0:0=.7 0:1=.2
TFuzzyRuleSet HandRuleSet() {
    // The MF lists use evenly spaced centres, matching what an initialised network holds, and the
    // rules are appended in order (position -1).
    TFuzzyRuleSet set;
    set.inputMFs = MFList("Inputs", {{0.0, 1.0}, {0.0, 0.5, 1.0}});
    set.outputMFs = MFList("Outputs", {{0.0, 1.0}});
    set.rules = std::make_unique<TRuleList>("REFuNN", 0);
    auto both = std::make_unique<TRuleExprList>("and", 0);
    both->InsertExpression(TRuleExpression(TRuleAtom(0, 1, 0.6)), -1);
    both->InsertExpression(TRuleExpression(TRuleAtom(1, 0, 0.4)), -1);
    auto first = std::make_unique<TRuleConsequenceList>(0);
    first->InsertConsequence(TRuleAtom(0, 1, 0.9), -1);
    set.rules->InsertRule(TRule(std::make_unique<TRuleExpression>(std::move(both)), std::move(first)), -1);
    auto second = std::make_unique<TRuleConsequenceList>(0);
    second->InsertConsequence(TRuleAtom(0, 0, 0.7), -1);
    second->InsertConsequence(TRuleAtom(0, 1, 0.2), -1);
    set.rules->InsertRule(TRule(std::make_unique<TRuleExpression>(TRuleAtom(1, 2, 0.3)), std::move(second)), -1);
    return set;
}

}  // namespace

TEST(REFuNN, InsertRENetWritesEachRuleIntoItsOwnRuleNeuron) {
    const TFuzzyRuleSet set = HandRuleSet();
    // The two numbers are a minimum and a maximum weight; a later case shows that a minimum above
    // the maximum is refused.
    std::unique_ptr<TFuNN> net = TFuNNRule::InsertRENet(set, 0.0, 0.0);
    long nIn, nCond, nRules, nAct, nOut;
    std::vector<long> inMF, outMF;
    net->GetNetworkStructure(nIn, nCond, inMF, nRules, nAct, outMF, nOut);
    EXPECT_EQ(inMF, (std::vector<long>{2, 3}));
    EXPECT_EQ(outMF, (std::vector<long>{2}));
    EXPECT_EQ(nRules, 2);
    // Condition outer, rule inner; rule outer, action inner.
    EXPECT_EQ(WeightLayer(*net, 2), (std::vector<double>{0, 0, 0.6, 0, 0.4, 0, 0, 0, 0, 0.3}));
    // Flat index = rule*2 + action: rule 0 to a1 is at 1, and rule 1 to a0 and a1 are at 2 and 3.
    EXPECT_EQ(WeightLayer(*net, 3), (std::vector<double>{0, 0.9, 0.7, 0.2}));
    // Initialised: evenly spaced centres and singletons.
    EXPECT_EQ(WeightLayer(*net, 1), (std::vector<double>{0, 1, 0, 0.5, 1}));
    EXPECT_EQ(WeightLayer(*net, 4), (std::vector<double>{0, 1}));
    // REFuNN reads the same rules back, each antecedent as an "and".
    EXPECT_EQ(Describe(*TFuNNRule::REFuNN(*net, 0.0, 0.0)),
              "and(0:1=0.6 1:0=0.4) -> 0:1=0.9\n"
              "and(1:2=0.3) -> 0:0=0.7 0:1=0.2\n");
}

TEST(REFuNN, InsertRENetRefusesRulesItCannotPlace) {
    // Each case spoils one part of a fresh hand rule set and names the message that InsertRENet
    // must raise.
    struct Case {
        const char* what;
        std::function<void(TFuzzyRuleSet&)> spoil;
        const char* error;
    } cases[] = {
        {"((A and B) or C)",
         [](TFuzzyRuleSet& s) {
             // The or holds an and, which is two levels of operators, one more than a rule neuron
             // can hold.
             auto inner = std::make_unique<TRuleExprList>("and", 0);
             inner->InsertExpression(TRuleExpression(TRuleAtom(0, 0)), -1);
             inner->InsertExpression(TRuleExpression(TRuleAtom(1, 0)), -1);
             TRuleExprList outer("or", 0);
             outer.InsertExpression(TRuleExpression(std::move(inner)), -1);
             outer.InsertExpression(TRuleExpression(TRuleAtom(1, 1)), -1);
             *s.rules->GetRule(1)->GetAntecedent() = TRuleExpression(std::move(outer));
         },
         "Antecedent too deep | Bad Rule Set | TFuNNRule::InsertRENet"},
        {"antecedent input past the list",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(1)->GetAntecedent()->GetAtom()->varnum = 2; },
         "Rule names an MF outside the MF sets | Bad Rule Set | TFuNNRule::InsertRENet"},
        {"antecedent MF past its set",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(1)->GetAntecedent()->GetAtom()->mfnum = 3; },
         "Rule names an MF outside the MF sets | Bad Rule Set | TFuNNRule::InsertRENet"},
        {"consequence MF below 0",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(0)->GetConsequences()->GetConsequence(0)->mfnum = -1; },
         "Rule names an MF outside the MF sets | Bad Rule Set | TFuNNRule::InsertRENet"},
        {"one MF",
         [](TFuzzyRuleSet& s) {
             // A single MF on input 1 is caught when the network is built from the list counts, so
             // the message comes from the FuNN constructor.
             s.inputMFs = MFList("Inputs", {{0.0, 1.0}, {0.5}});
         },
         "Must be >= 2 MF per input | Bad Parameter | TFuNN::TFuNN"},
        {"empty set slot", [](TFuzzyRuleSet& s) { s.outputMFs = std::make_unique<TMFSetList>(1, "Outputs"); },
         "Rule set has an empty MF set | Bad Rule Set | TFuNNRule::InsertRENet"},
        {"no rule list", [](TFuzzyRuleSet& s) { s.rules.reset(); },
         "Rule set incomplete | Bad Rule Set | TFuNNRule::InsertRENet"},
    };
    for (const Case& c : cases) {
        // A fresh set per case keeps one spoil from leaking into the next case.
        TFuzzyRuleSet set = HandRuleSet();
        c.spoil(set);
        EXPECT_EQ(RaisedTexts([&] { TFuNNRule::InsertRENet(set, 0.0, 0.0); }), c.error) << c.what;
    }
    const TFuzzyRuleSet set = HandRuleSet();
    // The minimum and maximum weights are checked on an intact rule set.
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::InsertRENet(set, 0.5, 0.1); }),
              "Minimum weight above maximum | Bad Parameter | TFuNNRule::InsertRENet");
}

TEST(REFuNN, SetNetMFWritesTheCentresAndSingletons) {
    // A FuNN built without InsertRENet; its output positions read 0,0 until SetNetMF writes them.
    TFuNN net(2, kInMF, 1, kOutMF, 1);
    auto inputs = MFList("Inputs", {{0.1, 0.9}, {0.2, 0.45, 0.8}});
    auto outputs = MFList("Outputs", {{0.25, 0.75}});
    TFuNNRule::SetNetMF(net, inputs.get(), outputs.get());
    // The shapes' centres are written in condition order: shoulders give their own centre and
    // triangles their middle.
    EXPECT_EQ(WeightLayer(net, 1), (std::vector<double>{0.1, 0.9, 0.2, 0.45, 0.8}));
    EXPECT_EQ(WeightLayer(net, 4), (std::vector<double>{0.25, 0.75}));
}

TEST(REFuNN, SetNetMFRefusesSetsThatDoNotFitTheNetwork) {
    using List = std::unique_ptr<TMFSetList>;
    // Puts one shape into an existing set, so a single MF of a valid list can be made wrong.
    auto replaceMF = [](List& list, long set, long mf, std::unique_ptr<TBasicMF> shape) {
        list->GetMFSet(set)->SetMF(mf, std::move(shape));
    };
    struct Case {
        const char* what;
        std::function<void(List&, List&)> spoil;
        const char* error;
        bool inputsWritten;
    } cases[] = {
        {"input list one set short",
         [](List& in, List&) {
             in = MFList("Inputs", {{0.1, 0.9}});
         },
         "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet", false},
        {"input set of three MFs where two",
         [](List& in, List&) {
             // Input 0 expects two MFs; the clone of a three-MF set makes the count mismatch.
             in->SetMFSet(0, MFList("x", {{0.1, 0.5, 0.9}})->GetMFSet(0)->Clone());
         },
         "Number of Fuzzy MF not appropriate for this network | Bad Parameter | TFuNNRule::SetNetMF", false},
        {"Gaussian in the middle",
         [&](List& in, List&) { replaceMF(in, 1, 1, std::make_unique<TGaussianMF>("G", 0.5, 0.1)); },
         "Inappropriate Input MF type: Should be Centred | Bad Parameter | TFuNNRule::SetNetMF", false},
        {"triangle first",
         [&](List& in, List&) { replaceMF(in, 1, 0, std::make_unique<TTriangularMF>("T", 0.0, 0.2, 0.45)); },
         "Inappropriate Input MF type: Should be LeftShouldered | Bad Parameter | TFuNNRule::SetNetMF", false},
        {"left shoulder last",
         [&](List& in, List&) { replaceMF(in, 0, 1, std::make_unique<TLShoulderTriangularMF>("L", 0.9, 1.0)); },
         "Inappropriate Input MF type: Should be RightShouldered | Bad Parameter | TFuNNRule::SetNetMF", false},
        {"empty MF slot",
         [](List& in, List&) { in->SetMFSet(0, std::make_unique<TBasicMFSet>("Triangular", "x", 2, 0.0, 1.0)); },
         "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF", false},
        // The output side's own messages; the inputs were written already.
        {"output set of three MFs",
         [](List&, List& out) {
             out = MFList("Outputs", {{0.1, 0.5, 0.9}});
         },
         "Number of Fuzzy MF not appropriate for this network | Bad Parameter | TFuNNRule:SetNetMF", true},
        {"output right shoulder first",
         [&](List&, List& out) { replaceMF(out, 0, 0, std::make_unique<TRShoulderTriangularMF>("R", 0.0, 0.25)); },
         "Inappropriate Output MF type: Should be LeftShouldered | Bad Parameter | TFuNNRule::SetNetMF", true},
        {"output left shoulder last",
         [&](List&, List& out) { replaceMF(out, 0, 1, std::make_unique<TLShoulderTriangularMF>("L", 0.75, 1.0)); },
         "Inappropriate Output MF type: Should be RightShouldered | Bad Parameter | TFuNNRule::SetNetMF", true},
    };
    for (const Case& c : cases) {
        // A fresh network per case, so the centre checks below see only that case's writes.
        TFuNN net(2, kInMF, 1, kOutMF, 1);
        auto inputs = MFList("Inputs", {{0.1, 0.9}, {0.2, 0.45, 0.8}});
        auto outputs = MFList("Outputs", {{0.25, 0.75}});
        c.spoil(inputs, outputs);
        EXPECT_EQ(RaisedTexts([&] { TFuNNRule::SetNetMF(net, inputs.get(), outputs.get()); }), c.error) << c.what;
        // If an input fails, layer 1 still holds the starting centres; if an output fails, the
        // inputs were already written, so inputs are handled before outputs.
        const std::vector<double> centres =
            c.inputsWritten ? std::vector<double>{0.1, 0.9, 0.2, 0.45, 0.8} : std::vector<double>{0, 1, 0, 0.5, 1};
        EXPECT_EQ(WeightLayer(net, 1), centres) << c.what;
        // No case completes the output side, so layer 4 stays at its starting zeros.
        EXPECT_EQ(WeightLayer(net, 4), (std::vector<double>{0, 0})) << c.what;
    }
}

TEST(REFuNN, SetNetMFRefusesAnOutputMiddleMFThatIsNotATriangle) {
    const long outMF[] = {3};
    TFuNN net(2, kInMF, 1, outMF, 1);
    auto inputs = MFList("Inputs", {{0.1, 0.9}, {0.2, 0.45, 0.8}});
    auto outputs = MFList("Outputs", {{0.25, 0.5, 0.75}});
    // A Gaussian in the middle of three output MFs is refused, just as it is on the input side.
    outputs->GetMFSet(0)->SetMF(1, std::make_unique<TGaussianMF>("G", 0.5, 0.1));
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::SetNetMF(net, inputs.get(), outputs.get()); }),
              "Inappropriate Output MF type: Should be Centred | Bad Parameter | TFuNNRule::SetNetMF");
}

TEST(REFuNN, SetNetMFThenGetNetMFGivesThePositionsBack) {
    TFuNN net(2, kInMF, 1, kOutMF, 1);
    auto inputs = MFList("Inputs", {{0.1, 0.9}, {0.2, 0.45, 0.8}});
    auto outputs = MFList("Outputs", {{0.25, 0.75}});
    TFuNNRule::SetNetMF(net, inputs.get(), outputs.get());
    std::unique_ptr<TMFSetList> in, out;
    // GetNetMF builds fresh lists from the network's weights under generated names and hands them
    // out through in and out.
    TFuNNRule::GetNetMF(net, *TFuNNRule::GenerateNames(net), in, out);
    const auto centres = [](const TMFSetList& list, long v) {
        std::vector<double> c;
        const TBasicMFSet& set = *list.GetMFSet(v);
        for (long j = 0; j < set.NumberOfMF(); ++j) {
            const TBasicMF* mf = set.GetMF(j);
            const auto* t = dynamic_cast<const TTriangularMF*>(mf);
            // Triangles report their middle; any other shape is cast to a centred MF, and a shape
            // of neither kind would throw std::bad_cast.
            c.push_back(t ? t->Centre() : dynamic_cast<const TCentredMF&>(*mf).Centre());
        }
        return c;
    };
    EXPECT_EQ(centres(*in, 0), (std::vector<double>{0.1, 0.9}));
    EXPECT_EQ(centres(*in, 1), (std::vector<double>{0.2, 0.45, 0.8}));
    EXPECT_EQ(centres(*out, 0), (std::vector<double>{0.25, 0.75}));
}

namespace {

std::unique_ptr<TKQstructure> Settings(const char* text) {
    // Parse advances the pointer it is given, so it gets a copy rather than the literal's own
    // pointer.
    const char* p = text;
    return TKQstructure::Parse(p);
}

}  // namespace

// The settings choose thresholds and a method; no settings gives the same rules as REFuNN with
// both thresholds at 0.
TEST(REFuNN, ExtractFuzzyRulesReadsTheThresholdsAndMethodFromTheSettings) {
    auto net = HandNet();
    struct Case {
        const char* settings;  // null: none
        const char* name;
        const char* rules;
    } cases[] = {
        {nullptr, "REFuNN", "and(0:1=0.6 1:0=0.4) -> 0:0=0.5 0:1=0.9\nand(1:1=0.25) -> 0:0=0.7\n"},
        // "threshold" alone sets both: c3's .25 is out.
        {"(s :threshold 0.3)", "REFuNN", "and(0:1=0.6 1:0=0.4) -> 0:0=0.5 0:1=0.9\n"},
        {"(s :THRESHOLD 0.3 :thresholdin 0.1)", "REFuNN",
         "and(0:1=0.6 1:0=0.4) -> 0:0=0.5 0:1=0.9\nand(1:1=0.25) -> 0:0=0.7\n"},
        {"(s :threshold 0.3 :thresholdout 0.6)", "REFuNN", "and(0:1=0.6 1:0=0.4) -> 0:1=0.9\n"},
        {"(s :thresholdin 0.1 :thresholdout 0.8)", "REFuNN", "and(0:1=0.6 1:0=0.4) -> 0:1=0.9\n"},
        {"(s :threshold 0.5 :method nodelocation)", "RENet",
         "or(0:1=0.6) -> 0:1=0.9\nor(!0:0=0.7) -> 0:0=0.7 !0:1=0.8\n"},
        {"(s :threshold 0.5 :method kestrel2)", "REFuNN", nullptr},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> set;
        testing::internal::CaptureStdout();
        TFuNNRule::ExtractFuzzyRules(*net, set, c.settings ? Settings(c.settings) : nullptr, nullptr);
        // The output is captured only to silence the node-pair traces.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(set && set->rules) << c.settings;
        EXPECT_EQ(set->rules->GetName(), c.name);
        if (c.rules) {
            EXPECT_EQ(Describe(*set->rules), c.rules) << c.settings;
        } else {
            testing::internal::CaptureStdout();
            // With kestrel2 the rules must equal a direct Kestrel2 run at .5, with its printed
            // sums silenced.
            EXPECT_EQ(Describe(*set->rules), Describe(*TFuNNRule::ExtractKestrel2(*net, 0.5)));
            testing::internal::GetCapturedStdout();
        }
        // Default names on the network's own MF positions.
        EXPECT_EQ(*set->inputMFs->ListName(), "Inputs");
        EXPECT_EQ(*set->inputMFs->GetMFSet(1)->Name(), "InputB");
        EXPECT_EQ(*set->inputMFs->GetMFSet(1)->GetMF(2)->Name(), "C");
        EXPECT_EQ(*set->outputMFs->GetMFSet(0)->Name(), "OutputA");
    }
}

TEST(REFuNN, ExtractFuzzyRulesHandsTheRuleSetOutBeforeItCanFail) {
    auto net = HandNet();
    // An unknown method is only written out.
    std::unique_ptr<TFuzzyRuleSet> set;
    testing::internal::CaptureStdout();
    // The unknown method name is only printed: the rule set is handed out with its MF lists but
    // with no rule list.
    TFuNNRule::ExtractFuzzyRules(*net, set, Settings("(s :method Fourier)"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fourier\n");
    ASSERT_TRUE(set);
    EXPECT_FALSE(set->rules);
    EXPECT_TRUE(set->inputMFs && set->outputMFs);

    // Given labels name the sets; REFuNN on an EFuNN fails after the lists
    // were made, and the caller holds them.
    const long mf[] = {2};
    TEFuNN efunn(1, mf, 1, mf, 1);
    TFuNNLabel labels(1, mf, 1, mf);
    labels.SetInputName(0, "Speed");
    std::unique_ptr<TFuzzyRuleSet> partial;
    // The labels name the input set, and REFuNN's refusal comes after the lists are stored, so the
    // caller keeps them.
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractFuzzyRules(efunn, partial, nullptr, &labels); }),
              "REFuNN only works on FuNN | Invalid Network Type | TFuNNRule::REFuNN");
    ASSERT_TRUE(partial && partial->inputMFs);
    EXPECT_EQ(*partial->inputMFs->GetMFSet(0)->Name(), "Speed");
    EXPECT_FALSE(partial->rules);

    // Labels that do not fit: the rule set is out, without lists.
    TFuNNLabel wrong(2, kInMF, 1, kOutMF);
    std::unique_ptr<TFuzzyRuleSet> empty;
    // The labels describe two inputs while this EFuNN has one, so making the input list fails; the
    // rule set is already handed out but empty.
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::ExtractFuzzyRules(efunn, empty, nullptr, &wrong); }),
              "Labels unsuitable for this network | Bad Format | TFuNNRule::GetNetMF-inputs");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->inputMFs || empty->rules || empty->outputMFs);

    // A threshold that is no number stops before anything is handed out.
    std::unique_ptr<TFuzzyRuleSet> none;
    // Only the fact that something is raised is checked, since "no error" is what RaisedTexts
    // gives when nothing is raised; the rule set is never handed out.
    EXPECT_NE(RaisedTexts([&] { TFuNNRule::ExtractFuzzyRules(*net, none, Settings("(s :threshold high)"), nullptr); }),
              "no error");
    EXPECT_FALSE(none);
}
