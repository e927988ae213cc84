/*
 * Unit tests for the NVorn network classes. They cover the constructor's four-layer layout, the
 * input neurons' per-category counts, the similarity and inverse occurrence frequency measures,
 * and the evolving layer's recall and copying. Several tests compare a fast path with the one-pair
 * path: NodeDistances over many rows must give the same values as Reset, Accumulate and
 * GetDistance per node, and so must whole-layer recall. Evolving and Inputs cast layers 2 and 1 of
 * a network. ExpectError checks all three parts of a raised TException. MakeNVorn, Settings and
 * Activations build, configure and read networks.
 */
#include "Vorn/NVorn/NVorn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "Vorn/VornTestSupport.h"

namespace {

// A call that raises nothing records a failure. An exception of another type leaves the test
// uncaught.
void ExpectError(const std::function<void()>& call, const char* message, const char* category, const char* location) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(*e.Message(), message);
        EXPECT_EQ(*e.Category(), category);
        EXPECT_EQ(*e.Location(), location);
    }
}

TNVornEvolvingLayer& Evolving(TBasicNetwork& net) { return dynamic_cast<TNVornEvolvingLayer&>(*net.GetLayer(2)); }

TNVornInputLayer& Inputs(TBasicNetwork& net) { return dynamic_cast<TNVornInputLayer&>(*net.GetLayer(1)); }

// Used to check that NaN counts as one category and takes part in distances.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(TNVorn, ConstructorBuildsTheFourLayersAndDenseSets) {
    TSimilarityDistance prototype(3);
    // The expected sizes below give layer 1 three neurons, layer 2 two nodes and layer 3 two
    // outputs. Layer 0 is empty.
    TNVorn net(3, 2, &prototype, 2);
    EXPECT_STREQ(net.GetNetworkNType(), "NVorn");
    EXPECT_EQ(net.GetOrder(), std::vector<long>({1, 2, 3}));
    EXPECT_EQ(net.GetEvolvingLayer(), 2);
    EXPECT_EQ(net.GetInputLayer(), 1);
    EXPECT_EQ(net.GetOutputLayer(), 3);

    const char* types[] = {"Simple", "NVornInputLayer", "NVornEvolvingLayer", "Gain"};
    const long sizes[] = {0, 3, 2, 2};
    const ActFnPtr functions[] = {ActNull, ActLinear, ActSatLin, ActSatLin};
    for (long i = 0; i < 4; ++i) {
        EXPECT_STREQ(net.GetLayer(i)->GetLayerNType(), types[i]);
        EXPECT_EQ(net.GetLayer(i)->GetNumNeurons(), sizes[i]);
        EXPECT_EQ(net.GetLayer(i)->GetActAll(), functions[i]);
    }
    EXPECT_EQ(Inputs(net).GetLayerType(), 12);
    EXPECT_EQ(Evolving(net).GetLayerType(), 14);
    // Only sets 1 -> 2 and 2 -> 3 exist, both fully connected. Every other pair, including self
    // sets, must report no connections.
    for (long from = 0; from < 4; ++from) {
        for (long to = 0; to < 4; ++to) {
            const bool dense = (from == 1 && to == 2) || (from == 2 && to == 3);
            EXPECT_EQ(net.NConnections(from, to)->Exists(), dense) << from << "->" << to;
            if (dense) {
                EXPECT_STREQ(net.NConnections(from, to)->GetConnectionsNType(), "FullyConnected");
            }
        }
    }
    // The layer holds its own clone of the prototype.
    TNVornDistance* d = Evolving(net).GetDistanceObject();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, &prototype);
    EXPECT_STREQ(d->GetNType(), "SimilarityCoefficient");
    EXPECT_EQ(d->GetNumVariables(), 3);
}

TEST(TNVorn, InverseOccurrenceFrequencyCloneReadsTheNewNetworksInputLayer) {
    TInverseOccurrenceFrequency prototype(nullptr);
    // The clone of a prototype with no category layer is bound to this network's layer 1, and its
    // variable count comes from that layer's four neurons.
    TNVorn net(4, 1, &prototype, 1);
    auto* d = dynamic_cast<TInverseOccurrenceFrequency*>(Evolving(net).GetDistanceObject());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetCategoryLayer(), &Inputs(net));
    EXPECT_EQ(d->GetNumVariables(), 4);

    TInverseOccurrenceFrequency fromNetwork(net);
    EXPECT_EQ(fromNetwork.GetCategoryLayer(), &Inputs(net));
    // A default network has no layer 1, so building a measure from it raises.
    TNVorn unread;  // no layers yet
    ExpectError([&] { TInverseOccurrenceFrequency bad(unread); }, "Layer 1 is not an NVorn input layer",
                "Bad Parameter", "TInverseOccurrenceFrequency::TInverseOccurrenceFrequency");
}

TEST(TNVornInputNeuron, CountsCategoriesInAscendingOrder) {
    TNVornInputNeuron neuron;
    // Prefilled with -1 to show that GetCategoriesCounts clears its outputs before filling them.
    std::vector<double> categories{-1.0}, counts{-1.0};
    neuron.GetCategoriesCounts(categories, counts);
    EXPECT_TRUE(categories.empty());
    EXPECT_TRUE(counts.empty());

    // Seven values: 2.0 twice, NaN twice, 0.5, -0.0 and 0.0. They give four categories, 0:2,
    // 0.5:1, 2:2 and NaN:2, for a total of 7.
    for (double c : {2.0, kNaN, 0.5, -0.0, 0.0, kNaN, 2.0}) neuron.CountCategory(c);
    neuron.GetCategoriesCounts(categories, counts);
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[0], 0.0);
    EXPECT_FALSE(std::signbit(categories[0]));  // 0.0 and -0.0 are one entry, kept as 0.0
    EXPECT_EQ(categories[1], 0.5);
    EXPECT_EQ(categories[2], 2.0);
    EXPECT_TRUE(std::isnan(categories[3]));  // NaN sorts last and is one category
    EXPECT_EQ(counts, std::vector<double>({2.0, 1.0, 2.0, 2.0}));
    EXPECT_EQ(neuron.GetTotalCount(), 7.0);

    // The total becomes 7 - 2 + 5 + 0.5 = 10.5, because replacing a count removes the old one from
    // the total.
    neuron.SetCategoryCount(-0.0, 5.0);  // replaces
    neuron.SetCategoryCount(1.0, 0.5);   // enters
    ASSERT_NE(neuron.FindCount(0.0), nullptr);
    EXPECT_EQ(*neuron.FindCount(0.0), 5.0);
    EXPECT_EQ(*neuron.FindCount(1.0), 0.5);
    EXPECT_EQ(neuron.FindCount(3.0), nullptr);
    EXPECT_EQ(neuron.GetTotalCount(), 10.5);
}

TEST(TNVornInputNeuron, SetsManyCountsAsOneAtATimeWouldInAnyOrder) {
    // Descending, repeated and existing categories: the later entry wins.
    const std::vector<std::pair<double, double>> entries = {{9.0, 1.0}, {7.0, 2.0},  {-0.0, 3.0}, {7.0, 4.0},
                                                            {2.0, 5.0}, {kNaN, 6.0}, {0.0, 7.0}};
    TNVornInputNeuron one, many;
    for (TNVornInputNeuron* n : {&one, &many}) {
        n->SetCategoryCount(2.0, 0.5);
        n->SetCategoryCount(5.0, 0.25);
    }
    for (const auto& [category, count] : entries) one.SetCategoryCount(category, count);
    many.SetCategoryCounts(entries);
    std::vector<double> c1, n1, c2, n2;
    one.GetCategoriesCounts(c1, n1);
    many.GetCategoriesCounts(c2, n2);
    ASSERT_EQ(c1.size(), 6u);
    ASSERT_EQ(c2.size(), c1.size());
    // The last entry is NaN, which never compares equal, so it is checked with isnan instead.
    for (std::size_t i = 0; i + 1 < c1.size(); ++i) EXPECT_EQ(c2[i], c1[i]) << i;
    EXPECT_TRUE(std::isnan(c2.back()));
    EXPECT_EQ(n2, n1);
    EXPECT_EQ(n2, std::vector<double>({7.0, 5.0, 0.25, 4.0, 1.0, 6.0}));
    EXPECT_EQ(many.GetTotalCount(), one.GetTotalCount());
}

TEST(TNVornInputLayer, EveryPassCountsTheInputCategories) {
    TSimilarityDistance similarity(2);
    auto net = MakeNVorn({{1, 1}}, {{1}}, &similarity, 2, 1);
    auto params = Settings("OneOfN");
    // -0.0 is counted under 0.0, which is why the second lookup uses 0.0.
    const double in[2] = {3, -0.0};
    double out = 0.0;
    net->ForwardRecall(in, &out, params.get());
    net->ForwardRecall(in, &out, params.get());
    EXPECT_EQ(*Inputs(*net).GetInputNeuron(0).FindCount(3.0), 2.0);
    EXPECT_EQ(*Inputs(*net).GetInputNeuron(1).FindCount(0.0), 2.0);
}

TEST(TNVornInputLayer, NeuronIndexIsCheckedAndRemovingDoesNothing) {
    // No measure is given, which is enough for checking the layer's neuron index.
    TNVorn net(2, 0, nullptr, 1);
    TNVornInputLayer& layer = Inputs(net);
    for (long i : {-1L, 2L}) {
        ExpectError([&] { layer.GetNeuron(i); }, "Neuron index is out of range", "Bad Parameter",
                    "TNVornInputLayer::GetNeuron");
    }
    // After removal the layer still has both neurons, and neuron 1 keeps index 1.
    layer.RemoveNode(0);
    EXPECT_EQ(layer.GetNumNeurons(), 2);
    EXPECT_EQ(layer.GetNeuron(1)->GetIndex(), 1);
}

TEST(TSimilarityDistance, MismatchesAddOneOverNumVariables) {
    TSimilarityDistance similarity(4);
    auto net = MakeNVorn({{1, 2, 3, 4}}, {{1}}, &similarity, 4, 1);
    auto params = Settings(nullptr);
    // One mismatch among four variables: distance 0.25, activation 0.75.
    const double in[4] = {1, 2, 3, 9};
    double out = 0.0;
    net->ForwardRecall(in, &out, params.get());
    TNVornEvolvingLayer& layer = Evolving(*net);
    EXPECT_EQ(layer.GetDistance(0, *net->NConnections(1, 2), *net->GetLayer(1)), 0.25);
    EXPECT_EQ(*layer.activation(0), 0.75);

    // A count that differs from the inputs is used as it is.
    layer.SetDistance(std::make_unique<TSimilarityDistance>(2));
    // With a count of 2, an all-matching input yields distance -1.0. The activation is clipped to
    // 1.0.
    const double same[4] = {1, 2, 3, 4};
    net->ForwardRecall(same, &out, params.get());
    EXPECT_EQ(layer.GetDistance(0, *net->NConnections(1, 2), *net->GetLayer(1)), -1.0);
    EXPECT_EQ(*layer.activation(0), 1.0);
}

TEST(TSimilarityDistance, RefusesFewerThanOneVariable) {
    for (long n : {0L, -3L}) {
        ExpectError([n] { TSimilarityDistance bad(n); }, "NumVariables must be at least 1", "Bad Parameter",
                    "TSimilarityDistance::TSimilarityDistance");
    }
}

TEST(TInverseOccurrenceFrequency, WeighsMismatchesByCategoryFrequency) {
    // The similarity expected when two categories each have frequency one half, about 0.6755.
    const double half = 1.0 / (1.0 + std::log(0.5) * std::log(0.5));
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> table;
        double input, weight, similarity;
    };
    const Case cases[] = {
        {"equal", {{1, 1}, {2, 1}}, 1, 1, 1.0},
        {"two halves", {{1, 1}, {2, 1}}, 1, 2, half},
        {"unseen weight", {{1, 1}, {2, 1}}, 1, 7, 0.0},
        {"frequency 1 against 0", {{4, 2}}, 4, 5, 0.0},
        {"empty table", {}, 1, 2, 0.0},
    };
    EXPECT_NEAR(half, 0.6755, 1e-4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A one-neuron layer whose table is filled from the case. The measure must be Reset before
        // pairs are accumulated.
        TNVornInputLayer layer(nullptr, 1, 1);
        for (const auto& [category, count] : c.table) layer.GetInputNeuron(0).SetCategoryCount(category, count);
        TInverseOccurrenceFrequency iof(&layer);
        iof.Reset();
        iof.Accumulate(c.input, c.weight);
        const double d = iof.GetDistance();
        EXPECT_FALSE(std::isnan(d));
        EXPECT_DOUBLE_EQ(1.0 - d, c.similarity);
    }
    // With no category layer and no pairs, the distance is 0.
    TInverseOccurrenceFrequency noInputs(nullptr);
    noInputs.Reset();
    EXPECT_EQ(noInputs.GetDistance(), 0.0);
}

TEST(TInverseOccurrenceFrequency, AMismatchBeyondTheCategoryLayerIsOutOfRange) {
    TNVornInputLayer layer(nullptr, 1, 1);
    TInverseOccurrenceFrequency iof(&layer);
    iof.Reset();
    // Each Accumulate moves to the next input neuron. The third call reaches index 2 of a
    // one-neuron layer, and because it is a mismatch it needs that neuron's frequency and raises.
    iof.Accumulate(1, 2);
    iof.Accumulate(3, 3);  // a match needs no frequency
    ExpectError([&] { iof.Accumulate(1, 2); }, "Neuron index is out of range", "Bad Parameter",
                "TNVornInputLayer::GetNeuron");
}

namespace {

// A measure with the pair operations only: whole rows take the base form.
class TMismatchCount : public TNVornDistance {
public:
    void Reset() override { mismatches = 0.0; }
    const char* GetNType() const override { return "MismatchCount"; }
    // NaN == NaN is false, so a NaN input against a NaN weight counts as a mismatch.
    void Accumulate(double input, double weight) override { mismatches += input == weight ? 0.0 : 0.5; }
    double GetDistance() const override { return mismatches; }
    std::unique_ptr<TNVornDistance> Clone() const override { return std::make_unique<TMismatchCount>(); }
    // A count of 0 shows that the base NodeDistances does not rely on it.
    long GetNumVariables() const override { return 0; }

private:
    double mismatches = 0.0;
};

}  // namespace

TEST(TNVornDistance, NodeDistancesGiveEachNodeTheOneInputDistance) {
    // 9 rows (two blocks of four and one more) of 5 inputs (pairs and one
    // more), with NaN and signed zeros among inputs and weights.
    const std::vector<double> in = {1.0, -0.0, kNaN, 2.0, 3.0};
    std::vector<std::vector<double>> weights;
    for (long r = 0; r < 9; ++r) {
        weights.push_back({static_cast<double>(r % 3), r % 4 ? 0.0 : 1.0, r % 2 ? kNaN : 4.0,
                           static_cast<double>(r % 5), r == 8 ? 2.0 : 3.0});
    }
    std::vector<const double*> rows;
    for (const auto& w : weights) rows.push_back(w.data());

    TNVornInputLayer categories(nullptr, 1, 5);
    for (long k = 0; k < 5; ++k) {
        // Each neuron k counts 0, 0, 1, 2, 3, 3 and 3, shifted by one when k is odd, so
        // frequencies differ between neurons.
        for (double c : {0.0, 0.0, 1.0, 2.0, 3.0, 3.0, 3.0}) categories.GetInputNeuron(k).CountCategory(c + k % 2);
    }
    TSimilarityDistance similarity(5);
    TInverseOccurrenceFrequency iof(&categories);
    TMismatchCount mismatches;
    TNVornDistance* measures[] = {&similarity, &iof, &mismatches};
    for (TNVornDistance* measure : measures) {
        SCOPED_TRACE(measure->GetNType());
        // 9, 8 and 3 rows make the last node fall after a block of four, at the end of one, and
        // inside the first.
        for (long count : {9L, 8L, 3L}) {  // the last node in a block of four or after
            std::vector<double> out(static_cast<std::size_t>(count), -1.0);
            measure->NodeDistances(in.data(), 5, rows.data(), count, out.data());
            // The clone keeps the same category layer, so its one-pair results are the reference
            // for NodeDistances.
            auto one = measure->Clone();  // the same category layer
            for (long j = 0; j < count; ++j) {
                one->Reset();
                for (long k = 0; k < 5; ++k) one->Accumulate(in[static_cast<std::size_t>(k)], rows[j][k]);
                // Exact equality: both paths must produce the same bits, not merely close values.
                EXPECT_EQ(out[static_cast<std::size_t>(j)], one->GetDistance()) << count << " node " << j;
            }
            // The measure is left as after the last node.
            EXPECT_EQ(measure->GetDistance(), one->GetDistance()) << count;
        }
    }
}

TEST(TNVornEvolvingLayer, WholeNodeDistancesEqualTheOneInputRoute) {
    TSimilarityDistance similarity(5);
    TInverseOccurrenceFrequency iof(nullptr);
    const TNVornDistance* measures[] = {&similarity, &iof};
    for (const TNVornDistance* measure : measures) {
        SCOPED_TRACE(measure->GetNType());
        std::vector<std::vector<double>> in, out;
        // 30 exemplars with values 0 to 3. The recalled inputs below range 0 to 4, so some values
        // never match.
        for (long r = 0; r < 30; ++r) {
            in.push_back({});
            for (long i = 0; i < 5; ++i) in.back().push_back(static_cast<double>((r * 7 + i * 3 + r * i) % 4));
            out.push_back({0.5});
        }
        auto net = MakeNVorn(in, out, measure, 5, 1);
        auto params = Settings("OneOfN");
        TNVornEvolvingLayer& layer = Evolving(*net);
        for (long row = 0; row < 12; ++row) {
            std::vector<double> x;
            for (long i = 0; i < 5; ++i) x.push_back(static_cast<double>((row * 5 + i * i) % 5));
            double o = 0.0;
            net->ForwardRecall(x.data(), &o, params.get());
            for (long r = 0; r < 30; ++r) {
                const double d = layer.GetDistance(r, *net->NConnections(1, 2), *net->GetLayer(1));
                // Each activation is 1 - distance clipped to [0, 1], computed through GetDistance
                // node by node.
                EXPECT_EQ(*layer.activation(r), std::min(1.0, std::max(0.0, 1.0 - d))) << row << " " << r;
            }
        }
    }
}

TEST(TNVornEvolvingLayer, MissingWeightsReadAsZero) {
    TSimilarityDistance similarity(2);
    auto net = MakeNVorn({{1, 1}, {2, 2}}, {{1}, {1}}, &similarity, 2, 1);
    // With set 1 -> 2 removed, every weight reads as 0. The input {0, 5} then matches one of two
    // variables in every node, giving activation 0.5.
    net->Disconnect(1, 2);
    auto params = Settings("OneOfN");
    const double in[2] = {0, 5};
    double out = 0.0;
    net->ForwardRecall(in, &out, params.get());
    EXPECT_EQ(Activations(Evolving(*net)), std::vector<double>({0.5, 0.5}));
}

TEST(TNVornEvolvingLayer, RecallWithoutDistanceMeasureIsRefused) {
    // Built without a measure, so the first recall raises from the evolving layer.
    TNVorn net(2, 2, nullptr, 1);
    auto params = Settings("OneOfN");
    const double in[2] = {0, 0};
    double out = 0.0;
    ExpectError([&] { net.ForwardRecall(in, &out, params.get()); }, "No distance measure defined", "Bad Parameter",
                "TNVornEvolvingLayer::GetDistance");
}

TEST(TNVorn, CopyClonesLayersAndBindsTheMeasureToTheCopy) {
    TInverseOccurrenceFrequency iof(nullptr);
    auto original = MakeNVorn({{1, 2}, {2, 2}}, {{0.25}, {0.75}}, &iof, 2, 1);
    auto params = Settings("OneOfN");
    const double in[2] = {1, 2};
    double out = 0.0;
    original->ForwardRecall(in, &out, params.get());
    const std::vector<double> saved = Evolving(*original).GetSavedActivations();

    // The original is destroyed at once, so any pointer the copy kept into it would show up in the
    // checks that follow.
    auto copy = std::make_unique<TNVorn>(*original);
    original.reset();
    TNVornEvolvingLayer& layer = Evolving(*copy);
    EXPECT_EQ(layer.GetSavedActivations(), saved);
    // The copy keeps the saved activations, but its seen counts, distance method and category
    // tables start empty.
    EXPECT_EQ(layer.GetSeenCounts(), std::vector<long>({0, 0}));
    EXPECT_EQ(layer.GetDistanceMethod(), "");
    EXPECT_EQ(Inputs(*copy).GetInputNeuron(0).GetNumCategories(), 0);  // tables start empty
    auto* d = dynamic_cast<TInverseOccurrenceFrequency*>(layer.GetDistanceObject());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetCategoryLayer(), &Inputs(*copy));

    copy->ForwardRecall(in, &out, params.get());
    // The input equals the first exemplar, whose output weight is 0.25.
    EXPECT_EQ(out, 0.25);
}

TEST(TNVornEvolvingLayer, WholeLayerRecallMatchesTheNodeByNodeDistance) {
    // 9 nodes (two blocks of four and one more) over 5 inputs (pairs and
    // one more), with NaN and signed zeros among the exemplars.
    std::vector<std::vector<double>> exemplars;
    for (long r = 0; r < 9; ++r) {
        exemplars.push_back(
            {static_cast<double>(r % 3), r % 2 ? kNaN : 1.0, r % 4 ? -0.0 : 2.0, static_cast<double>(r % 5), 3.0});
    }
    TSimilarityDistance prototype(5);
    auto net = MakeNVorn(exemplars, std::vector<std::vector<double>>(9, {0.5}), &prototype, 5, 1);
    // ManyOfN with "0.0" lets every node's activation show, not just the winner's.
    auto params = Settings("ManyOfN", "0.0");
    const double in[5] = {1.0, 1.0, 0.0, 4.0, 3.0};
    double out = 0.0;
    net->ForwardRecall(in, &out, params.get());
    TNVornEvolvingLayer& rule = Evolving(*net);
    const std::vector<double> whole = Activations(rule);
    TSimilarityDistance& d = dynamic_cast<TSimilarityDistance&>(*rule.GetDistanceObject());
    for (long i = 0; i < 9; ++i) {
        const double distance = rule.GetDistance(i, *net->NConnections(1, 2), *net->GetLayer(1));
        EXPECT_EQ(whole[static_cast<std::size_t>(i)], std::min(1.0, std::max(0.0, 1.0 - distance))) << i;
    }
    // The measure is left as after the last node.
    const double last = d.GetDistance();
    net->ForwardRecall(in, &out, params.get());
    EXPECT_EQ(d.GetDistance(), last);
}
