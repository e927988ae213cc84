#include "Vorn/VornTrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "Vorn/NVorn/NVornTrain.h"
#include "Vorn/VornTestSupport.h"
#include "support/Raised.h"

namespace {

using Rows = std::vector<std::vector<double>>;
using TestSupport::RaisedTexts;

// Settings under which an example adds a node when its best activation is
// below 0.5 or an error above 0.5; new nodes go last.
std::unique_ptr<TKQstructure> TrainSettings() {
    auto p = Settings("OneOfN");
    p->AssignRef("SensitivityThreshold", "0.5");
    p->AssignRef("ErrorThreshold", "0.5");
    p->AssignRef("RuleClustering", "Linear");
    p->AssignRef("MaxRuleNodes", "100");
    p->AssignRef("Aggregation", "FALSE");
    p->AssignRef("Forgetting", "FALSE");
    p->AssignRef("LearningRateOne", "1.0");
    p->AssignRef("LearningRateTwo", "0.5");
    return p;
}

// An NVorn network with the similarity measure.
std::unique_ptr<TNVorn> Net(const Rows& in, const Rows& out, long inputs, long outputs) {
    TSimilarityDistance similarity(inputs);
    return MakeNVorn(in, out, &similarity, inputs, outputs);
}

long Nodes(const TNVorn& net) { return net.GetLayer(2)->GetNumNeurons(); }

// The incoming (input) and outgoing (output) exemplars of every node.
Rows InWeights(const TNVorn& net) {
    Rows rows;
    for (long r = 0; r < Nodes(net); ++r) {
        rows.emplace_back();
        for (long i = 0; i < net.GetLayer(1)->GetNumNeurons(); ++i)
            rows.back().push_back(*net.NConnections(1, 2)->NWeight(i, r));
    }
    return rows;
}

Rows OutWeights(const TNVorn& net) {
    Rows rows;
    for (long r = 0; r < Nodes(net); ++r) {
        rows.emplace_back();
        for (long j = 0; j < net.GetLayer(3)->GetNumNeurons(); ++j)
            rows.back().push_back(*net.NConnections(2, 3)->NWeight(r, j));
    }
    return rows;
}

// The base trainer with copying and no additional rules; records where
// nodes were added so the hook's calls can be checked.
class TPlainTrain : public TVornTrain {
public:
    explicit TPlainTrain(TVorn* network) : TVornTrain(network, 1, 3) {}
    void GetDesiredIn(const double* in) override { DesiredIn.assign(in, in + NumIn); }
    void GetDesiredOut(const double* out) override { DesiredOut.assign(out, out + NumOut); }
    void ModifyWeightsAdditional(long, TKQstructure*) override {}
    void AddNodeAdditional(long position, const double*, const double*) override { added.push_back(position); }
    void AggregateNodesAdditional(long, const long*, long) override {}

    std::vector<long> added;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(TVornTrain, AddsOrAdaptsBySensitivityErrorAndNodeLimit) {
    // Node 0 matches `matches` of the four inputs 1; every other node
    // matches none. The winner's activation is matches / 4 and the output
    // that activation times node 0's outgoing weight.
    struct Case {
        const char* name;
        long nodes, matches;
        double outWeight, desired;
        const char* sensitivity;
        const char* errorThreshold;
        const char* maxNodes;
        bool adds;
    };
    const Case cases[] = {
        {"activation equal to the threshold adapts", 1, 3, 0.0, 0.0, "0.75", "0.5", "100", false},
        {"activation just below the threshold adds", 1, 3, 0.0, 0.0, "0.750001", "0.5", "100", true},
        {"9 nodes under MaxRuleNodes 10 adapt", 9, 0, 0.0, 0.0, "0.5", "0.5", "10", false},
        {"8 nodes under MaxRuleNodes 10 add", 8, 0, 0.0, 0.0, "0.5", "0.5", "10", true},
        {"an error above the threshold adds at 9 nodes", 9, 4, 0.0, 1.0, "0.5", "0.5", "10", true},
        {"an error above the threshold adds at 10 nodes", 10, 4, 0.0, 1.0, "0.5", "0.5", "10", true},
        {"an error above the threshold adds at 11 nodes", 11, 4, 0.0, 1.0, "0.5", "0.5", "10", true},
        {"an error equal to the threshold adapts", 1, 4, 0.0, 0.5, "0.5", "0.5", "100", false},
        {"outputs too high never add", 1, 4, 1.0, 0.0, "0.5", "0.0", "100", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows in(static_cast<std::size_t>(c.nodes), {5, 5, 5, 5});
        Rows out(static_cast<std::size_t>(c.nodes), {0.0});
        for (long i = 0; i < 4; ++i) in[0][static_cast<std::size_t>(i)] = i < c.matches ? 1.0 : 2.0;
        out[0][0] = c.outWeight;
        auto net = Net(in, out, 4, 1);
        TNVornTrain train(net.get());
        auto params = TrainSettings();
        params->AssignRef("SensitivityThreshold", c.sensitivity);
        params->AssignRef("ErrorThreshold", c.errorThreshold);
        params->AssignRef("MaxRuleNodes", c.maxNodes);

        const double x[] = {1, 1, 1, 1};
        auto stats = train.TrainOne(x, &c.desired, params.get());
        EXPECT_EQ(Nodes(*net), c.nodes + (c.adds ? 1 : 0));
        EXPECT_EQ(stats->Nodes, Nodes(*net));
        EXPECT_EQ(stats->Added, c.adds ? std::vector<long>{c.nodes} : std::vector<long>{});
        EXPECT_DOUBLE_EQ(stats->MaxAct, c.matches / 4.0);
        EXPECT_EQ(stats->OutputErrors, train.GetErrors());
    }
}

TEST(TVornTrain, PlacesNewNodesByTheClusteringMethod) {
    // Input 1 1 1 1 makes node 1 the winner with activation 1.0 and the
    // output (1.0, 0.4) after saturation; the desired output (0, 1) errs by
    // 0.6 on output 1, whose largest outgoing weight is node 0's; node 2's
    // outgoing weights equal the actual output.
    const Rows in = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 2, 2}, {3, 3, 3, 3}};
    const Rows out = {{0.1, 0.9}, {2.0, 0.4}, {1.0, 0.4}, {0.0, 0.0}};
    struct Case {
        const char* method;
        long position;
    };
    const Case cases[] = {
        {"Linear", 4},    {"lInEaR", 4}, {"MaxActivation", 1}, {"maxweight", 0}, {"MinDistance", 2},
        {"Clustered", 1}, {"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto net = Net(in, out, 4, 2);
        TNVornTrain train(net.get());
        auto params = TrainSettings();
        params->AssignRef("RuleClustering", c.method);
        const double x[] = {1, 1, 1, 1};
        const double desired[] = {0.0, 1.0};
        auto stats = train.TrainOne(x, desired, params.get());
        EXPECT_EQ(stats->Added, std::vector<long>{c.position});

        Rows expectIn = in;
        Rows expectOut = out;
        expectIn.insert(expectIn.begin() + c.position, {1, 1, 1, 1});
        expectOut.insert(expectOut.begin() + c.position, {0.0, 1.0});
        EXPECT_EQ(InWeights(*net), expectIn);
        EXPECT_EQ(OutWeights(*net), expectOut);
    }
}

TEST(TVornTrain, MinDistanceWithNoNodeBelowOneGoesFirst) {
    // The winner (node 1) has zero outgoing weights, so the output is 0:
    // node 2's distance is exactly 1.0 and the others' undefined.
    auto net = Net({{0, 0}, {1, 1}, {2, 2}}, {{0.0}, {0.0}, {1.0}}, 2, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("RuleClustering", "MinDistance");
    const double x[] = {1, 1};
    const double desired = 1.0;
    auto stats = train.TrainOne(x, &desired, params.get());
    EXPECT_EQ(stats->Added, std::vector<long>{0});
    EXPECT_EQ(InWeights(*net), (Rows{{1, 1}, {0, 0}, {1, 1}, {2, 2}}));
}

TEST(TVornTrain, FirstNodeOfAnEmptyLayerGoesToPositionZero) {
    for (const char* method : {"Linear", "MaxActivation", "MaxWeight", "MinDistance", "Other"}) {
        SCOPED_TRACE(method);
        auto net = Net({}, {}, 2, 2);
        TNVornTrain train(net.get());
        long winner = -1;
        double maxAct = -1.0;
        double minAct = -1.0;
        train.GetWinningNode(winner, maxAct, minAct);
        EXPECT_EQ(winner, 0);
        EXPECT_EQ(maxAct, 0.0);
        EXPECT_EQ(minAct, 0.0);
        EXPECT_EQ(train.GetMaxWeight(1), 0);
        EXPECT_EQ(train.GetMinDistance(), 0);

        // Neither threshold asks for a node, yet there is no winner to adapt.
        auto params = TrainSettings();
        params->AssignRef("RuleClustering", method);
        params->AssignRef("SensitivityThreshold", "0.0");
        params->AssignRef("ErrorThreshold", "10.0");
        const double x[] = {3, 4};
        const double desired[] = {0.25, 0.75};
        auto stats = train.TrainOne(x, desired, params.get());
        EXPECT_EQ(stats->Added, std::vector<long>{0});
        EXPECT_EQ(stats->MaxAct, 0.0);
        EXPECT_EQ(stats->MinAct, 0.0);
        EXPECT_EQ(stats->Nodes, 1);
        EXPECT_EQ(InWeights(*net), (Rows{{3, 4}}));
        EXPECT_EQ(OutWeights(*net), (Rows{{0.25, 0.75}}));
    }
}

TEST(TVornTrain, NetworkWithoutOutputsNeverReadsAnOutput) {
    for (const char* method : {"MaxWeight", "MinDistance"}) {
        SCOPED_TRACE(method);
        auto net = Net({{1, 1}, {2, 2}}, {{}, {}}, 2, 0);
        TNVornTrain train(net.get());
        EXPECT_EQ(train.GetDesiredOutputNode(), 0);
        EXPECT_EQ(train.GetWinningOut(), 0);
        EXPECT_EQ(train.GetMaxWeight(0), 0);
        auto params = TrainSettings();
        params->AssignRef("RuleClustering", method);
        const double x[] = {2, 3};  // activation 0.5 of node 1: below 0.6
        params->AssignRef("SensitivityThreshold", "0.6");
        auto stats = train.TrainOne(x, nullptr, params.get());
        EXPECT_EQ(stats->Added, std::vector<long>{0});
        EXPECT_EQ(stats->NumErrors, 0);
        EXPECT_EQ(InWeights(*net), (Rows{{2, 3}, {1, 1}, {2, 2}}));
    }
}

TEST(TVornTrain, HelpersPickTheFirstLargest) {
    auto net = Net({{2, 9}, {2, 2}, {3, 3}}, {{0.5, 0.9, 0.9}, {0.9, 0.2, 0.9}, {0.9, 0.9, 0.1}}, 2, 3);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("SensitivityThreshold", "0.0");
    params->AssignRef("ErrorThreshold", "10.0");
    params->AssignRef("LearningRateOne", "0.0");
    params->AssignRef("LearningRateTwo", "0.0");
    const double x[] = {2, 2};  // activations 0.5, 1, 0: output (0.9, 0.2, 0.9)
    const double desired[] = {0.3, 0.7, 0.7};
    train.TrainOne(x, desired, params.get());
    EXPECT_EQ(train.GetDesiredOutputNode(), 1);
    EXPECT_EQ(train.GetWinningOut(), 0);
    EXPECT_EQ(train.GetMaxWeight(0), 1);
    EXPECT_EQ(train.GetMaxWeight(2), 0);
    long winner = 0;
    double maxAct = 0.0;
    double minAct = 0.0;
    train.GetWinningNode(winner, maxAct, minAct);
    EXPECT_EQ(winner, 1);
    EXPECT_EQ(maxAct, 1.0);
    EXPECT_EQ(minAct, 0.0);
    EXPECT_EQ(train.GetRecallOut(), (std::vector<double>{0.9, 0.2, 0.9}));
}

TEST(TVornTrain, AggregatesTheWinnerWithCloseNeighbours) {
    // One input and one output per node; a node is close to its neighbour
    // when |a - b| / |a + b| is within 0.25 on both sides.
    const double max = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::vector<double> in, out;
        long winner;
        std::vector<long> merged;
        std::vector<double> inAfter, outAfter;
    };
    const Case cases[] = {
        {"winner 0 looks only at node 1", {1, 1, 5, 9}, {0.2, 0.22, 0, 0}, 0, {0, 1}, {1, 5, 9}, {0.21, 0, 0}},
        {"winner 0 ignores node 2", {1, 5, 1, 9}, {0, 0, 0, 0}, 0, {}, {1, 5, 1, 9}, {0, 0, 0, 0}},
        {"last winner looks only at the node before",
         {9, 5, 1, 1},
         {0, 0, 0.2, 0.22},
         3,
         {2, 3},
         {9, 5, 1},
         {0, 0, 0.21}},
        {"both neighbours close", {1.0, 1.2, 1.1, 9}, {0.3, 0.31, 0.32, 0}, 1, {0, 1, 2}, {1.1, 9}, {0.31, 0}},
        {"next only", {5, 1, 1, 9}, {0, 0, 0, 0}, 1, {1, 2}, {5, 1, 9}, {0, 0, 0}},
        {"previous only", {5, 1, 1, 9}, {0, 0, 0, 0}, 2, {1, 2}, {5, 1, 9}, {0, 0, 0}},
        {"neither", {1, 5, 9, 13}, {0, 0, 0, 0}, 1, {}, {1, 5, 9, 13}, {0, 0, 0, 0}},
        {"outgoing weights too far", {1, 1, 5, 9}, {0.1, 0.9, 0, 0}, 0, {}, {1, 1, 5, 9}, {0.1, 0.9, 0, 0}},
        {"distances equal to the thresholds", {3, 5, 20, 40}, {0.75, 1.25, 0, 0}, 0, {0, 1}, {4, 20, 40}, {1.0, 0, 0}},
        {"all-zero nodes are identical", {0, 0, 5, 9}, {0, 0, 0, 0}, 0, {0, 1}, {0, 5, 9}, {0, 0, 0}},
        {"undefined weights never merge", {kNaN, kNaN, 5, 9}, {0, 0, 0, 0}, 0, {}, {}, {}},
        // Weights whose sum overflows still have their mean.
        {"identical nodes at 1e308", {1e308, 1e308, 5, 9}, {0, 0, 0, 0}, 0, {0, 1}, {1e308, 5, 9}, {0, 0, 0}},
        {"three nodes at the largest double",
         {max, max, max, 9},
         {0.3, 0.31, 0.32, 0},
         1,
         {0, 1, 2},
         {max, 9},
         {0.31, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows in, out;
        for (std::size_t r = 0; r < c.in.size(); ++r) {
            in.push_back({c.in[r]});
            out.push_back({c.out[r]});
        }
        auto net = Net(in, out, 1, 1);
        TPlainTrain train(net.get());
        TVornTrainStats stats;
        stats.Nodes = 4;
        train.AggregateNeighbours(c.winner, 0.25, 0.25, &stats);
        EXPECT_EQ(stats.Aggregated, c.merged);
        const long count = static_cast<long>(c.merged.size());
        EXPECT_EQ(stats.Nodes, count == 0 ? 4 : 5 - count);
        EXPECT_EQ(Nodes(*net), stats.Nodes);
        if (count > 0) {
            EXPECT_EQ(train.added, std::vector<long>{c.merged[0]});
        }
        if (c.inAfter.empty()) continue;
        for (long r = 0; r < Nodes(*net); ++r) {
            EXPECT_NEAR(*net->NConnections(1, 2)->NWeight(0, r), c.inAfter[static_cast<std::size_t>(r)], 1e-12);
            EXPECT_NEAR(*net->NConnections(2, 3)->NWeight(r, 0), c.outAfter[static_cast<std::size_t>(r)], 1e-12);
        }
    }

    // With fewer than two nodes nothing is compared.
    auto single = Net({{1}}, {{0}}, 1, 1);
    TPlainTrain train(single.get());
    TVornTrainStats stats;
    train.AggregateNeighbours(0, 1.0, 1.0, &stats);
    EXPECT_TRUE(stats.Aggregated.empty());
    EXPECT_EQ(Nodes(*single), 1);
}

TEST(TVornTrain, AdaptedExampleAggregatesThreeNodesIntoOne) {
    // The winner (1 1 1 1) lies within 0.05 of both neighbours; the merged
    // node takes the lower neighbour's place with their mean weights and
    // fresh counters.
    auto net = Net({{9, 9, 9, 9}, {1, 1, 1, 1.1}, {1, 1, 1, 1}, {1, 1, 1, 1.2}, {7, 7, 7, 7}},
                   {{0}, {0.3}, {0.3}, {0.3}, {0}}, 4, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("SensitivityThreshold", "0.0");
    params->AssignRef("ErrorThreshold", "10.0");
    params->AssignRef("LearningRateOne", "0.0");
    params->AssignRef("LearningRateTwo", "0.0");
    params->AssignRef("Aggregation", "true");
    params->AssignRef("ThresholdIn", "0.05");
    params->AssignRef("ThresholdOut", "0.05");
    const double x[] = {1, 1, 1, 1};
    const double desired = 0.3;
    auto stats = train.TrainOne(x, &desired, params.get());
    EXPECT_EQ(stats->Aggregated, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(stats->Nodes, 3);
    ASSERT_EQ(Nodes(*net), 3);
    const Rows in = InWeights(*net);
    EXPECT_EQ(in[0], (std::vector<double>{9, 9, 9, 9}));
    EXPECT_NEAR(in[1][3], 1.1, 1e-12);
    EXPECT_EQ(in[2], (std::vector<double>{7, 7, 7, 7}));
    const auto& rule = net->GetEvolvingRule("test");
    EXPECT_EQ(rule.GetSeen(1), 0);
    EXPECT_EQ(rule.GetWon(1), 0);
    EXPECT_EQ(rule.GetSeen(2), 1);
}

TEST(TVornTrain, ForgettingPullsOtherNodesTowardsTheWinner) {
    // Node 1 wins; node 0 is at distance 0.4 from it and node 2 at 1/3.
    auto net = Net({{3, 4}, {1, 2}, {1, 5}}, {{0.5}, {0.5}, {0.5}}, 2, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("SensitivityThreshold", "0.0");
    params->AssignRef("ErrorThreshold", "10.0");
    params->AssignRef("LearningRateOne", "1.0");
    params->AssignRef("LearningRateTwo", "0.0");
    params->AssignRef("Forgetting", "TRUE");
    params->AssignRef("ForgettingRate", "0.5");
    const double x[] = {1, 2};
    const double desired = 0.5;
    train.TrainOne(x, &desired, params.get());
    const Rows in = InWeights(*net);
    EXPECT_NEAR(in[0][0], 3 + 0.5 * 0.6 * (1 - 3), 1e-12);
    EXPECT_NEAR(in[0][1], 4 + 0.5 * 0.6 * (2 - 4), 1e-12);
    EXPECT_EQ(in[1], (std::vector<double>{1, 2}));
    EXPECT_NEAR(in[2][0], 1.0, 1e-12);
    EXPECT_NEAR(in[2][1], 5 + 0.5 * (2.0 / 3.0) * (2 - 5), 1e-12);

    // Two all-zero nodes are at distance 0, never undefined.
    auto zeros = Net({{0, 0}, {0, 0}}, {{0}, {0}}, 2, 1);
    TNVornTrain zeroTrain(zeros.get());
    double distIn = -1.0;
    double distOut = -1.0;
    zeroTrain.GetNodeDistance(0, 1, distIn, distOut);
    EXPECT_EQ(distIn, 0.0);
    EXPECT_EQ(distOut, 0.0);
    zeroTrain.DoForgetting(0.5, 0);
    EXPECT_EQ(InWeights(*zeros), (Rows{{0, 0}, {0, 0}}));
}

// The node distance exceeds 1 where weights of opposite signs meet; the
// factor 1 - distIn would then push the node away from the winner, out of
// the range the inputs span (to -200800 from -1000 and 1000). Such a node
// stays put; a node at a distance of 1 or less is still pulled.
TEST(TVornTrain, ForgettingNeverPushesANodeAway) {
    const double big = 1e308;
    struct Case {
        const char* what;
        Rows in;
        Rows after;
    } cases[] = {
        {"distance 1000", {{1000, 1}, {-1000, 1}}, {{1000, 1}, {-1000, 1}}},
        {"distance 2", {{2, 1}, {-2, 1}}, {{2, 1}, {-2, 1}}},
        {"distance 1e155", {{1e155, 1}, {-1e155, 1}}, {{1e155, 1}, {-1e155, 1}}},
        // 2e308 over 2e308, though both sums overflow: 1, not moved.
        {"distance 1 past the largest double", {{big, big}, {-big, big}}, {{big, big}, {-big, big}}},
        // |1 - 3| + |1 - 1| over |1 + 3| + |1 + 1|: 1/3, pulled by 0.5 x 2/3.
        {"distance 1/3", {{1, 1}, {3, 1}}, {{1, 1}, {3 - 2.0 / 3.0, 1}}},
        // |2 - 0| over |2 + 0|: 1, not moved at all.
        {"distance 1", {{2, 0}, {0, 0}}, {{2, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        auto net = Net(c.in, {{0.5}, {0.5}}, 2, 1);
        TNVornTrain train(net.get());
        train.DoForgetting(0.5, 0);
        const Rows in = InWeights(*net);
        EXPECT_EQ(in[0], c.after[0]) << c.what;
        EXPECT_NEAR(in[1][0], c.after[1][0], 1e-12) << c.what;
        EXPECT_EQ(in[1][1], c.after[1][1]) << c.what;
    }

    // A whole example under forgetting: the row adapts node 0, and node 1
    // keeps its inputs.
    auto net = Net({{1000, 1}, {-1000, 1}}, {{1}, {1}}, 2, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("SensitivityThreshold", "0.9");
    params->AssignRef("Forgetting", "TRUE");
    params->AssignRef("ForgettingRate", "0.1");
    const double x[] = {1000, 1};
    const double one = 1.0;
    EXPECT_TRUE(train.TrainOne(x, &one, params.get())->Added.empty());
    EXPECT_EQ(InWeights(*net), (Rows{{1000, 1}, {-1000, 1}}));
}

// A node's second input at 1e20, as the winner's, keeps the node distance
// below 1e-16, so the pull is the rate itself. w + 1 x (a - w) rounds past a
// for about one pair in five; at every rate from 0 to 1 the node must end
// between where it was and the winner, with the bytes of w + rate x (a - w)
// wherever those lie inside. Above 1 the node may pass the winner, as the
// formula gives.
TEST(TVornTrain, ForgettingStaysBetweenTheNodeAndTheWinner) {
    auto net = Net({{0, 0}, {0, 0}}, {{1}, {1}}, 2, 1);
    TNVornTrain train(net.get());
    auto weight = [&](long i, long r) -> double& { return *net->NConnections(1, 2)->NWeight(i, r); };
    std::mt19937_64 random(20240501);
    auto magnitude = [&] {
        const double mantissa = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
        return std::ldexp(mantissa, static_cast<int>(random() % 31) - 20);
    };
    for (const double rate : {1.0, std::nextafter(1.0, 0.0), 0.9, 0.5, 0.1, 1.5}) {
        long past = 0;
        for (long k = 0; k < 100000; ++k) {
            const double sign = k % 2 == 0 ? 1.0 : -1.0;
            const double a = sign * magnitude();
            const double w = sign * magnitude();
            weight(0, 0) = a;
            weight(1, 0) = sign * 1e20;
            weight(0, 1) = w;
            weight(1, 1) = sign * 1e20;
            train.Forget(rate, 0, 1);
            const double formula = w + rate * (a - w);
            const bool inside = std::min(w, a) <= formula && formula <= std::max(w, a);
            past += inside ? 0 : 1;
            const double expected = inside || rate > 1.0 ? formula : a;
            ASSERT_EQ(weight(0, 1), expected) << std::setprecision(17) << "rate " << rate << ", " << w << " to " << a;
            ASSERT_EQ(weight(0, 0), a);
            ASSERT_EQ(weight(1, 1), sign * 1e20);
        }
        // The pairs do reach past the winner where the formula can.
        if (rate >= 1.0) {
            EXPECT_GT(past, 10000) << rate;
        }
    }
}

// Weights near the largest double overflow the sums of |a - b| and |a + b|
// where their ratio is a number; the distance is still that ratio, in and
// out alike. Only a weight that is no number leaves a distance without one.
TEST(TVornTrain, NodeDistanceOfWeightsNearTheLargestDouble) {
    const double max = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        Rows nodes;
        double distance;
    } cases[] = {
        {"both sums overflow", {{max, max, max}, {1e308, 1e308, 1e308}}, 0.7976931348623157 / 2.7976931348623157},
        {"opposite signs", {{1e308, 1e308, 1e308}, {-1e308, 1e308, 1e308}}, 0.5},
        // Once gave 0, as if the nodes were one.
        {"only |a + b| overflows", {{max, 0, 0}, {1e308, 0, 0}}, 0.7976931348623157 / 2.7976931348623157},
        {"only |a - b| overflows", {{1e308, 1}, {-1e308, 1}}, 1e308},
        {"a ratio past the largest double", {{max, 0.5}, {-max, 0.5}}, inf},
        {"no |a + b| at all", {{max}, {-max}}, inf},
        {"an infinite weight", {{inf, 1}, {1, 1}}, kNaN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const long n = static_cast<long>(c.nodes[0].size());
        auto net = Net(c.nodes, c.nodes, n, n);
        TPlainTrain train(net.get());
        double distIn = 0.0;
        double distOut = 0.0;
        train.GetNodeDistance(0, 1, distIn, distOut);
        if (std::isnan(c.distance)) {
            EXPECT_TRUE(std::isnan(distIn)) << distIn;
            EXPECT_TRUE(std::isnan(distOut)) << distOut;
        } else {
            EXPECT_DOUBLE_EQ(distIn, c.distance);
            EXPECT_DOUBLE_EQ(distOut, c.distance);
        }
    }
}

// Forgetting pulls such nodes as it pulls any other, and a move whose
// difference of weights overflows lands where the formula puts it.
TEST(TVornTrain, ForgettingMovesNodesNearTheLargestDouble) {
    const double max = std::numeric_limits<double>::max();
    // The node distance of the rate-2 case, 1.8e308 over 0.2e308 + 4 max,
    // and its move, in the wider exponent of long double.
    const long double distance = 1.8e308L / (0.2e308L + 4.0L * max);
    const double passed = static_cast<double>(-1e308L + 2.0L * (1.0L - distance) * 1.8e308L);
    const struct {
        const char* what;
        double rate;
        Rows nodes;
        std::vector<double> after;  // node 1
    } cases[] = {
        {"both sums overflow",
         0.5,
         {{max, max, max}, {1e308, 1e308, 1e308}},
         {1.2851253144679047e308, 1.2851253144679047e308, 1.2851253144679047e308}},
        {"2e308 apart", 0.5, {{1e308, 1e308, 1e308}, {-1e308, 1e308, 1e308}}, {-5e307, 1e308, 1e308}},
        {"2e308 apart at rate 1", 1.0, {{1e308, 1e308, 1e308}, {-1e308, 1e308, 1e308}}, {0.0, 1e308, 1e308}},
        // Past the winner, as rates above 1 go, to 1.72e308.
        {"1.8e308 apart at rate 2", 2.0, {{0.8e308, max, max}, {-1e308, max, max}}, {passed, max, max}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto net = Net(c.nodes, {{1}, {1}}, 3, 1);
        TNVornTrain train(net.get());
        train.Forget(c.rate, 0, 1);
        const Rows in = InWeights(*net);
        EXPECT_EQ(in[0], c.nodes[0]);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(in[1][i], c.after[i]) << i;
    }
}

TEST(TVornTrain, NodesWithExactlyOppositeWeightsAreNeverClose) {
    // Sums of |a + b| are 0 while those of |a - b| are not: not close.
    auto net = Net({{1}, {-1}}, {{0.5}, {-0.5}}, 1, 1);
    TPlainTrain train(net.get());
    double distIn = 0.0;
    double distOut = 0.0;
    train.GetNodeDistance(0, 1, distIn, distOut);
    EXPECT_GT(distIn, 1.0);
    EXPECT_GT(distOut, 1.0);
    TVornTrainStats stats;
    train.AggregateNeighbours(0, 1.0, 1.0, &stats);
    EXPECT_TRUE(stats.Aggregated.empty());
    EXPECT_EQ(Nodes(*net), 2);
    train.DoForgetting(0.5, 0);
    EXPECT_EQ(InWeights(*net), (Rows{{1}, {-1}}));
}

TEST(TNVornTrain, WinnerTakesAShareOfTheMismatchingCategories) {
    // The exemplar differs from the example at inputs 1, 3 and 4.
    struct Case {
        const char* rate;
        std::vector<double> after;
    };
    const Case cases[] = {
        {"0.5", {1, 2, 3, 4, 9}}, {"1.0", {1, 2, 3, 4, 5}}, {"0.0", {1, 9, 3, 9, 9}},
        {"0.1", {1, 2, 3, 9, 9}}, {"1.5", {1, 2, 3, 4, 5}}, {"-0.5", {1, 9, 3, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        auto net = Net({{0, 0, 0, 0, 0}, {1, 9, 3, 9, 9}}, {{0}, {0}}, 5, 1);
        TNVornTrain train(net.get());
        auto params = TrainSettings();
        params->AssignRef("LearningRateOne", c.rate);
        const double x[] = {1, 2, 3, 4, 5};
        train.GetDesiredIn(x);
        train.ModifyIncomingWeights(1, params.get());
        EXPECT_EQ(InWeights(*net), (Rows{{0, 0, 0, 0, 0}, c.after}));
    }

    // An undefined weight differs from every value.
    auto net = Net({{kNaN, 2, 3}}, {{0}}, 3, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("LearningRateOne", "0.2");
    const double x[] = {1, 2, 3};
    train.GetDesiredIn(x);
    train.ModifyIncomingWeights(0, params.get());
    EXPECT_EQ(InWeights(*net), (Rows{{1, 2, 3}}));
}

TEST(TVornTrain, BaseRulesMoveTheWinnerTowardsTheExample) {
    // Input 1 3 matches node 0 at one of two inputs: activation 0.5, output
    // 0.5 x 0.2 = 0.1, error 0.5.
    struct Case {
        const char* name;
        const char* saliency;  // null: absent
        double eta;
    };
    const Case cases[] = {
        {"learning rate", nullptr, 0.25},
        {"saliency off", "FALSE", 0.25},
        {"saliency: 1 - won 1 / seen 2", "True", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = Net({{1, 2}, {5, 6}}, {{0.2}, {0.9}}, 2, 1);
        TPlainTrain train(net.get());
        auto params = TrainSettings();
        params->AssignRef("SensitivityThreshold", "0.0");
        params->AssignRef("ErrorThreshold", "0.9");
        params->AssignRef("LearningRateOne", "0.25");
        params->AssignRef("LearningRateTwo", "0.5");
        if (c.saliency != nullptr) params->AssignRef("Eta1Saliency", c.saliency);
        // A recall that node 1 wins, so node 0 has been seen twice and has
        // won once when it is adapted.
        const double other[] = {5, 6};
        double out = 0.0;
        net->ForwardRecall(other, &out, params.get());

        const double x[] = {1, 3};
        const double desired = 0.6;
        auto stats = train.TrainOne(x, &desired, params.get());
        EXPECT_TRUE(stats->Added.empty());
        EXPECT_NEAR(stats->OutputErrors[0], 0.5, 1e-12);
        const Rows in = InWeights(*net);
        EXPECT_DOUBLE_EQ(in[0][0], 1.0);
        EXPECT_DOUBLE_EQ(in[0][1], 2.0 + c.eta * (3.0 - 2.0));
        EXPECT_EQ(in[1], (std::vector<double>{5, 6}));
        EXPECT_NEAR(OutWeights(*net)[0][0], 0.2 + 0.5 * 0.5 * 0.5, 1e-12);
        EXPECT_EQ(OutWeights(*net)[1][0], 0.9);
    }
}

TEST(TVornTrain, MissingOrMalformedSettingsRaiseTheStructuresErrors) {
    // Example 1 1 against node 1 1 adapts; against an empty layer it adds.
    struct Case {
        const char* name;
        const char* tag;
        const char* value;  // null: removed
        bool empty;         // train an empty layer (every example adds)
        const char* error;
    };
    const Case cases[] = {
        {"missing sensitivity", "SensitivityThreshold", nullptr, false,
         "cannot find keyword SensitivityThreshold |  | TKQstructure::DerefThrow"},
        {"missing clustering", "RuleClustering", nullptr, true,
         "cannot find keyword RuleClustering |  | TKQstructure::DerefThrow"},
        {"node limit no number", "MaxRuleNodes", "many", false, "many is not a long |  | str2longThrow"},
        {"aggregation no boolean", "Aggregation", "yes", false,
         "boolean field expected |  | TKQstructure::DerefBoolThrow"},
        {"aggregation without thresholds", "Aggregation", "TRUE", true,
         "cannot find keyword ThresholdIn |  | TKQstructure::DerefThrow"},
        {"forgetting without rate", "Forgetting", "TRUE", true,
         "cannot find keyword ForgettingRate |  | TKQstructure::DerefThrow"},
        {"adapting without rate one", "LearningRateOne", nullptr, false,
         "cannot find keyword LearningRateOne |  | TKQstructure::DerefThrow"},
        {"adapting without rate two", "LearningRateTwo", nullptr, false,
         "cannot find keyword LearningRateTwo |  | TKQstructure::DerefThrow"},
        {"saliency no boolean", "Eta1Saliency", "maybe", false,
         "boolean field expected |  | TKQstructure::DerefBoolThrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = c.empty ? Net({}, {}, 2, 1) : Net({{1, 1}}, {{0}}, 2, 1);
        TPlainTrain train(net.get());
        auto params = TrainSettings();
        if (c.value != nullptr) {
            params->AssignRef(c.tag, c.value);
        } else {
            params->remove(c.tag);
        }
        const double x[] = {1, 1};
        const double desired = 0.0;
        EXPECT_EQ(RaisedTexts([&] { train.TrainOne(x, &desired, params.get()); }), c.error);
    }

    // The learning rates are read only when an example is adapted, and the
    // outgoing rule reads rate one too, though it does not use it.
    auto net = Net({}, {}, 2, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->remove("LearningRateOne");
    params->remove("LearningRateTwo");
    const double x[] = {1, 1};
    const double desired = 0.0;
    EXPECT_EQ(train.TrainOne(x, &desired, params.get())->Added, std::vector<long>{0});
    params->AssignRef("LearningRateTwo", "0.5");
    EXPECT_EQ(RaisedTexts([&] { train.ModifyOutgoingWeights(0, params.get()); }),
              "cannot find keyword LearningRateOne |  | TKQstructure::DerefThrow");
}

TEST(TVornTrain, DataSetMustFitTheNetwork) {
    auto net = Net({}, {}, 2, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    struct Case {
        const char* name;
        long inputs, outputs;
        bool labels;
    };
    const Case cases[] = {
        {"too many inputs", 3, 1, false},           {"too few inputs", 1, 1, false},
        {"too many outputs", 2, 2, false},          {"no outputs", 2, 0, false},
        {"labels in place of outputs", 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data data(2, c.inputs, c.outputs, c.labels);
        EXPECT_EQ(RaisedTexts([&] { train.TrainOneData(&data, params.get()); }),
                  "Data set does not fit the network | Bad Parameter | TVornTrain::TrainOneData");
    }
    EXPECT_EQ(Nodes(*net), 0);

    // A selection of input columns that fits trains on those columns.
    Data data(1, 3, 1, false);
    const double row[] = {7, 8, 9};
    const double desired = 1.0;
    data.AppendRow(row, &desired, nullptr);
    const long columns[] = {2, 0};
    data.SetFeatures(2, columns);
    auto stats = train.TrainOneData(&data, params.get());
    EXPECT_EQ(stats->Count(), 1);
    EXPECT_EQ(InWeights(*net), (Rows{{9, 7}}));
}

TEST(TVornTrain, OnePassOverADataSet) {
    // Three inputs, two outputs, similarity distance, an empty layer; new
    // nodes go last. Activations are matches / 3.
    auto net = Net({}, {}, 3, 2);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->AssignRef("SensitivityThreshold", "0.6");
    Data data(8, 3, 2, false);
    const Rows in = {{1, 1, 1}, {1, 1, 2}, {3, 3, 3}, {3, 3, 1}, {3, 3, 1}};
    const Rows out = {{1, 0}, {1, 0}, {0, 1}, {0, 1}, {1, 0}};
    for (std::size_t r = 0; r < in.size(); ++r) data.AppendRow(in[r].data(), out[r].data(), nullptr);

    auto stats = train.TrainOneData(&data, params.get());
    ASSERT_EQ(stats->Count(), 5);
    // Row 0 adds node 0. Row 1 (activation 2/3, errors 1/3 and 0) adapts it:
    // all categories taken, v += 0.5 x 2/3 x 1/3. Row 2 (activation 0) adds
    // node 1. Row 3 adapts node 1 as row 1 did node 0. Row 4 matches node 1
    // fully but errs by 1 on output 0 and adds node 2.
    const std::vector<long> nodes = {1, 1, 2, 2, 3};
    const std::vector<std::vector<long>> added = {{0}, {}, {1}, {}, {2}};
    const double twoThirds = 2.0 / 3.0;
    const std::vector<double> maxAct = {0.0, twoThirds, 0.0, twoThirds, 1.0};
    for (long r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const TVornTrainStats& s = stats->Get(r);
        EXPECT_EQ(s.Nodes, nodes[static_cast<std::size_t>(r)]);
        EXPECT_EQ(s.Added, added[static_cast<std::size_t>(r)]);
        EXPECT_NEAR(s.MaxAct, maxAct[static_cast<std::size_t>(r)], 1e-12);
        EXPECT_TRUE(s.Aggregated.empty());
    }
    EXPECT_NEAR(stats->Get(4).OutputErrors[0], 1.0, 1e-12);
    EXPECT_NEAR(stats->Get(4).OutputErrors[1], -1.0, 1e-12);

    EXPECT_EQ(InWeights(*net), (Rows{{1, 1, 2}, {3, 3, 1}, {3, 3, 1}}));
    const Rows v = OutWeights(*net);
    const double raised = 1.0 + 0.5 * twoThirds * (1.0 / 3.0);
    EXPECT_NEAR(v[0][0], raised, 1e-12);
    EXPECT_EQ(v[0][1], 0.0);
    EXPECT_EQ(v[1][0], 0.0);
    EXPECT_NEAR(v[1][1], raised, 1e-12);
    EXPECT_EQ(v[2], (std::vector<double>{1, 0}));
    // The trainer keeps the last example.
    EXPECT_EQ(train.GetDesiredInValues(), (std::vector<double>{3, 3, 1}));
    EXPECT_EQ(train.GetDesiredOutValues(), (std::vector<double>{1, 0}));

    // A second pass trains on the same rows again.
    EXPECT_EQ(train.TrainOneData(&data, params.get())->Count(), 5);
}

TEST(TVornTrain, FailingExampleKeepsTheChangesBeforeIt) {
    // Row 0 adds a node; row 1 is adapted and finds no learning rate.
    auto net = Net({}, {}, 1, 1);
    TNVornTrain train(net.get());
    auto params = TrainSettings();
    params->remove("LearningRateOne");
    Data data(2, 1, 1, false);
    const double x = 4.0;
    const double y = 0.0;
    data.AppendRow(&x, &y, nullptr);
    data.AppendRow(&x, &y, nullptr);
    EXPECT_THROW(train.TrainOneData(&data, params.get()), TException);
    EXPECT_EQ(InWeights(*net), (Rows{{4}}));
}

TEST(TVornTrain, RefusesANetworkWithoutExemplarWeights) {
    TSimilarityDistance similarity(1);
    TNVorn net(1, 1, &similarity, 1);
    net.Disconnect(2, 3);
    EXPECT_EQ(RaisedTexts([&] { TNVornTrain train(&net); }),
              "The evolving layer has no exemplar weights | Invalid Network Type | TVornTrain::TVornTrain");
}
