/*
 * Tests rule mining from an EFuNN with TEFuNNFuzzyRule::rulemine and rule insertion into a new
 * network with RIEFuNN. MakeNet fills a two-input, two-output network with fixed centres,
 * singletons and rule weights, Labels names part of it, and RuleText flattens each mined rule so a
 * whole rule compares as one string. The tests mine that network and check the rules, the MF lists
 * and the saved rule file. They insert the set again and read the weights back through W, and they
 * edit mined sets to see each refusal's raised text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/RuleFile.h"
#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/RuleExtraction/EFuNNFuzzyRule.h"
#include "FuNN/RuleExtraction/FuNNRule.h"
#include "NeuralNets/Connections.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;

// Two inputs of 3 and 2 MFs, two rule nodes, two outputs of 2 and 3 MFs.
// Conditions 0-2 belong to input 0, 3-4 to input 1; actions 0-1 to output
// 0, 2-4 to output 1.
const std::vector<long> kInMF = {3, 2};
const std::vector<long> kOutMF = {2, 3};
// One centre per condition and one singleton per action, in flat order.
const std::vector<double> kCentres = {0.1, 0.4, 0.8, 0.2, 0.9};
const std::vector<double> kSingletons = {0.25, 0.75, 0.1, 0.5, 0.95};
// W1[r][c] and W2[r][a].
const std::vector<std::vector<double>> kW1 = {{0.2, 0.9, 0.9, 1.5, 0.1}, {0.7, 0.1, 0.3, 0.4, 0.6}};
// Row 0 holds a tie for input 0, a weight above 1 in both matrices and only negative weights for
// output 1.
const std::vector<std::vector<double>> kW2 = {{1.5, 0.3, -0.5, -0.2, -0.3}, {0.2, 0.8, 0.3, 0.3, 0.9}};

// Returns a reference into the connection set between the two layers, so tests set and read
// weights the same way.
double& W(TEFuNN& net, long fromLayer, long toLayer, long from, long to) {
    return *net.NConnections(fromLayer, toLayer)->NWeight(from, to);
}

// rules may be at most 2, the number of rows in kW1 and kW2. For layers 1-2 only the weight from
// each condition's own input is set, to its centre. For layers 4-5 the weight from each action to
// its own output holds its singleton.
std::unique_ptr<TEFuNN> MakeNet(long rules) {
    auto net = std::make_unique<TEFuNN>(2, kInMF.data(), rules, kOutMF.data(), 2);
    const std::vector<long> inputOf = {0, 0, 0, 1, 1};
    const std::vector<long> outputOf = {0, 0, 1, 1, 1};
    for (long c = 0; c < 5; ++c) W(*net, 1, 2, inputOf[c], c) = kCentres[c];
    for (long a = 0; a < 5; ++a) W(*net, 4, 5, a, outputOf[a]) = kSingletons[a];
    for (long r = 0; r < rules; ++r)
        for (long k = 0; k < 5; ++k) {
            W(*net, 2, 3, k, r) = kW1[r][k];
            W(*net, 3, 4, r, k) = kW2[r][k];
        }
    return net;
}

// Starts from generated names and renames input 0, its three conditions and output 1, so the saved
// rules mix given names with generated ones such as InputB and OutputA.
std::unique_ptr<TFuNNLabel> Labels(const TEFuNN& net) {
    auto labels = TFuNNRule::GenerateNames(net);
    labels->SetInputName(0, "Petal");
    labels->SetConditionName(0, "Low");
    labels->SetConditionName(1, "Mid");
    labels->SetConditionName(2, "High");
    labels->SetOutputName(1, "Kind");
    return labels;
}

// "varnum/mfnum/value" of a proposition, with "!" for a negated one.
std::string Atom(const TRuleAtom& a) {
    std::ostringstream s;
    s << (a.negated ? "!" : "") << a.varnum << "/" << a.mfnum << "/" << a.value;
    return s.str();
}

// "op(a, b) -> c, d" for a rule.
std::string RuleText(const TRule& rule) {
    std::string text;
    // Reads the antecedent as one operator node whose operands are all atoms, which is the form
    // the mined rules take.
    const TRuleExprList& node = *rule.GetAntecedent()->GetExprList();
    text += node.GetOperator() + "(";
    for (long k = 0; k < node.GetNumSubExpressions(); ++k)
        text += (k ? ", " : "") + Atom(*node.GetExpression(k)->GetAtom());
    text += ") ->";
    const TRuleConsequenceList& c = *rule.GetConsequences();
    for (long o = 0; o < c.GetNumConsequences(); ++o) text += (o ? ", " : " ") + Atom(*c.GetConsequence(o));
    return text;
}

TEST(EFuNNFuzzyRuleTest, RulemineTakesTheStrongestMFOfEveryVariable) {
    auto net = MakeNet(2);
    auto labels = Labels(*net);
    const std::unique_ptr<TFuzzyRuleSet> set = TEFuNNFuzzyRule::rulemine(*net, *labels);

    ASSERT_TRUE(set->rules && set->inputMFs && set->outputMFs);
    EXPECT_EQ(set->rules->GetName(), "rulemine");
    ASSERT_EQ(set->rules->GetNumRules(), 2);
    // Rule 0: of the equal 0.9s of input 0 the lower MF wins; 1.5 stays 1.5 in
    // the antecedent and becomes 1 as a consequence; -0.2 is the best action
    // of output 1 and stays.
    EXPECT_EQ(RuleText(*set->rules->GetRule(0)), "and(0/1/0.9, 1/0/1.5) -> 0/0/1, 1/1/-0.2");
    // Rule 1 traced: input 0's 0.7, 0.1, 0.3 give MF 0; input 1's 0.4, 0.6 give MF 1; output 0's
    // 0.2, 0.8 give MF 1; output 1's 0.3, 0.3, 0.9 give MF 2.
    EXPECT_EQ(RuleText(*set->rules->GetRule(1)), "and(0/0/0.7, 1/1/0.6) -> 0/1/0.8, 1/2/0.9");

    // The lists come from the network's centres and singletons and the labels.
    EXPECT_EQ(*set->inputMFs->ListName(), "Inputs");
    EXPECT_EQ(*set->outputMFs->ListName(), "Outputs");
    EXPECT_EQ(*set->inputMFs->GetMFSet(0)->Name(), "Petal");
    EXPECT_EQ(*set->inputMFs->GetMFSet(0)->GetMF(1)->Name(), "Mid");
    // 0.4 is kCentres[1], so MF 1 of input 0 is a triangle centred on the weight from input 0 to
    // condition 1.
    EXPECT_DOUBLE_EQ(static_cast<const TTriangularMF*>(set->inputMFs->GetMFSet(0)->GetMF(1))->Centre(), 0.4);
    EXPECT_EQ(set->outputMFs->GetMFSet(1)->NumberOfMF(), 3);

    // As the rule file shows them.
    std::ostringstream out;
    // The header's rule type is the rule list's name, and each atom is written as variable, MF
    // label and value.
    TRuleFile().SaveRules(out, *set);
    EXPECT_NE(out.str().find("[RuleType = rulemine]"), std::string::npos);
    EXPECT_NE(out.str().find("[RuleList]\n\n"
                             "if <Petal is Mid 0.9> and <InputB is A 1.5>\n"
                             "  then <OutputA is A 1> and <Kind is B -0.2>\n\n"
                             "if <Petal is Low 0.7> and <InputB is B 0.6>\n"
                             "  then <OutputA is B 0.8> and <Kind is C 0.9>\n\n"
                             "[~RuleList]\n"),
              std::string::npos)
        << out.str();
}

TEST(EFuNNFuzzyRuleTest, NoRuleNodesGiveAnEmptyRuleListWithBothMFLists) {
    // With no rule nodes the MF lists still come from the centres and singletons, one set per
    // variable.
    auto net = MakeNet(0);
    auto set = TEFuNNFuzzyRule::rulemine(*net, *Labels(*net));
    EXPECT_EQ(set->rules->GetNumRules(), 0);
    EXPECT_EQ(set->inputMFs->VariablesRepresented(), 2);
    EXPECT_EQ(set->outputMFs->VariablesRepresented(), 2);
}

TEST(EFuNNFuzzyRuleTest, RulemineRefusesLabelsThatDoNotFitAndNetworksOfAnotherShape) {
    auto net = MakeNet(1);
    const std::vector<long> three = {3, 2, 2};
    // These labels claim three inputs against the network's two, and the whole raised text is
    // GetNetMF's input count check.
    TFuNNLabel extraInput(3, three.data(), 2, kOutMF.data());
    EXPECT_EQ(RaisedTexts([&] { TEFuNNFuzzyRule::rulemine(*net, extraInput); }),
              "Labels unsuitable for this network | Bad Format | TFuNNRule::GetNetMF-inputs");
    // Six empty slots: no EFuNN the rule layers can be read from.
    TEFuNN empty;
    const std::string texts = RaisedTexts([&] { TEFuNNFuzzyRule::rulemine(empty, *Labels(*net)); });
    EXPECT_NE(texts.find("| Invalid Network Type | TEFuNNFuzzyRule::rulemine"), std::string::npos) << texts;
}

TEST(EFuNNFuzzyRuleTest, InsertingMinedRulesGivesBackTheWeightsOfTheirMFs) {
    auto net = MakeNet(2);
    auto set = TEFuNNFuzzyRule::rulemine(*net, *Labels(*net));
    // The new network is built from the set alone, and its MF counts follow the set's MF lists.
    const std::unique_ptr<TEFuNN> back = TEFuNNFuzzyRule::RIEFuNN(*set);

    ASSERT_EQ(back->GetRuleLayer().GetNumNeurons(), 2);
    EXPECT_EQ(back->GetConditionLayer().GetMFPerInput(), kInMF);
    EXPECT_EQ(back->GetOutputFuzzyLayer().GetMFPerOutput(), kOutMF);
    const std::vector<long> inputOf = {0, 0, 0, 1, 1};
    const std::vector<long> outputOf = {0, 0, 1, 1, 1};
    for (long k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(W(*back, 1, 2, inputOf[k], k), kCentres[k]) << k;
        EXPECT_DOUBLE_EQ(W(*back, 4, 5, k, outputOf[k]), kSingletons[k]) << k;
    }
    // Only the best MFs' weights come back (1.5 on an action as 1.0); all
    // others are 0.0.
    const std::vector<std::vector<double>> w1 = {{0, 0.9, 0, 1.5, 0}, {0.7, 0, 0, 0, 0.6}};
    const std::vector<std::vector<double>> w2 = {{1.0, 0, 0, -0.2, 0}, {0, 0.8, 0, 0, 0.9}};
    // Weights sit at flat indices: rule 0's MF 0 of input 1 lands on condition 3, after input 0's
    // three MFs.
    for (long r = 0; r < 2; ++r)
        for (long k = 0; k < 5; ++k) {
            EXPECT_DOUBLE_EQ(W(*back, 2, 3, k, r), w1[r][k]) << r << " " << k;
            EXPECT_DOUBLE_EQ(W(*back, 3, 4, r, k), w2[r][k]) << r << " " << k;
        }
    // Mining the inserted network gives rule 1 again; rule 0's best action
    // weight -0.2 now loses to the 0.0 of the MFs the rule does not name.
    auto again = TEFuNNFuzzyRule::rulemine(*back, *Labels(*back));
    EXPECT_EQ(RuleText(*again->rules->GetRule(1)), RuleText(*set->rules->GetRule(1)));
    // Output 1's actions now hold 0, -0.2 and 0. The highest value, 0, is tied, and the lower MF 0
    // wins, giving 1/0/0.
    EXPECT_EQ(RuleText(*again->rules->GetRule(0)), "and(0/1/0.9, 1/0/1.5) -> 0/0/1, 1/0/0");
}

TEST(EFuNNFuzzyRuleTest, AMinedRuleFileReadsBackIntoTheNetworksWeights) {
    // Mined from efunn_2in_1out.efn: centres 0, 0.375, 1 and 0, 1, singletons
    // 0 and 1; rule 0 holds C 0.375, B 0.625 -> A 0.875, rule 1 C 0.625,
    // B 0.875 -> B 0.875.
    const std::unique_ptr<TFuzzyRuleSet> set = TRuleFile().LoadRules(TestSupport::DataFile("rulemine_2in_1out.rul"));
    const std::unique_ptr<TEFuNN> net = TEFuNNFuzzyRule::RIEFuNN(*set);
    // The triangles' centres come back as the weights from each MF's own input.
    const std::vector<double> centres = {0, 0.375, 1, 0, 1};
    const std::vector<long> inputOf = {0, 0, 0, 1, 1};
    for (long c = 0; c < 5; ++c) EXPECT_DOUBLE_EQ(W(*net, 1, 2, inputOf[c], c), centres[c]) << c;
    EXPECT_DOUBLE_EQ(W(*net, 4, 5, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(W(*net, 4, 5, 1, 0), 1.0);
    // Rule 0's C 0.375 of input 0 lands on condition 2 and its B 0.625 of input 1 on condition 4;
    // its A 0.875 lands on action 0.
    const std::vector<std::vector<double>> w1 = {{0, 0, 0.375, 0, 0.625}, {0, 0, 0.625, 0, 0.875}};
    const std::vector<std::vector<double>> w2 = {{0.875, 0}, {0, 0.875}};
    for (long r = 0; r < 2; ++r) {
        for (long c = 0; c < 5; ++c) EXPECT_DOUBLE_EQ(W(*net, 2, 3, c, r), w1[r][c]) << r << " " << c;
        for (long a = 0; a < 2; ++a) EXPECT_DOUBLE_EQ(W(*net, 3, 4, r, a), w2[r][a]) << r << " " << a;
    }
}

TEST(EFuNNFuzzyRuleTest, InsertionUsesEachAtomsOwnMFAndPassesOverOperatorNodes) {
    auto net = MakeNet(1);
    auto set = TEFuNNFuzzyRule::rulemine(*net, *Labels(*net));
    TRuleExprList& node = *set->rules->GetRule(0)->GetAntecedent()->GetExprList();
    // Position 0 names input 1's MF 1; position 1 is an operator node.
    node.ReplaceExpression(TRuleExpression(TRuleAtom(1, 1, 0.25, true)), 0);
    node.ReplaceExpression(TRuleExpression(std::make_unique<TRuleExprList>("or", 0)), 1);
    // An extra operand and an extra consequence are not read.
    node.InsertExpression(TRuleExpression(TRuleAtom(0, 2, 0.5)), -1);
    set->rules->GetRule(0)->GetConsequences()->InsertConsequence(TRuleAtom(7, 9, 0.5), -1);

    auto back = TEFuNNFuzzyRule::RIEFuNN(*set);
    // Only condition 4, input 1's MF 1, gets 0.25. The atom's own varnum and mfnum place it even
    // though it sits at position 0, and the negation mark leaves the value as it is. The operator
    // node sets nothing, the third operand (which would set condition 2 to 0.5) is not read, and
    // the out-of-range consequence raises nothing.
    for (long c = 0; c < 5; ++c) EXPECT_DOUBLE_EQ(W(*back, 2, 3, c, 0), c == 4 ? 0.25 : 0.0) << c;
}

TEST(EFuNNFuzzyRuleTest, InsertionRefusesMFsItCannotCentreAndMalformedRules) {
    using Edit = void (*)(TFuzzyRuleSet&);
    struct Case {
        const char* what;
        Edit edit;
        std::string texts;
    };
    // Messages count rules, propositions, inputs and MFs from 1: GetRule(0) is Rule 1, and varnum
    // 2 is input 3.
    const std::string bad = " | Bad Rule Set | TEFuNNFuzzyRule::RIEFuNN";
    const std::vector<Case> cases = {
        {"gaussian input MF",
         [](TFuzzyRuleSet& s) { s.inputMFs->GetMFSet(1)->SetMF(0, std::make_unique<TGaussianMF>("A", 0.2, 0.1)); },
         "Unknown type of MF | Bad Parameter | TEFuNNFuzzyRule::RIEFuNN"},
        {"singleton output MF",
         [](TFuzzyRuleSet& s) { s.outputMFs->GetMFSet(0)->SetMF(1, std::make_unique<TSingletonMF>("B", 0.7)); },
         "Unknown type of MF | Bad Parameter | TEFuNNFuzzyRule::RIEFuNN"},
        {"one MF for an output",
         [](TFuzzyRuleSet& s) {
             // A single MF passes RIEFuNN's own checks and fails in the TEFuNN constructor.
             s.outputMFs->SetMFSet(1, std::make_unique<TBasicMFSet>("Triangular", "Kind", 1, 0.0, 1.0));
         },
         "Must be >= 2 MF per output | Bad Parameter | TEFuNN::TEFuNN"},
        {"empty MF slot",
         [](TFuzzyRuleSet& s) {
             // A freshly made set with two slots and no MF in the first one, which is reported as
             // MF 1.
             s.inputMFs->SetMFSet(1, std::make_unique<TBasicMFSet>("Triangular", "InputB", 2, 0.0, 1.0));
         },
         "No MF 1 for input 2" + bad},
        {"no rule list", [](TFuzzyRuleSet& s) { s.rules.reset(); }, "No rule list" + bad},
        {"atom antecedent",
         [](TFuzzyRuleSet& s) {
             s.rules->GetRule(1)->GetAntecedent()->AssignFrom(*std::make_unique<TRuleExpression>(TRuleAtom(0, 0)));
         },
         "Rule 2: the antecedent is not an operator node" + bad},
        {"too few propositions",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(0)->GetAntecedent()->GetExprList()->RemoveExpression(1); },
         "Rule 1: 1 proposition for 2 inputs" + bad},
        {"input out of range",
         [](TFuzzyRuleSet& s) {
             s.rules->GetRule(0)->GetAntecedent()->GetExprList()->GetExpression(1)->GetAtom()->varnum = 2;
         },
         "Rule 1: proposition 2 names input 3 of 2" + bad},
        {"input MF out of range",
         [](TFuzzyRuleSet& s) {
             // mfnum 2 is one past the last MF of input 2.
             s.rules->GetRule(1)->GetAntecedent()->GetExprList()->GetExpression(1)->GetAtom()->mfnum = 2;
         },
         "Rule 2: proposition 2 names MF 3 of input 2, which has 2" + bad},
        {"negative MF",
         [](TFuzzyRuleSet& s) {
             s.rules->GetRule(0)->GetAntecedent()->GetExprList()->GetExpression(0)->GetAtom()->mfnum = -1;
         },
         "Rule 1: proposition 1 names no MF of input 1" + bad},
        {"empty operand",
         [](TFuzzyRuleSet& s) {
             s.rules->GetRule(0)->GetAntecedent()->GetExprList()->ReplaceExpression(TRuleExpression(), 0);
         },
         "Rule 1: proposition 1 is empty" + bad},
        {"too few consequences",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(1)->GetConsequences()->RemoveConsequence(-1); },
         "Rule 2: 1 consequence for 2 outputs" + bad},
        {"no consequences",
         [](TFuzzyRuleSet& s) {
             TRule& rule = *s.rules->GetRule(0);
             // A rule with a copy of the antecedent and null consequences, copied over rule 0,
             // counts as having 0 consequences.
             TRule bare(std::make_unique<TRuleExpression>(*rule.GetAntecedent()), nullptr);
             rule.AssignFrom(bare);
         },
         "Rule 1: 0 consequences for 2 outputs" + bad},
        {"output MF out of range",
         [](TFuzzyRuleSet& s) { s.rules->GetRule(0)->GetConsequences()->GetConsequence(0)->mfnum = 2; },
         "Rule 1: consequence 1 names MF 3 of an output which has 2" + bad},
    };
    // A fresh network and set for each case keep one case's edit from reaching the next.
    for (const Case& c : cases) {
        auto net = MakeNet(2);
        auto set = TEFuNNFuzzyRule::rulemine(*net, *Labels(*net));
        c.edit(*set);
        EXPECT_EQ(RaisedTexts([&] { TEFuNNFuzzyRule::RIEFuNN(*set); }), c.texts) << c.what;
    }
}

}  // namespace
