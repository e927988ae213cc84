/*
 * Checks layers inside small networks. ForwardRecall must feed each layer from lower layers only,
 * and the layer-wide activation function is read and stored. AddNode and RemoveNode shift neurons
 * while keeping each neuron's index, layer and activation slot in step, and DeepClone copies a
 * layer into another network. Networks come either from TBasicNetwork with SetLayer and Connect or
 * from MakeFourLayer. Tests read results through activation pointers and captured standard error.
 */
#include "NeuralNets/Layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "NeuralNets/BasicNetwork.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Every neuron sits at its own index, in this layer, on its own slot.
void ExpectPlaced(TBasicLayer& layer, long count) {
    // Runs after every insertion or removal. A neuron's index must match its position, and its
    // activation pointer must equal the layer's slot, so no neuron points at a stale slot after
    // the layer's activation storage changes.
    for (long i = 0; i < count; ++i) {
        TBasicNeuron* n = layer.GetNeuron(i);
        EXPECT_EQ(n->GetIndex(), i);
        EXPECT_EQ(n->GetLayer(), layer.GetLayerNum());
        EXPECT_EQ(n->GetLayerObject(), &layer);
        EXPECT_EQ(n->activation(), layer.activation(i));
    }
}

}  // namespace

TEST(LayerPropagation, MisplacedInputLayersWarnOnEveryPass) {
    // Layer 0: a bias neuron. Layer 1: a simple layer used as the input layer.
    // Layer 2: an input-type layer that is not the input layer.
    TBasicNetwork net(3);
    net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 1));
    net.SetLayer(1, std::make_unique<TSimpleLayer>(&net, 1, 2));
    net.SetLayer(2, std::make_unique<TSimpleInputLayer>(&net, 2, 2));
    net.GetLayer(0)->SetActivationFnAll(ActBias);
    net.GetLayer(1)->SetActivationFnAll(ActSatLin);
    // Layer 0's bias neuron feeds both layer-1 neurons, with weights 0.5 and -1.0 set next.
    net.Connect(0, 1);
    *net.NConnections(0, 1)->NWeight(0, 0) = 0.5;
    *net.NConnections(0, 1)->NWeight(0, 1) = -1.0;
    net.Connect(1, 2);
    // Equal bounds give every weight of this set 1.0, so if layer 2 summed its connections, the
    // outputs would show it.
    net.NConnections(1, 2)->Randomize(1.0, 1.0);

    const double in[] = {0.25, 2.0};
    double out[2] = {7.0, 7.0};
    // Each pass warns once for layer 1, a plain layer in the input position, and once for layer 2,
    // an input-type layer elsewhere. Repeats are not suppressed, so two passes print the pair
    // twice.
    CaptureStderr();
    net.ForwardRecall(in, out, nullptr);
    net.ForwardRecall(in, out, nullptr);
    const std::string pass =
        "!Warning: changed input layer (TSimpleLayer)\n"
        "!Warning: changed input layer (TSimpleInputLayer)\n";
    EXPECT_EQ(GetCapturedStderr(), pass + pass);

    // The simple input layer copies, adds the lower layers and applies its function.
    EXPECT_EQ(*net.GetLayer(1)->activation(0), 0.75);
    // Input 0.25 plus bias 1 x 0.5 gives 0.75, and input 2.0 plus 1 x -1.0 gives 1.0, which SatLin
    // leaves at its upper bound.
    EXPECT_EQ(*net.GetLayer(1)->activation(1), 1.0);
    // The misplaced input-type layer ignores its connections.
    EXPECT_EQ(out[0], 0.0);
    // Both outputs read 0.0 despite the unit weights from layer 1, and the 7.0 placed in out
    // beforehand is overwritten.
    EXPECT_EQ(out[1], 0.0);
}

TEST(LayerPropagation, TheInputLayerCopiesWithoutFunctionOrWarning) {
    auto net = MakeFourLayer<TConnectedNetwork>();
    net->GetLayer(1)->SetActivationFnAll(ActBias);  // not applied to the input layer
    const double in[] = {0.1, -0.2, 0.3};
    double out[1];
    CaptureStderr();
    net->ForwardRecall(in, out, nullptr);
    // An input-type layer at index 1 triggers no warning.
    EXPECT_EQ(GetCapturedStderr(), "");
    for (long i = 0; i < 3; ++i) {
        // Values arrive unchanged, whereas ActBias would have turned each into 1.
        EXPECT_EQ(*net->GetLayer(1)->activation(i), in[i]);
    }
}

TEST(LayerPropagation, OnlyLowerLayersContribute) {
    // Sets into layer 2 from itself and from the layer above take no part.
    auto net = MakeFourLayer<TBasicNetwork>();
    net->Connect(2, 2);
    net->Connect(3, 2);
    net->NConnections(2, 2)->Randomize(5.0, 5.0);
    net->NConnections(3, 2)->Randomize(5.0, 5.0);
    net->NConnections(1, 2)->Randomize(1.0, 1.0);
    const double in[] = {1.0, 2.0, 3.0};
    double out[1];
    net->ForwardRecall(in, out, nullptr);
    // Only the set from layer 1 counts: inputs 1 + 2 + 3 through unit weights give 6.0 at each
    // neuron, and the 5.0 weights from layers 2 and 3 add nothing.
    EXPECT_EQ(*net->GetLayer(2)->activation(0), 6.0);
    EXPECT_EQ(*net->GetLayer(2)->activation(1), 6.0);
}

TEST(LayerFunctions, GetActAllFindsOrStoresTheCommonFunction) {
    TBasicNetwork net(1);
    TSimpleLayer empty(&net, 0, 0);
    // A layer with no neurons reports its stored layer-wide function, ActNull here, and AddNode
    // hands that function to the new neuron.
    EXPECT_EQ(empty.GetActAll(), ActNull);
    empty.AddNode(0);  // a new neuron takes the stored layer-wide function
    EXPECT_EQ(empty.GetNeuron(0)->GetActivationFn(), ActNull);

    TSimpleLayer fresh(&net, 0, 3);
    // New neurons start with ActError, which GetActAll reports as the common function.
    EXPECT_EQ(fresh.GetActAll(), ActError);

    TSimpleLayer layer(&net, 0, 3);
    layer.SetActivationFnAll(ActTanh);
    EXPECT_EQ(layer.GetActAll(), ActTanh);
    layer.GetNeuron(1)->SetActivationFn(ActSigmoid);
    // Once neurons differ there is no common function and GetActAll returns null. Making them
    // agree again restores ActTanh, so for a non-empty layer the answer follows the neurons'
    // current functions.
    EXPECT_EQ(layer.GetActAll(), nullptr);
    layer.GetNeuron(1)->SetActivationFn(ActTanh);
    EXPECT_EQ(layer.GetActAll(), ActTanh);

    TSimpleInputLayer input(&net, 0, 2);
    // An input layer gives its neurons ActLinear.
    EXPECT_EQ(input.GetActAll(), ActLinear);
    EXPECT_EQ(input.GetNeuron(1)->GetActivationFn(), ActLinear);
}

TEST(LayerNodes, AddNodeMovesTheNeuronsAndPlacesTheNewOne) {
    auto net = MakeFourLayer<TBasicNetwork>(0, 3, 3, 1);
    TBasicLayer& layer = *net->GetLayer(2);
    layer.SetActivationFnAll(ActSigmoid);
    std::vector<TBasicNeuron*> before;
    for (long i = 0; i < 3; ++i) {
        *layer.activation(i) = 0.1 * (i + 1);
        before.push_back(layer.GetNeuron(i));
    }
    // Inserts at index 1 of layer 2. The neurons at 1 and 2 move to 2 and 3 as the same objects
    // and keep their activation values.
    net->AddNode(2, 1, 0.0, 0.0, true);

    ASSERT_EQ(layer.GetNumNeurons(), 4);
    EXPECT_EQ(layer.GetNeuron(0), before[0]);
    EXPECT_EQ(layer.GetNeuron(2), before[1]);
    EXPECT_EQ(layer.GetNeuron(3), before[2]);
    // The new neuron takes the layer-wide ActSigmoid and starts with activation 0.
    EXPECT_EQ(layer.GetNeuron(1)->GetActivationFn(), ActSigmoid);
    EXPECT_EQ(*layer.activation(1), 0.0);
    // 0.1 x 3 was the value of the old neuron 2, now at index 3.
    EXPECT_EQ(*layer.activation(3), 0.1 * 3);
    ExpectPlaced(layer, 4);

    // After the insertion the order is old 0, new, old 1, old 2. Removing index 0 leaves old 1 at
    // index 1 again.
    net->RemoveNode(2, 0);
    ASSERT_EQ(layer.GetNumNeurons(), 3);
    EXPECT_EQ(layer.GetNeuron(1), before[1]);
    ExpectPlaced(layer, 3);

    // Many insertions at the front reallocate the activations: every slot follows.
    for (int i = 0; i < 40; ++i) {
        // Forty front insertions grow layer 2 from 3 to 43 neurons.
        net->AddNode(2, 0, 0.0, 0.0, true);
    }
    ExpectPlaced(layer, 43);
}

TEST(LayerNodes, AGainLayerGivesTheNewNeuronTheGainOfNeuronZero) {
    TBasicNetwork net(1);
    TGainLayer empty(&net, 0, 0, 4.0);
    // With no neuron 0 to copy, the new neuron gets ActError and gain 1.0, not the 4.0 given to
    // the constructor.
    empty.AddNode(0);
    EXPECT_EQ(static_cast<TGainNeuron*>(empty.GetNeuron(0))->Gain(), 1.0);
    EXPECT_EQ(empty.GetNeuron(0)->GetActivationFn(), ActError);

    TGainLayer layer(&net, 0, 2, 1.0);
    static_cast<TGainNeuron*>(layer.GetNeuron(0))->Gain() = 2.5;
    static_cast<TGainNeuron*>(layer.GetNeuron(1))->Gain() = 3.0;
    // Inserting at 0 copies neuron 0's gain of 2.5 into the new neuron, while the old neurons
    // shift to 1 and 2 keeping 2.5 and 3.0.
    layer.AddNode(0);
    EXPECT_EQ(static_cast<TGainNeuron*>(layer.GetNeuron(0))->Gain(), 2.5);
    EXPECT_EQ(static_cast<TGainNeuron*>(layer.GetNeuron(1))->Gain(), 2.5);
    EXPECT_EQ(static_cast<TGainNeuron*>(layer.GetNeuron(2))->Gain(), 3.0);
    ExpectPlaced(layer, 3);
    // SetGainAll overwrites every gain, the copied one included.
    layer.SetGainAll(0.5);
    EXPECT_EQ(static_cast<TGainNeuron*>(layer.GetNeuron(2))->Gain(), 0.5);
}

TEST(LayerClone, ACloneHasZeroActivationsAndEverythingElseCopied) {
    TBasicNetwork source(3);
    TBasicNetwork target(3);
    // The gain layer gets mixed functions, a changed gain and set dimensions. Both layers hold
    // nonzero activations, so the clone's zeros show that activations are not copied.
    auto gain = std::make_unique<TGainLayer>(&source, 2, 2, 1.0);
    gain->GetNeuron(0)->SetActivationFn(ActGainTanh);
    gain->GetNeuron(1)->SetActivationFn(ActSigmoid);
    static_cast<TGainNeuron*>(gain->GetNeuron(1))->Gain() = 7.0;
    gain->SetDimensions({2, 1});
    *gain->activation(0) = 0.3;
    *gain->activation(1) = 0.7;

    auto input = std::make_unique<TSimpleInputLayer>(&source, 1, 2);
    *input->activation(0) = 0.3;

    const std::unique_ptr<TBasicLayer> originals[] = {std::move(gain), std::move(input)};
    for (const auto& original : originals) {
        // DeepClone builds the copy for the target network. Type, layer number, dimensions, common
        // function, and each neuron's function and parameters carry over.
        auto clone = original->DeepClone(&target);
        SCOPED_TRACE(original->GetLayerNType());
        EXPECT_STREQ(clone->GetLayerNType(), original->GetLayerNType());
        EXPECT_EQ(clone->GetNetwork(), &target);
        EXPECT_EQ(clone->GetLayerNum(), original->GetLayerNum());
        EXPECT_EQ(clone->GetDimensions(), original->GetDimensions());
        EXPECT_EQ(clone->GetActAll(), original->GetActAll());
        ASSERT_EQ(clone->GetNumNeurons(), 2);
        for (long i = 0; i < 2; ++i) {
            TBasicNeuron* c = clone->GetNeuron(i);
            TBasicNeuron* o = original->GetNeuron(i);
            EXPECT_EQ(*clone->activation(i), 0.0);
            EXPECT_EQ(c->GetActivationFn(), o->GetActivationFn());
            EXPECT_EQ(c->GetParameterNumber(), o->GetParameterNumber());
            // Neurons reporting one parameter must agree on its value and name it Gain; neuron 1
            // of the gain layer carries 7.0.
            if (o->GetParameterNumber() == 1) {
                double cp = 0, op = 0;
                c->GetParameters(&cp);
                o->GetParameters(&op);
                EXPECT_EQ(cp, op);
                EXPECT_EQ(c->GetParamName(0), "Gain");
            }
        }
        // The cloned neurons must point at the clone's own layer and slots, not the original's.
        ExpectPlaced(*clone, 2);
    }
}
