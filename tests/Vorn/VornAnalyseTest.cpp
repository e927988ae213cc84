/*
 * Checks TVornAnalyse, which reads an NVorn network's node exemplars: a node's incoming weights as
 * inputs and its outgoing weights as outputs. It can read one node or every node into a Data set,
 * with or without outputs, and a processed form clips outputs to [0, 1]. The cases also cover
 * rejecting a node index outside the layer, empty layers, missing weight sets, and the free
 * function ClusterData, which splits data rows by winning node. ThreeNodes has exemplars (1, 2),
 * (3, 4) and (5, 6), with outputs that include 1.7, a negative value and a NaN, so clipping can be
 * seen.
 */
#include "Vorn/VornAnalyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "DataObject/Data.h"
#include "KQmessage/Exception.h"
#include "Vorn/VornTestSupport.h"
#include "support/DataRows.h"

namespace {

using TestSupport::InputsOf;
using TestSupport::OutputsOf;

std::unique_ptr<TNVorn> ThreeNodes() {
    TSimilarityDistance similarity(2);
    return MakeNVorn({{1, 2}, {3, 4}, {5, 6}}, {{1.7, 0.5}, {-0.2, 1.0}, {std::nan(""), 0.0}}, &similarity, 2, 2);
}

}  // namespace

TEST(TVornAnalyse, ExemplarsHoldEachNodesWeights) {
    auto net = ThreeNodes();
    double in[2], out[2];
    // The raw outputs come back unclipped: -0.2 stays negative.
    TVornAnalyse::GetExemplarInOut(net.get(), 1, in, out);
    EXPECT_EQ(std::vector<double>(in, in + 2), std::vector<double>({3, 4}));
    EXPECT_EQ(std::vector<double>(out, out + 2), std::vector<double>({-0.2, 1.0}));

    auto inputsOnly = TVornAnalyse::GetExemplars(net.get());
    EXPECT_EQ(inputsOnly->GetNumDataRows(), 3);
    EXPECT_EQ(inputsOnly->GetNumOutputs(), 0);
    EXPECT_EQ(InputsOf(*inputsOnly, 2), std::vector<double>({5, 6}));

    auto both = TVornAnalyse::GetExemplarsInOut(net.get());
    EXPECT_EQ(InputsOf(*both, 0), std::vector<double>({1, 2}));
    EXPECT_EQ(OutputsOf(*both, 0), std::vector<double>({1.7, 0.5}));
}

TEST(TVornAnalyse, ProcessedExemplarsClipOutputsToTheUnitRange) {
    auto net = ThreeNodes();
    auto set = TVornAnalyse::GetExemplarsInOutProc(net.get());
    // 1.7 is clipped to 1.0 and -0.2 to 0.0, while 0.5 and 1.0 pass unchanged.
    EXPECT_EQ(OutputsOf(*set, 0), std::vector<double>({1.0, 0.5}));
    EXPECT_EQ(OutputsOf(*set, 1), std::vector<double>({0.0, 1.0}));
    // A NaN output is not clipped and stays NaN.
    EXPECT_TRUE(std::isnan(OutputsOf(*set, 2)[0]));
    EXPECT_EQ(InputsOf(*set, 1), std::vector<double>({3, 4}));
    // The cursor is at the start: the next row read is the first.
    double in[2], out[2];
    set->GetNextRow(in, out, nullptr);
    EXPECT_EQ(in[0], 1.0);
}

TEST(TVornAnalyse, NodeIndexOutsideTheLayerIsRefused) {
    auto net = ThreeNodes();
    double in[2] = {-9, -9}, out[2] = {-9, -9};
    // -1 and 3, one past the last of three nodes, are both outside the layer.
    for (long node : {-1L, 3L}) {
        for (bool withOutputs : {false, true}) {
            try {
                if (withOutputs) {
                    TVornAnalyse::GetExemplarInOut(net.get(), node, in, out);
                } else {
                    TVornAnalyse::GetExemplar(net.get(), node, in);
                }
                ADD_FAILURE() << "no error for " << node;
            } catch (const TException& e) {
                EXPECT_EQ(*e.Message(), "NdxNeuron is out of range");
                EXPECT_EQ(*e.Category(), "Bad Parameter");
                // Both calls report the same location, GetExemplar, whichever of the two is made.
                EXPECT_EQ(*e.Location(), "TVornAnalyse::GetExemplar");
            }
        }
    }
    // The buffers still hold -9, so the range check comes before anything is written.
    EXPECT_EQ(in[0], -9);
    EXPECT_EQ(out[0], -9);
}

TEST(TVornAnalyse, EmptyLayersAndSetsGiveEmptyResults) {
    TSimilarityDistance similarity(2);
    // A layer of zero nodes, with two inputs and three outputs.
    TNVorn empty(2, 0, &similarity, 3);
    auto exemplars = TVornAnalyse::GetExemplars(&empty);
    EXPECT_EQ(exemplars->GetNumDataRows(), 0);
    // Even with no rows, the set keeps the network's input and output widths.
    EXPECT_EQ(exemplars->GetNumInputs(), 2);
    auto pairs = TVornAnalyse::GetExemplarsInOut(&empty);
    EXPECT_EQ(pairs->GetNumDataRows(), 0);
    EXPECT_EQ(pairs->GetNumInputs(), 2);
    EXPECT_EQ(pairs->GetNumOutputs(), 3);

    Data data(1, 2, 1, false);
    const double row[3] = {1, 2, 0};
    data.AppendRow(row, row + 2, nullptr);
    auto params = Settings("OneOfN");
    // Zero nodes give zero cluster sets.
    EXPECT_TRUE(ClusterData(&empty, &data, params.get()).empty());

    // Nodes without weight sets read 0.0.
    auto net = ThreeNodes();
    net->Disconnect(1, 2);
    net->Disconnect(2, 3);
    // With both weight sets removed, the exemplars read as zeros instead of raising an error.
    auto zeros = TVornAnalyse::GetExemplarsInOut(net.get());
    EXPECT_EQ(InputsOf(*zeros, 1), std::vector<double>({0, 0}));
    EXPECT_EQ(OutputsOf(*zeros, 1), std::vector<double>({0, 0}));
}

TEST(ClusterData, EachRowGoesToTheFirstNodeWithTheGreatestActivation) {
    auto net = ThreeNodes();
    // The capacity is 4 rows, with two inputs and one output.
    Data data(4, 2, 1, false);
    // (5, 6) is node 2's; (3, 2) ties nodes 0 and 1; (9, 9) ties all three.
    const double rows[3][3] = {{5, 6, 10}, {3, 2, 20}, {9, 9, 30}};
    for (const auto& row : rows) data.AppendRow(row, row + 2, nullptr);
    auto params = Settings("OneOfN");
    auto sets = ClusterData(net.get(), &data, params.get());
    ASSERT_EQ(sets.size(), 3u);
    for (const auto& set : sets) {
        // Each node's set gets the source's capacity of 4 rows and its widths, though it holds
        // fewer data rows.
        EXPECT_EQ(set->GetNumRows(), 4);
        EXPECT_EQ(set->GetNumInputs(), 2);
        EXPECT_EQ(set->GetNumOutputs(), 1);
    }
    ASSERT_EQ(sets[0]->GetNumDataRows(), 2);
    // Set 0 holds the two tied rows in data order: (3, 2) with output 20, then (9, 9) with output
    // 30.
    EXPECT_EQ(InputsOf(*sets[0], 0), std::vector<double>({3, 2}));
    EXPECT_EQ(OutputsOf(*sets[0], 1), std::vector<double>({30}));
    EXPECT_EQ(sets[1]->GetNumDataRows(), 0);
    ASSERT_EQ(sets[2]->GetNumDataRows(), 1);
    EXPECT_EQ(OutputsOf(*sets[2], 0), std::vector<double>({10}));

    // Three inputs against the network's two.
    Data wrong(1, 3, 1, false);
    try {
        ClusterData(net.get(), &wrong, params.get());
        FAIL() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(*e.Category(), "Bad Parameter");
        EXPECT_EQ(*e.Location(), "ClusterData");
    }
}
