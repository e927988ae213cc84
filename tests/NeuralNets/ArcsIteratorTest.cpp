/*
 * Checks the iterators that step over the arcs feeding one neuron. The all-arcs form visits every
 * existing set into the neuron's layer, ordered by from layer and then by from node, going
 * forwards or back. The layer form stays on a single set. Each step exposes the from layer, node
 * and neuron, the to side, and a pointer into the set's own weight storage.
 */
#include "NeuralNets/ArcsIterator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "NetTestSupport.h"
#include "NeuralNets/BasicNetwork.h"

namespace {

// Layer 0: one bias neuron; layer 1: three inputs; layer 2: one output.
// Dense sets 0->2 and 1->2.
std::unique_ptr<TConnectedNetwork> BiasAndInputs() {
    // Layer sizes 1, 3 and 1 give the walk into the output neuron 1 + 3 = 4 arcs.
    const long sizes[] = {1, 3, 1};
    auto net = std::make_unique<TConnectedNetwork>(3, sizes);
    net->Connect(0, 2);
    net->Connect(1, 2);
    TagWeights(*net->NConnections(0, 2));
    TagWeights(*net->NConnections(1, 2));
    return net;
}

using Arc = std::pair<long, long>;  // (from layer, from node)

}  // namespace

TEST(AllArcsIterator, WalksEveryExistingSetIntoTheNeuronBothWays) {
    auto net = BiasAndInputs();
    auto it = TInAllArcsIterator::CreateNew(net.get());
    ASSERT_NE(it, nullptr);
    // InitByNeuron places the iterator before the first arc, so nothing is valid or trainable
    // until Next succeeds.
    it->InitByNeuron(*net->GetLayer(2)->GetNeuron(0));
    EXPECT_FALSE(it->IsValid());
    EXPECT_FALSE(it->IsTrainable());
    EXPECT_EQ(it->ToLayer(), 2);
    EXPECT_EQ(it->ToNeuron(), net->GetLayer(2)->GetNeuron(0));

    std::vector<Arc> forward;
    while (it->Next()) {
        EXPECT_TRUE(it->IsTrainable());
        EXPECT_EQ(it->ToNode(), 0);
        EXPECT_EQ(it->FromNeuron(), net->GetLayer(it->FromLayer())->GetNeuron(it->FromNode()));
        // Weight must be the set's own cell pointer. That is what lets the write below reach what
        // NWeight reads.
        EXPECT_EQ(it->Weight(), net->NConnections(it->FromLayer(), 2)->NWeight(it->FromNode(), 0));
        forward.emplace_back(it->FromLayer(), it->FromNode());
        *it->Weight() = 10.0 * it->FromLayer() + it->FromNode();  // writes through to the set
    }
    // Arcs come by from layer, then from node: (0,0) from the bias layer, then the three inputs.
    EXPECT_EQ(forward, (std::vector<Arc>{{0, 0}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_FALSE(it->IsValid());

    std::vector<Arc> backward;
    while (it->Prev()) {
        backward.emplace_back(it->FromLayer(), it->FromNode());
    }
    // Prev retraces the same four arcs in reverse and, like Next, ends in an invalid state.
    EXPECT_EQ(backward, (std::vector<Arc>{{1, 2}, {1, 1}, {1, 0}, {0, 0}}));
    EXPECT_FALSE(it->IsValid());
    // Traced writes: 10 * 0 + 0 = 0 for (0,0) and 10 * 1 + 2 = 12 for (1,2).
    EXPECT_EQ(*net->NConnections(0, 2)->NWeight(0, 0), 0.0);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(2, 0), 12.0);

    // Stepping on after the walk ran off the front looks for the next set
    // from where it stopped (layer 0 was the last one looked at).
    ASSERT_TRUE(it->Next());
    EXPECT_EQ(Arc(it->FromLayer(), it->FromNode()), Arc(1, 0));
}

TEST(AllArcsIterator, SkipsEmptySetsAndLayersWithoutNeurons) {
    // Layer 0 has no neurons and layer 1 has no set into layer 3, so only the sets from layers 2
    // and 3 contribute, with 3 + 1 arcs.
    const long sizes[] = {0, 2, 3, 1};
    TConnectedNetwork net(4, sizes);
    net.Connect(0, 3);  // from a layer without neurons
    net.Connect(2, 3);
    net.Connect(3, 3);  // from the to layer itself
    TConnInAllArcsIterator it(&net);
    it.Initialize(3, 0);
    std::vector<Arc> arcs;
    while (it.Next()) {
        arcs.emplace_back(it.FromLayer(), it.FromNode());
    }
    EXPECT_EQ(arcs, (std::vector<Arc>{{2, 0}, {2, 1}, {2, 2}, {3, 0}}));
}

TEST(LayerArcsIterator, WalksTheArcsFromOneLayer) {
    const long sizes[] = {0, 2, 3};
    TConnectedNetwork net(3, sizes);
    net.Connect(1, 2);
    TagWeights(*net.NConnections(1, 2));
    TConnInLayerArcsIterator it(&net);
    // IsValid already reports true after Initialize, yet Prev fails and the first Next lands on
    // from node 0.
    it.Initialize(2, 1, 1);
    EXPECT_TRUE(it.IsValid());
    EXPECT_FALSE(it.Prev());
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.FromNode(), 0);
    // Tag(0, 1) shows the walk reads the cells of to node 1.
    EXPECT_EQ(*it.Weight(), Tag(0, 1));
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.FromNeuron(), net.GetLayer(1)->GetNeuron(1));
    EXPECT_EQ(*it.Weight(), Tag(1, 1));
    // Unlike the all-arcs walk, a failed Next here leaves the iterator on its last arc.
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.FromNode(), 1);  // nothing moved
    ASSERT_TRUE(it.Prev());
    EXPECT_EQ(it.FromNode(), 0);
    EXPECT_FALSE(it.Prev());

    // InitByNeuron walks the arcs from layer 0, which here has none.
    it.InitByNeuron(*net.GetLayer(2)->GetNeuron(2));
    EXPECT_EQ(it.ToNode(), 2);
    EXPECT_FALSE(it.IsValid());
    EXPECT_FALSE(it.Next());
}

TEST(LayerArcsIterator, StepsThroughNeuronsOfAnyClass) {
    // The three layers are of three classes, and the walk has to reach each neuron whatever its
    // class.
    TConnectedNetwork net(3);
    net.SetLayer(0, std::make_unique<TGainLayer>(&net, 0, 3, 2.0));
    net.SetLayer(1, std::make_unique<TSimpleInputLayer>(&net, 1, 1));
    net.SetLayer(2, std::make_unique<TSimpleLayer>(&net, 2, 1));
    net.Connect(0, 2);
    TConnInLayerArcsIterator it(&net);
    it.Initialize(2, 0, 0);
    for (long f = 0; f < 3; ++f) {
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.FromNeuron(), net.GetLayer(0)->GetNeuron(f));
    }
    EXPECT_FALSE(it.Next());
}

TEST(ArcsIteratorFactories, BothCreateTheConnectedNetworksAllArcsIterator) {
    auto net = BiasAndInputs();
    auto fromLayer = TInLayerArcsIterator::CreateNew(net.get());
    // On a connected network, TInLayerArcsIterator::CreateNew yields the same all-arcs class as
    // CreateItNewInAll.
    ASSERT_NE(dynamic_cast<TConnInAllArcsIterator*>(fromLayer.get()), nullptr);
    auto all = net->CreateItNewInAll();
    ASSERT_NE(dynamic_cast<TConnInAllArcsIterator*>(all.get()), nullptr);
}
