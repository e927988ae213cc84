/*
 * Tests how TEFuNN builds its six layers and connection sets, what Initialise writes into them,
 * and how recall runs through the TEFuNNRule layer's distance methods. TwoRuleNet sets exemplars
 * and action weights by hand so that RecallOne's results can be checked against worked values.
 * RecallSettings builds the TKQstructure that ForwardRecall reads, with keys Method and optionally
 * DistanceMethod and Threshold. Weights copies a connection set's weights out in order for direct
 * comparison.
 */
#include "Vorn/EFuNN/EFuNN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/KQstructure.h"
#include "support/Raised.h"

namespace {

// The vector is sized by GetNumWeights(AllWeights) before GetWeights fills it.
std::vector<double> Weights(TBasicConnections& set) {
    std::vector<double> w(static_cast<std::size_t>(set.GetNumWeights(AllWeights)));
    set.GetWeights(w.data(), AllWeights);
    return w;
}

// Only the keys given are assigned. Without a DistanceMethod, the rule layer reports "Default"
// after recall.
TKQstructure RecallSettings(const char* method, const char* distance = nullptr, const char* threshold = nullptr) {
    TKQstructure params("recall");
    params.AssignRef("Method", method);
    if (distance != nullptr) params.AssignRef("DistanceMethod", distance);
    if (threshold != nullptr) params.AssignRef("Threshold", threshold);
    return params;
}

// One input of two MFs, two rule nodes, one output of two MFs. Rule 0 holds
// the degrees of x = 0.25 (0.75, 0.25) and maps to the action degrees
// (0.6, 0.4); rule 1 holds (0, 1) and maps to (0, 1). Singletons 0 and 1.
std::unique_ptr<TEFuNN> TwoRuleNet() {
    const long in[] = {2};
    const long out[] = {2};
    auto net = std::make_unique<TEFuNN>(1, in, 2, out, 1);
    // Zero bounds clear the rule and action weights before they are set by hand. Initialise still
    // spreads the centres and the singletons 0 and 1.
    net->Initialise(0.0, 0.0);
    const double exemplar[2][2] = {{0.75, 0.25}, {0.0, 1.0}};
    const double actions[2][2] = {{0.6, 0.4}, {0.0, 1.0}};
    for (long r = 0; r < 2; ++r) {
        for (long i = 0; i < 2; ++i) {
            *net->NConnections(2, 3)->NWeight(i, r) = exemplar[r][i];
            *net->NConnections(3, 4)->NWeight(r, i) = actions[r][i];
        }
    }
    return net;
}

// The output starts at -1, so an output that recall never writes shows up.
double RecallOne(TEFuNN& net, double x, TKQstructure& params) {
    double out = -1.0;
    net.ForwardRecall(&x, &out, &params);
    return out;
}

}  // namespace

TEST(TEFuNN, ConstructorBuildsTheSixLayersAndTheirSets) {
    const long in[] = {3, 2};
    const long out[] = {2, 2};
    // Two inputs of 3 + 2 MFs give 5 condition neurons. There are 4 rules and two outputs of 2 MFs
    // each, so 4 action neurons feed 2 outputs.
    TEFuNN net(2, in, 4, out, 2);
    EXPECT_STREQ(net.GetNetworkNType(), "EFuNN");
    EXPECT_EQ(net.GetOrder(), std::vector<long>({1, 2, 3, 4, 5}));
    EXPECT_EQ(net.GetEvolvingLayer(), 3);
    EXPECT_EQ(net.GetInputLayer(), 1);
    EXPECT_EQ(net.GetOutputLayer(), 5);
    EXPECT_EQ(net.GetFnRegistry().GetNumEntries(), 12);
    EXPECT_EQ(net.GetFnRegistry().StringToActFn("FuNN-condition"), ActCondition);

    const char* types[] = {"Simple", "Input", "FuzzyCondition", "EFuNNRule", "Simple", "Defuzzify"};
    // Layer 0 is an empty Simple layer, and layers 1 to 5 carry the data.
    const long sizes[] = {0, 2, 5, 4, 4, 2};
    const ActFnPtr functions[] = {ActNull, ActLinear, ActCondition, ActSatLin, ActSatLin, ActCOG};
    for (long i = 0; i < 6; ++i) {
        EXPECT_STREQ(net.GetLayer(i)->GetLayerNType(), types[i]) << i;
        EXPECT_EQ(net.GetLayer(i)->GetNumNeurons(), sizes[i]) << i;
        EXPECT_EQ(net.GetLayer(i)->GetActAll(), functions[i]) << i;
    }
    for (long from = 0; from < 6; ++from) {
        for (long to = 0; to < 6; ++to) {
            const bool used =
                (from == 1 && to == 2) || (from == 2 && to == 3) || (from == 3 && to == 4) || (from == 4 && to == 5);
            EXPECT_EQ(net.NConnections(from, to)->Exists(), used) << from << "->" << to;
        }
    }
    EXPECT_STREQ(net.NConnections(1, 2)->GetConnectionsNType(), "ToConditionConnections");
    EXPECT_STREQ(net.NConnections(2, 3)->GetConnectionsNType(), "FullyConnected");
    EXPECT_STREQ(net.NConnections(3, 4)->GetConnectionsNType(), "FullyConnected");
    EXPECT_STREQ(net.NConnections(4, 5)->GetConnectionsNType(), "ToOutputConnections");
    // Set sizes are condition count times rule count (5 x 4 = 20) and rule count times action
    // count (4 x 4 = 16), all zero before Initialise.
    EXPECT_EQ(Weights(*net.NConnections(2, 3)), std::vector<double>(20, 0.0));
    EXPECT_EQ(Weights(*net.NConnections(3, 4)), std::vector<double>(16, 0.0));
    // The constructor alone already spreads each input's centres: 0, 0.5, 1 for input 0's three
    // MFs and 0, 1 for input 1's two.
    EXPECT_EQ(Weights(*net.NConnections(1, 2)), std::vector<double>({0.0, 0.5, 1.0, 0.0, 1.0}));

    net.Connect(2, 3);  // an existing set stays
    EXPECT_STREQ(net.NConnections(2, 3)->GetConnectionsNType(), "FullyConnected");
}

TEST(TEFuNN, MFCountsBelowTwoAreRefusedInputsFirst) {
    const long one[] = {1};
    const long two[] = {2};
    const long threeOne[] = {3, 1};
    const char* where = "TEFuNN::TEFuNN";
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TEFuNN(1, one, 1, two, 1); }),
              std::string("Must be >= 2 MF per input | Bad Parameter | ") + where);
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TEFuNN(1, two, 1, one, 1); }),
              std::string("Must be >= 2 MF per output | Bad Parameter | ") + where);
    // Both input 1 and the output have a single MF, and the input error is the one raised.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TEFuNN(2, threeOne, 1, one, 1); }),
              std::string("Must be >= 2 MF per input | Bad Parameter | ") + where);
}

TEST(TEFuNN, InitialiseSetsCentresSingletonsAndEqualWeights) {
    const long in[] = {3, 2};
    const long out[] = {3};
    TEFuNN net(2, in, 3, out, 1);
    *net.NConnections(1, 2)->NWeight(0, 1) = 0.9;
    // Initialise rewrites the 0.9 with the even centre. Rules hold 5 x 3 = 15 weights and actions
    // 3 x 3 = 9, and the three singletons are 0, 0.5 and 1.
    net.Initialise(0.5, 0.5);
    EXPECT_EQ(Weights(*net.NConnections(1, 2)), std::vector<double>({0.0, 0.5, 1.0, 0.0, 1.0}));
    EXPECT_EQ(Weights(*net.NConnections(2, 3)), std::vector<double>(15, 0.5));
    EXPECT_EQ(Weights(*net.NConnections(3, 4)), std::vector<double>(9, 0.5));
    EXPECT_EQ(Weights(*net.NConnections(4, 5)), std::vector<double>({0.0, 0.5, 1.0}));

    // With unequal bounds the weights fall in [-0.5, 0.5); only that range is checked.
    net.Initialise(-0.5, 0.5);
    for (double w : Weights(*net.NConnections(2, 3))) {
        EXPECT_GE(w, -0.5);
        EXPECT_LT(w, 0.5);
    }
}

TEST(TEFuNN, NetworksWithoutRulesOrOutputsStillRecall) {
    const long in[] = {2};
    TEFuNN noOutputs(1, in, 2, nullptr, 0);
    EXPECT_EQ(noOutputs.GetLayer(5)->GetNumNeurons(), 0);
    TKQstructure params = RecallSettings("OneOfN");
    double x = 0.3;
    // With no outputs, recall takes a null output pointer.
    noOutputs.ForwardRecall(&x, nullptr, &params);

    const long out[] = {2};
    TEFuNN noRules(1, in, 0, out, 1);
    noRules.Initialise(0.5, 0.5);
    // With no rule nodes to fire, the single output reads 0.
    EXPECT_EQ(RecallOne(noRules, 0.3, params), 0.0);
}

TEST(TEFuNNRule, DistancesOfTheFourMethods) {
    const double x[] = {1.0, 0.0, 0.5, 0.5};
    const double w[] = {0.5, 0.5, 0.5, 0.5};
    struct Case {
        const char* method;
        double distance;
    } const cases[] = {
        {"Fuzzy", 0.25},
        {"Default", 0.25},
        {"", 0.25},
        {"fUZZY", 0.25},
        {"DEFAULT", 0.25},
        {"Euclidean", 0.3535533905932738},
        {"euclidean", 0.3535533905932738},
        {"Manhattan", 0.25},
        {"MANHATTAN", 0.25},
    };
    for (const Case& c : cases) {
        // Method names parse without regard to case, and "" and "Default" give the fuzzy value.
        // The expected values fit these forms. Fuzzy is half the summed |x - w| over the summed w:
        // 0.5 x 1 / 2 = 0.25. Manhattan is the summed |x - w| over the summed |x + w|: 1 / 4.
        // Euclidean is the root of the summed squares over the root of n: sqrt(0.5) / 2.
        EXPECT_NEAR(TEFuNNRule::Distance(TEFuNNRule::ParseMethod(c.method), x, w, 4), c.distance, 1e-15) << c.method;
    }
    EXPECT_EQ(TestSupport::RaisedTexts([] { TEFuNNRule::ParseMethod("Hamming"); }),
              "Unknown distance method | Bad Parameter | TEFuNNRule::GetDistance");
}

TEST(TEFuNNRule, DistancesWithoutADivisorAreZeroForAMatchElseOne) {
    using M = TEFuNNRule::Method;
    const double zeros[] = {0.0, 0.0};
    const double ones[] = {1.0, 0.0};
    const double minus[] = {-1.0, 0.0};
    for (M m : {M::Fuzzy, M::Euclidean, M::Manhattan}) {
        // With n of 0, every method reports a match.
        EXPECT_EQ(TEFuNNRule::Distance(m, zeros, zeros, 0), 0.0);  // no conditions at all
        EXPECT_EQ(TEFuNNRule::Distance(m, zeros, zeros, 2), 0.0);
        EXPECT_FALSE(std::isnan(TEFuNNRule::Distance(m, ones, zeros, 2)));
    }
    // A zero divisor gives 1 for inputs that differ and 0 for a match, never NaN.
    EXPECT_EQ(TEFuNNRule::Distance(M::Fuzzy, ones, zeros, 2), 1.0);      // sum of w is 0
    EXPECT_EQ(TEFuNNRule::Distance(M::Manhattan, ones, minus, 2), 1.0);  // sum |x + w| is 0
    EXPECT_EQ(TEFuNNRule::Distance(M::Manhattan, ones, ones, 2), 0.0);
}

TEST(TEFuNNRule, RecallFuzzifiesPicksRulesAndDefuzzifies) {
    auto net = TwoRuleNet();
    TEFuNNRule& rule = net->GetRuleLayer();
    EXPECT_EQ(rule.GetLayerType(), 8);
    EXPECT_EQ(rule.GetAdditionalAct(1), 0.0);

    // Rule 0 matches exactly (activation 1); rule 1 is at fuzzy distance
    // 0.5 x 1.5 / 1 = 0.75. One of n: only rule 0 acts, output 0.4 / 1.0.
    TKQstructure one = RecallSettings("OneOfN");
    EXPECT_DOUBLE_EQ(RecallOne(*net, 0.25, one), 0.4);
    // A rule's activation is 1 minus its distance, so rule 1 reads 1 - 0.75.
    EXPECT_EQ(*rule.activation(0), 1.0);
    EXPECT_DOUBLE_EQ(*rule.activation(1), 0.25);
    // Rule 0 won this one-of-n recall once.
    EXPECT_EQ(rule.GetWon(0), 1);
    EXPECT_EQ(rule.GetDistanceMethod(), "Default");

    // Many of n: actions (0.6, 0.4 + 0.25) -> 0.65 / 1.25.
    TKQstructure many = RecallSettings("ManyOfN", "Fuzzy", "0.2");
    EXPECT_DOUBLE_EQ(RecallOne(*net, 0.25, many), 0.52);

    // Euclidean: rule 1 at sqrt(2 x 0.75^2) / sqrt(2) = 0.75 as well.
    TKQstructure euclid = RecallSettings("ManyOfN", "euclidean", "0.2");
    EXPECT_DOUBLE_EQ(RecallOne(*net, 0.25, euclid), 0.52);
    EXPECT_DOUBLE_EQ(*rule.activation(1), 0.25);
}

TEST(TEFuNNRule, UnknownMethodStopsTheRecallBeforeTheRuleLayerChanges) {
    auto net = TwoRuleNet();
    TKQstructure one = RecallSettings("OneOfN");
    RecallOne(*net, 0.25, one);
    TKQstructure bad = RecallSettings("OneOfN", "Hamming");
    // The bad method is found before the rule layer updates. Activations and the seen count from
    // the earlier recall remain, and the network recalls normally afterwards.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { RecallOne(*net, 1.0, bad); }),
              "Unknown distance method | Bad Parameter | TEFuNNRule::GetDistance");
    TEFuNNRule& rule = net->GetRuleLayer();
    EXPECT_EQ(*rule.activation(0), 1.0);
    EXPECT_DOUBLE_EQ(*rule.activation(1), 0.25);
    EXPECT_EQ(rule.GetSeen(0), 1);
    EXPECT_DOUBLE_EQ(RecallOne(*net, 0.25, one), 0.4);  // and recalls again
}

TEST(TEFuNNRule, GetDistanceReadsTheSetBelowAndAMissingSetAsZeros) {
    auto net = TwoRuleNet();
    TKQstructure one = RecallSettings("OneOfN");
    RecallOne(*net, 0.25, one);  // condition degrees (0.75, 0.25)
    TEFuNNRule& rule = net->GetRuleLayer();
    TBasicLayer& below = *net->GetLayer(2);
    // Uses the condition layer's current degrees and rule r's column of the set: rule 0 matches
    // exactly, and rule 1 is at the 0.75 traced above.
    EXPECT_EQ(rule.GetDistance(0, *net->NConnections(2, 3), below), 0.0);
    EXPECT_DOUBLE_EQ(rule.GetDistance(1, *net->NConnections(2, 3), below), 0.75);
    // Layers 0 and 3 have no set between them, so its weights read as zeros and the fuzzy divisor
    // is zero.
    EXPECT_EQ(rule.GetDistance(0, *net->NConnections(0, 3), below), 1.0);  // no weights: sum of w is 0
}

TEST(TEFuNNRule, CloneKeepsSavedActivationsNotCounters) {
    auto net = TwoRuleNet();
    TKQstructure one = RecallSettings("OneOfN");
    RecallOne(*net, 0.25, one);
    TEFuNNRule& rule = net->GetRuleLayer();
    // The clone copies the saved activations, the activation function and the type. Seen and won
    // counts start at 0, and the distance method starts empty rather than "Default".
    auto clone = rule.DeepClone(net.get());
    auto& copy = dynamic_cast<TEFuNNRule&>(*clone);
    EXPECT_EQ(copy.GetSavedActivations(), rule.GetSavedActivations());
    EXPECT_EQ(copy.GetSeen(0), 0);
    EXPECT_EQ(copy.GetWon(0), 0);
    EXPECT_EQ(copy.GetDistanceMethod(), "");
    EXPECT_EQ(copy.GetActAll(), ActSatLin);
    EXPECT_STREQ(copy.GetLayerNType(), "EFuNNRule");
}
