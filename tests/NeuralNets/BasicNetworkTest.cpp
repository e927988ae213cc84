/*
 * Exercises the network as a whole. It covers the flat weight list built set by set in from-layer
 * then to-layer order, random draws, connecting and disconnecting layer pairs, and forward recall.
 * It also covers adding and removing neurons and layers with the weight grids reshaped to match,
 * copying, neuron numbering and per-node weight walks. Most tests build the four-layer network
 * from the support header with pruneable sets (TBasicNetwork) or dense ones (TConnectedNetwork).
 * They compare exact values, so every order of sets, cells and random draws is pinned.
 */
#include "NeuralNets/BasicNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NetTestSupport.h"
#include "NeuralNets/IterateObj.h"

namespace {

// The buffer is sized by GetNumWeights for the same selection that GetWeights then fills.
std::vector<double> AllWeightsOf(TBasicNetwork& net) {
    std::vector<double> w(static_cast<std::size_t>(net.GetNumWeights(AllWeights)));
    net.GetWeights(w.data(), AllWeights);
    return w;
}

std::vector<double> Recall(TBasicNetwork& net, const std::vector<double>& in) {
    // The output buffer is as long as the output layer, which is what ForwardRecall copies out.
    std::vector<double> out(static_cast<std::size_t>(net.GetLayer(net.GetOutputLayer())->GetNumNeurons()));
    net.ForwardRecall(in.data(), out.data(), nullptr);
    return out;
}

}  // namespace

TEST(NetworkWeights, ListsSetsByFromLayerThenToLayer) {
    auto net = MakeFourLayer<TConnectedNetwork>();
    TagWeights(*net->NConnections(1, 2));
    *net->NConnections(2, 3)->NWeight(0, 0) = -1.0;
    *net->NConnections(2, 3)->NWeight(1, 0) = -2.0;
    // The default shape gives 3 * 2 weights from layer 1 to 2 and 2 * 1 from layer 2 to 3. That
    // makes 8, all trainable in dense sets.
    EXPECT_EQ(net->GetNumWeights(AllWeights), 8);
    EXPECT_EQ(net->GetNumWeights(TrainableWeights), 8);
    // Dense sets list their weights from-node major, (0,0), (0,1), (1,0) and on, before the next
    // set follows.
    EXPECT_EQ(AllWeightsOf(*net),
              (std::vector<double>{Tag(0, 0), Tag(0, 1), Tag(1, 0), Tag(1, 1), Tag(2, 0), Tag(2, 1), -1.0, -2.0}));

    // A set from a higher layer to a lower one comes in its from layer's turn.
    net->Connect(3, 0);
    net->GetLayer(0)->SetActivationFnAll(ActLinear);
    std::vector<double> in(8, 0.0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = 100.0 + static_cast<double>(i);
    }
    EXPECT_EQ(net->SetWeights(in.data(), AllWeights), 8);  // layer 0 is empty: 3->0 has no weights
    // Index 7 of in lands on the last weight of set 2 to 3, so it holds 100 + 7.
    EXPECT_EQ(*net->NConnections(2, 3)->NWeight(1, 0), 107.0);
}

TEST(NetworkWeights, TrainableSelectionSkipsFrozenWeightsOfPruneableSets) {
    auto net = MakeFourLayer<TBasicNetwork>();
    net->NConnections(1, 2)->MakeUnTrainable(1, 0);
    net->NConnections(2, 3)->Prune(0, 0);
    // Seven weights exist after one prune, and the frozen (1,0) drops the trainable count to six.
    EXPECT_EQ(net->GetNumWeights(AllWeights), 7);
    EXPECT_EQ(net->GetNumWeights(TrainableWeights), 6);
    const std::vector<double> in = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(net->SetWeights(in.data(), TrainableWeights), 6);
    // to-node major inside the pruneable set, frozen (1,0) skipped
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(0, 0), 1.0);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(1, 0), 0.0);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(2, 0), 2.0);
    // Trace: (0,0)=1, (2,0)=2, (0,1)=3, (1,1)=4 and (2,1)=5. Set 2 to 3 then skips its pruned
    // (0,0) and puts 6 at (1,0). The frozen (1,0) of set 1 to 2 keeps the 0.0 a new set starts
    // with.
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(2, 1), 5.0);
    EXPECT_EQ(*net->NConnections(2, 3)->NWeight(1, 0), 6.0);
}

TEST(NetworkWeights, RandomizeAllDrawsSetBySetInCellOrder) {
    auto net = MakeFourLayer<TConnectedNetwork>();
    net->Connect(3, 2);  // from layer 3: drawn last although it leads downwards
    // Ten draws are taken: 6 for set 1 to 2, 2 for 2 to 3 and 2 for 3 to 2, in that set order.
    const auto d = Draws(3, 6 + 2 + 2, -0.5, 0.5);
    Portable::SeedRandom(3);
    net->RandomizeAll(-0.5, 0.5);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(0, 0), d[0]);
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(1, 0), d[1]);
    // d[3] at (0,1) shows that dense cells are drawn to-node major, unlike the from-node major
    // order GetWeights lists.
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(0, 1), d[3]);
    EXPECT_EQ(*net->NConnections(2, 3)->NWeight(1, 0), d[7]);
    // Set 3 to 2 takes d[8] and d[9], and (0,1) is its second cell.
    EXPECT_EQ(*net->NConnections(3, 2)->NWeight(0, 1), d[9]);
}

TEST(NetworkConnections, ConnectKeepsAnExistingSetAndDisconnectEmptiesTheCell) {
    auto basic = MakeFourLayer<TBasicNetwork>();
    auto connected = MakeFourLayer<TConnectedNetwork>();
    EXPECT_STREQ(basic->NConnections(1, 2)->GetConnectionsNType(), "Pruneable");
    EXPECT_STREQ(connected->NConnections(1, 2)->GetConnectionsNType(), "FullyConnected");
    EXPECT_STREQ(basic->GetNetworkNType(), "Basic");
    EXPECT_STREQ(connected->GetNetworkNType(), "Connected");

    for (TBasicNetwork* net :
         {static_cast<TBasicNetwork*>(basic.get()), static_cast<TBasicNetwork*>(connected.get())}) {
        TBasicConnections* set = net->NConnections(1, 2);
        *set->NWeight(2, 1) = 0.75;
        // Connecting a pair that is already connected keeps the very same set object and its
        // weights.
        net->Connect(1, 2);
        EXPECT_EQ(net->NConnections(1, 2), set);
        EXPECT_EQ(*net->NConnections(1, 2)->NWeight(2, 1), 0.75);
        // Disconnect leaves an Empty set in the cell that still knows its layer pair.
        net->Disconnect(1, 2);
        EXPECT_STREQ(net->NConnections(1, 2)->GetConnectionsNType(), "Empty");
        EXPECT_EQ(net->NConnections(1, 2)->GetFromLayer(), 1);
        EXPECT_EQ(net->NConnections(1, 2)->GetToLayer(), 2);
        // Reconnecting builds a fresh set. The old 0.75 is gone and every flag reads FMaskAll, for
        // the dense kind as well.
        net->Connect(1, 2);
        EXPECT_EQ(*net->NConnections(1, 2)->NWeight(2, 1), 0.0);
        EXPECT_EQ(net->NConnections(1, 2)->ReturnFlags(2, 1), FMaskAll);
    }
}

TEST(NetworkRecall, PropagatesLayerByLayerAndCopiesTheOutputLayer) {
    // Five hidden nodes exercise both the blocked and the trailing rows.
    auto net = MakeFourLayer<TConnectedNetwork>(1, 3, 5, 2);
    net->GetLayer(0)->SetActivationFnAll(ActBias);
    net->GetLayer(2)->SetActivationFnAll(ActTanh);
    net->Connect(0, 2);
    Portable::SeedRandom(11);
    net->RandomizeAll(-1.0, 1.0);
    const std::vector<double> in = {0.3, -0.7, 0.9};

    // Reference: every to node sums from activation x weight in from-node order.
    auto layerSum = [&](long from, long to, const std::vector<double>& acts, std::vector<double>& sums) {
        for (long t = 0; t < static_cast<long>(sums.size()); ++t) {
            double s = 0.0;
            // The summing order matches, because EXPECT_EQ compares doubles exactly and another
            // order could change the last bit.
            for (long f = 0; f < static_cast<long>(acts.size()); ++f) {
                s += *net->NConnections(from, to)->NWeight(f, t) * acts[static_cast<std::size_t>(f)];
            }
            sums[static_cast<std::size_t>(t)] += s;
        }
    };
    std::vector<double> hidden(5, 0.0), output(2, 0.0);
    // Set 0 to 2 is added before set 1 to 2, which is the from-layer order. The bias layer's
    // activation is taken as 1.0.
    layerSum(0, 2, {1.0}, hidden);
    layerSum(1, 2, in, hidden);
    for (double& h : hidden) {
        h = std::tanh(h);
    }
    // The output sums are compared as they are, so the output layer's function has to leave them
    // unchanged.
    layerSum(2, 3, hidden, output);

    EXPECT_EQ(Recall(*net, in), output);
    EXPECT_EQ(Recall(*net, in), output);  // a second pass starts afresh
}

TEST(NetworkRecall, AnOutputLayerWithoutNeuronsWritesNothing) {
    // Layers 0 and 3 have no neurons. out keeps its -5.0 sentinels because nothing is copied into
    // it.
    auto net = MakeFourLayer<TConnectedNetwork>(0, 3, 2, 0);
    const double in[] = {1, 2, 3};
    double out[2] = {-5.0, -5.0};
    net->ForwardRecall(in, out, nullptr);
    EXPECT_EQ(out[0], -5.0);
    EXPECT_EQ(out[1], -5.0);
}

TEST(NetworkNodes, AddNodeGrowsEverySetTouchingTheLayerInDrawOrder) {
    auto net = MakeFourLayer<TConnectedNetwork>();
    TagWeights(*net->NConnections(1, 2));
    TagWeights(*net->NConnections(2, 3));
    TBasicNeuron* oldFirst = net->GetLayer(2)->GetNeuron(0);
    const auto d = Draws(21, 4, -1.0, 1.0);
    Portable::SeedRandom(21);
    // This inserts before neuron 0, with attached weights drawn from [-1, 1], and the old neuron
    // moves to index 1.
    net->AddNode(2, 0, -1.0, 1.0, true);

    ASSERT_EQ(net->GetLayer(2)->GetNumNeurons(), 3);
    EXPECT_EQ(net->GetLayer(2)->GetNeuron(1), oldFirst);
    TBasicConnections& in = *net->NConnections(1, 2);
    TBasicConnections& out = *net->NConnections(2, 3);
    // Layer 2 now holds 3 neurons: 3 * 3 weights go into it and 3 * 1 go out of it.
    EXPECT_EQ(net->GetNumWeights(AllWeights), 9 + 3);
    // The set 1 to 2 gets a new row of three, then 2 to 3 a new column of one.
    EXPECT_EQ(*in.NWeight(0, 0), d[0]);
    EXPECT_EQ(*in.NWeight(1, 0), d[1]);
    EXPECT_EQ(*in.NWeight(2, 0), d[2]);
    EXPECT_EQ(*out.NWeight(0, 0), d[3]);
    // Old cells shift by one to node, so the tag formerly at (f, 0) is now at (f, 1).
    for (long f = 0; f < 3; ++f) {
        EXPECT_EQ(*in.NWeight(f, 1), Tag(f, 0));
        EXPECT_EQ(*in.NWeight(f, 2), Tag(f, 1));
    }
    // In set 2 to 3 the from nodes shift instead, so old (0,0) is now (1,0).
    EXPECT_EQ(*out.NWeight(1, 0), Tag(0, 0));
    EXPECT_EQ(*out.NWeight(2, 0), Tag(1, 0));

    // RemoveNode restores the former shape and weights.
    net->RemoveNode(2, 0);
    auto again = MakeFourLayer<TConnectedNetwork>();
    TagWeights(*again->NConnections(1, 2));
    TagWeights(*again->NConnections(2, 3));
    // Comparing the flat lists checks the shape and every value against a freshly tagged network.
    EXPECT_EQ(AllWeightsOf(*net), AllWeightsOf(*again));
}

TEST(NetworkNodes, AddNodeDrawsForEveryAttachedWeightEvenWithAnEmptyRange) {
    // Each case gives the set kind, whether new weights are attached, how many draws AddNode takes
    // and the flags of the new cells.
    const struct {
        bool pruneable;
        bool attached;
        int draws;
        char flags;
    } cases[] = {
        {false, true, 4, FMaskAll},
        {true, true, 4, FMaskAll},
        {true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pruneable ? (c.attached ? "pruneable attached" : "pruneable detached") : "dense");
        std::unique_ptr<TBasicNetwork> net;
        if (c.pruneable) {
            net = MakeFourLayer<TBasicNetwork>();
        } else {
            net = MakeFourLayer<TConnectedNetwork>();
        }
        Portable::SeedRandom(4);
        // Even a 0.0 to 0.0 range consumes one draw per attached weight: 3 into the new neuron
        // plus 1 out of it.
        net->AddNode(2, 2, 0.0, 0.0, c.attached);
        const int next = Portable::Random();
        // NthDraw(4, c.draws) is the value that follows exactly that many draws, so an extra or
        // missing draw changes next.
        EXPECT_EQ(next, NthDraw(4, c.draws));
        for (long f = 0; f < 3; ++f) {
            // Whatever was drawn, the new weights end at 0.0. Detached ones are pruned and carry
            // flags 0.
            EXPECT_EQ(*net->NConnections(1, 2)->NWeight(f, 2), 0.0);
            EXPECT_EQ(net->NConnections(1, 2)->ReturnFlags(f, 2), c.flags);
        }
        EXPECT_EQ(net->NConnections(2, 3)->ReturnFlags(2, 0), c.flags);
    }
}

TEST(NetworkNodes, ASetFromALayerToItselfGrowsAndShrinksOnBothAxes) {
    for (bool pruneable : {false, true}) {
        SCOPED_TRACE(pruneable ? "pruneable" : "dense");
        std::unique_ptr<TBasicNetwork> net;
        if (pruneable) {
            net = MakeFourLayer<TBasicNetwork>(0, 3, 2, 1);
        } else {
            net = MakeFourLayer<TConnectedNetwork>(0, 3, 2, 1);
        }
        net->Connect(2, 2);
        // This is a 2 by 2 set from layer 2 to itself. Inserting at index 1 shifts both its from
        // nodes and its to nodes.
        TBasicConnections& self = *net->NConnections(2, 2);
        TagWeights(self);
        // The column (2 old to nodes) is drawn first, then the row (3 from nodes).
        const auto d = Draws(8, 5 + 3 + 1, 1.0, 2.0);
        Portable::SeedRandom(8);
        net->AddNode(2, 1, 1.0, 2.0, true);
        // The set holds 3 * 3 weights after the insert.
        ASSERT_EQ(self.GetNumWeights(AllWeights), 9);
        EXPECT_EQ(*self.NWeight(0, 0), Tag(0, 0));
        // Old from node 1 is now from node 2, so Tag(1, 0) sits at (2, 0). The to side moves the
        // same way.
        EXPECT_EQ(*self.NWeight(2, 0), Tag(1, 0));
        EXPECT_EQ(*self.NWeight(0, 2), Tag(0, 1));
        EXPECT_EQ(*self.NWeight(2, 2), Tag(1, 1));
        // Draw order: set 1->2 (row of 3), set 2->2 column (to nodes 0 and 2
        // of the old shape), then its row (3), then set 2->3 (column of 1).
        EXPECT_EQ(*net->NConnections(1, 2)->NWeight(0, 1), d[0]);
        EXPECT_EQ(*self.NWeight(1, 0), d[3]);
        EXPECT_EQ(*self.NWeight(1, 2), d[4]);
        EXPECT_EQ(*self.NWeight(0, 1), d[5]);
        EXPECT_EQ(*self.NWeight(1, 1), d[6]);
        EXPECT_EQ(*self.NWeight(2, 1), d[7]);
        EXPECT_EQ(*net->NConnections(2, 3)->NWeight(1, 0), d[8]);

        // Removing neuron 0 shifts old indices 1 and 2 down to 0 and 1.
        net->RemoveNode(2, 0);
        ASSERT_EQ(self.GetNumWeights(AllWeights), 4);
        // Trace: new (0,0) is old (1,1) = d[6], new (1,0) is old (2,1) = d[7], new (0,1) is old
        // (1,2) = d[4], and new (1,1) is old (2,2) = Tag(1,1).
        EXPECT_EQ(*self.NWeight(0, 0), d[6]);
        EXPECT_EQ(*self.NWeight(1, 0), d[7]);
        EXPECT_EQ(*self.NWeight(0, 1), d[4]);
        EXPECT_EQ(*self.NWeight(1, 1), Tag(1, 1));
    }
}

TEST(NetworkNodes, RemoveAllUnconnectedNodesDropsHiddenNeuronsWithoutOutgoingWeights) {
    // Layer sizes are 1, 3, 3 and 1, with pruneable sets so that single weights can be pruned.
    auto net = MakeFourLayer<TBasicNetwork>(1, 3, 3, 1);
    net->Connect(0, 2);  // the bias neuron in layer 0 has outgoing weights
    TagWeights(*net->NConnections(2, 3));
    net->NConnections(2, 3)->Prune(1, 0);  // hidden neuron 1's only outgoing weight
    for (long t = 0; t < 3; ++t) {
        net->NConnections(1, 2)->Prune(0, t);  // input neuron 0 has none either
    }
    net->NConnections(0, 2)->MakeUnTrainable(0, 1);  // frozen weights still count

    // Only hidden neuron 1 goes. Input neuron 0 and the output neuron also lack outgoing weights
    // but stay, and the bias neuron keeps its weights into layer 2.
    EXPECT_EQ(net->RemoveAllUnconnectedNodes(), 1);
    EXPECT_EQ(net->GetLayer(0)->GetNumNeurons(), 1);
    EXPECT_EQ(net->GetLayer(1)->GetNumNeurons(), 3);
    EXPECT_EQ(net->GetLayer(2)->GetNumNeurons(), 2);
    EXPECT_EQ(net->GetLayer(3)->GetNumNeurons(), 1);
    // Old hidden neuron 2 moved to index 1 and took its Tag(2, 0) with it.
    EXPECT_EQ(*net->NConnections(2, 3)->NWeight(1, 0), Tag(2, 0));

    // Weights into a neuron do not keep it; a layer-0 neuron is examined too.
    net->Disconnect(0, 2);
    // With set 0 to 2 gone, the bias neuron has no outgoing weights and is removed.
    EXPECT_EQ(net->RemoveAllUnconnectedNodes(), 1);
    EXPECT_EQ(net->GetLayer(0)->GetNumNeurons(), 0);
}

TEST(NetworkLayers, AddLayerAndRemoveLayerRenumberLayersSetsAndNeurons) {
    auto net = MakeFourLayer<TConnectedNetwork>();
    TagWeights(*net->NConnections(1, 2));
    TBasicConnections* set12 = net->NConnections(1, 2);
    TBasicLayer* hidden = net->GetLayer(2);
    // Inserting a 2-neuron layer at 0 renumbers every later layer, its neurons and its sets by
    // one.
    net->AddLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 2));

    EXPECT_EQ(net->GetNumLayers(), 5);
    EXPECT_EQ(net->GetInputLayer(), 2);
    EXPECT_EQ(net->GetOutputLayer(), 4);
    // The set object itself moves to cell (2, 3) and records its new layer numbers.
    EXPECT_EQ(net->NConnections(2, 3), set12);
    EXPECT_EQ(set12->GetFromLayer(), 2);
    EXPECT_EQ(set12->GetToLayer(), 3);
    EXPECT_EQ(*net->NConnections(2, 3)->NWeight(2, 1), Tag(2, 1));
    EXPECT_EQ(net->GetLayer(3), hidden);
    EXPECT_EQ(hidden->GetLayerNum(), 3);
    EXPECT_EQ(hidden->GetNeuron(1)->GetLayer(), 3);
    // The new layer starts unconnected, and every cell, the empty ones included, reports its own
    // coordinates.
    for (long j = 0; j < 5; ++j) {
        EXPECT_FALSE(net->NConnections(0, j)->Exists());
        EXPECT_FALSE(net->NConnections(j, 0)->Exists());
        for (long k = 0; k < 5; ++k) {
            EXPECT_EQ(net->NConnections(j, k)->GetFromLayer(), j);
            EXPECT_EQ(net->NConnections(j, k)->GetToLayer(), k);
        }
    }
    const std::vector<double> in = {1, 2, 3};
    EXPECT_EQ(Recall(*net, in).size(), 1u);

    // A layer in the middle, then both removed again.
    net->AddLayer(3, std::make_unique<TGainLayer>(net.get(), 3, 1, 1.0));
    EXPECT_EQ(net->GetOutputLayer(), 5);
    EXPECT_EQ(net->NConnections(2, 4), set12);
    // Removing the middle layer first and then layer 0 restores the four-layer numbering and the
    // set 2 to 3 into the output layer.
    net->RemoveLayer(3);
    net->RemoveLayer(0);
    EXPECT_EQ(net->GetNumLayers(), 4);
    EXPECT_EQ(net->GetInputLayer(), 1);
    EXPECT_EQ(net->GetOutputLayer(), 3);
    EXPECT_EQ(net->NConnections(1, 2), set12);
    EXPECT_EQ(set12->GetFromLayer(), 1);
    EXPECT_EQ(hidden->GetNeuron(0)->GetLayer(), 2);
    EXPECT_TRUE(net->NConnections(2, 3)->Exists());
}

TEST(NetworkCopy, ACopyRecallsAlikeAndIsIndependent) {
    auto net = MakeFourLayer<TConnectedNetwork>(1, 3, 2, 1);
    net->GetLayer(0)->SetActivationFnAll(ActBias);
    net->GetLayer(2)->SetActivationFnAll(ActSigmoid);
    net->Connect(0, 2);
    Portable::SeedRandom(2);
    net->RandomizeAll(-1.0, 1.0);
    // The extra name goes into the original's registry only.
    net->GetFnRegistry()["custom"] = ActTanh;
    const std::vector<double> in = {0.5, 0.25, -1.0};
    const auto before = Recall(*net, in);

    // Both copy construction and assignment are checked. The self-assignment below has to leave
    // assigned intact.
    TConnectedNetwork copy(*net);
    TConnectedNetwork assigned;
    assigned = *net;
    assigned = assigned;  // self-assignment changes nothing
    for (TBasicNetwork* c : {static_cast<TBasicNetwork*>(&copy), static_cast<TBasicNetwork*>(&assigned)}) {
        // The copy's layers and sets point back to the copy, not to net.
        EXPECT_EQ(c->GetLayer(2)->GetNetwork(), c);
        EXPECT_EQ(c->NConnections(1, 2)->GetNetwork(), c);
        EXPECT_EQ(c->GetInputLayer(), 1);
        EXPECT_EQ(*c->GetLayer(2)->activation(0), 0.0);  // activations are not copied
        EXPECT_EQ(Recall(*c, in), before);
        // The copy's registry holds only the standard functions.
        EXPECT_EQ(c->GetFnRegistry().StringToActFn("custom"), ActError);
    }
    // Randomizing and reshaping the original afterwards must not reach either copy.
    net->RandomizeAll(5.0, 5.0);
    net->AddNode(2, 0, 0.0, 0.0, true);
    EXPECT_EQ(Recall(copy, in), before);
    EXPECT_EQ(Recall(assigned, in), before);
}

TEST(NetworkNeurons, NumbersNeuronsAcrossLayers) {
    auto net = MakeFourLayer<TBasicNetwork>(1, 3, 2, 1);
    // 1 + 3 + 2 + 1 = 7 neurons, numbered through the layers in order.
    EXPECT_EQ(net->GetNumNeurons(), 7);
    EXPECT_EQ(net->GetNeuron(0), net->GetLayer(0)->GetNeuron(0));
    EXPECT_EQ(net->GetNeuron(3), net->GetLayer(1)->GetNeuron(2));
    // Index 4 is the first neuron after the 1 + 3 neurons of layers 0 and 1.
    EXPECT_EQ(net->GetNeuron(4), net->GetLayer(2)->GetNeuron(0));
    EXPECT_EQ(net->GetNeuron(6), net->GetLayer(3)->GetNeuron(0));
}

TEST(NetworkNeurons, NodeWalksCoverEverySetIntoOrOutOfTheNode) {
    auto net = MakeFourLayer<TBasicNetwork>(1, 3, 2, 1);
    net->Connect(0, 2);
    net->Connect(2, 2);
    TIterateObjGetNumWeights into;
    net->IterateWeightsToNodeAll(into, 2, 1, AllWeights);
    // Into hidden node 1 come 1 weight from the bias layer, 3 from the inputs and 2 from the self
    // set.
    EXPECT_EQ(into.GetCount(), 1 + 3 + 2);
    TIterateObjGetNumWeights outOf;
    net->IterateWeightsFromNodeAll(outOf, 2, 1, AllWeights);
    // Out of it go 2 weights in the self set and 1 to the output layer.
    EXPECT_EQ(outOf.GetCount(), 2 + 1);
}

TEST(NetworkLifetime, AHalfBuiltNetworkIsReleasedWhole) {
    auto net = std::make_unique<TBasicNetwork>(5);
    // Only layers 1 and 3 of the five are set before the network is released.
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, 4));
    net->SetLayer(3, std::make_unique<TGainLayer>(net.get(), 3, 2, 1.0));
    net->Connect(1, 3);
    net.reset();  // the sanitizer build checks that nothing leaks or is misread
    SUCCEED();
}
