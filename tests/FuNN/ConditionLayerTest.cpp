/*
 * Tests the condition layer, which turns each input value into one membership degree per condition
 * neuron, using triangular MFs whose centres start evenly spaced on [0, 1]. Each input owns a
 * consecutive block of these neurons. The tests build networks through the support helpers and
 * reach the layer with Condition. They check the degrees, the index look-ups, the neighbour links
 * inside a block, the resetting of centres, copying with the network, and the refusal of MF counts
 * that do not fit. The last two tests cover the fuzzy activation functions and their registry.
 */
#include "FuNN/ConditionLayer.h"
#include "NeuralNets/BasicNetwork.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "FuNN/FuzzyTestSupport.h"
#include "KQmessage/Exception.h"
#include "support/Raised.h"

namespace {

// Input used to check that an undefined value gives every MF a degree of 0.0 rather than a NaN
// degree.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One fuzzification case: MF counts per input, the input value, and the expected degree of each
// condition neuron in order.
struct DegreeCase {
    std::vector<long> mfs;
    double x;
    std::vector<double> degrees;
};

}  // namespace

TEST(TConditionLayer, DegreesOfTriangularMFsWithShoulders) {
    // Centres are 0 and 1 for two MFs, 0, 0.5 and 1 for three, and thirds for four. Degrees fall
    // linearly between neighbouring centres, so x 0.1 with three MFs gives 1 - 0.1/0.5 = 0.8 and
    // 0.2. Values beyond the end centres give full membership to the outer MF, so -1.0 gives 1.0
    // and 0.0.
    const DegreeCase cases[] = {
        {{2}, 0.25, {0.75, 0.25}},        {{2}, -1.0, {1.0, 0.0}},     {{2}, 2.0, {0.0, 1.0}},
        {{2}, 0.0, {1.0, 0.0}},           {{2}, 1.0, {0.0, 1.0}},      {{3}, 0.5, {0.0, 1.0, 0.0}},
        {{3}, 0.75, {0.0, 0.5, 0.5}},     {{3}, 1.0, {0.0, 0.0, 1.0}}, {{3}, 0.1, {0.8, 0.2, 0.0}},
        {{4}, 0.5, {0.0, 0.5, 0.5, 0.0}}, {{2}, kNaN, {0.0, 0.0}},     {{3}, kNaN, {0.0, 0.0, 0.0}},
    };
    for (const DegreeCase& c : cases) {
        auto net = MakeConditionNet(c.mfs);
        const std::vector<double> got = Fuzzify(*net, {c.x});
        ASSERT_EQ(got.size(), c.degrees.size());
        for (std::size_t j = 0; j < got.size(); ++j) {
            // Every case has a single input, so mfs[0] identifies the layout in the failure
            // message.
            EXPECT_NEAR(got[j], c.degrees[j], 1e-12) << "MFs " << c.mfs[0] << " x " << c.x << " MF " << j;
        }
    }
}

TEST(TConditionLayer, EachInputFeedsOnlyItsOwnBlock) {
    auto net = MakeConditionNet({3, 2});
    // Input 0 at 0.75 (degrees 0, 0.5, 0.5), input 1 at 0.25 (0.75, 0.25).
    const std::vector<double> got = Fuzzify(*net, {0.75, 0.25});
    // Degrees are laid out block by block in input order, three for input 0 and then two for input
    // 1, and neither input affects the other block.
    const std::vector<double> want = {0.0, 0.5, 0.5, 0.75, 0.25};
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_DOUBLE_EQ(got[j], want[j]) << j;
}

TEST(TConditionLayer, StructureLookUpsAndNeighbours) {
    auto net = MakeConditionNet({3, 2});
    TConditionLayer& layer = Condition(*net);
    EXPECT_TRUE(layer.IsComplete());
    EXPECT_EQ(layer.GetNumInputs(), 2);
    // Neurons 0 to 2 belong to input 0 and neurons 3 and 4 to input 1. The MF index is the
    // position inside the block, so neuron 4 is class 1, and input 1 class 1 maps back to 3 + 1 =
    // 4.
    EXPECT_EQ(layer.GetInputOfNode(), std::vector<long>({0, 0, 0, 1, 1}));
    EXPECT_EQ(layer.GetMFIdxForNeuron(4), 1);
    EXPECT_EQ(layer.GetMFIdxForNeuron(2), 2);
    EXPECT_EQ(layer.GetMFNeuronForInputAndClass(1, 1), 4);
    EXPECT_EQ(layer.GetMFNeuronForInputAndClass(0, 2), 2);
    std::vector<long> indices;
    // GetNeuronsForInput returns the count and fills the vector with the block's neuron indices.
    EXPECT_EQ(layer.GetNeuronsForInput(1, indices), 2);
    EXPECT_EQ(indices, std::vector<long>({3, 4}));

    // Expected starting centres: 0, 0.5 and 1 for the three-MF block, and 0 and 1 for the two-MF
    // block.
    const double centres[] = {0.0, 0.5, 1.0, 0.0, 1.0};
    for (long j = 0; j < 5; ++j) {
        const TConditionNeuron& n = layer.GetConditionNeuron(j);
        EXPECT_EQ(n.Centre(), centres[j]) << j;
        EXPECT_TRUE(n.CentreTrainable());
        EXPECT_EQ(n.GetActivationFn(), ActCondition);
        EXPECT_EQ(n.GetParameterNumber(), 0);
    }
    // Neighbour links stay inside one input's block. Neuron 2 has no right neighbour and neuron 3
    // no left one, although they are adjacent in the layer.
    EXPECT_EQ(layer.GetConditionNeuron(0).LeftNeighbour(), nullptr);
    EXPECT_EQ(layer.GetConditionNeuron(1).LeftNeighbour(), &layer.GetConditionNeuron(0));
    EXPECT_EQ(layer.GetConditionNeuron(1).RightNeighbour(), &layer.GetConditionNeuron(2));
    EXPECT_EQ(layer.GetConditionNeuron(2).RightNeighbour(), nullptr);
    EXPECT_EQ(layer.GetConditionNeuron(3).LeftNeighbour(), nullptr);
    EXPECT_EQ(layer.GetConditionNeuron(3).RightNeighbour(), &layer.GetConditionNeuron(4));
    EXPECT_STREQ(layer.GetLayerNType(), "FuzzyCondition");
    EXPECT_EQ(layer.GetLayerType(), 4);
}

TEST(TConditionLayer, FourMFsGetThirdsAndInitCentresRestoresThem) {
    auto net = MakeConditionNet({4, 2});
    TConditionLayer& layer = Condition(*net);
    EXPECT_EQ(layer.GetConditionNeuron(1).Centre(), 1.0 / 3.0);
    EXPECT_EQ(layer.GetConditionNeuron(2).Centre(), 2.0 / 3.0);
    EXPECT_EQ(layer.GetConditionNeuron(3).Centre(), 1.0);
    // Every centre is overwritten so the test can see which blocks InitCentres puts back.
    for (long j = 0; j < 6; ++j) layer.GetConditionNeuron(j).Centre() = 7.0;
    layer.InitCentres(1);  // the first input only
    EXPECT_EQ(layer.GetConditionNeuron(3).Centre(), 1.0);
    // InitCentres(1) resets only input 0's block, neurons 0 to 3, so neuron 4 keeps 7.0.
    EXPECT_EQ(layer.GetConditionNeuron(4).Centre(), 7.0);
    layer.InitCentres(5);  // more inputs than the layer has: the layer's own
    // A count above the layer's two inputs is limited to those two, so input 1's last centre
    // returns to 1.0.
    EXPECT_EQ(layer.GetConditionNeuron(5).Centre(), 1.0);
}

TEST(TConditionLayer, CloneKeepsCentresAndFlagsWithItsOwnNeighbours) {
    auto net = MakeConditionNet({3, 2});
    TConditionLayer& layer = Condition(*net);
    // A centre and its trainable flag are changed before copying, so the copy can be checked for
    // both.
    layer.GetConditionNeuron(1).Centre() = 0.3;
    layer.GetConditionNeuron(1).CentreTrainable() = false;
    TBasicNetwork copy(*net);
    TConditionLayer& clone = Condition(copy);
    EXPECT_EQ(clone.GetConditionNeuron(1).Centre(), 0.3);
    EXPECT_FALSE(clone.GetConditionNeuron(1).CentreTrainable());
    EXPECT_TRUE(clone.GetConditionNeuron(0).CentreTrainable());
    EXPECT_EQ(clone.GetConditionNeuron(1).LeftNeighbour(), &clone.GetConditionNeuron(0));
    // The clone's neurons must point to the clone's layer and activation storage, not to the
    // original's.
    EXPECT_EQ(clone.GetConditionNeuron(1).GetLayerObject(), &clone);
    EXPECT_EQ(clone.GetConditionNeuron(4).activation(), clone.activation(4));
    EXPECT_EQ(clone.GetInputOfNode(), layer.GetInputOfNode());
    // The clone fuzzifies with the moved centre: 0.15 lies half way to it.
    const std::vector<double> got = Fuzzify(copy, {0.15, 0.0});
    // With centres 0 and 0.3, x = 0.15 lies half way, so both MFs of input 0 get 0.5.
    EXPECT_DOUBLE_EQ(got[0], 0.5);
    EXPECT_DOUBLE_EQ(got[1], 0.5);
}

TEST(TConditionLayer, RemoveNodeLeavesTheLayerUnchanged) {
    auto net = MakeConditionNet({3, 2});
    TConditionLayer& layer = Condition(*net);
    // This layer ignores RemoveNode: the neuron count, the input mapping and the centres are
    // unchanged.
    layer.RemoveNode(1);
    EXPECT_EQ(layer.GetNumNeurons(), 5);
    EXPECT_EQ(layer.GetInputOfNode(), std::vector<long>({0, 0, 0, 1, 1}));
    EXPECT_EQ(layer.GetConditionNeuron(1).Centre(), 0.5);
}

TEST(TConditionLayer, CountsThatDoNotFitStayInsideTheLayerAndAreNotPropagated) {
    // Counts as a damaged file could give them: summing past the layer, a
    // count below 2, a negative count.
    const std::vector<std::vector<long>> bad = {{3, 3}, {1, 4}, {-2, 5}, {2}};
    // Each count set goes to a five-neuron layer above a two-input layer; {2} covers too few of
    // the five neurons.
    for (const auto& counts : bad) {
        TBasicNetwork net(3);
        net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 0));
        net.SetLayer(1, std::make_unique<TSimpleInputLayer>(&net, 1, 2));
        auto layer = std::make_unique<TConditionLayer>(&net, 2, 5);
        layer->init(static_cast<long>(counts.size()), counts.data());
        EXPECT_FALSE(layer->IsComplete()) << counts[0];
        // Even with bad counts, every neuron is mapped to an input that has a count, so the map
        // never indexes past the counts.
        for (long j : layer->GetInputOfNode()) EXPECT_LT(j, static_cast<long>(counts.size()));
        net.SetLayer(2, std::move(layer));
        // The mismatch is reported at propagation, not at init. RaisedTexts yields the message,
        // kind and place joined by " | ".
        EXPECT_EQ(TestSupport::RaisedTexts([&] {
                      Fuzzify(net, {0.0, 0.0});
                  }),
                  "The condition layer does not fit the layer below | Invalid Network Type | "
                  "TConditionLayer::ForwardPropagate");
    }
}

TEST(TConditionLayer, MoreInputsThanTheLayerBelowAreRefused) {
    TBasicNetwork net(3);
    net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 0));
    net.SetLayer(1, std::make_unique<TSimpleInputLayer>(&net, 1, 1));
    auto layer = std::make_unique<TConditionLayer>(&net, 2, 4);
    const long counts[] = {2, 2};
    layer->init(2, counts);
    net.SetLayer(2, std::move(layer));
    // The counts fill all four neurons, but they ask for two inputs while the layer below has one,
    // so propagation throws.
    EXPECT_THROW(Fuzzify(net, {0.0}), TException);
}

TEST(FuzzyActivationFunctions, CogPassesXAndConditionRefusesAPlainNeuron) {
    double slot = 0.0;
    // The plain neuron writes its activation to slot, so ActCOG's effect can be read directly.
    TBasicNeuron plain(1, 0, &slot, nullptr);
    ActCOG(plain, 0.42);
    // ActCOG copies its argument unchanged into the activation.
    EXPECT_EQ(slot, 0.42);
    EXPECT_EQ(TestSupport::RaisedTexts([&] { ActCondition(plain, 0.5); }),
              "FuNN-condition applied to a neuron that is not a condition neuron | Invalid Network Type | "
              "ActCondition");
}

TEST(FuzzyActivationFunctions, RegistryOfTheFamilyKnowsTwelveNamesAndCopiesKeepThem) {
    TBasicNetwork network(2);
    AddFuzzyActFns(network);
    const TBasicNetwork copy(network);
    // The same checks run on the original and on the copy, to show that the copy carries the
    // registered fuzzy functions.
    for (const TBasicNetwork* net : {static_cast<const TBasicNetwork*>(&network), &copy}) {
        const TFnRegistry& registry = net->GetFnRegistry();
        EXPECT_EQ(registry.GetNumEntries(), 12);
        // Look-ups by name accept a spelling that differs in case from the name ActFnToString
        // returns.
        EXPECT_EQ(registry.StringToActFn("COG"), ActCOG);
        EXPECT_EQ(registry.StringToActFn("funn-condition"), ActCondition);
        EXPECT_STREQ(registry.ActFnToString(ActCondition), "FuNN-condition");
        EXPECT_STREQ(registry.ActFnToString(ActCOG), "cog");
    }
}
