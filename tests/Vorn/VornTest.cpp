/*
 * Checks TVorn and its evolving-layer base TVornRule, using rule layers whose distances the code
 * fixes. TFixedRule returns preset distances for each node. TFirstWeightRule returns each node's
 * first incoming weight, and it can run either the row-based PropagateByRows pass or the base
 * node-by-node pass. FixedNet places a rule under a one-to-one linear output layer, so the
 * recalled outputs are the rule layer's zeroed activations. RowNet places a rule over two inputs
 * so the two passes can be compared bit by bit. The later part recalls whole data sets through a
 * two-node NVorn, with RMS, selected columns and argument checks.
 */
#include "Vorn/Vorn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "NeuralNets/Connections.h"
#include "Vorn/VornTestSupport.h"

namespace {

// An evolving layer whose node distances the test sets directly.
class TFixedRule : public TVornRule {
public:
    using TVornRule::TVornRule;
    const char* GetLayerNType() const override { return "FixedRule"; }
    long GetLayerType() const override { return 99; }
    // The node index has no bounds check here. Recall puts exactly one distance per node into the
    // list before each pass.
    double GetDistance(long node, TBasicConnections&, TBasicLayer&) override {
        return distances[static_cast<std::size_t>(node)];
    }
    // With no additional activation, a node's activation comes from its distance alone.
    double GetAdditionalAct(long) override { return 0.0; }

    std::vector<double> distances;
};

// Layers 0 (empty), 1 (input, one neuron), 2 (fixed rule, saturated-linear)
// and 3 (linear, one neuron per rule node, weight 1.0 from its node only), so
// the outputs are what the layer above the rule layer read.
struct FixedNet {
    explicit FixedNet(long nodes) : net(3, NVORN_RECALL_ORDER, 2) {
        // Four layer slots must exist before SetLayer fills them.
        net.init(4);
        net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 0));
        net.SetLayer(1, std::make_unique<TSimpleInputLayer>(&net, 1, 1));
        auto r = std::make_unique<TFixedRule>(&net, 2, nodes);
        r->SetActivationFnAll(ActSatLin);
        rule = r.get();
        net.SetLayer(2, std::move(r));
        net.SetLayer(3, std::make_unique<TSimpleLayer>(&net, 3, nodes));
        net.GetLayer(3)->SetActivationFnAll(ActLinear);
        net.Connect(1, 2);
        net.Connect(2, 3);
        // Node i feeds only output i, with weight 1.0, through a linear layer, so output i equals
        // node i's activation after zeroing.
        for (long i = 0; i < nodes; ++i) *net.NConnections(2, 3)->NWeight(i, i) = 1.0;
    }

    // Recalls with node activations `acts`; answers the outputs.
    std::vector<double> Recall(const std::vector<double>& acts, TKQstructure& params) {
        rule->distances.clear();
        // A distance of 1 - a gives activation a under the saturated-linear function, for any a in
        // [0, 1].
        for (double a : acts) rule->distances.push_back(1.0 - a);
        std::vector<double> out(acts.size());
        // The input value does not matter, because TFixedRule never reads the input layer.
        const double in = 0.0;
        net.ForwardRecall(&in, out.data(), &params);
        return out;
    }

    TVorn net;
    TFixedRule* rule = nullptr;
};

// An evolving layer whose node distance is the node's first weight, the
// same by rows as node by node; it counts the passes by rows.
class TFirstWeightRule : public TVornRule {
public:
    using TVornRule::TVornRule;
    const char* GetLayerNType() const override { return "FirstWeightRule"; }
    long GetLayerType() const override { return 98; }
    double GetDistance(long node, TBasicConnections& weights, TBasicLayer&) override {
        // Without a weight set the distance is 0.0.
        return weights.Exists() ? *weights.NWeight(0, node) : 0.0;
    }
    double GetAdditionalAct(long) override { return 0.0; }
    void ForwardPropagate(const double* in) override {
        if (nodeByNode) {
            TVornRule::ForwardPropagate(in);
            return;
        }
        // rows[i] holds node i's incoming weights, so rows[i][0] is the same first weight that
        // GetDistance reads. Each call of the callback counts as one pass by rows.
        PropagateByRows(in, [this](const double*, long n, const double* const* rows, long count, double* out) {
            // n is the width of the input layer.
            EXPECT_EQ(n, 2);
            for (long i = 0; i < count; ++i) out[i] = rows[i][0];
            ++passesByRows;
        });
    }

    bool nodeByNode = false;
    long passesByRows = 0;
};

// Layers 0 (empty), 1 (input, two neurons) and 2 (the rule, node i's first
// weight distances[i]), with the rule's functions: `layerFn` layer-wide, or
// per node in turn saturated-linear, linear and sigmoid when null.
struct RowNet {
    RowNet(const std::vector<double>& distances, ActFnPtr layerFn) : net(2, NVORN_RECALL_ORDER, 2) {
        const long nodes = static_cast<long>(distances.size());
        // Three slots: there is no output layer above the rule.
        net.init(3);
        net.SetLayer(0, std::make_unique<TSimpleLayer>(&net, 0, 0));
        net.SetLayer(1, std::make_unique<TSimpleInputLayer>(&net, 1, 2));
        auto r = std::make_unique<TFirstWeightRule>(&net, 2, nodes);
        rule = r.get();
        net.SetLayer(2, std::move(r));
        net.SetConnections(1, 2, std::make_unique<TConnectedConnections>(&net, 1, 2));
        for (long i = 0; i < nodes; ++i)
            *net.NConnections(1, 2)->NWeight(0, i) = distances[static_cast<std::size_t>(i)];
        if (layerFn != nullptr) {
            rule->SetActivationFnAll(layerFn);
        } else {
            // When no function is given for the whole layer, node i gets cycle[i % 3], so the nine
            // nodes go through each function three times.
            const ActFnPtr cycle[] = {ActSatLin, ActLinear, ActSigmoid};
            for (long i = 0; i < nodes; ++i) rule->GetNeuron(i)->SetActivationFn(cycle[i % 3]);
        }
    }

    TVorn net;
    TFirstWeightRule* rule = nullptr;
};

// The comparison is by bits, so NaN equals itself and -0.0 differs from 0.0. With operator==
// neither would hold.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

TEST(TVornRule, APassByRowsGivesTheActivationsOfTheNodeByNodePass) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The distances cover negative values, values above 1, NaN and -0.0, so clamping and NaN
    // follow the same path in both passes.
    const std::vector<double> distances = {-0.5, 0.0, 0.25, 1.0, 1.5, nan, -0.0, 2.0, 0.75};
    const struct {
        const char* what;
        ActFnPtr layerFn;
    } cases[] = {{"saturated-linear", ActSatLin}, {"linear", ActLinear}, {"per node", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowNet byRows(distances, c.layerFn), byNodes(distances, c.layerFn);
        byNodes.rule->nodeByNode = true;
        // A null input is enough, because the rule ignores its inputs.
        byRows.rule->ForwardPropagate(nullptr);
        byNodes.rule->ForwardPropagate(nullptr);
        EXPECT_EQ(byRows.rule->passesByRows, 1);
        EXPECT_TRUE(SameBits(Activations(*byRows.rule), Activations(*byNodes.rule)));
        EXPECT_EQ(byRows.rule->GetSeenCounts(), byNodes.rule->GetSeenCounts());
        // Both passes count every node as seen once.
        EXPECT_EQ(byRows.rule->GetSeenCounts(), std::vector<long>(distances.size(), 1));

        // Without rows (here no set at all: weights 0.0) node by node.
        byRows.net.Disconnect(1, 2);
        byNodes.net.Disconnect(1, 2);
        byRows.rule->ForwardPropagate(nullptr);
        byNodes.rule->ForwardPropagate(nullptr);
        EXPECT_EQ(byRows.rule->passesByRows, 1);
        EXPECT_TRUE(SameBits(Activations(*byRows.rule), Activations(*byNodes.rule)));
    }
}

TEST(TVornRule, OneOfNKeepsOnlyTheFirstGreatestActivation) {
    struct Case {
        const char* method;
        std::vector<double> acts, zeroed;
        std::vector<long> won;
    };
    const Case cases[] = {
        {"OneOfN", {0.25, 0.75, 0.5}, {0.0, 0.75, 0.0}, {0, 1, 0}},
        {"oneofn", {0.25, 0.75, 0.75}, {0.0, 0.75, 0.0}, {0, 1, 0}},  // tie: lower index
        {"ONEOFN", {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1, 0, 0}},      // none above 0: node 0 wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        FixedNet f(3);
        auto params = Settings(c.method);
        // The recalled outputs are the activations after zeroing: only the winner keeps its value.
        EXPECT_EQ(f.Recall(c.acts, *params), c.zeroed);
        // Afterwards the layer shows the raw activations; the zeroed ones are saved.
        EXPECT_EQ(Activations(*f.rule), c.acts);
        EXPECT_EQ(f.rule->GetSavedActivations(), c.zeroed);
        EXPECT_EQ(f.rule->GetWonCounts(), c.won);
        EXPECT_EQ(f.rule->GetSeenCounts(), std::vector<long>({1, 1, 1}));
    }
}

TEST(TVornRule, ManyOfNKeepsActivationsAtOrAboveTheThreshold) {
    FixedNet f(4);
    // The threshold is 0.5, and the method name is matched regardless of case.
    auto params = Settings("manyOfn", "0.5");
    // 0.5 sits exactly at the threshold and is kept, while 0.25 and 0.0 are zeroed.
    EXPECT_EQ(f.Recall({0.5, 0.75, 0.25, 0.0}, *params), std::vector<double>({0.5, 0.75, 0.0, 0.0}));
    // ManyOfN keeps several nodes but credits none of them with a win.
    EXPECT_EQ(f.rule->GetWonCounts(), std::vector<long>({0, 0, 0, 0}));
    EXPECT_EQ(f.rule->GetSeenCounts(), std::vector<long>({1, 1, 1, 1}));
}

TEST(TVornRule, UnknownMethodIsRefusedOnlyWithTwoOrMoreNodes) {
    FixedNet one(1);
    auto unknown = Settings("Winner");
    // With one node the unknown method is never checked, and the raw 0.5 passes upwards.
    EXPECT_EQ(one.Recall({0.5}, *unknown), std::vector<double>({0.5}));

    FixedNet two(2);
    try {
        two.Recall({0.5, 0.25}, *unknown);
        FAIL() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(*e.Message(), "Unknown zeroing method");
        EXPECT_EQ(*e.Category(), "Bad Parameter");
        EXPECT_EQ(*e.Location(), "TVornRule::ZeroActivations");
    }
    // The failed pass leaves the buffers exchanged; the next pass is whole.
    auto oneOfN = Settings("OneOfN");
    EXPECT_EQ(two.Recall({0.25, 0.75}, *oneOfN), std::vector<double>({0.0, 0.75}));
    EXPECT_EQ(Activations(*two.rule), std::vector<double>({0.25, 0.75}));
    // Seen counts of {2, 2} after one failed and one whole pass show that the failed pass had
    // already counted each node as seen.
    EXPECT_EQ(two.rule->GetSeenCounts(), std::vector<long>({2, 2}));
}

TEST(TVornRule, OneNodePassesThisPassRawActivationUpwards) {
    FixedNet f(1);
    auto params = Settings(nullptr);  // no "Method" needed with one node
    EXPECT_EQ(f.Recall({0.25}, *params), std::vector<double>({0.25}));
    EXPECT_EQ(f.Recall({0.75}, *params), std::vector<double>({0.75}));
    // With one node no win is ever recorded, though each pass counts the node as seen.
    EXPECT_EQ(f.rule->GetWonCounts(), std::vector<long>({0}));
    EXPECT_EQ(f.rule->GetSeenCounts(), std::vector<long>({2}));
}

TEST(TVornRule, MissingOrMalformedSettingsRaiseTheMessageErrors) {
    struct Case {
        const char* method;
        const char* threshold;
        const char* location;
    };
    const Case cases[] = {
        {nullptr, nullptr, "TKQstructure::DerefThrow"},
        {"ManyOfN", nullptr, "TKQstructure::DerefThrow"},
        {"ManyOfN", "high", "str2doubleThrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        FixedNet f(2);
        auto params = Settings(c.method, c.threshold);
        try {
            f.Recall({0.5, 0.25}, *params);
            FAIL() << "no error";
        } catch (const TException& e) {
            EXPECT_EQ(*e.Location(), c.location);
        }
    }
}

TEST(TVornRule, DistanceMethodComesFromTheSettings) {
    FixedNet f(2);
    // The method is empty before any recall and is set again from the settings on each recall.
    EXPECT_EQ(f.rule->GetDistanceMethod(), "");
    auto params = Settings("OneOfN");
    f.Recall({0.5, 0.25}, *params);
    EXPECT_EQ(f.rule->GetDistanceMethod(), "Default");
    params->AssignRef("DistanceMethod", "Euclidean");
    f.Recall({0.5, 0.25}, *params);
    EXPECT_EQ(f.rule->GetDistanceMethod(), "Euclidean");
}

TEST(TVornRule, AddAndRemoveNodeMoveTheCountersWithTheirNodes) {
    FixedNet f(3);
    auto params = Settings("OneOfN");
    // Node 0 wins the first two passes and node 1 the third, giving won {2, 1, 0} and seen {3, 3,
    // 3}.
    f.Recall({1.0, 0.5, 0.25}, *params);
    f.Recall({1.0, 0.5, 0.25}, *params);
    f.Recall({0.25, 1.0, 0.5}, *params);

    // The new node goes in at index 0 and every counter moves one place up. The new node starts
    // with zero counts, a zero saved activation and a zero activation.
    f.net.AddNode(2, 0, 0.0, 0.0, true);
    EXPECT_EQ(f.rule->GetSeenCounts(), std::vector<long>({0, 3, 3, 3}));
    EXPECT_EQ(f.rule->GetWonCounts(), std::vector<long>({0, 2, 1, 0}));
    EXPECT_EQ(f.rule->GetSavedActivations(), std::vector<double>({0.0, 0.0, 1.0, 0.0}));
    EXPECT_EQ(Activations(*f.rule), std::vector<double>({0.0, 0.25, 1.0, 0.5}));
    for (long i = 0; i < 4; ++i) {
        // Neuron indices are renumbered to match their new positions.
        EXPECT_EQ(f.rule->GetNeuron(i)->GetIndex(), i);
        EXPECT_EQ(f.rule->GetNeuron(i)->activation(), f.rule->activation(i));
    }
    // The new node takes the layer's saturated-linear function.
    EXPECT_EQ(f.rule->GetNeuron(0)->GetActivationFn(), &ActSatLin);

    // Removing node 0 again brings back the counters and activations the layer had before.
    f.net.RemoveNode(2, 0);
    EXPECT_EQ(f.rule->GetSeenCounts(), std::vector<long>({3, 3, 3}));
    EXPECT_EQ(f.rule->GetWonCounts(), std::vector<long>({2, 1, 0}));
    EXPECT_EQ(Activations(*f.rule), std::vector<double>({0.25, 1.0, 0.5}));
}

TEST(TVorn, RecallRefusesALayerThatIsNoEvolvingLayer) {
    TVorn net(3, NVORN_RECALL_ORDER, 2);
    net.init(4);
    // Every layer is a plain TSimpleLayer, so the evolving slot holds no rule.
    for (long i = 0; i < 4; ++i) net.SetLayer(i, std::make_unique<TSimpleLayer>(&net, i, 1));
    auto params = Settings("OneOfN");
    double in = 0.0, out = 0.0;
    try {
        net.ForwardRecall(&in, &out, params.get());
        FAIL() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(*e.Category(), "Invalid Network Type");
    }
}

// ------------------------------------------------------------ data-set recall

namespace {

// Node 0 holds (1, 1) -> 0.25, node 1 (2, 2) -> 0.75.
std::unique_ptr<TNVorn> TwoNodeNet() {
    TSimilarityDistance similarity(2);
    return MakeNVorn({{1, 1}, {2, 2}}, {{0.25}, {0.75}}, &similarity, 2, 1);
}

// Cue rewinds the set first, then each data row is read as its inputs followed by its outputs.
std::vector<std::vector<double>> Rows(Data& data) {
    std::vector<std::vector<double>> rows;
    data.Cue();
    for (long r = 0; r < data.GetNumDataRows(); ++r) {
        std::vector<double> in(static_cast<std::size_t>(data.GetNumInputs()));
        std::vector<double> out(static_cast<std::size_t>(data.GetNumOutputs()));
        data.GetNextRow(in.data(), out.data(), nullptr);
        in.insert(in.end(), out.begin(), out.end());
        rows.push_back(in);
    }
    return rows;
}

}  // namespace

TEST(TVorn, RecallReturnsInputsAndRecalledOutputsOldestFirst) {
    auto net = TwoNodeNet();
    auto params = Settings("OneOfN");
    // With room for two rows, the third append overwrites (9, 9).
    Data data(2, 2, 1, false);  // a ring: the first row is overwritten
    const double rows[3][3] = {{9, 9, 0}, {2, 2, 0}, {1, 2, 0}};
    for (const auto& row : rows) data.AppendRow(row, row + 2, nullptr);

    std::unique_ptr<Data> result;
    net->Recall(&data, result, params.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetNumInputs(), 2);
    EXPECT_EQ(result->GetNumOutputs(), 1);
    // (1, 2) ties both nodes at 0.5: node 0 wins and passes 0.5 x 0.25.
    EXPECT_EQ(Rows(*result), (std::vector<std::vector<double>>{{2, 2, 0.75}, {1, 2, 0.125}}));

    net->RecallOutputOnly(&data, result, params.get());
    // The output-only result has zero input columns.
    EXPECT_EQ(result->GetNumInputs(), 0);
    EXPECT_EQ(Rows(*result), (std::vector<std::vector<double>>{{0.75}, {0.125}}));
}

TEST(TVorn, RecallOfAnEmptyDataSetGivesAnEmptySetOfTheNetworkShape) {
    auto net = TwoNodeNet();
    auto params = Settings("OneOfN");
    // The data set declares four outputs, but the result takes the network's shape of two inputs
    // and one output, so Recall does not compare output widths.
    Data data(5, 2, 4, false);
    std::unique_ptr<Data> result;
    net->Recall(&data, result, params.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetNumRows(), 0);
    EXPECT_EQ(result->GetNumInputs(), 2);
    EXPECT_EQ(result->GetNumOutputs(), 1);
}

TEST(TVorn, RecallWithRMSComparesWithTheRowOutputs) {
    auto net = TwoNodeNet();
    auto params = Settings("OneOfN");
    Data data(2, 2, 1, false);
    const double rows[2][3] = {{1, 1, 0.5}, {2, 2, 0.75}};
    for (const auto& row : rows) data.AppendRow(row, row + 2, nullptr);
    double rms = -1.0;
    net->RecallWithRMS(&data, rms, params.get());
    // Row (1, 1) matches node 0 and recalls 0.25 against a target of 0.5, an error of 0.25. Row
    // (2, 2) recalls 0.75 exactly. That gives sqrt(0.25^2 / 2).
    EXPECT_DOUBLE_EQ(rms, std::sqrt(0.25 * 0.25 / 2.0));
}

TEST(TVorn, RecallsReadTheSelectedColumns) {
    auto net = TwoNodeNet();
    auto params = Settings("OneOfN");
    Data data(1, 3, 1, false);
    const double in[3] = {2, 7, 1}, out[1] = {0};
    data.AppendRow(in, out, nullptr);
    const long columns[2] = {2, 0};
    // Columns 2 and 0 pick inputs (1, 2) from (2, 7, 1) in that order. This ties both nodes, so
    // node 0 passes 0.5 x 0.25 = 0.125.
    data.SetFeatures(2, columns);
    std::unique_ptr<Data> result;
    net->Recall(&data, result, params.get());
    EXPECT_EQ(Rows(*result), (std::vector<std::vector<double>>{{1, 2, 0.125}}));
}

TEST(TVorn, RecallsRefuseNullDataAndMismatchedShapes) {
    auto net = TwoNodeNet();
    auto params = Settings("OneOfN");
    Data threeInputs(1, 3, 1, false);
    Data twoOutputs(1, 2, 2, false);
    std::unique_ptr<Data> result;
    double rms = 0.0;
    struct Case {
        std::function<void()> call;
        const char* message;
        const char* category;
        const char* location;
    };
    // Null data is rejected at the TPelmo level before any shape check, and RecallWithRMS reports
    // RecallOutputOnly as the location. Of the three calls, only RecallWithRMS checks output
    // widths.
    const Case cases[] = {
        {[&] { net->Recall(nullptr, result, params.get()); }, "Null data pointer", "Null Pointer Parameter",
         "TPelmo::Recall"},
        {[&] { net->RecallOutputOnly(nullptr, result, params.get()); }, "Null data pointer", "Null Pointer Parameter",
         "TPelmo::RecallOutputOnly"},
        {[&] { net->RecallWithRMS(nullptr, rms, params.get()); }, "Null data pointer", "Null Pointer Parameter",
         "TPelmo::RecallOutputOnly"},
        {[&] { net->Recall(&threeInputs, result, params.get()); }, "Data set inputs do not match the network inputs",
         "Bad Parameter", "TVorn::Recall"},
        {[&] { net->RecallOutputOnly(&threeInputs, result, params.get()); },
         "Data set inputs do not match the network inputs", "Bad Parameter", "TVorn::RecallOutputOnly"},
        {[&] { net->RecallWithRMS(&threeInputs, rms, params.get()); },
         "Data set inputs do not match the network inputs", "Bad Parameter", "TVorn::RecallWithRMS"},
        {[&] { net->RecallWithRMS(&twoOutputs, rms, params.get()); },
         "Data set outputs do not match the network outputs", "Bad Parameter", "TVorn::RecallWithRMS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        try {
            c.call();
            FAIL() << "no error";
        } catch (const TException& e) {
            EXPECT_EQ(*e.Message(), c.message);
            EXPECT_EQ(*e.Category(), c.category);
            EXPECT_EQ(*e.Location(), c.location);
        }
    }
    // No failed call assigned a result, so it is still null.
    EXPECT_FALSE(result);
}
