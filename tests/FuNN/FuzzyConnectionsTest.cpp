/*
 * Tests the two connection sets that hold one weight per neuron on the condition or action side.
 * In the input-to-condition set the weights are the condition neurons' centres; in the
 * action-to-output set they are the singletons. A pair is a weight only when the condition or
 * action node belongs to the block of the input or output on the other side. Every other pair is
 * refused with a named message. The Recorder walker logs each visit so the tests can check walk
 * order, selections and flags, and network copies are checked for their own storage and reset
 * flags.
 */
#include "FuNN/FuzzyConnections.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FuNN/FuzzyTestSupport.h"
#include "NeuralNets/IterateObj.h"
#include "support/Raised.h"

namespace {

// Records every visited (from, to, weight, trainable).
struct Recorder : TIterateObj {
    // Called once per visited weight; it records the position, the value and the walker's
    // trainable report.
    void Step() override { seen.push_back({FromNode(), ToNode(), *Weight(), IsTrainable()}); }
    struct Visit {
        long from;
        long to;
        double weight;
        bool trainable;
        // Field-by-field equality lets whole lists of visits be compared with EXPECT_EQ.
        bool operator==(const Visit& o) const {
            return from == o.from && to == o.to && weight == o.weight && trainable == o.trainable;
        }
    };
    std::vector<Visit> seen;
};

// Condition net {3, 2} with its input-to-condition set in place.
std::unique_ptr<TBasicNetwork> ConditionNetWithSet() {
    auto net = MakeConditionNet({3, 2});
    // The set spans layers 1 and 2, from inputs to condition neurons.
    net->SetConnections(1, 2, std::make_unique<TToConditionConnections>(net.get(), 1, 2));
    return net;
}

std::unique_ptr<TBasicNetwork> OutputNetWithSet() {
    auto net = MakeOutputNet({2, 3});
    net->SetConnections(1, 2, std::make_unique<TToOutputConnections>(net.get(), 1, 2));
    return net;
}

}  // namespace

TEST(TToConditionConnections, OneWeightPerConditionNeuronHeldAsItsCentre) {
    auto net = ConditionNetWithSet();
    TBasicConnections& set = *net->NConnections(1, 2);
    EXPECT_STREQ(set.GetConnectionsNType(), "ToConditionConnections");
    // A pair is valid only when the condition neuron lies in that input's block: input 0 owns
    // neurons 0 to 2 and input 1 owns 3 and 4. IsTrainable gives the same answers.
    const std::pair<std::pair<long, long>, bool> valid[] = {
        {{0, 2}, true},  {{1, 3}, true},   {{1, 4}, true},  {{1, 2}, false},  {{0, 5}, false},
        {{0, 3}, false}, {{-1, 0}, false}, {{2, 0}, false}, {{0, -1}, false},
    };
    for (const auto& [pair, answer] : valid) {
        EXPECT_EQ(set.IsValid(pair.first, pair.second), answer) << pair.first << "," << pair.second;
        EXPECT_EQ(set.IsTrainable(pair.first, pair.second), answer);
    }
    *set.NWeight(1, 3) = 0.7;
    EXPECT_EQ(Condition(*net).GetConditionNeuron(3).Centre(), 0.7);
    // NWeight returns the address of the neuron's centre, so writes through it move the centre.
    EXPECT_EQ(set.NWeight(0, 1), &Condition(*net).GetConditionNeuron(1).Centre());
    // Prune has no effect on this set: the pair stays valid and all five weights are still
    // counted.
    set.Prune(0, 0);
    set.Prune(1, 0);
    EXPECT_TRUE(set.IsValid(0, 0));
    EXPECT_EQ(set.GetNumWeights(AllWeights), 5);
}

TEST(TToConditionConnections, PairsThatAreNoWeightAreRefused) {
    auto net = ConditionNetWithSet();
    TBasicConnections& set = *net->NConnections(1, 2);
    // (1, 0) would address MF 0 of input 0; (0, 7) lies past the layer.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { set.NWeight(1, 0); }),
              "No weight from node 1 to node 0 in the input-to-condition connection set | Bad Parameter | "
              "TToConditionConnections::NWeight");
    EXPECT_THROW(set.NWeight(0, 7), TException);
    EXPECT_THROW(set.MakeUnTrainable(1, 2), TException);
    EXPECT_THROW(set.MakeTrainable(0, 5), TException);
    EXPECT_THROW(set.SetFlags(0, -1, FMaskAll), TException);
    EXPECT_THROW(set.ReturnFlags(2, 0), TException);
    Recorder r;
    EXPECT_THROW(set.IterateWeightsFromNode(r, 2, AllWeights), TException);
    EXPECT_THROW(set.IterateWeightsToNode(r, 5, AllWeights), TException);
    // The refused calls leave the first centre at its starting value.
    EXPECT_EQ(Condition(*net).GetConditionNeuron(0).Centre(), 0.0);
}

TEST(TOneWeightConnections, NodeWalksRefuseANodeOutsideTheLayerByName) {
    auto conditionNet = ConditionNetWithSet();  // 2 inputs, 5 condition neurons
    auto outputNet = OutputNetWithSet();        // 5 actions, 2 outputs
    TBasicConnections& toCondition = *conditionNet->NConnections(1, 2);
    TBasicConnections& toOutput = *outputNet->NConnections(1, 2);
    Recorder r;
    const std::string outside = " is outside the layer | Bad Parameter | ";
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { toCondition.IterateWeightsToNode(r, 5, AllWeights); },
         "Node 5" + outside + "TToConditionConnections::IterateWeightsToNode"},
        {[&] { toCondition.IterateWeightsFromNode(r, 2, AllWeights); },
         "Node 2" + outside + "TToConditionConnections::IterateWeightsFromNode"},
        {[&] { toOutput.IterateWeightsToNode(r, 2, AllWeights); },
         "Node 2" + outside + "TToOutputConnections::IterateWeightsToNode"},
        {[&] { toOutput.IterateWeightsFromNode(r, -1, AllWeights); },
         "Node -1" + outside + "TToOutputConnections::IterateWeightsFromNode"},
    };
    // Each message names the node and the set and method that refused it, and no weight is visited
    // before the refusal.
    for (const auto& [walk, expected] : cases) EXPECT_EQ(TestSupport::RaisedTexts(walk), expected);
    EXPECT_TRUE(r.seen.empty());
}

TEST(TToConditionConnections, WalksAndTrainableFlags) {
    auto net = ConditionNetWithSet();
    TBasicConnections& set = *net->NConnections(1, 2);
    set.MakeUnTrainable(0, 2);
    // Freezing clears the trainable bit and keeps the exists bit.
    EXPECT_EQ(set.ReturnFlags(0, 2), FMaskExists);
    EXPECT_TRUE(set.IsTrainable(0, 2));  // reports validity
    // Only the trainable count drops.
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 4);

    Recorder all;
    set.IterateWeightsAll(all, AllWeights);
    const std::vector<Recorder::Visit> everything = {
        {0, 0, 0.0, true}, {0, 1, 0.5, true}, {0, 2, 1.0, false}, {1, 3, 0.0, true}, {1, 4, 1.0, true}};
    // The full walk runs in condition-neuron order and reports the frozen centre as not trainable.
    EXPECT_EQ(all.seen, everything);

    Recorder from;  // every existing weight, whatever the selection
    set.IterateWeightsFromNode(from, 0, TrainableWeights);
    EXPECT_EQ(from.seen, std::vector<Recorder::Visit>(everything.begin(), everything.begin() + 3));
    Recorder to;
    set.IterateWeightsToNode(to, 3, TrainableWeights);
    EXPECT_EQ(to.seen, std::vector<Recorder::Visit>({everything[3]}));

    double out[5] = {};
    EXPECT_EQ(set.GetWeights(out, AllWeights), 5);
    EXPECT_EQ(std::vector<double>(out, out + 5), std::vector<double>({0.0, 0.5, 1.0, 0.0, 1.0}));
    set.Randomize(0.25, 0.25);  // the frozen centre stays
    EXPECT_EQ(set.GetWeights(out, AllWeights), 5);
    // Both bounds are 0.25, so every trainable centre becomes exactly 0.25, while frozen neuron 2
    // keeps 1.0.
    EXPECT_EQ(std::vector<double>(out, out + 5), std::vector<double>({0.25, 0.25, 1.0, 0.25, 0.25}));
    const double in[] = {0.1, 0.2, 0.9, 0.3, 0.8};
    // SetWeights with AllWeights also writes the frozen centre.
    EXPECT_EQ(set.SetWeights(in, AllWeights), 5);
    EXPECT_EQ(Condition(*net).GetConditionNeuron(2).Centre(), 0.9);
    EXPECT_EQ(Condition(*net).GetConditionNeuron(4).Centre(), 0.8);
}

TEST(TToConditionConnections, CloneMakesEveryWeightTrainableAndTwoNetworkWalksPair) {
    auto net = ConditionNetWithSet();
    net->NConnections(1, 2)->MakeUnTrainable(1, 4);
    *net->NConnections(1, 2)->NWeight(0, 1) = 0.4;
    TBasicNetwork copy(*net);
    TBasicConnections& cloned = *copy.NConnections(1, 2);
    // The copy's flags are all reset, so the frozen weight is trainable again there.
    EXPECT_EQ(cloned.ReturnFlags(1, 4), FMaskAll);
    EXPECT_EQ(*cloned.NWeight(0, 1), 0.4);
    // The copied weight is the copy's own centre.
    EXPECT_EQ(cloned.NWeight(0, 1), &Condition(copy).GetConditionNeuron(1).Centre());

    struct Copy2 : TIterateObj2 {
        // Weight1 comes from the walked set and Weight2 from the matching weight in the copy.
        void Step() override { *Weight2() = *Weight1() + 1.0; }
    } plusOne;
    net->NConnections(1, 2)->IterateWeightsAll(plusOne, &copy, AllWeights);
    // Centre 1 was 0.4, giving 1.4; centre 4 was 1.0, giving 2.0.
    EXPECT_EQ(Condition(copy).GetConditionNeuron(1).Centre(), 1.4);
    EXPECT_EQ(Condition(copy).GetConditionNeuron(4).Centre(), 2.0);
}

TEST(TToConditionConnections, ConstructorWantsAMatchingConditionLayer) {
    auto net = MakeConditionNet({3, 2});
    const char* where = "TToConditionConnections::TToConditionConnections";
    // The set must lead to a condition layer, so a set from layer 0 to layer 1 is refused.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TToConditionConnections(net.get(), 0, 1); }),
              std::string("A ToConditionConnections set must lead to a condition layer | Invalid Network Type | ") +
                  where);
    // Two counts but one neuron below.
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, 1));
    // Layer 1 now has one neuron, but the condition layer expects two inputs.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TToConditionConnections(net.get(), 1, 2); }),
              std::string("The condition layer's MF counts do not match the layer below | Invalid Network Type | ") +
                  where);
    // A target layer index of 9 is refused as well.
    EXPECT_THROW(TToConditionConnections(net.get(), 1, 9), TException);
}

TEST(TToOutputConnections, EvenlySpacedSingletonsOnePerAction) {
    auto net = OutputNetWithSet();
    auto& set = dynamic_cast<TToOutputConnections&>(*net->NConnections(1, 2));
    EXPECT_STREQ(set.GetConnectionsNType(), "ToOutputConnections");
    // Init spaces each output's singletons evenly on [0, 1]: 0 and 1 for the two-action output,
    // and 0, 0.5 and 1 for the three-action one.
    set.Init();
    EXPECT_EQ(std::vector<double>(set.Singletons(), set.Singletons() + 5),
              std::vector<double>({0.0, 1.0, 0.0, 0.5, 1.0}));
    // A pair is valid only when the action belongs to that output.
    const std::pair<std::pair<long, long>, bool> valid[] = {
        {{0, 0}, true},  {{1, 0}, true},  {{2, 1}, true},  {{4, 1}, true},
        {{2, 0}, false}, {{0, 2}, false}, {{5, 1}, false}, {{-1, 0}, false},
    };
    for (const auto& [pair, answer] : valid) {
        EXPECT_EQ(set.IsValid(pair.first, pair.second), answer) << pair.first << "," << pair.second;
    }
    EXPECT_EQ(*set.NWeight(3, 1), 0.5);
    EXPECT_EQ(TestSupport::RaisedTexts([&] { set.NWeight(2, 0); }),
              "No weight from node 2 to node 0 in the action-to-output connection set | Bad Parameter | "
              "TToOutputConnections::NWeight");
    EXPECT_THROW(set.MakeUnTrainable(5, 1), TException);

    set.MakeUnTrainable(3, 1);
    EXPECT_EQ(set.GetNumWeights(AllWeights), 5);
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 4);
    Recorder to;
    set.IterateWeightsToNode(to, 1, TrainableWeights);
    // As in the condition set, a node walk ignores the selection: it visits the frozen action 3
    // and reports it as untrainable.
    EXPECT_EQ(to.seen, std::vector<Recorder::Visit>({{2, 1, 0.0, true}, {3, 1, 0.5, false}, {4, 1, 1.0, true}}));
    Recorder from;
    set.IterateWeightsFromNode(from, 1, AllWeights);
    EXPECT_EQ(from.seen, std::vector<Recorder::Visit>({{1, 0, 1.0, true}}));

    TBasicNetwork copy(*net);
    TBasicConnections& cloned = *copy.NConnections(1, 2);
    EXPECT_EQ(cloned.ReturnFlags(3, 1), FMaskAll);
    EXPECT_EQ(*cloned.NWeight(3, 1), 0.5);
    // The copy keeps the value but holds it in its own storage.
    EXPECT_NE(cloned.NWeight(3, 1), set.NWeight(3, 1));
}

TEST(TToOutputConnections, ConstructorWantsAMatchingDefuzzifyingLayer) {
    auto net = MakeOutputNet({2, 3});
    const char* where = "TToOutputConnections::TToOutputConnections";
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TToOutputConnections(net.get(), 0, 1); }),
              std::string("A ToOutputConnections set must lead to a defuzzifying layer | Invalid Network Type | ") +
                  where);
    // Four neurons lie below, where the 2 + 3 counts need five.
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, 4));  // five actions expected
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TToOutputConnections(net.get(), 1, 2); }),
              std::string("The defuzzifying layer's MF counts do not match the layer below | Invalid Network Type | ") +
                  where);
}
