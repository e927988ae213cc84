/*
 * Tests single weight sets between two layers. These are the dense set, which stores no flags, the
 * pruneable set, whose cells can be pruned, frozen or attached, and the empty set. The TwoByThree
 * fixture installs a set of the wanted kind into cell (0, 1), and TRecorder logs each step of a
 * walk. That lets the tests compare exactly the order of weights in GetWeights, Randomize, the
 * walks and the flag lists. Multi-network walks step through the same cell of two or three
 * networks. SparseAndGrid builds one pruneable set in both its unattached and grid forms and
 * checks that every visible result matches after each kind of change.
 */
#include "NeuralNets/Connections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NetTestSupport.h"
#include "NeuralNets/BasicNetwork.h"
#include "NeuralNets/IterateObj.h"

namespace {

// Two layers: 0 with two neurons (from), 1 with three (to).
class TwoByThree : public testing::Test {
protected:
    // Layer 0 has two neurons and layer 1 has three, so a set between them has 2 * 3 = 6 cells.
    TwoByThree() : net(2) {
        net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 2));
        net.SetLayer(1, std::make_unique<TSimpleLayer>(&net, 1, 3));
    }
    template <class Set>
    Set& Install() {
        // Each call puts a fresh set of type Set into cell (0, 1), and the static_cast matches the
        // type just installed.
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
    // Reads the walker's current from node, to node, weight and trainability at each step.
    void Step() override { steps.push_back({FromNode(), ToNode(), *Weight(), IsTrainable()}); }
    std::vector<::Step> steps;
};

// Builds the expected GetWeights output after TagWeights for a list of (from, to) cells.
std::vector<double> TagsInOrder(const std::vector<std::pair<long, long>>& order) {
    std::vector<double> v;
    for (const auto& ft : order) {
        v.push_back(Tag(ft.first, ft.second));
    }
    return v;
}

}  // namespace

TEST_F(TwoByThree, DenseAndPruneableSetsListTheirWeightsInDifferentOrders) {
    // Each case names a set kind and the cell order its GetWeights lists: from-node major for
    // dense, to-node major for pruneable.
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
        // All six cells of a fresh set are trainable, so the trainable selection reads all of in.
        EXPECT_EQ(set.SetWeights(in.data(), TrainableWeights), 6);
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            EXPECT_EQ(*set.NWeight(c.order[k].first, c.order[k].second), in[k]);
        }
    }
}

TEST_F(TwoByThree, PruneFreezeAndAttachMoveAWeightBetweenItsStates) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    // A fresh pruneable set starts with every flag at FMaskAll.
    EXPECT_EQ(set.GetNumWeights(AllWeights), 6);
    EXPECT_EQ(set.GetAllFlags(), std::vector<char>(6, FMaskAll));

    // Pruning clears both flags, zeroes the value and drops the weight from both counts.
    set.Prune(1, 2);
    EXPECT_FALSE(set.IsValid(1, 2));
    EXPECT_FALSE(set.IsTrainable(1, 2));
    EXPECT_EQ(set.ReturnFlags(1, 2), 0);
    EXPECT_EQ(*set.NWeight(1, 2), 0.0);
    EXPECT_EQ(set.GetNumWeights(AllWeights), 5);
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 5);

    // Freezing keeps FMaskExists only. The weight still counts among all weights but not among the
    // trainable ones.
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
    // Aggregate adds activation * weight for each to node onto the value to already holds.
    set.Aggregate(to);
    // Trace for to node 0: 1.0 + 2.0 * Tag(0, 0) + (-1.0) * Tag(1, 0).
    EXPECT_EQ(to[0], 1.0 + 2.0 * Tag(0, 0) - Tag(1, 0));
    EXPECT_EQ(to[1], 1.0 + 2.0 * Tag(0, 1) - Tag(1, 1));
    // To node 2 gets no term from from node 1, because (1, 2) is pruned despite its 100.0.
    EXPECT_EQ(to[2], 1.0 + 2.0 * Tag(0, 2));
}

TEST_F(TwoByThree, RandomizeDrawsOnePerSelectedWeightInStorageOrder) {
    {
        // A fresh dense set takes six draws stored to-node major, with t outer and f inner.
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
        // One frozen and one pruned cell leave four trainable cells to draw.
        pruned.MakeUnTrainable(0, 0);
        pruned.Prune(1, 2);
        const auto expected = Draws(5, 4, 0.0, 2.0);
        Portable::SeedRandom(5);
        pruned.Randomize(0.0, 2.0);
        // The four drawn cells in to-node major order, skipping frozen (0,0) and pruned (1,2).
        const std::pair<long, long> order[] = {{1, 0}, {0, 1}, {1, 1}, {0, 2}};
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(*pruned.NWeight(order[k].first, order[k].second), expected[k]);
        }
        // next matching NthDraw(5, 4) shows that exactly four draws were taken.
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
        // NthDraw(9, 0) is the first value after seeding, so no draw was taken.
        EXPECT_EQ(next, NthDraw(9, 0));
        std::vector<double> out(6);
        set.GetWeights(out.data(), AllWeights);
        EXPECT_EQ(out, std::vector<double>(6, 0.5));
    }
}

TEST_F(TwoByThree, WalksVisitRowsColumnsAndAllInOrder) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    // Here (1,1) is frozen and (0,2) is pruned.
    set.MakeUnTrainable(1, 1);
    set.Prune(0, 2);

    TRecorder all;
    // AllWeights visits frozen cells too, reporting them untrainable, and skips only pruned ones.
    set.IterateWeightsAll(all, AllWeights);
    EXPECT_EQ(all.steps, (std::vector<Step>{{0, 0, Tag(0, 0), true},
                                            {1, 0, Tag(1, 0), true},
                                            {0, 1, Tag(0, 1), true},
                                            {1, 1, Tag(1, 1), false},
                                            {1, 2, Tag(1, 2), true}}));
    TRecorder trainable;
    set.IterateWeightsAll(trainable, TrainableWeights);
    // The trainable selection also drops frozen (1,1), which leaves 4 steps.
    EXPECT_EQ(trainable.steps.size(), 4u);
    // After the walk the visitor still holds the set it walked.
    EXPECT_EQ(trainable.GetConnection(), &set);

    TRecorder fromNode;
    // A from-node walk runs along the to nodes of one from node.
    set.IterateWeightsFromNode(fromNode, 1, AllWeights);
    EXPECT_EQ(fromNode.steps,
              (std::vector<Step>{{1, 0, Tag(1, 0), true}, {1, 1, Tag(1, 1), false}, {1, 2, Tag(1, 2), true}}));
    TRecorder toNode;
    set.IterateWeightsToNode(toNode, 2, AllWeights);
    // To node 2 has only from node 1 left, since (0,2) is pruned.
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
    // Flags come back in to-node major walking order with pruned (1,1) left out, hence five
    // entries for six cells.
    EXPECT_EQ(flags, (std::vector<char>{FMaskAll, FMaskAll, FMaskExists, FMaskAll, FMaskAll}));

    // Any byte may be stored; the walk then follows the new flags.
    const char mixed[] = {FMaskExists, FMaskTrainable, FMaskAll, 0, FMaskAll};
    // The five bytes go back to the same five cells in that order. Pruned (1,1) gets no byte and
    // stays pruned.
    set.SetAllFlags(mixed);
    EXPECT_EQ(set.ReturnFlags(0, 0), FMaskExists);
    EXPECT_EQ(set.ReturnFlags(1, 0), FMaskTrainable);
    EXPECT_EQ(set.ReturnFlags(0, 1), FMaskAll);
    EXPECT_EQ(set.ReturnFlags(0, 2), 0);
    EXPECT_EQ(set.ReturnFlags(1, 2), FMaskAll);
    // Only cells with the exists bit count: (0,0), (0,1) and (1,2). (1,0), with the trainable bit
    // alone, does not.
    EXPECT_EQ(set.GetNumWeights(AllWeights), 3);

    set.SetAllUntrainable();
    EXPECT_EQ(set.GetNumWeights(TrainableWeights), 0);
    // Only existing cells are listed now, three of them, each cleared to FMaskExists.
    EXPECT_EQ(set.GetAllFlags(), (std::vector<char>{FMaskExists, FMaskExists, FMaskExists}));

    // A set without flags reports every weight as FMaskAll.
    TConnectedConnections& dense = Install<TConnectedConnections>();
    EXPECT_EQ(dense.GetAllFlags(), std::vector<char>(6, FMaskAll));
    // The dense set has no flags to store, so these bytes are ignored.
    dense.SetAllFlags(std::vector<char>(6, FMaskExists).data());
    EXPECT_EQ(dense.ReturnFlags(0, 0), FMaskAll);
}

TEST_F(TwoByThree, AnEmptySetHasNoWeights) {
    TEmptyConnections& set = Install<TEmptyConnections>();
    EXPECT_FALSE(set.Exists());
    EXPECT_EQ(set.GetNumWeights(AllWeights), 0);
    // out keeps 7.0 because nothing is written.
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
    // Aggregate leaves the sums untouched.
    EXPECT_EQ(to[2], 3.0);
    EXPECT_STREQ(set.DeepClone(&net)->GetConnectionsNType(), "Empty");
}

TEST_F(TwoByThree, ACloneCopiesWeightsAndFlagsAndIsIndependent) {
    TPrunedConnections& set = Install<TPrunedConnections>();
    TagWeights(set);
    set.Prune(0, 1);
    set.MakeUnTrainable(1, 2);
    TBasicNetwork other(2);
    // Cloning into another network keeps the layer numbers but points the clone at the new
    // network.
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
    // second and third are copies of first. Randomize with min equal to max then sets every one of
    // their weights to 2.0 and 3.0.
    TBasicNetwork second(*first);
    TBasicNetwork third(*first);
    second.NConnections(1, 2)->Randomize(2.0, 2.0);
    third.NConnections(1, 2)->Randomize(3.0, 3.0);
    // Only first prunes (2, 1), and the walks follow first's flags.
    first->NConnections(1, 2)->Prune(2, 1);

    struct TSum2 : TIterateObj2 {
        void Step() override { visits.push_back({FromNode(), ToNode(), *Weight1() + *Weight2(), IsTrainable()}); }
        std::vector<::Step> visits;
    } two;
    // The walk of first's set also steps through the same cell of second's set 1 to 2.
    first->NConnections(1, 2)->IterateWeightsAll(two, &second, AllWeights);
    EXPECT_EQ(two.GetConnection2(), second.NConnections(1, 2));
    ASSERT_EQ(two.visits.size(), 5u);  // the pruned weight of the first network is skipped
    EXPECT_EQ(two.visits[0].weight, Tag(0, 0) + 2.0);
    // In to-node major order the visits are (0,0), (1,0), (2,0), (0,1) and (1,1), with (2,1)
    // skipped.
    EXPECT_EQ(two.visits[2].from, 2);
    EXPECT_EQ(two.visits[2].to, 0);
    EXPECT_EQ(two.visits[4].from, 1);
    EXPECT_EQ(two.visits[4].to, 1);
    EXPECT_EQ(two.visits[4].weight, Tag(1, 1) + 2.0);

    struct TScale3 : TIterateObj3 {
        void Step() override { *Weight1() = *Weight2() * *Weight3(); }
    } three;
    first->NConnections(1, 2)->IterateWeightsAll(three, &second, &third, AllWeights);
    // Trace at (1, 1): 2.0 * 3.0 = 6.0 is written into first's weight.
    EXPECT_EQ(*first->NConnections(1, 2)->NWeight(1, 1), 6.0);
    // The pruned cell is not visited, so it keeps the 0.0 that pruning left.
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
    // Index k of the activation arrays belongs to the k-th network passed, counting from 0.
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

namespace {

// The same pruneable set twice: in a grid, and unattached (kept weight by
// weight until it fills a sixteenth of its grid), from layer 1 (20 neurons)
// to layer 2 (30): 600 weights, so 38 attached weights make the grid.
class SparseAndGrid : public testing::Test {
protected:
    // nets[0] keeps the grid form with every cell pruned, and nets[1] gets the unattached form
    // between the same layers. Both therefore start with no weights.
    SparseAndGrid() {
        for (int k = 0; k < 2; ++k) {
            // Layers 0 and 3, the input and output layers, stay empty.
            nets[k] = MakeFourLayer<TBasicNetwork>(0, 20, 30, 0);
            nets[k]->SetInputLayer(0);
            nets[k]->SetOutputLayer(3);
        }
        for (long t = 0; t < 30; ++t) {
            // Prunes all 20 * 30 cells of the grid one by one.
            for (long f = 0; f < 20; ++f) Set(0).Prune(f, t);
        }
        nets[1]->SetConnections(1, 2, TPrunedConnections::Unattached(nets[1].get(), 1, 2));
    }
    // Both networks hold a pruneable set in cell (1, 2), so the cast matches.
    TPrunedConnections& Set(int k) { return static_cast<TPrunedConnections&>(*nets[k]->NConnections(1, 2)); }

    // Runs op on both sets, each after the same seeding.
    template <class Op>
    void Both(Op op) {
        for (int k = 0; k < 2; ++k) {
            // The same seed before each run gives both sets the same random draws.
            Portable::SeedRandom(17);
            op(*nets[k], Set(k));
        }
    }

    // Everything a caller can see of the set of network k, exactly.
    std::string Seen(int k) {
        TBasicNetwork& net = *nets[k];
        TPrunedConnections& set = Set(k);
        // The sizes come from the set, so the string follows any nodes added or removed.
        const long nFrom = set.GetFromLayerSize();
        const long nTo = set.GetToLayerSize();
        std::string s;
        auto put = [&s](double v) {
            char buffer[64];
            // %a prints the exact value of the double, so -0.0 and 0.0, or values one bit apart,
            // read differently.
            std::snprintf(buffer, sizeof buffer, "%a ", v);
            s += buffer;
        };
        for (long t = 0; t < nTo; ++t) {
            for (long f = 0; f < nFrom; ++f) {
                // For each cell, including pruned ones: raw flags, validity, trainability, then
                // both Weight and the value behind NWeight.
                s += std::to_string(set.ReturnFlags(f, t)) + (set.IsValid(f, t) ? "v" : "-") +
                     (set.IsTrainable(f, t) ? "t" : "-");
                put(set.Weight(f, t));
                put(*set.NWeight(f, t));
            }
        }
        auto walk = [&](auto how) {
            TRecorder r;
            how(r);
            s += "|";
            for (const ::Step& step : r.steps) {
                s += std::to_string(step.from) + "," + std::to_string(step.to) + (step.trainable ? "t " : "f ");
                put(step.weight);
            }
        };
        // Every walk form runs under both selections, each appended after a bar, so a missing or
        // extra step shows.
        for (Trainability sel : {AllWeights, TrainableWeights}) {
            walk([&](TRecorder& r) { set.IterateWeightsAll(r, sel); });
            for (long t = 0; t < nTo; ++t) walk([&](TRecorder& r) { set.IterateWeightsToNode(r, t, sel); });
            for (long f = 0; f < nFrom; ++f) walk([&](TRecorder& r) { set.IterateWeightsFromNode(r, f, sel); });
        }
        // Activations of f - 7.25 are non-integer and differ per from node.
        for (long f = 0; f < nFrom; ++f) *net.GetLayer(1)->activation(f) = f - 7.25;
        // Sums start at -0.0, so a to node that gets no term keeps -0.0 in the string.
        std::vector<double> sums(static_cast<std::size_t>(nTo), -0.0);
        set.Aggregate(sums.data());
        for (double v : sums) put(v);
        // The flags come last, in walking order.
        for (char c : set.GetAllFlags()) s += std::to_string(c);
        return s;
    }
    // Walks both sets with a visitor of type Visitor each: they read alike.
    template <class Visitor>
    void ExpectWalksAlike(const char* what) {
        std::string read[2];
        for (int k = 0; k < 2; ++k) {
            // A fresh visitor per set, so each string holds only its own walk.
            Visitor visitor;
            Set(k).IterateWeightsAll(visitor, AllWeights);
            read[k] = visitor.read;
        }
        EXPECT_EQ(read[1], read[0]) << what;
    }
    void ExpectSame(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Seen(1), Seen(0));
        // The grid form still has to report not sparse.
        EXPECT_FALSE(Set(0).Sparse());
    }

    std::unique_ptr<TBasicNetwork> nets[2];
};

// Attaches, at each weight walked, the weight of the next to node, and reads
// its own weight after: the set must not move its weights during a walk.
class TAttachAhead : public TIterateObj {
public:
    void Step() override {
        if (ToNode() + 1 < 30) connection->Attach(FromNode(), ToNode() + 1);
        read += std::to_string(*Weight()) + " ";
    }
    std::string read;
};

// Prunes each weight walked from node 4 and reads it after: the weight it
// stands on stays in place until the walk ends, as in the grid.
class TPruneBehind : public TIterateObj {
public:
    void Step() override {
        if (FromNode() == 4) connection->Prune(FromNode(), ToNode());
        read += std::to_string(*Weight()) + " ";
    }
    std::string read;
};

}  // namespace

TEST_F(SparseAndGrid, BothFormsBehaveAlikeWeightForWeight) {
    // The fixture gave nets[1] the unattached form.
    ASSERT_TRUE(Set(1).Sparse());
    ExpectSame("unattached");

    Both([](TBasicNetwork&, TPrunedConnections& set) {
        // The eight cells get -2.5, -1.75, -1.0, -0.25, 0.5, 1.25, 2.0 and 2.75 in turn. Two are
        // then set to -0.0 and 0.0, which the %a strings tell apart.
        const long cells[][2] = {{0, 0}, {19, 0}, {3, 7}, {4, 7}, {5, 29}, {19, 29}, {7, 12}, {8, 12}};
        double w = -2.5;
        for (const auto& c : cells) {
            set.Attach(c[0], c[1]);
            *set.NWeight(c[0], c[1]) = w;
            w += 0.75;
        }
        *set.NWeight(7, 12) = -0.0;
        *set.NWeight(8, 12) = 0.0;
        set.Attach(3, 7);  // attached already: keeps its weight
        set.MakeUnTrainable(4, 7);
        set.MakeUnTrainable(6, 6);  // pruned: nothing
        set.MakeTrainable(6, 6);
        set.MakeUnTrainable(19, 29);
        set.MakeTrainable(19, 29);
        set.SetFlags(10, 10, FMaskExists);     // exists, frozen, 0.0
        set.SetFlags(19, 0, 0);                // flags gone, weight kept
        set.SetFlags(11, 11, FMaskTrainable);  // a trainable bit alone
        set.Prune(5, 29);
        set.Prune(1, 1);  // pruned already
        // Values written to pruned weights are kept, and so is -0.0.
        *set.NWeight(2, 3) = 4.5;
        *set.NWeight(9, 9) = -0.0;
        *set.NWeight(12, 14) = 1.25;
        set.SetFlags(12, 14, FMaskExists);  // made to exist with its value
        *set.NWeight(13, 14) = 2.0;
        set.Attach(13, 14);  // attached afresh at 0.0
        *set.NWeight(14, 15) = 0.5;
        *set.NWeight(14, 15) += 0.25;
    });
    ASSERT_TRUE(Set(1).Sparse());
    ExpectSame("attached, flagged and pruned");

    Both([](TBasicNetwork& net, TPrunedConnections& set) {
        // Seven cells are trainable here: (0,0), (3,7), (19,29), (7,12), (8,12), (13,14), and
        // (11,11) with its trainable bit alone.
        set.Randomize(-1.0, 1.0);
        const int next = Portable::Random();
        EXPECT_EQ(next, NthDraw(17, 7)) << "one draw per trainable weight";
        // Detached nodes take no draws, and their new cells start pruned.
        net.AddNode(2, 3, -1.0, 1.0, false);
        net.AddNode(1, 0, -1.0, 1.0, false);
        net.RemoveNode(2, 8);                 // to node 7 before the insert
        net.RemoveNode(1, 11);                // from node 10
        net.AddNode(2, 30, -1.0, 1.0, true);  // 20 more: still below a sixteenth
    });
    ASSERT_TRUE(Set(1).Sparse());
    ExpectSame("reshaped");

    // Copies, and walks of two networks in step.
    std::string inStep[2];
    for (int k = 0; k < 2; ++k) {
        TBasicNetwork copy(*nets[k]);
        // Copying keeps each form, so only the copy of nets[1] is sparse.
        EXPECT_EQ(static_cast<TPrunedConnections&>(*copy.NConnections(1, 2)).Sparse(), k == 1);
        // The copy's weights pruned where the walk passes, and written to.
        TBasicConnections& copied = *copy.NConnections(1, 2);
        copied.Prune(0, 0);
        copied.Prune(3, 7);
        class TDifference : public TIterateObj2 {
        public:
            void Step() override {
                s += std::to_string(FromNode()) + "," + std::to_string(ToNode()) + " " +
                     std::to_string(*Weight1() - 2 * *Weight2()) + ";";
                *Weight2() = *Weight1() + 0.5;
            }
            std::string s;
        } difference;
        // The network's own set leads the walk. Each step writes into the copy's cell, and the
        // copy's grid is then read back into the string.
        Set(k).IterateWeightsAll(difference, &copy, AllWeights);
        for (long t = 0; t < copied.GetToLayerSize(); ++t) {
            for (long f = 0; f < copied.GetFromLayerSize(); ++f) {
                difference.s += std::to_string(*copied.NWeight(f, t)) + " ";
            }
        }
        inStep[k] = difference.s;
    }
    EXPECT_EQ(inStep[1], inStep[0]);

    // Both forms have to read the same values, even though from node 4 is pruned as the walk
    // passes it.
    ExpectWalksAlike<TPruneBehind>("a walk that prunes");
    ASSERT_TRUE(Set(1).Sparse());
    ExpectSame("pruned while walking");

    // A walk that attaches as it goes makes the grid only when it ends.
    ExpectWalksAlike<TAttachAhead>("a walk that attaches");
    // Set(1) is now in the grid form, like Set(0).
    EXPECT_FALSE(Set(1).Sparse());
    ExpectSame("grown into a grid");

    Both([](TBasicNetwork& net, TPrunedConnections& set) {
        // Freezes every existing weight, then grows and shrinks both layers in the grid form.
        set.SetAllUntrainable();
        net.AddNode(1, 5, -1.0, 1.0, true);
        net.RemoveNode(2, 0);
    });
    ExpectSame("after the grid");
}
