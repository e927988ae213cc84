#include "NeuralNets/Connections.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"
#include "NetTestSupport.h"

namespace {

// Two layers: 0 with two neurons (from), 1 with three (to).
class TwoByThree : public testing::Test {
protected:
    TwoByThree() : net(2) {
        net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 2));
        net.SetLayer(1, std::make_unique<TSimpleLayer>(&net, 1, 3));
    }
    template <class Set>
    Set& Install() {
        net.SetConnections(0, 1, std::make_unique<Set>(&net, 0, 1));
        return static_cast<Set&>(*net.NConnections(0, 1));
    }
    TBasicNetwork net;
};

// Records (from node, to node, weight, trainable) of every step.
struct Step {
    long from, to;
    double weight;
    bool trainable;
    bool operator==(const Step& o) const {
        return from == o.from && to == o.to && weight == o.weight && trainable == o.trainable;
    }
};

class TRecorder : public TIterateObj {
public:
    void Step() override { steps.push_back({FromNode(), ToNode(), *Weight(), IsTrainable()}); }
    std::vector<::Step> steps;
};

std::vector<double> TagsInOrder(const std::vector<std::pair<long, long>>& order) {
    std::vector<double> v;
    for (const auto& ft : order) {
        v.push_back(Tag(ft.first, ft.second));
    }
    return v;
}

}  // namespace

TEST_F(TwoByThree, DenseAndPruneableSetsListTheirWeightsInDifferentOrders) {
    const struct {
        const char* kind;
        std::vector<std::pair<long, long>> order;
    } cases[] = {
        {"FullyConnected", {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
        {"Pruneable", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TBasicConnections& set = std::string(c.kind) == "Pruneable"
                                     ? static_cast<TBasicConnections&>(Install<TPrunedConnections>())
                                     : Install<TConnectedConnections>();
        EXPECT_STREQ(set.GetConnectionsNType(), c.kind);
        TagWeights(set);
        std::vector<double> out(6, -1.0);
        EXPECT_EQ(set.GetWeights(out.data(), AllWeights), 6);
        EXPECT_EQ(out, TagsInOrder(c.order));

        // SetWeights reads the same layout back.
        std::vector<double> in = {10, 11, 12, 13, 14, 15};
        EXPECT_EQ(set.SetWeights(in.data(), TrainableWeights), 6);
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            EXPECT_EQ(*set.NWeight(c.order[k].first, c.order[k].second), in[k]);
        }
    }
}

TEST_F(TwoByThree, PruneFreezeAndAttachMoveAWeightBetweenItsStates) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    EXPECT_EQ(set.GetNumWeights(AllWeights), 6);
    EXPECT_EQ(set.GetAllFlags(), std::vector<char>(6, FMaskAll));

    set.Prune(1, 2);
    EXPECT_FALSE(set.IsValid(1, 2));
    EXPECT_FALSE(set.IsTrainable(1, 2));
    EXPECT_EQ(set.ReturnFlags(1, 2), 0);
    EXPECT_EQ(*set.NWeight(1, 2), 0.0);
    EXPECT_EQ(set.GetNumWeights(AllWeights), 5);
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 5);

    set.MakeUnTrainable(0, 1);
    EXPECT_EQ(set.ReturnFlags(0, 1), FMaskExists);
    EXPECT_TRUE(set.IsValid(0, 1));
    EXPECT_FALSE(set.IsTrainable(0, 1));
    EXPECT_EQ(set.GetNumWeights(AllWeights), 5);
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 4);
    set.Randomize(-1.0, 1.0);
    EXPECT_EQ(*set.NWeight(0, 1), Tag(0, 1));  // frozen weights keep their value
    EXPECT_EQ(*set.NWeight(1, 2), 0.0);        // so do pruned ones
    set.MakeTrainable(0, 1);
    EXPECT_EQ(set.ReturnFlags(0, 1), FMaskAll);

    set.MakeTrainable(1, 2);  // a pruned weight stays pruned
    EXPECT_EQ(set.ReturnFlags(1, 2), 0);

    *set.NWeight(0, 0) = 0.25;
    set.Attach(0, 0);  // an existing weight keeps its value
    EXPECT_EQ(*set.NWeight(0, 0), 0.25);
    *set.NWeight(1, 2) = 9.0;
    set.Attach(1, 2);  // a pruned one returns trainable at 0.0
    EXPECT_EQ(set.ReturnFlags(1, 2), FMaskAll);
    EXPECT_EQ(*set.NWeight(1, 2), 0.0);
}

TEST_F(TwoByThree, AggregateSkipsPrunedWeightsOnly) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    set.Prune(1, 2);
    *set.NWeight(1, 2) = 100.0;  // a pruned weight with a value still counts for nothing
    set.MakeUnTrainable(0, 0);   // frozen weights count
    *net.GetLayer(0)->activation(0) = 2.0;
    *net.GetLayer(0)->activation(1) = -1.0;
    double to[3] = {1.0, 1.0, 1.0};
    set.Aggregate(to);
    EXPECT_EQ(to[0], 1.0 + 2.0 * Tag(0, 0) - Tag(1, 0));
    EXPECT_EQ(to[1], 1.0 + 2.0 * Tag(0, 1) - Tag(1, 1));
    EXPECT_EQ(to[2], 1.0 + 2.0 * Tag(0, 2));
}

TEST_F(TwoByThree, RandomizeDrawsOnePerSelectedWeightInStorageOrder) {
    {
        TConnectedConnections& dense = Install<TConnectedConnections>();
        const auto expected = Draws(5, 6, -1.0, 1.0);
        Portable::SeedRandom(5);
        dense.Randomize(-1.0, 1.0);
        long k = 0;
        for (long t = 0; t < 3; ++t) {
            for (long f = 0; f < 2; ++f) {
                EXPECT_EQ(*dense.NWeight(f, t), expected[static_cast<std::size_t>(k++)]);
            }
        }
    }
    {
        TPrunedConnections& pruned = Install<TPrunedConnections>();
        pruned.MakeUnTrainable(0, 0);
        pruned.Prune(1, 2);
        const auto expected = Draws(5, 4, 0.0, 2.0);
        Portable::SeedRandom(5);
        pruned.Randomize(0.0, 2.0);
        const std::pair<long, long> order[] = {{1, 0}, {0, 1}, {1, 1}, {0, 2}};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(*pruned.NWeight(order[k].first, order[k].second), expected[k]);
        }
        const int next = Portable::Random();
        EXPECT_EQ(next, NthDraw(5, 4));
    }
    // min == max: every selected weight becomes min and nothing is drawn.
    for (int kind = 0; kind < 2; ++kind) {
        TBasicConnections& set = kind == 0 ? static_cast<TBasicConnections&>(Install<TConnectedConnections>())
                                           : Install<TPrunedConnections>();
        Portable::SeedRandom(9);
        set.Randomize(0.5, 0.5);
        const int next = Portable::Random();
        EXPECT_EQ(next, NthDraw(9, 0));
        std::vector<double> out(6);
        set.GetWeights(out.data(), AllWeights);
        EXPECT_EQ(out, std::vector<double>(6, 0.5));
    }
}

TEST_F(TwoByThree, WalksVisitRowsColumnsAndAllInOrder) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    set.MakeUnTrainable(1, 1);
    set.Prune(0, 2);

    TRecorder all;
    set.IterateWeightsAll(all, AllWeights);
    EXPECT_EQ(all.steps, (std::vector<Step>{{0, 0, Tag(0, 0), true},
                                            {1, 0, Tag(1, 0), true},
                                            {0, 1, Tag(0, 1), true},
                                            {1, 1, Tag(1, 1), false},
                                            {1, 2, Tag(1, 2), true}}));
    TRecorder trainable;
    set.IterateWeightsAll(trainable, TrainableWeights);
    EXPECT_EQ(trainable.steps.size(), 4u);
    EXPECT_EQ(trainable.GetConnection(), &set);

    TRecorder fromNode;
    set.IterateWeightsFromNode(fromNode, 1, AllWeights);
    EXPECT_EQ(fromNode.steps, (std::vector<Step>{{1, 0, Tag(1, 0), true},
                                                 {1, 1, Tag(1, 1), false},
                                                 {1, 2, Tag(1, 2), true}}));
    TRecorder toNode;
    set.IterateWeightsToNode(toNode, 2, AllWeights);
    EXPECT_EQ(toNode.steps, (std::vector<Step>{{1, 2, Tag(1, 2), true}}));

    // A dense set visits everything, trainable, whatever the selection.
    TConnectedConnections& dense = Install<TConnectedConnections>();
    TRecorder denseFrom;
    dense.IterateWeightsFromNode(denseFrom, 0, TrainableWeights);
    ASSERT_EQ(denseFrom.steps.size(), 3u);
    for (long t = 0; t < 3; ++t) {
        EXPECT_EQ(denseFrom.steps[static_cast<std::size_t>(t)].from, 0);
        EXPECT_EQ(denseFrom.steps[static_cast<std::size_t>(t)].to, t);
        EXPECT_TRUE(denseFrom.steps[static_cast<std::size_t>(t)].trainable);
    }
}

TEST_F(TwoByThree, FlagsGoOutAndComeBackInWalkingOrder) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    set.MakeUnTrainable(0, 1);
    set.Prune(1, 1);
    const std::vector<char> flags = set.GetAllFlags();
    EXPECT_EQ(flags, (std::vector<char>{FMaskAll, FMaskAll, FMaskExists, FMaskAll, FMaskAll}));

    // Any byte may be stored; the walk then follows the new flags.
    const char mixed[] = {FMaskExists, FMaskTrainable, FMaskAll, 0, FMaskAll};
    set.SetAllFlags(mixed);
    EXPECT_EQ(set.ReturnFlags(0, 0), FMaskExists);
    EXPECT_EQ(set.ReturnFlags(1, 0), FMaskTrainable);
    EXPECT_EQ(set.ReturnFlags(0, 1), FMaskAll);
    EXPECT_EQ(set.ReturnFlags(0, 2), 0);
    EXPECT_EQ(set.ReturnFlags(1, 2), FMaskAll);
    EXPECT_EQ(set.GetNumWeights(AllWeights), 3);

    set.SetAllUntrainable();
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 0);
    EXPECT_EQ(set.GetAllFlags(), (std::vector<char>{FMaskExists, FMaskExists, FMaskExists}));

    // A set without flags reports every weight as FMaskAll.
    TConnectedConnections& dense = Install<TConnectedConnections>();
    EXPECT_EQ(dense.GetAllFlags(), std::vector<char>(6, FMaskAll));
    dense.SetAllFlags(std::vector<char>(6, FMaskExists).data());
    EXPECT_EQ(dense.ReturnFlags(0, 0), FMaskAll);
}

TEST_F(TwoByThree, AnEmptySetHasNoWeights) {
    TEmptyConnections& set = Install<TEmptyConnections>();
    EXPECT_FALSE(set.Exists());
    EXPECT_EQ(set.GetNumWeights(AllWeights), 0);
    double out = 7.0;
    EXPECT_EQ(set.GetWeights(&out, AllWeights), 0);
    EXPECT_EQ(out, 7.0);
    EXPECT_FALSE(set.IsValid(0, 0));
    EXPECT_FALSE(set.IsTrainable(0, 0));
    EXPECT_TRUE(set.GetAllFlags().empty());
    TRecorder walk;
    set.IterateWeightsAll(walk, AllWeights);
    EXPECT_TRUE(walk.steps.empty());
    double to[3] = {1, 2, 3};
    set.Aggregate(to);
    EXPECT_EQ(to[2], 3.0);
    EXPECT_STREQ(set.DeepClone(&net)->GetConnectionsNType(), "Empty");
}

TEST_F(TwoByThree, ACloneCopiesWeightsAndFlagsAndIsIndependent) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    set.Prune(0, 1);
    set.MakeUnTrainable(1, 2);
    TBasicNetwork other(2);
    auto clone = set.DeepClone(&other);
    EXPECT_EQ(clone->GetNetwork(), &other);
    EXPECT_EQ(clone->GetFromLayer(), 0);
    EXPECT_EQ(clone->GetToLayer(), 1);
    EXPECT_STREQ(clone->GetConnectionsNType(), "Pruneable");
    for (long t = 0; t < 3; ++t) {
        for (long f = 0; f < 2; ++f) {
            EXPECT_EQ(*clone->NWeight(f, t), *set.NWeight(f, t));
            EXPECT_EQ(clone->ReturnFlags(f, t), set.ReturnFlags(f, t));
        }
    }
    *set.NWeight(0, 0) = 42.0;
    set.Prune(1, 1);
    EXPECT_EQ(*clone->NWeight(0, 0), Tag(0, 0));
    EXPECT_EQ(clone->ReturnFlags(1, 1), FMaskAll);
}

TEST(MultiNetworkWalks, VisitTheSameWeightOfEveryNetworkInStep) {
    auto first = MakeFourLayer<TBasicNetwork>();
    TagWeights(*first->NConnections(1, 2));
    TBasicNetwork second(*first);
    TBasicNetwork third(*first);
    second.NConnections(1, 2)->Randomize(2.0, 2.0);
    third.NConnections(1, 2)->Randomize(3.0, 3.0);
    first->NConnections(1, 2)->Prune(2, 1);

    struct TSum2 : TIterateObj2 {
        void Step() override { visits.push_back({FromNode(), ToNode(), *Weight1() + *Weight2(), IsTrainable()}); }
        std::vector<::Step> visits;
    } two;
    first->NConnections(1, 2)->IterateWeightsAll(two, &second, AllWeights);
    EXPECT_EQ(two.GetConnection2(), second.NConnections(1, 2));
    ASSERT_EQ(two.visits.size(), 5u);  // the pruned weight of the first network is skipped
    EXPECT_EQ(two.visits[0].weight, Tag(0, 0) + 2.0);
    EXPECT_EQ(two.visits[2].from, 2);
    EXPECT_EQ(two.visits[2].to, 0);
    EXPECT_EQ(two.visits[4].from, 1);
    EXPECT_EQ(two.visits[4].to, 1);
    EXPECT_EQ(two.visits[4].weight, Tag(1, 1) + 2.0);

    struct TScale3 : TIterateObj3 {
        void Step() override { *Weight1() = *Weight2() * *Weight3(); }
    } three;
    first->NConnections(1, 2)->IterateWeightsAll(three, &second, &third, AllWeights);
    EXPECT_EQ(*first->NConnections(1, 2)->NWeight(1, 1), 6.0);
    EXPECT_EQ(*first->NConnections(1, 2)->NWeight(2, 1), 0.0);
}

TEST(MultiNetworkWalks, ConstructorsSetTheSetsLayersAndNodesOfEveryNetwork) {
    auto first = MakeFourLayer<TBasicNetwork>();
    TBasicNetwork second(*first);
    TBasicNetwork third(*first);

    // Exposes what the constructors set for the sets' own walks.
    struct TSeen2 : TIterateObj2 {
        using TIterateObj2::TIterateObj2;
        double* FromActivations(int k) const { return fromActivations[k]; }
        double* ToActivations(int k) const { return toActivations[k]; }
    } two(first.get(), &second, 1, 2, 2, 1);
    EXPECT_EQ(two.FromNode(), 2);
    EXPECT_EQ(two.ToNode(), 1);
    EXPECT_EQ(two.GetConnection1(), first->NConnections(1, 2));
    EXPECT_EQ(two.GetConnection2(), second.NConnections(1, 2));
    EXPECT_EQ(two.FromActivations(1), second.GetLayer(1)->ActivationData());
    EXPECT_EQ(two.ToActivations(0), first->GetLayer(2)->ActivationData());

    struct TSeen3 : TIterateObj3 {
        using TIterateObj3::TIterateObj3;
        double* ToActivations(int k) const { return toActivations[k]; }
    } three(first.get(), &second, &third, 2, 3, 0, 1);
    EXPECT_EQ(three.FromNode(), 0);
    EXPECT_EQ(three.ToNode(), 1);
    EXPECT_EQ(three.GetConnection1(), first->NConnections(2, 3));
    EXPECT_EQ(three.GetConnection2(), second.NConnections(2, 3));
    EXPECT_EQ(three.GetConnection3(), third.NConnections(2, 3));
    EXPECT_EQ(three.ToActivations(2), third.GetLayer(3)->ActivationData());
}
