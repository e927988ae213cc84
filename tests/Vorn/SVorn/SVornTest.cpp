/*
 * Checks the four-layer SVorn network and its evolving TSVornRule layer: which layers, activation
 * functions and dense weight sets the constructor builds, how Connect treats a cell that already
 * holds a set, distances by method, recall through the winning node, cloning, and agreement
 * between the whole-layer recall and the node-by-node GetDistance. MakeSVorn builds each network
 * and Settings builds the settings, to which WithDistance may add a DistanceMethod tag. Rule
 * reaches layer 2 with a reference dynamic_cast, so it throws std::bad_cast if that slot holds
 * another layer type.
 */
#include "Vorn/SVorn/SVorn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "KQmessage/KQstructure.h"
#include "Vorn/VornTestSupport.h"
#include "support/Raised.h"

namespace {

using TestSupport::RaisedTexts;

TSVornRule& Rule(TBasicNetwork& net) { return dynamic_cast<TSVornRule&>(*net.GetLayer(2)); }

// A null distance leaves the DistanceMethod tag out, which the distance cases use to show that a
// missing tag behaves like "Default".
std::unique_ptr<TKQstructure> WithDistance(const char* method, const char* distance) {
    auto params = Settings(method);
    if (distance != nullptr) params->AssignRef("DistanceMethod", distance);
    return params;
}

}  // namespace

// The arguments are inputs, evolving nodes and outputs, as the expected sizes 3, 5 and 2 show.
// Layer 0 is a placeholder with no neurons and no activation function.
TEST(TSVorn, ConstructorBuildsTheFourLayersAndDenseSets) {
    TSVorn net(3, 5, 2);
    EXPECT_STREQ(net.GetNetworkNType(), "SVorn");
    // The recall order skips the empty layer 0.
    EXPECT_EQ(net.GetOrder(), std::vector<long>({1, 2, 3}));
    EXPECT_EQ(net.GetEvolvingLayer(), SVORN_EVOLVING_LAYER);
    EXPECT_EQ(net.GetInputLayer(), 1);
    EXPECT_EQ(net.GetOutputLayer(), 3);

    const char* types[] = {"Simple", "Input", "SVornRule", "Gain"};
    const long sizes[] = {0, 3, 5, 2};
    const ActFnPtr functions[] = {ActNull, ActLinear, ActSatLin, ActSatLin};
    for (long i = 0; i < 4; ++i) {
        EXPECT_STREQ(net.GetLayer(i)->GetLayerNType(), types[i]);
        EXPECT_EQ(net.GetLayer(i)->GetNumNeurons(), sizes[i]);
        EXPECT_EQ(net.GetLayer(i)->GetActAll(), functions[i]);
    }
    EXPECT_EQ(Rule(net).GetLayerType(), 7);
    double gain = 0.0;
    // Output neurons of the Gain layer start with a gain of 1.0.
    net.GetLayer(3)->GetNeuron(1)->GetParameters(&gain);
    EXPECT_EQ(gain, 1.0);
    // Every cell of the 4 by 4 grid, including self and backward cells, answers a set object. Only
    // 1->2 and 2->3 are FullyConnected; the rest are Empty sets rather than null.
    for (long from = 0; from < 4; ++from) {
        for (long to = 0; to < 4; ++to) {
            const bool dense = (from == 1 && to == 2) || (from == 2 && to == 3);
            EXPECT_STREQ(net.NConnections(from, to)->GetConnectionsNType(), dense ? "FullyConnected" : "Empty")
                << from << "->" << to;
        }
    }
    // That is 3 x 5 + 5 x 2 = 25 weights. The buffer is filled with 1.0 first, so an all-zero
    // result shows that GetWeights wrote every entry and that new weights start at 0.0.
    EXPECT_EQ(net.GetNumWeights(AllWeights), 3 * 5 + 5 * 2);
    std::vector<double> weights(25, 1.0);
    net.GetWeights(weights.data(), AllWeights);
    EXPECT_EQ(weights, std::vector<double>(25, 0.0));
}

// With no sizes given, all four layer slots stay null. NConnections still answers an object for
// each cell, and Exists() is false for every one.
TEST(TSVorn, DefaultConstructorLeavesTheSlotsEmpty) {
    TSVorn net;
    EXPECT_EQ(net.GetNumLayers(), 4);
    EXPECT_EQ(net.GetInputLayer(), 1);
    EXPECT_EQ(net.GetOutputLayer(), 3);
    for (long i = 0; i < 4; ++i) EXPECT_EQ(net.GetLayer(i), nullptr);
    for (long from = 0; from < 4; ++from)
        for (long to = 0; to < 4; ++to) EXPECT_FALSE(net.NConnections(from, to)->Exists());
}

TEST(TSVorn, ConnectKeepsAnExistingSet) {
    // The network has one input, one node with exemplar weight 0.5, and one output weight 0.25.
    auto net = MakeSVorn({{0.5}}, {{0.25}}, 1, 1);
    TBasicConnections* before = net->NConnections(1, 2);
    net->Connect(1, 2);
    EXPECT_EQ(net->NConnections(1, 2), before);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(0, 0), 0.5);
    net->Connect(1, 3);  // an empty cell gets a dense set
    EXPECT_STREQ(net->NConnections(1, 3)->GetConnectionsNType(), "FullyConnected");
}

TEST(TSVornRule, DistancesByMethod) {
    struct Case {
        const char* method;  // null: no "DistanceMethod" tag
        std::vector<double> input, weights;
        double distance;
    };
    // The squared difference is 0.4^2 = 0.16. Its root is divided by the root of the two inputs.
    const double euclid = std::sqrt(0.16) / std::sqrt(2.0);
    const std::vector<Case> cases = {
        {nullptr, {0.2, 0.8}, {0.2, 0.4}, 0.4 / 1.6},
        {"Default", {0.2, 0.8}, {0.2, 0.4}, 0.4 / 1.6},
        {"hAMMING", {0.2, 0.8}, {0.2, 0.4}, 0.4 / 1.6},
        {"Euclidean", {0.2, 0.8}, {0.2, 0.4}, euclid},
        {"euclidean", {0.2, 0.8}, {0.2, 0.4}, euclid},
        // The input equals the exemplar: 0, also where every value is 0.
        {"Default", {0.3, 0.9}, {0.3, 0.9}, 0.0},
        {"Euclidean", {0.3, 0.9}, {0.3, 0.9}, 0.0},
        {"Default", {0.0, 0.0}, {0.0, 0.0}, 0.0},
        {"Hamming", {0.0, 0.0}, {0.0, 0.0}, 0.0},
        {"Euclidean", {0.0, 0.0}, {0.0, 0.0}, 0.0},
        // No inputs at all.
        {"Default", {}, {}, 0.0},
        {"Euclidean", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        const long n = static_cast<long>(c.input.size());
        // Node 0 holds the case's exemplar with output weight 1.0. Node 1 has all weights 1.0 and
        // output weight 0.0, so it adds nothing to out. For the empty cases n is 0 and both
        // vectors are empty.
        auto net = MakeSVorn({c.weights, std::vector<double>(c.input.size(), 1.0)}, {{1.0}, {0.0}}, n, 1);
        auto params = WithDistance("ManyOfN", c.method);
        // A threshold of 0.0 keeps every nonnegative activation, so nothing is zeroed.
        params->AssignRef("Threshold", "0.0");
        double out = 0.0;
        net->ForwardRecall(c.input.data(), &out, params.get());
        const std::string what = std::string(c.method ? c.method : "<none>") + " over " + std::to_string(n);
        // The recall leaves the raw activations in view.
        EXPECT_NEAR(*Rule(*net).activation(0), 1.0 - c.distance, 1e-15) << what;
        // The node-by-node form agrees bit for bit with the recall's.
        EXPECT_EQ(Rule(*net).GetDistance(0, *net->NConnections(1, 2), *net->GetLayer(1)),
                  1.0 - *Rule(*net).activation(0))
            << what;
    }
}

// The first recall with "Default" counts each node once as seen, giving {1, 1} before the failing
// recall.
TEST(TSVornRule, UnknownMethodRaisesBeforeTheLayerChanges) {
    auto net = MakeSVorn({{0.2, 0.4}, {0.9, 0.1}}, {{1.0}, {0.0}}, 2, 1);
    const double in[2] = {0.2, 0.8};
    double out = 0.0;
    net->ForwardRecall(in, &out, WithDistance("OneOfN", "Default").get());
    const std::vector<double> before = Activations(*net->GetLayer(2));
    // The expected text joins the message, the category and the location.
    EXPECT_EQ(RaisedTexts([&] { net->ForwardRecall(in, &out, WithDistance("OneOfN", "Manhattan").get()); }),
              "Unknown distance method | Bad Parameter | TSVornRule::GetDistance");
    // The seen counts stay at {1, 1} and the activations stay as they were, so the unknown method
    // is rejected before any node is counted or changed.
    EXPECT_EQ(Rule(*net).GetSeenCounts(), std::vector<long>({1, 1}));
    EXPECT_EQ(Activations(*net->GetLayer(2)), before);
    // The layer recovers on the next recall.
    net->ForwardRecall(in, &out, WithDistance("OneOfN", "Default").get());
    EXPECT_EQ(Rule(*net).GetSeenCounts(), std::vector<long>({2, 2}));
}

TEST(TSVorn, RecallPassesTheWinnersActivationTimesItsOutputs) {
    // Node 1 is nearest; negative activations clamp to 0, the output too.
    auto net = MakeSVorn({{0.9, 0.9}, {0.2, 0.4}, {0.9, 0.1}}, {{1.0, 0.0}, {0.5, 2.0}, {0.0, 1.0}}, 2, 2);
    const double in[2] = {0.2, 0.8};
    double out[2] = {-1.0, -1.0};
    net->ForwardRecall(in, out, WithDistance("OneOfN", nullptr).get());
    EXPECT_DOUBLE_EQ(out[0], 0.75 * 0.5);
    EXPECT_DOUBLE_EQ(out[1], 1.0);  // 0.75 x 2.0 saturates
    EXPECT_EQ(Rule(*net).GetWonCounts(), std::vector<long>({0, 1, 0}));
    EXPECT_EQ(Rule(*net).GetSeenCounts(), std::vector<long>({1, 1, 1}));
    EXPECT_DOUBLE_EQ(*Rule(*net).activation(1), 0.75);
    // A recall without a DistanceMethod tag records "Default" as the method in use.
    EXPECT_EQ(Rule(*net).GetDistanceMethod(), "Default");
}

// The source network runs one Euclidean recall first, so it has saved activations, counts and a
// method for the clone to copy or leave behind.
TEST(TSVornRule, CloneCopiesNeuronsAndSavedActivationsOnly) {
    auto net = MakeSVorn({{0.2, 0.4}, {0.9, 0.1}}, {{1.0}, {0.0}}, 2, 1);
    const double in[2] = {0.2, 0.8};
    double out = 0.0;
    net->ForwardRecall(in, &out, WithDistance("OneOfN", "Euclidean").get());
    TSVorn other(2, 2, 1);
    std::unique_ptr<TBasicLayer> clone = Rule(*net).DeepClone(&other);
    auto& rule = dynamic_cast<TSVornRule&>(*clone);
    EXPECT_EQ(rule.GetNetwork(), &other);
    EXPECT_EQ(rule.GetLayerNum(), 2);
    EXPECT_EQ(rule.GetNumNeurons(), 2);
    EXPECT_EQ(rule.GetActAll(), ActSatLin);
    // Only the saved activations come across. The seen and won counters start again at zero, and
    // the distance method is empty.
    EXPECT_EQ(rule.GetSavedActivations(), Rule(*net).GetSavedActivations());
    EXPECT_EQ(rule.GetSeenCounts(), std::vector<long>({0, 0}));
    EXPECT_EQ(rule.GetWonCounts(), std::vector<long>({0, 0}));
    EXPECT_EQ(rule.GetDistanceMethod(), "");
    for (long i = 0; i < 2; ++i) {
        EXPECT_EQ(rule.GetNeuron(i)->GetLayerObject(), &rule);
        // Each cloned neuron points to the clone as its layer and reads its activation from the
        // clone's own storage, not the source's.
        EXPECT_EQ(rule.GetNeuron(i)->activation(), rule.activation(i));
    }
}

TEST(TSVornRule, WholeLayerRecallMatchesTheNodeByNodeDistance) {
    // 11 nodes (blocks of four and three more) over 3 inputs.
    std::vector<std::vector<double>> exemplars;
    // Node r holds (0.1r, 1 - 0.07r, 0.3 for even r and 0.0 for odd r), so the eleven exemplars
    // all differ.
    for (long r = 0; r < 11; ++r) exemplars.push_back({0.1 * r, 1.0 - 0.07 * r, r % 2 ? 0.0 : 0.3});
    // Node 5 is set to all zeros so that, with the all-zero input, both the input and the exemplar
    // are zero.
    exemplars[5] = {0.0, 0.0, 0.0};
    for (const char* method : {"Default", "Euclidean"}) {
        auto net = MakeSVorn(exemplars, std::vector<std::vector<double>>(11, {0.5}), 3, 1);
        auto params = WithDistance("ManyOfN", method);
        params->AssignRef("Threshold", "0.0");
        // The second input is all zeros and meets node 5's all-zero exemplar.
        for (const auto& in : std::vector<std::vector<double>>{{0.3, 0.8, 0.3}, {0.0, 0.0, 0.0}}) {
            double out = 0.0;
            net->ForwardRecall(in.data(), &out, params.get());
            const std::vector<double> whole = Activations(*net->GetLayer(2));
            for (long i = 0; i < 11; ++i) {
                const double d = Rule(*net).GetDistance(i, *net->NConnections(1, 2), *net->GetLayer(1));
                // The whole-layer activation must equal 1 - d clamped to [0, 1], the
                // saturated-linear range, exactly and not only approximately.
                EXPECT_EQ(whole[static_cast<std::size_t>(i)], std::min(1.0, std::max(0.0, 1.0 - d)))
                    << method << " node " << i;
            }
        }
    }
}
