/*
 * Tests TSVornFiler, both through NetworkFiler with the SVorn family and through its CheckSVorn
 * call. A fixture file is loaded, must save back byte for byte, and must match a TSVorn built in
 * memory both in its saved text and in what it recalls. Type names in any case and pruneable sets
 * are accepted; changed layer counts, unknown types, a misplaced evolving layer and wrong shapes
 * are refused with set messages. Load and Save wrap the filer's stream calls so that each test
 * works on strings only.
 */
#include "Vorn/SVorn/SVornFiler.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Vorn/NVorn/NVornFiler.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/VornTestSupport.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

std::unique_ptr<TBasicNetwork> Load(const std::string& text) {
    std::istringstream in(text);
    return NetworkFiler(TSVornFiler::Family()).LoadNetwork(in);
}

std::string Save(TBasicNetwork& net) {
    std::ostringstream out;
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(out, net);
    return out.str();
}

// The fixture is read once, when the test program starts, and every test compares against or edits
// this same text.
const std::string kSVorn = TestSupport::ReadFile(TestSupport::DataFile("svorn_3nodes.svn"));

}  // namespace

TEST(SVornFilerTest, FixtureLoadsAndSavesByteForByte) {
    auto net = Load(kSVorn);
    // CheckSVorn returns the network as a TSVorn, or raises with the given place if it is not one.
    TSVorn& svorn = TSVornFiler::CheckSVorn(*net, "test");
    EXPECT_EQ(Save(svorn), kSVorn);

    auto& rule = dynamic_cast<TSVornRule&>(*svorn.GetLayer(2));
    EXPECT_EQ(rule.GetNumNeurons(), 3);
    EXPECT_EQ(rule.GetActAll(), ActSatLin);
    EXPECT_EQ(svorn.GetEvolvingLayer(), 2);
    // The indices are from-node then to-node: input 1 into node 1, and node 2 into output 1.
    EXPECT_EQ(*svorn.NConnections(1, 2)->NWeight(1, 1), 0.125);
    EXPECT_EQ(*svorn.NConnections(2, 3)->NWeight(2, 1), 0.875);

    // The loaded network recalls as the one built in memory does.
    TSVorn built(2, 3, 2);
    // Row r holds the weights into node r and the weights out of it, the same values the fixture
    // holds, so Save(built) must equal the fixture.
    const double in[3][2] = {{0.2, 0.4}, {0.75, 0.125}, {1, 0}};
    const double out[3][2] = {{1, 0}, {0.5, 0.25}, {0, 0.875}};
    for (long r = 0; r < 3; ++r) {
        for (long i = 0; i < 2; ++i) *built.NConnections(1, 2)->NWeight(i, r) = in[r][i];
        for (long o = 0; o < 2; ++o) *built.NConnections(2, 3)->NWeight(r, o) = out[r][o];
    }
    EXPECT_EQ(Save(built), kSVorn);
    auto params = Settings("OneOfN");
    params->AssignRef("DistanceMethod", "Euclidean");
    // Both networks recall the same input with the same settings; outputs and evolving-layer
    // activations must be exactly equal, not merely close.
    const double x[2] = {0.7, 0.2};
    double a[2], b[2];
    svorn.ForwardRecall(x, a, params.get());
    built.ForwardRecall(x, b, params.get());
    EXPECT_EQ(std::vector<double>(a, a + 2), std::vector<double>(b, b + 2));
    EXPECT_EQ(Activations(*svorn.GetLayer(2)), Activations(*built.GetLayer(2)));
}

TEST(SVornFilerTest, TypesInAnyCaseAndPruneableSets) {
    // Type names are matched without regard to case, but the save writes them back in their usual
    // spelling, so the output equals the fixture.
    std::string text = Replace(Replace(kSVorn, "[NetworkType = SVorn]", "[NetworkType = svorn]"),
                               "[LayerType = SVornRule]", "[LayerType = SVORNRULE]");
    auto net = Load(text);
    EXPECT_EQ(Save(TSVornFiler::CheckSVorn(*net, "test")), kSVorn);

    // A pruneable set carries the exemplars as well.
    TSVorn& svorn = TSVornFiler::CheckSVorn(*net, "test");
    // Copies all three nodes' two exemplar weights into a pruneable set and swaps it in for the
    // dense one, so the saved file differs only in its connection type.
    auto pruned = std::make_unique<TPrunedConnections>(&svorn, 1, 2);
    for (long t = 0; t < 3; ++t)
        for (long f = 0; f < 2; ++f) *pruned->NWeight(f, t) = *svorn.NConnections(1, 2)->NWeight(f, t);
    svorn.SetConnections(1, 2, std::move(pruned));
    const std::string saved = Save(svorn);
    EXPECT_NE(saved.find("[ConnectionType = Pruneable]"), std::string::npos);
    auto again = Load(saved);
    EXPECT_EQ(Save(TSVornFiler::CheckSVorn(*again, "test")), saved);
}

TEST(SVornFilerTest, MalformedFilesAreRefused) {
    // Loader errors have an empty middle part; only the unknown layer type names the type that was
    // found.
    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases = {
        {"Number of layers does not match network type" + kLoc, {{"[NumberOfLayers = 4]", "[NumberOfLayers = 5]"}}},
        {"Unknown network type" + kLoc, {{"[NetworkType = SVorn]", "[NetworkType = NVorn]"}}},
        {"Unknown layer type | NVornEvolvingLayer | NetworkFiler::LoadNetwork",
         {{"[LayerType = SVornRule]", "[LayerType = NVornEvolvingLayer]"}}},
        {"Evolving layer without a layer below" + kLoc,
         {{"[Layer = 0]\n[LayerType = Simple]", "[Layer = 0]\n[LayerType = SVornRule]"}}},
        {"Evolving layer connected to itself" + kLoc,
         {{"[LayerFrom = 1]\n[LayerTo = 2]", "[LayerFrom = 2]\n[LayerTo = 2]"}}},
    };
    for (const auto& c : cases) {
        std::string text = kSVorn;
        for (const auto& edit : c.second) text = Replace(text, edit.first, edit.second);
        EXPECT_EQ(RaisedTexts([&] { Load(text); }), c.first) << c.first;
    }
    // The NVorn family does not know the SVorn types.
    std::istringstream in(kSVorn);
    // The same text read by the NVorn family fails on the network type, before any layer is read.
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(TNVornFiler::Family()).LoadNetwork(in); }), "Unknown network type" + kLoc);
}

TEST(SVornFilerTest, CheckSVornRefusesOtherShapes) {
    const std::string kRefused = "Not an SVorn network | Invalid Network Type | here";
    auto check = [](const std::string& text) {
        return RaisedTexts([&] { TSVornFiler::CheckSVorn(*Load(text), "here"); });
    };
    // The count lines are removed as well when the layer numbers change; the expected text is
    // CheckSVorn's, so the edited file must still load.
    const std::string kCounts = "[NumberOfInputs = 2]\n[NumberOfOutputs = 2]\n";
    // Cutting at the last connection block and adding the end marker gives a file that has no set
    // from 2 to 3.
    const std::size_t second = kSVorn.rfind("\n[ConnectionLayer]");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a basic network", TestSupport::ReadFile(TestSupport::DataFile("network_basic.net"))},
        {"a connected network", Replace(kSVorn, "[NetworkType = SVorn]", "[NetworkType = Connected]")},
        {"input layer 0", Replace(Replace(kSVorn, kCounts, ""), "[InputLayer = 1]", "[InputLayer = 0]")},
        {"output layer 2", Replace(Replace(kSVorn, kCounts, ""), "[OutputLayer = 3]", "[OutputLayer = 2]")},
        {"plain layer 2", Replace(kSVorn, "[LayerType = SVornRule]", "[LayerType = Simple]")},
        {"no set 2->3", kSVorn.substr(0, second) + "\n\n[~NeuralNetwork]\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.second), kRefused) << c.first;
    // The unedited fixture passes, so each refusal above comes from its one edit.
    EXPECT_EQ(check(kSVorn), "no error");
}
