/*
 * Checks TMapVorn's tools over an SVorn network: incoming and outgoing weight distances
 * accumulated by a measure the caller supplies, mapping data rows to winning nodes, plotting each
 * node's distances from node 0, the node distance matrix, and splitting rows by winner.
 * TAbsDistance sums absolute differences and counts pairs. Its sum drops only when Reset is
 * called, so the expected values show which pairs each tool feeds it and whether the tool resets
 * it first. ThreeNodes gives nodes 0 and 2 the same exemplar, so ties and zero distances occur.
 * Rows builds a Data set from vectors of rows.
 */
#include "Vorn/Tools/Map/MapVorn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

#include "DataObject/Data.h"
#include "Vorn/VornTestSupport.h"
#include "support/DataRows.h"
#include "support/Raised.h"

namespace {

using TestSupport::InputsOf;
using TestSupport::OutputsOf;
using TestSupport::RaisedTexts;

static_assert(std::has_virtual_destructor_v<TBasicDistance>, "measures are released through the interface");

// Sum of absolute differences; reading it leaves the sum as it is. Counts
// the pairs it was given.
class TAbsDistance : public TBasicDistance {
public:
    // Reset clears the sum but not pairs, so pairs counts every pair the measure has seen over its
    // whole life.
    void Reset() override { sum = 0.0; }
    void Accumulate(double a, double b) override {
        sum += std::fabs(a - b);
        ++pairs;
    }
    double GetDistance() override { return sum; }
    double sum = 0.0;
    long pairs = 0;
};

// Three nodes: 0 and 2 share an exemplar, node 1 lies elsewhere.
std::unique_ptr<TSVorn> ThreeNodes() {
    // The exemplars are (0.2, 0.4), (0.9, 0.8) and (0.2, 0.4). The outgoing rows are node 0 {1.0,
    // 0.0, 0.5}, node 1 {0.0, 1.0, 0.25} and node 2 {0.5, 0.5, 0.0}.
    return MakeSVorn({{0.2, 0.4}, {0.9, 0.8}, {0.2, 0.4}}, {{1.0, 0.0, 0.5}, {0.0, 1.0, 0.25}, {0.5, 0.5, 0.0}}, 2, 3);
}

std::unique_ptr<Data> Rows(const std::vector<std::vector<double>>& in, const std::vector<std::vector<double>>& out) {
    // The output width comes from the first output row, or is 0 when out is empty. in must not be
    // empty, because in[0] is read for the input width.
    const long outputs = out.empty() ? 0 : static_cast<long>(out[0].size());
    // The set's capacity is the number of input rows.
    auto data = std::make_unique<Data>(static_cast<long>(in.size()), static_cast<long>(in[0].size()), outputs, false);
    for (std::size_t r = 0; r < in.size(); ++r)
        data->AppendRow(in[r].data(), outputs ? out[r].data() : nullptr, nullptr);
    return data;
}

}  // namespace

TEST(TMapVorn, IncomingAndOutgoingDistancesAccumulateWithoutReset) {
    auto net = ThreeNodes();
    TAbsDistance measure;
    // The incoming distance between nodes 0 and 1 is |0.2 - 0.9| + |0.4 - 0.8| = 1.1, over two
    // pairs.
    EXPECT_NEAR(TMapVorn::GetIncomingDistance(*net->NConnections(1, 2), measure, 0, 1), 0.7 + 0.4, 1e-15);
    EXPECT_EQ(measure.pairs, 2);
    // Not reset: the outgoing sum adds to it.
    EXPECT_NEAR(TMapVorn::GetOutgoingDistance(*net->NConnections(2, 3), measure, 0, 1), 1.1 + 1.0 + 1.0 + 0.25, 1e-15);
    EXPECT_EQ(measure.pairs, 5);
}

TEST(TMapVorn, MapNumbersRowsAndNamesTheLowestBestNode) {
    auto net = ThreeNodes();
    // Fewer outputs than the network's: the recall has its own buffer.
    auto data = Rows({{0.2, 0.4}, {0.9, 0.7}, {0.25, 0.4}}, {{7.0}, {8.0}, {9.0}});
    auto settings = Settings("OneOfN");
    // The last argument, 100, numbers the first mapped row, so rows read 100, 101 and 102.
    auto map = TMapVorn::Map(*net, *data, *settings, 100);
    ASSERT_EQ(map->GetNumDataRows(), 3);
    EXPECT_EQ(map->GetNumInputs(), 1);
    EXPECT_EQ(map->GetNumOutputs(), 1);
    const double winners[] = {0, 1, 0};  // nodes 0 and 2 tie: the lower wins
    for (long r = 0; r < 3; ++r) {
        EXPECT_EQ(InputsOf(*map, r), std::vector<double>({100.0 + r}));
        EXPECT_EQ(OutputsOf(*map, r), std::vector<double>({winners[r]}));
    }
    // A data set of other inputs than the network's is refused.
    auto wide = Rows({{0.2, 0.4, 0.1}}, {});
    EXPECT_EQ(RaisedTexts([&] { TMapVorn::Map(*net, *wide, *settings, 0); }),
              "Data set inputs do not match the network inputs | Bad Parameter | TMapVorn::Map");
    // Recall errors pass through.
    settings->AssignRef("DistanceMethod", "Manhattan");
    EXPECT_EQ(RaisedTexts([&] { TMapVorn::Map(*net, *data, *settings, 0); }),
              "Unknown distance method | Bad Parameter | TSVornRule::GetDistance");
}

TEST(TMapVorn, PlotGivesEachNodesDistancesFromNodeZero) {
    auto net = ThreeNodes();
    TAbsDistance measure;
    // Row j holds node j's incoming and outgoing distances from node 0. Node 1 gives 1.1 and 2.25;
    // node 2 shares node 0's exemplar and gives 0 and 0.5 + 0.5 + 0.5 = 1.5. Node 1's 2.25 is not
    // 3.35, so each reading starts from a fresh sum.
    auto plot = TMapVorn::Plot(*net, measure);
    ASSERT_EQ(plot->GetNumDataRows(), 3);
    EXPECT_EQ(plot->GetNumOutputs(), 0);
    EXPECT_EQ(InputsOf(*plot, 0), std::vector<double>({0.0, 0.0}));
    EXPECT_NEAR(InputsOf(*plot, 1)[0], 1.1, 1e-15);
    EXPECT_NEAR(InputsOf(*plot, 1)[1], 2.25, 1e-15);
    EXPECT_EQ(InputsOf(*plot, 2), std::vector<double>({0.0, 1.5}));

    // One node: the origin alone, the measure unused; no nodes: no rows.
    TAbsDistance unused;
    auto one = MakeSVorn({{0.5, 0.5}}, {{1.0}}, 2, 1);
    auto single = TMapVorn::Plot(*one, unused);
    ASSERT_EQ(single->GetNumDataRows(), 1);
    EXPECT_EQ(InputsOf(*single, 0), std::vector<double>({0.0, 0.0}));
    EXPECT_EQ(unused.pairs, 0);
    TSVorn empty(2, 0, 1);
    // With zero nodes the plot has no rows at all.
    EXPECT_EQ(TMapVorn::Plot(empty, unused)->GetNumRows(), 0);
}

TEST(TMapVorn, DistanceMatrixReadsOneMeasureRowByRow) {
    auto net = ThreeNodes();
    TAbsDistance measure;
    auto matrix = TMapVorn::GetDistanceMatrix(*net, measure);
    ASSERT_EQ(matrix->GetNumDataRows(), 3);
    ASSERT_EQ(matrix->GetNumInputs(), 3);
    // The measure is never reset, so each entry is the running sum.
    const double pair[3][3] = {{0, 1.1, 0}, {1.1, 0, 1.1}, {0, 1.1, 0}};
    double running = 0.0;
    for (long j = 0; j < 3; ++j) {
        for (long k = 0; k < 3; ++k) {
            running += pair[j][k];
            EXPECT_NEAR(InputsOf(*matrix, j)[static_cast<std::size_t>(k)], running, 1e-14) << j << "," << k;
        }
    }
    // Nine entries at two pairs each is 18. Three pairs would mean outgoing weights, so only the
    // two incoming weights of each node pair feed the matrix.
    EXPECT_EQ(measure.pairs, 9 * 2);
}

TEST(TMapVorn, ClusterDataSplitsTheRowsByWinner) {
    auto net = ThreeNodes();
    // Rows 0 and 2 lie nearest node 1. Rows 1 and 3 lie nearest nodes 0 and 2, which tie, so they
    // go to node 0.
    auto data = Rows({{0.9, 0.7}, {0.2, 0.4}, {0.85, 0.8}, {0.25, 0.45}}, {{1.0}, {2.0}, {3.0}, {4.0}});
    auto settings = Settings("OneOfN");
    long nodes = -1;
    std::vector<std::unique_ptr<Data>> clusters;
    std::unique_ptr<Data> mapping;
    TMapVorn::ClusterData(*net, *data, *settings, nodes, clusters, mapping);
    // nodes starts at -1 so that the call can be seen to set it.
    EXPECT_EQ(nodes, 3);
    ASSERT_EQ(clusters.size(), 3u);
    ASSERT_EQ(mapping->GetNumDataRows(), 4);
    EXPECT_EQ(OutputsOf(*mapping, 0), std::vector<double>({1.0}));
    // Node 0 wins rows 1 and 3, node 1 rows 0 and 2, node 2 none.
    ASSERT_EQ(clusters[0]->GetNumRows(), 2);
    ASSERT_EQ(clusters[1]->GetNumRows(), 2);
    EXPECT_EQ(clusters[2]->GetNumRows(), 0);
    EXPECT_EQ(clusters[0]->GetNumInputs(), 2);
    EXPECT_EQ(clusters[0]->GetNumOutputs(), 1);
    // Each cluster keeps rows in data order, so cluster 0's second row is data row 3 with output
    // 4.0.
    EXPECT_EQ(InputsOf(*clusters[0], 1), std::vector<double>({0.25, 0.45}));
    EXPECT_EQ(OutputsOf(*clusters[0], 1), std::vector<double>({4.0}));
    EXPECT_EQ(OutputsOf(*clusters[1], 0), std::vector<double>({1.0}));
    EXPECT_EQ(OutputsOf(*clusters[1], 1), std::vector<double>({3.0}));

    // An evolving layer without nodes: nothing to cluster into.
    TSVorn empty(2, 0, 1);
    // The same clusters and mapping are passed again. Their three earlier sets and four mapped
    // rows are replaced, not added to.
    TMapVorn::ClusterData(empty, *data, *settings, nodes, clusters, mapping);
    EXPECT_EQ(nodes, 0);
    EXPECT_TRUE(clusters.empty());
    EXPECT_EQ(mapping->GetNumRows(), 0);
}

TEST(TMapVorn, NetworksWithoutEvolvingWeightsAreRefused) {
    // Only layer 2 is set, and no weight set joins it to layer 1.
    TSVorn net;  // the reader's empty shell: no sets
    net.SetLayer(2, std::make_unique<TSVornRule>(&net, 2, 2));
    TAbsDistance measure;
    EXPECT_EQ(RaisedTexts([&] { TMapVorn::GetDistanceMatrix(net, measure); }),
              "The evolving layer has no weights from the layer below | Invalid Network Type | "
              "TMapVorn::GetDistanceMatrix");
    EXPECT_EQ(RaisedTexts([&] { TMapVorn::Plot(net, measure); }),
              "The evolving layer has no weights from the layer below | Invalid Network Type | TMapVorn::Plot");
}
