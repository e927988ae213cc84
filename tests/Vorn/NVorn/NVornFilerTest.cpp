/*
 * Tests that NVorn networks read and written through NetworkFiler with the NVorn family keep their
 * content. A fixture and the shipped examples must save back byte for byte. Category counts
 * gathered during recall and the evolving layer's distance measure must be written and reloaded so
 * that recall gives the same activations. Sections may be left out, and measure names match in any
 * case. Malformed or mis-shaped files must be refused with exact error texts. Load and Save wrap
 * string streams so every check works on text, and Replace edits the fixture text to build each
 * variant.
 */
#include "Vorn/NVorn/NVornFiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "KQmessage/Exception.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/VornTestSupport.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

// Parses the text with the NVorn family's filer. Errors leave as exceptions, which the tests turn
// into "message | category | location" text with RaisedTexts.
std::unique_ptr<TBasicNetwork> Load(const std::string& text) {
    std::istringstream in(text);
    return NetworkFiler(TNVornFiler::Family()).LoadNetwork(in);
}

// Writes into a string so it can be compared with the text that was loaded.
std::string Save(TBasicNetwork& net) {
    std::ostringstream out;
    NetworkFiler(TNVornFiler::Family()).SaveNetwork(out, net);
    return out.str();
}

// Read once when the test binary starts. The section constants below are written to match the
// fixture's text exactly, so Replace can cut them out or swap them.
const std::string kNVorn = TestSupport::ReadFile(TestSupport::DataFile("nvorn_3nodes.nvn"));
// Input neuron 0 holds categories 0.5 (count 1) and 2.0 (count 3). Neuron 1 has no categories and
// so writes no SignalCounts block.
const std::string kInputSection =
    "[NVornInputLayer]\n[NVornInputNeuron]\n[Index = 0]\n[NumberOfCategories = 2]\n[SignalCounts]\n"
    "[Category=0.5000000 Count=1.0000000 ]\n[Category=2.0000000 Count=3.0000000 ]\n[~SignalCounts]\n"
    "[~NVornInputNeuron]\n[NVornInputNeuron]\n[Index = 1]\n[NumberOfCategories = 0]\n[~NVornInputNeuron]\n"
    "[~NVornInputLayer]\n";
// The evolving layer's measure and its variable count, which must equal layer 1's two neurons.
const std::string kEvolvingSection =
    "[NVornEvolvingLayer]\n[DistanceMeasure = SimilarityCoefficient]\n[NumVariables = 2]\n[~NVornEvolvingLayer]\n";

// Besides the round trip, checks that the parsed values reach the objects: layer 1 tables, the
// layer 2 measure, and the first weight of set 2 -> 3.
TEST(NVornFilerTest, FixtureLoadsAndSavesByteForByte) {
    auto net = Load(kNVorn);
    TNVorn& nvorn = TNVornFiler::CheckNVorn(*net, "test");
    EXPECT_EQ(Save(nvorn), kNVorn);

    auto& input = dynamic_cast<TNVornInputLayer&>(*nvorn.GetLayer(1));
    using Table = std::vector<std::pair<double, double>>;
    EXPECT_EQ(input.GetInputNeuron(0).GetSignalCounts(), (Table{{0.5, 1.0}, {2.0, 3.0}}));
    EXPECT_TRUE(input.GetInputNeuron(1).GetSignalCounts().empty());
    auto& rule = dynamic_cast<TNVornEvolvingLayer&>(*nvorn.GetLayer(2));
    ASSERT_NE(rule.GetDistanceObject(), nullptr);
    EXPECT_STREQ(rule.GetDistanceObject()->GetNType(), "SimilarityCoefficient");
    EXPECT_EQ(rule.GetDistanceObject()->GetNumVariables(), 2);
    // The first output weight in the fixture is 1.25.
    EXPECT_EQ(*nvorn.NConnections(2, 3)->NWeight(0, 0), 1.25);
}

// TOOLBOX_SOURCE_DIR is a compile definition giving the source tree. The streamed example path
// names the file that failed.
TEST(NVornFilerTest, ShippedExamplesRoundTrip) {
    for (const char* example : {"examples/vote/vote_initial.nvn", "examples/protopairs/trained.nvn"}) {
        const std::string text = TestSupport::ReadFile(std::string(TOOLBOX_SOURCE_DIR) + "/" + example);
        auto net = Load(text);
        EXPECT_EQ(Save(TNVornFiler::CheckNVorn(*net, "test")), text) << example;
    }
}

TEST(NVornFilerTest, RecalledNetworkSavesItsCountsAndReloadsTheSame) {
    TInverseOccurrenceFrequency prototype(nullptr);
    // The prototype has no category layer. The layer's clone is bound to the new network's layer
    // 1, as the GetCategoryLayer check below shows.
    auto net = MakeNVorn({{2, 0.5, 1}, {1, 1, 1}}, {{0.25}, {1000.125}}, &prototype, 3, 1);
    auto params = Settings("OneOfN");
    double out = 0.0;
    // Traced per input neuron: neuron 0 sees 2, 0.5, 2 and 1/3, giving 1/3:1, 0.5:1 and 2:2.
    // Neuron 1 sees 0.5, 0.5, -0.0 and 0.5, giving 0:1 and 0.5:3. These are the blocks searched
    // for below.
    const double inputs[][3] = {{2, 0.5, 1}, {0.5, 0.5, 3}, {2, -0.0, 1}, {1.0 / 3.0, 0.5, 1}};
    for (const auto& in : inputs) net->ForwardRecall(in, &out, params.get());

    std::string text = Save(*net);
    // Categories ascending with 7 decimals, or the digits it takes to read
    // back as the same double; 0.0 and -0.0 are one category.
    EXPECT_NE(text.find("[Index = 0]\n[NumberOfCategories = 3]\n[SignalCounts]\n"
                        "[Category=0.3333333333333333 Count=1.0000000 ]\n"
                        "[Category=0.5000000 Count=1.0000000 ]\n"
                        "[Category=2.0000000 Count=2.0000000 ]\n[~SignalCounts]\n"),
              std::string::npos);
    EXPECT_NE(text.find("[Index = 1]\n[NumberOfCategories = 2]\n[SignalCounts]\n"
                        "[Category=0.0000000 Count=1.0000000 ]\n"
                        "[Category=0.5000000 Count=3.0000000 ]\n[~SignalCounts]\n"),
              std::string::npos);
    EXPECT_NE(text.find("[DistanceMeasure = InverseOccurrenceFrequency]\n[NumVariables = 3]\n"), std::string::npos);

    // A second save of the reloaded network must give the same text, so nothing is lost or
    // reformatted on the way through.
    auto loaded = Load(text);
    EXPECT_EQ(Save(*loaded), text);
    // The loaded measure reads the loaded network's own counts.
    auto& rule = dynamic_cast<TNVornEvolvingLayer&>(*loaded->GetLayer(2));
    auto* iof = dynamic_cast<TInverseOccurrenceFrequency*>(rule.GetDistanceObject());
    ASSERT_NE(iof, nullptr);
    EXPECT_EQ(iof->GetCategoryLayer(), loaded->GetLayer(1));
    double again = 0.0;
    // After this pass both networks hold the four saved passes plus this one. Equal activations
    // therefore show that the loaded measure reads counts equivalent to the original's.
    net->ForwardRecall(inputs[1], &out, params.get());
    loaded->ForwardRecall(inputs[1], &again, params.get());
    EXPECT_EQ(Activations(*loaded->GetLayer(2)), Activations(*net->GetLayer(2)));
}

// Recall matches exemplars and categories by equality, so each is written
// with the digits it takes to read back as the same double: seven decimals
// would merge 1e-10 and 2e-10, and 15 digits would make 0.30000000000000004
// another category than the input it was trained on. The output weights,
// recalled by their size, keep 15 digits.
TEST(NVornFilerTest, ExemplarsAndCategoriesReadBackAsTheSameDoubles) {
    // 0.1 + 0.2 is not the double nearest 0.3. It prints as 0.30000000000000004, so it needs 17
    // significant digits to read back the same.
    const double third = 0.1 + 0.2, seventh = 1.0 / 7.0;
    // Runs once with the dense matrix form of set 1 -> 2 and once with a pruned weight list, since
    // the two are written differently.
    for (bool list : {false, true}) {
        SCOPED_TRACE(list ? "weight list" : "matrix");
        TInverseOccurrenceFrequency prototype(nullptr);
        // Four exemplars over two inputs. The first two carry the hard values, and the output
        // weight 1/3 of exemplar 0 tests the 15-digit output form.
        auto net = MakeNVorn({{third, 1e-10}, {seventh, 2e-10}, {0.5, 2}, {1, 1}}, {{1.0 / 3.0}, {1}, {0}, {0}},
                             &prototype, 2, 1);
        if (list) {
            TBasicConnections& exemplars = *net->NConnections(1, 2);
            // Only the diagonal weights (0,0) and (1,1) of the first two exemplars are kept,
            // holding the sum above and 2e-10. Every other weight is pruned.
            auto pruned = std::make_unique<TPrunedConnections>(net.get(), 1, 2);
            // Two of eight weights: a weight list.
            for (long r = 0; r < 4; ++r) {
                for (long i = 0; i < 2; ++i) {
                    if (i == r)
                        *pruned->NWeight(i, r) = *exemplars.NWeight(i, r);
                    else
                        pruned->Prune(i, r);
                }
            }
            // Replaces the dense set 1 -> 2 with the pruned one before any recall.
            net->SetConnections(1, 2, std::move(pruned));
        }
        auto params = Settings("OneOfN");
        double out = 0.0;
        // Neuron 0 sees the sum, 1/7, the sum again and 0.5, giving counts 2, 1 and 1. Neuron 1
        // sees 1e-10 and 2e-10 twice each. These counts are what the Category lines below expect.
        const double inputs[][2] = {{third, 1e-10}, {seventh, 2e-10}, {third, 2e-10}, {0.5, 1e-10}};
        for (const auto& in : inputs) net->ForwardRecall(in, &out, params.get());

        const std::string text = Save(*net);
        // The list form writes each kept weight on its own tagged line. The matrix form writes a
        // padded row of values.
        EXPECT_NE(text.find(list ? "[From=0 To=0 Weight=0.30000000000000004 Trainable ]"
                                 : " 0.30000000000000004  0.14285714285714285 "),
                  std::string::npos)
            << text;
        EXPECT_NE(
            text.find(list ? "[From=1 To=1 Weight=0.000000000200000 Trainable ]" : " 1e-10                2e-10 "),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("[Category=0.5000000 Count=1.0000000 ]\n"), std::string::npos);
        EXPECT_NE(text.find("[Category=1e-10 Count=2.0000000 ]\n[Category=2e-10 Count=2.0000000 ]\n"),
                  std::string::npos);
        EXPECT_NE(text.find("[Category=0.14285714285714285 Count=1.0000000 ]\n"
                            "[Category=0.30000000000000004 Count=2.0000000 ]\n"),
                  std::string::npos);
        // An output weight is written with 15 significant digits, followed by its index comment.
        EXPECT_NE(text.find("   0.333333333333333  /* 0 */"), std::string::npos);

        auto loaded = Load(text);
        EXPECT_EQ(Save(*loaded), text);
        const auto& before = dynamic_cast<TNVornInputLayer&>(*net->GetLayer(1));
        const auto& after = dynamic_cast<TNVornInputLayer&>(*loaded->GetLayer(1));
        // Each input neuron's reloaded table must equal the recalled one, entry for entry.
        for (long i = 0; i < 2; ++i)
            EXPECT_EQ(after.GetInputNeuron(i).GetSignalCounts(), before.GetInputNeuron(i).GetSignalCounts());
        // Both networks count each input again as they recall it, so their tables stay equal.
        // Activations must then match exactly, while outputs are allowed a 1e-15 difference.
        for (const auto& in : inputs) {
            double again = 0.0;
            net->ForwardRecall(in, &out, params.get());
            loaded->ForwardRecall(in, &again, params.get());
            EXPECT_EQ(Activations(*loaded->GetLayer(2)), Activations(*net->GetLayer(2)));
            EXPECT_NEAR(again, out, 1e-15);
        }
    }
}

TEST(NVornFilerTest, SectionsAreOptional) {
    // Without an input section the tables are empty; without an evolving
    // section the layer has no measure, is written without one, and its
    // recall raises.
    std::string text = Replace(Replace(kNVorn, kInputSection, ""), kEvolvingSection, "");
    // With both sections removed, loading still succeeds; the expectations below show what the
    // network becomes.
    auto net = Load(text);
    TNVorn& nvorn = TNVornFiler::CheckNVorn(*net, "test");
    EXPECT_TRUE(dynamic_cast<TNVornInputLayer&>(*nvorn.GetLayer(1)).GetInputNeuron(0).GetSignalCounts().empty());
    EXPECT_EQ(dynamic_cast<TNVornEvolvingLayer&>(*nvorn.GetLayer(2)).GetDistanceObject(), nullptr);
    // On save, layer 1 gains an input section with zero categories per neuron, placed after its
    // activation line. No evolving section is written.
    EXPECT_EQ(Save(nvorn), Replace(text, "[All ActivationFunction=linear ]\n",
                                   "[All ActivationFunction=linear ]\n[NVornInputLayer]\n[NVornInputNeuron]\n"
                                   "[Index = 0]\n[NumberOfCategories = 0]\n[~NVornInputNeuron]\n[NVornInputNeuron]\n"
                                   "[Index = 1]\n[NumberOfCategories = 0]\n[~NVornInputNeuron]\n[~NVornInputLayer]\n"));
    auto params = Settings("OneOfN");
    double in[2] = {0.5, 1.0}, out = 0.0;
    EXPECT_EQ(RaisedTexts([&] { nvorn.ForwardRecall(in, &out, params.get()); }),
              "No distance measure defined | Bad Parameter | TNVornEvolvingLayer::GetDistance");
}

TEST(NVornFilerTest, MeasureNamesInAnyCase) {
    // Any case of the name is accepted, and the measure reports its canonical name.
    auto similarity = Load(Replace(kNVorn, "= SimilarityCoefficient]", "= sIMILARITYcOEFFICIENT]"));
    EXPECT_STREQ(dynamic_cast<TNVornEvolvingLayer&>(*similarity->GetLayer(2)).GetDistanceObject()->GetNType(),
                 "SimilarityCoefficient");
    // The inverse occurrence frequency counts layer 1's neurons itself, so
    // the file's count, whatever it is, does not matter.
    auto iof = Load(Replace(Replace(kNVorn, "= SimilarityCoefficient]", "= inverseoccurrencefrequency]"),
                            "[NumVariables = 2]", "[NumVariables = 9]"));
    const TNVornDistance* d = dynamic_cast<TNVornEvolvingLayer&>(*iof->GetLayer(2)).GetDistanceObject();
    EXPECT_STREQ(d->GetNType(), "InverseOccurrenceFrequency");
    // Layer 1 has 2 neurons, so the count is 2 although the file said 9.
    EXPECT_EQ(d->GetNumVariables(), 2);
}

TEST(NVornFilerTest, WriterRefusesASimilarityOverOtherThanItsInputs) {
    // Such a file would be refused when read: nothing is written.
    TSimilarityDistance prototype(3);
    auto net = MakeNVorn({{1, 2}}, {{0.5}}, &prototype, 2, 1);
    const std::string kWhy = ": NumVariables 3 of layer 2 does not match the 2 neurons of layer 1 | <none> | <none>";
    std::ostringstream out;
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(TNVornFiler::Family()).SaveNetwork(out, *net); }),
              "Unable to write network" + kWhy);
    // The failed save writes nothing to the stream.
    EXPECT_EQ(out.str(), "");
    TestSupport::TempDir dir;
    const std::string file = dir.File("net.nvn");
    // The target file already exists so the test can show a failed save leaves it alone.
    TestSupport::WriteFile(file, "previous");
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(TNVornFiler::Family()).SaveNetwork(file, *net); }),
              "Unable to write file " + file + kWhy);
    // The old content stays, and the directory holds only that one file, so no other file is left
    // behind by the failed write.
    EXPECT_EQ(TestSupport::ReadFile(file), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// One refused or accepted file variant. The edits are applied to the fixture in order. error is
// the expected RaisedTexts result, or "no error".
struct BadFile {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string error;
};

TEST(NVornFilerTest, MalformedSectionsAreRefused) {
    // Errors raised by the filer itself carry an empty category.
    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    const std::string kEvolvingLoc = " | Bad Parameter | TNVornFiler::LoadNVornEvolvingLayer";
    // The whole layer 1 block with its trailing blank line. It can be cut and reinserted after
    // layer 2 so that layer 1 is read later.
    const std::string kLayer1 =
        "[Layer = 1]\n[LayerType = NVornInputLayer]\n[NumberOfNeurons = 2]\n"
        "[All ActivationFunction=linear ]\n" +
        kInputSection + "[~Layer]\n\n";
    const std::string kLayer2Head =
        "[Layer = 2]\n[LayerType = NVornEvolvingLayer]\n[NumberOfNeurons = 3]\n"
        "[All ActivationFunction=saturated-linear ]\n";
    const std::string kIofSection =
        "[NVornEvolvingLayer]\n[DistanceMeasure = InverseOccurrenceFrequency]\n[NumVariables = 2]\n[~NVornEvolvingLayer]\n";
    // Raised by the family's check after the whole file is read, so it appears even when layer 1
    // comes after layer 2.
    auto mismatch = [](int n) {
        return "NumVariables " + std::to_string(n) +
               " of layer 2 does not match the 2 neurons of layer 1 | Bad File | TNVornFamily::CheckLoaded";
    };
    // Moving layer 1 after layer 2 leaves a similarity measure acceptable and still count-checked.
    // An inverse occurrence frequency then fails at once, because it needs layer 1 already read.
    const std::vector<BadFile> cases = {
        {"count before category",
         {{"[Category=0.5000000 Count=1.0000000 ]", "[Count=1 Category=0.5 ]"}},
         "[Category = <number>] expected | Bad File | FileTools::GetStateTagValDouble"},
        {"count missing",
         {{"[Category=0.5000000 Count=1.0000000 ]", "[Category=0.5 Weight=1 ]"}},
         "[Count = <number>] expected | Bad File | FileTools::GetStateTagValDouble"},
        {"bad category", {{"Category=0.5000000", "Category=half"}}, "number-expected | <none> | <none>"},
        {"index",
         {{"[Index = 1]", "[Index = 2]"}},
         "Neuron index is out of range | Bad Parameter | TNVornInputLayer::GetNeuron"},
        {"missing neuron block",
         {{"[NVornInputNeuron]\n[Index = 1]\n[NumberOfCategories = 0]\n[~NVornInputNeuron]\n", ""}},
         "[NVornInputNeuron] expected | Bad File | FileTools::GetStateBegin"},
        {"unclosed section", {{"[~NVornInputLayer]\n", ""}}, "Unexpected End Tag | Bad File | FileTools::GetStatement"},
        {"measure", {{"= SimilarityCoefficient]", "= Hamming]"}}, "Unknown distance measure" + kEvolvingLoc},
        {"no variables",
         {{"[NumVariables = 2]", "[NumVariables = 0]"}},
         "NumVariables must be at least 1 | Bad Parameter | TSimilarityDistance::TSimilarityDistance"},
        {"measure without variables",
         {{"[NumVariables = 2]\n", ""}},
         "[NumVariables = <integer>] expected | Bad File | FileTools::GetStateTagValLong"},
        // A similarity over other than its inputs would leave [0, 1].
        {"fewer variables than inputs", {{"[NumVariables = 2]", "[NumVariables = 1]"}}, mismatch(1)},
        {"more variables than inputs", {{"[NumVariables = 2]", "[NumVariables = 3]"}}, mismatch(3)},
        {"variables checked once layer 1 is read",
         {{kLayer1, ""},
          {"[~Layer]\n\n[Layer = 3]", "[~Layer]\n\n" + kLayer1 + "[Layer = 3]"},
          {"[NumVariables = 2]", "[NumVariables = 3]"}},
         mismatch(3)},
        {"similarity before layer 1",
         {{kLayer1, ""}, {"[~Layer]\n\n[Layer = 3]", "[~Layer]\n\n" + kLayer1 + "[Layer = 3]"}},
         "no error"},
        {"frequencies before layer 1",
         {{kLayer1, ""},
          {"[~Layer]\n\n[Layer = 3]", "[~Layer]\n\n" + kLayer1 + "[Layer = 3]"},
          {kEvolvingSection, kIofSection}},
         "Inverse occurrence frequency needs layer 1 read first as an NVorn input layer" + kEvolvingLoc},
        {"frequencies without input layer",
         {{"[LayerType = NVornInputLayer]", "[LayerType = Input]"},
          {kInputSection, ""},
          {kEvolvingSection, kIofSection}},
         "Inverse occurrence frequency needs layer 1 read first as an NVorn input layer" + kEvolvingLoc},
        {"evolving set to itself",
         {{"[LayerFrom = 1]\n[LayerTo = 2]", "[LayerFrom = 2]\n[LayerTo = 2]"}},
         "Evolving layer connected to itself" + kLoc},
        {"evolving layer 0",
         {{"[Layer = 0]\n[LayerType = Simple]", "[Layer = 0]\n[LayerType = NVornEvolvingLayer]"}},
         "Evolving layer without a layer below" + kLoc},
        {"layer count",
         {{"[NumberOfLayers = 4]", "[NumberOfLayers = 5]"}},
         "Number of layers does not match network type" + kLoc},
        {"another family's type", {{"[NetworkType = NVorn]", "[NetworkType = SVorn]"}}, "Unknown network type" + kLoc},
        {"another family's layer",
         {{"[LayerType = Gain]", "[LayerType = SVornRule]"}},
         "Unknown layer type | SVornRule | NetworkFiler::LoadNetwork"},
        {"section in a plain layer",
         {{"[All Gain=1.000000000000000 ]\n", "[All Gain=1.000000000000000 ]\n" + kEvolvingSection}},
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"sections in a basic network", {{"[NetworkType = NVorn]", "[NetworkType = Basic]"}}, "no error"},
    };
    // Each case starts from the fixture, so edits never accumulate across cases.
    for (const BadFile& c : cases) {
        std::string text = kNVorn;
        for (const auto& edit : c.edits) text = Replace(text, edit.first, edit.second);
        // c.what names the case that failed.
        EXPECT_EQ(RaisedTexts([&] { Load(text); }), c.error) << c.what;
    }
}

TEST(NVornFilerTest, CheckNVornRefusesOtherShapes) {
    // The location part is the name passed to CheckNVorn.
    const std::string kRefused = "Not an NVorn network | Invalid Network Type | here";
    auto check = [](const std::string& text) {
        return RaisedTexts([&] { TNVornFiler::CheckNVorn(*Load(text), "here"); });
    };
    const std::string basic = TestSupport::ReadFile(TestSupport::DataFile("network_basic.net"));
    EXPECT_EQ(check(basic), kRefused);
    EXPECT_EQ(check(Replace(kNVorn, "[NetworkType = NVorn]", "[NetworkType = Connected]")), kRefused);
    const std::string kCounts = "[NumberOfInputs = 2]\n[NumberOfOutputs = 1]\n";
    // With the input and output counts removed, the layer lines decide the shape; pointing the
    // input layer at 0 must fail.
    EXPECT_EQ(check(Replace(Replace(kNVorn, kCounts, ""), "[InputLayer = 1]", "[InputLayer = 0]")), kRefused);
    EXPECT_EQ(check(Replace(Replace(kNVorn, kCounts, ""), "[OutputLayer = 3]", "[OutputLayer = 2]")), kRefused);
    EXPECT_EQ(
        check(Replace(Replace(kNVorn, "[LayerType = NVornInputLayer]", "[LayerType = Input]"), kInputSection, "")),
        kRefused);
    EXPECT_EQ(check(Replace(Replace(kNVorn, "[LayerType = NVornEvolvingLayer]", "[LayerType = Simple]"),
                            kEvolvingSection, "")),
              kRefused);
    // A missing set 2 -> 3.
    std::size_t second = kNVorn.rfind("\n[ConnectionLayer]");
    std::string noOutputs = kNVorn.substr(0, second) + "\n\n[~NeuralNetwork]\n";
    EXPECT_EQ(check(noOutputs), kRefused);
    // Pruneable sets and an output layer of any kind serve.
    std::string pruned = Replace(
        kNVorn,
        "[LayerTo = 3]\n[ConnectionType = FullyConnected]\n[Attributes UnPrunable UnFreezable ]\n[Matrix Weights ]",
        "[LayerTo = 3]\n[ConnectionType = Pruneable]\n[Attributes Pruneable Freezable ]\n[Matrix Weights ]");
    pruned = Replace(
        pruned,
        "[LayerType = Gain]\n[NumberOfNeurons = 1]\n[All ActivationFunction=saturated-linear ]\n[All Gain=1.000000000000000 ]",
        "[LayerType = Simple]\n[NumberOfNeurons = 1]\n[All ActivationFunction=saturated-linear ]");
    EXPECT_EQ(check(pruned), "no error");
}

}  // namespace
