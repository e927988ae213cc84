/*
 * Tests the defuzzifying output layer. Each output is the centre of gravity of its own actions:
 * every action activation is weighted by its singleton in the action-to-output connection set
 * below. The helpers install a set with chosen singletons and drive the action layer and the
 * output layer directly, without whole-network recall. Further tests cover index look-ups,
 * copying, refusal of MF counts that do not fit, and a missing connection set.
 */
#include "FuNN/FuNNOutputLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "FuNN/FuzzyConnections.h"
#include "FuNN/FuzzyTestSupport.h"
#include "support/Raised.h"

namespace {

// The output net with its action-to-output set holding `singletons`.
std::unique_ptr<TBasicNetwork> WithSingletons(const std::vector<long>& mfs, const std::vector<double>& singletons) {
    auto net = MakeOutputNet(mfs);
    auto set = std::make_unique<TToOutputConnections>(net.get(), 1, 2);
    const std::vector<long>& outputOf = Defuzzifier(*net).GetOutputOfNode();
    // Each action's singleton is stored on the one weight from that action to the output it
    // belongs to.
    for (long a = 0; a < static_cast<long>(singletons.size()); ++a) {
        *set->NWeight(a, outputOf[static_cast<std::size_t>(a)]) = singletons[static_cast<std::size_t>(a)];
    }
    net->SetConnections(1, 2, std::move(set));
    return net;
}

std::vector<double> Defuzzify(TBasicNetwork& net, const std::vector<double>& actions,
                              const std::vector<double>& ignored = {}) {
    // Layer 1's activations become the action values. Layer 2 gets a second vector, which the
    // later test shows it ignores.
    net.GetLayer(1)->ForwardPropagate(actions.data());
    net.GetLayer(2)->ForwardPropagate(ignored.empty() ? actions.data() : ignored.data());
    const TBasicLayer& out = *net.GetLayer(2);
    return std::vector<double>(out.ActivationData(), out.ActivationData() + out.GetNumNeurons());
}

}  // namespace

TEST(TFuNNOutputLayer, CentreOfGravityOverSingletons) {
    struct Case {
        std::vector<double> actions;
        double output;
    } const cases[] = {
        {{0.2, 0.8, 0.0}, 0.4},  // (0.2 x 0 + 0.8 x 0.5) / 1.0
        {{0.0, 0.0, 0.0}, 0.0},  // nothing active
        {{0.7, 0.0, 0.0}, 0.0},  // weighted sum 0.0: only the MF at 0.0 active
        {{0.0, 0.5, 0.5}, 0.75}, {{0.0, 0.0, 0.3}, 1.0}, {{1.0, 0.0, -1.0}, 0.0},  // activations summing to 0.0
    };
    // Three actions of one output with singletons 0, 0.5 and 1. A zero activation sum yields 0.0
    // instead of dividing by zero.
    auto net = WithSingletons({3}, {0.0, 0.5, 1.0});
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Defuzzify(*net, c.actions)[0], c.output) << c.actions[0] << " " << c.actions[1];
    }
}

TEST(TFuNNOutputLayer, OutputsUseOnlyTheirOwnActionsAndIgnoreTheInputVector) {
    // Output 0 is (0.5 x 0 + 0.5 x 1) / 1 = 0.5, and output 1 is (1 x 0.5 + 1 x 1) / 2 = 0.75.
    auto net = WithSingletons({2, 3}, {0.0, 1.0, 0.0, 0.5, 1.0});
    const std::vector<double> actions = {0.5, 0.5, 0.0, 1.0, 1.0};
    const std::vector<double> want = {0.5, 0.75};
    EXPECT_EQ(Defuzzify(*net, actions), want);
    EXPECT_EQ(Defuzzify(*net, actions, {9.0, 9.0, 9.0, 9.0, 9.0}), want);
}

TEST(TFuNNOutputLayer, StructureAndLookUps) {
    auto net = MakeOutputNet({2, 3});
    TFuNNOutputLayer& layer = Defuzzifier(*net);
    EXPECT_TRUE(layer.IsComplete());
    EXPECT_EQ(layer.GetNumActions(), 5);
    EXPECT_EQ(layer.GetOutputOfNode(), std::vector<long>({0, 0, 1, 1, 1}));
    // Actions 0 and 1 belong to output 0, and actions 2 to 4 to output 1. Neuron 3 is the second
    // MF of output 1, and output 1 class 2 is 2 + 2 = 4.
    EXPECT_EQ(layer.GetMFIdxForNeuron(3), 1);
    EXPECT_EQ(layer.GetMFIdxForNeuron(1), 1);
    EXPECT_EQ(layer.GetMFNeuronForOutputAndClass(1, 2), 4);
    EXPECT_EQ(layer.GetMFNeuronForOutputAndClass(0, 1), 1);
    EXPECT_STREQ(layer.GetLayerNType(), "Defuzzify");
    EXPECT_EQ(layer.GetLayerType(), 5);
    EXPECT_EQ(layer.GetActAll(), ActCOG);

    TBasicNetwork copy(*net);
    TFuNNOutputLayer& clone = Defuzzifier(copy);
    EXPECT_EQ(clone.GetOutputOfNode(), layer.GetOutputOfNode());
    EXPECT_EQ(clone.GetMFPerOutput(), layer.GetMFPerOutput());
    EXPECT_EQ(clone.GetActAll(), ActCOG);
    EXPECT_EQ(clone.GetNeuron(1)->GetLayerObject(), &clone);
}

TEST(TFuNNOutputLayer, CountsThatDoNotFitAreKeptInsideAndRefusedAtPropagation) {
    auto net = MakeOutputNet({2, 3});
    TFuNNOutputLayer& layer = Defuzzifier(*net);
    const long tooMany[] = {4, 3};
    // 4 + 3 exceeds the five actions. The mapping is cut at the layer's end, which leaves only
    // action 4 for output 1.
    layer.init(5, tooMany);  // sums to 7 over 5 actions
    EXPECT_FALSE(layer.IsComplete());
    EXPECT_EQ(layer.GetOutputOfNode(), std::vector<long>({0, 0, 0, 0, 1}));
    const long one[] = {1, 4};
    // A count of 1 also leaves the layer incomplete.
    layer.init(5, one);
    EXPECT_FALSE(layer.IsComplete());
    EXPECT_EQ(TestSupport::RaisedTexts([&] {
                  Defuzzify(*net, {0, 0, 0, 0, 0});
              }),
              "The defuzzifying layer does not fit the action layer below | Invalid Network Type | "
              "TFuNNOutputLayer::ForwardPropagate");

    // Complete, but no action-to-output set below it.
    auto bare = MakeOutputNet({2});
    // The layer is complete, but with no singleton set below it propagation throws.
    EXPECT_THROW(Defuzzify(*bare, {1.0, 0.0}), TException);
}
