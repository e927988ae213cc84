/*
 * Tests the six-layer fuzzy neural network: an empty layer 0, inputs, condition neurons, rules,
 * actions and a defuzzifying output. The constructor takes the inputs with their MF counts, the
 * rule count, and the output MF counts with the output count, and it wires typed connection sets
 * between consecutive layers. Weight access by layer number maps layer 1 onto condition centres,
 * layers 2 and 3 onto the pruneable matrices, and layer 4 onto output singletons. Each access call
 * checks the layer, the node and the pair. The last test traces one recall through every layer by
 * hand.
 */
#include "FuNN/FuNN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNNOutputLayer.h"
#include "support/Raised.h"

namespace {

const long kInMF[] = {3, 2};
const long kOutMF[] = {2};

double Sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

}  // namespace

TEST(TFuNN, ConstructorBuildsTheSixLayersAndPruneableMatrices) {
    // Two inputs with 3 and 2 MFs, four rules, and one output with 2 MFs give layer sizes 0, 2, 5,
    // 4, 2 and 1.
    TFuNN net(2, kInMF, 4, kOutMF, 1);
    EXPECT_STREQ(net.GetNetworkNType(), "FuNN");
    EXPECT_EQ(net.GetFnRegistry().GetNumEntries(), 12);
    const char* types[] = {"Simple", "Input", "FuzzyCondition", "Simple", "Simple", "Defuzzify"};
    const long sizes[] = {0, 2, 5, 4, 2, 1};
    const ActFnPtr functions[] = {ActNull, ActLinear, ActCondition, ActSigmoid, ActSigmoid, ActCOG};
    for (long i = 0; i < 6; ++i) {
        EXPECT_STREQ(net.GetLayer(i)->GetLayerNType(), types[i]) << i;
        EXPECT_EQ(net.GetLayer(i)->GetNumNeurons(), sizes[i]) << i;
        EXPECT_EQ(net.GetLayer(i)->GetActAll(), functions[i]) << i;
    }
    EXPECT_STREQ(net.NConnections(1, 2)->GetConnectionsNType(), "ToConditionConnections");
    EXPECT_STREQ(net.NConnections(2, 3)->GetConnectionsNType(), "Pruneable");
    EXPECT_STREQ(net.NConnections(3, 4)->GetConnectionsNType(), "Pruneable");
    EXPECT_STREQ(net.NConnections(4, 5)->GetConnectionsNType(), "ToOutputConnections");
    // Connections exist only between consecutive layers.
    EXPECT_FALSE(net.NConnections(1, 3)->Exists());

    long nIn = 0, nCond = 0, nRules = 0, nAct = 0, nOut = 0;
    std::vector<long> inMF, outMF;
    net.GetNetworkStructure(nIn, nCond, inMF, nRules, nAct, outMF, nOut);
    EXPECT_EQ(std::vector<long>({nIn, nCond, nRules, nAct, nOut}), std::vector<long>({2, 5, 4, 2, 1}));
    EXPECT_EQ(inMF, std::vector<long>({3, 2}));
    EXPECT_EQ(outMF, std::vector<long>({2}));

    // Connecting a pair that is already connected keeps the pruneable set instead of replacing it.
    net.Connect(2, 3);  // exists: stays
    EXPECT_STREQ(net.NConnections(2, 3)->GetConnectionsNType(), "Pruneable");
}

TEST(TFuNN, MFCountsBelowTwoAreRefusedInputsFirst) {
    const long bad[] = {3, 1};
    const long one[] = {1};
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TFuNN(2, bad, 4, kOutMF, 1); }),
              "Must be >= 2 MF per input | Bad Parameter | TFuNN::TFuNN");
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TFuNN(2, kInMF, 4, one, 1); }),
              "Must be >= 2 MF per output | Bad Parameter | TFuNN::TFuNN");
    // When both counts are bad the input message is raised, so inputs are checked first.
    EXPECT_EQ(TestSupport::RaisedTexts([&] { TFuNN(2, bad, 4, one, 1); }),
              "Must be >= 2 MF per input | Bad Parameter | TFuNN::TFuNN");
}

TEST(TFuNN, InitialiseAndWeightLayers) {
    TFuNN net(2, kInMF, 4, kOutMF, 1);
    // One centre is moved so that Initialise can be seen to restore it.
    net.SetWeightValue(1, 0, 1, 0.9);
    net.Initialise(-0.5, 0.5);
    long count = 0;
    std::vector<double> values;
    net.GetWeightLayer(1, count, values);
    // Initialise resets centres to even spacing and singletons to 0 and 1, and it draws the
    // condition-to-rule weights within the given range.
    EXPECT_EQ(values, std::vector<double>({0.0, 0.5, 1.0, 0.0, 1.0}));
    net.GetWeightLayer(4, count, values);
    EXPECT_EQ(values, std::vector<double>({0.0, 1.0}));
    net.GetWeightLayer(2, count, values);
    // 5 condition neurons x 4 rules = 20 weights.
    EXPECT_EQ(count, 20);
    for (double w : values) {
        EXPECT_GE(w, -0.5);
        EXPECT_LE(w, 0.5);
    }

    // Layer 2 from-major: values[c x nRules + r] is the weight (c, r).
    std::vector<double> matrix(20);
    for (std::size_t k = 0; k < matrix.size(); ++k) matrix[k] = static_cast<double>(k);
    net.SetWeightLayer(2, matrix.data());
    double w = 0.0;
    // Cell (3, 1) holds 3 x 4 + 1 = 13.
    net.GetWeightValue(2, 3, 1, w);
    EXPECT_EQ(w, 13.0);
    net.GetWeightLayer(2, count, values);
    EXPECT_EQ(values, matrix);
    const double singletons[] = {0.2, 0.8};
    net.SetWeightLayer(4, singletons);
    // Layer 4 weights are singletons addressed from action to output, so (1, 0) is action 1's
    // singleton.
    net.GetWeightValue(4, 1, 0, w);
    EXPECT_EQ(w, 0.8);
    EXPECT_EQ(TestSupport::RaisedTexts([&] { net.GetWeightLayer(5, count, values); }),
              "Invalid weight layer | Bad Parameter | TFuNN::GetWeightLayer");
    EXPECT_EQ(TestSupport::RaisedTexts([&] { net.SetWeightLayer(0, singletons); }),
              "Invalid weight layer | Bad Parameter | TFuNN::SetWeightLayer");
}

TEST(TFuNN, WeightAccessChecksLayersNodesAndPairs) {
    // Two outputs with 2 MFs each, so actions 0 and 1 belong to output 0 and actions 2 and 3 to
    // output 1.
    TFuNN net(2, kInMF, 4, std::vector<long>({2, 2}).data(), 2);
    bool exists = false;
    // Input 1's block starts at condition neuron 3, so (1, 3) exists and (0, 3) does not.
    net.WeightExists(1, 1, 3, exists);
    EXPECT_TRUE(exists);
    net.WeightExists(1, 0, 3, exists);
    EXPECT_FALSE(exists);
    net.WeightExists(2, 4, 3, exists);
    EXPECT_TRUE(exists);
    // Pruning a matrix cell makes WeightExists report false.
    net.NConnections(2, 3)->Prune(4, 3);
    net.WeightExists(2, 4, 3, exists);
    EXPECT_FALSE(exists);

    // A layer-1 weight is the target neuron's centre.
    net.SetWeightValue(1, 1, 3, 0.7);
    EXPECT_EQ(net.GetConditionLayer().GetConditionNeuron(3).Centre(), 0.7);
    // Each call is refused with its own text. Node 5 is past the five condition neurons, action 0
    // has no singleton for output 1, and action 2 has none for output 0. Condition 5 and action 4
    // lie past their layers, and activation layers run from 0 to 5.
    struct Case {
        std::function<void()> call;
        const char* texts;
    } const cases[] = {
        {[&] { net.WeightExists(1, 0, 5, exists); }, "Invalid node number | Bad Parameter | TFuNN::WeightExists"},
        {[&] { net.WeightExists(5, 0, 0, exists); }, "Invalid weight layer | Bad Parameter | TFuNN::WeightExists"},
        {[&] { net.SetWeightValue(1, 0, 3, 0.7); }, "Invalid weight number | Bad Parameter | TFuNN::SetWeightValue"},
        {[&] { net.SetWeightValue(4, 0, 1, 0.3); }, "Invalid weight number | Bad Parameter | TFuNN::SetWeightValue"},
        {[&] {
             double v;
             net.GetWeightValue(4, 2, 0, v);
         },
         "Invalid weight number | Bad Parameter | TFuNN::GetWeightValue"},
        {[&] { net.SetWeightValue(0, 0, 0, 0.0); }, "Invalid weight layer | Bad Parameter | TFuNN::SetWeightValue"},
        // A matrix cell outside the matrix is refused instead of written.
        {[&] { net.SetWeightValue(2, 5, 0, 0.1); }, "Invalid node number | Bad Parameter | TFuNN::SetWeightValue"},
        {[&] {
             double v;
             net.GetWeightValue(3, 0, 4, v);
         },
         "Invalid node number | Bad Parameter | TFuNN::GetWeightValue"},
        {[&] {
             double v;
             net.GetActivationValue(6, 0, v);
         },
         "Invalid node layer | Bad Parameter | TFuNN::GetActivationValue"},
        {[&] {
             double v;
             net.GetActivationValue(-1, 0, v);
         },
         "Invalid node layer | Bad Parameter | TFuNN::GetActivationValue"},
        {[&] {
             double v;
             net.GetActivationValue(2, 5, v);
         },
         "Invalid node number | Bad Parameter | TFuNN::GetActivationValue"},
        {[&] { net.UnfreezeWeight(0, 0, 0); }, "Invalid weight layer | Bad Parameter | TFuNN::UnfreezeWeight"},
        {[&] { net.FreezeWeight(1, 5, 1); }, "Invalid node number | Bad Parameter | TFuNN::FreezeWeight"},
    };
    for (const Case& c : cases) EXPECT_EQ(TestSupport::RaisedTexts(c.call), c.texts);

    // A pruned matrix weight can still be read and written.
    net.SetWeightValue(2, 4, 3, 0.25);
    double v = 0.0;
    net.GetWeightValue(2, 4, 3, v);
    EXPECT_EQ(v, 0.25);
}

TEST(TFuNN, FreezeTouchesOnlyCentres) {
    TFuNN net(2, kInMF, 4, kOutMF, 1);
    // Freezing a layer-1 weight clears the centre's trainable flag.
    net.FreezeWeight(1, 3, 1);
    EXPECT_FALSE(net.GetConditionLayer().GetConditionNeuron(3).CentreTrainable());
    net.FreezeWeight(2, 0, 0);
    // Freezing a matrix weight leaves its flags at FMaskAll.
    EXPECT_EQ(net.NConnections(2, 3)->ReturnFlags(0, 0), FMaskAll);
    net.UnfreezeWeight(1, 3, 1);
    EXPECT_TRUE(net.GetConditionLayer().GetConditionNeuron(3).CentreTrainable());
}

TEST(TFuNN, RecallThroughTheSixLayers) {
    // One input of two MFs, one rule, one output of two MFs.
    const long two[] = {2};
    // One input and one output of 2 MFs each, and one rule. Initialise(0, 0) zeroes the matrices
    // before they are set.
    TFuNN net(1, two, 1, two, 1);
    net.Initialise(0.0, 0.0);
    const double rule[] = {1.0, 1.0};
    // Rule-to-action weights: 0 to action 0 and 2 to action 1.
    const double action[] = {0.0, 2.0};
    net.SetWeightLayer(2, rule);
    net.SetWeightLayer(3, action);
    const double x = 0.25;  // degrees 0.75 and 0.25
    double out = -1.0;
    net.ForwardRecall(&x, &out, nullptr);
    // Rule and action neurons take the sigmoid of their weighted input sum. The rule sums 0.75 +
    // 0.25, and action 0 gets sigmoid(0) = 0.5. The output is the centre of gravity over
    // singletons 0 and 1, which is a1 / (a0 + a1).
    const double r = Sigmoid(0.75 + 0.25);
    const double a0 = Sigmoid(0.0);
    const double a1 = Sigmoid(2.0 * r);
    EXPECT_DOUBLE_EQ(out, a1 / (a0 + a1));
    double v = 0.0;
    net.GetActivationValue(2, 0, v);
    // A condition neuron's activation is its membership degree itself.
    EXPECT_EQ(v, 0.75);
    net.GetActivationValue(3, 0, v);
    EXPECT_DOUBLE_EQ(v, r);
}
