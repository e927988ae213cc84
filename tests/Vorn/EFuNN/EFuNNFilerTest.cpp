/*
 * Tests the EFuNN filer by passing networks through the EFuNN family's NetworkFiler: Load parses a
 * network from text and Save writes one back, so most checks compare saved text with a fixture
 * file or look for blocks inside it. BuildFixtureNetwork builds in code the same network the
 * fixture holds, so built and loaded networks can be compared both as text and by recall.
 * Malformed inputs are made by Replace edits on fixture text and judged through LoadError, which
 * turns either kind of raised error into one string. The last test checks that CheckEFuNN refuses
 * networks that are not EFuNNs.
 */
#include "Vorn/EFuNN/EFuNNFiler.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FileHandler/FileTools.h"
#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNN.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/Exception.h"
#include "KQmessage/KQstructure.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

// Parses one whole network from the text with the EFuNN family's filer; the caller owns the
// result.
std::unique_ptr<TBasicNetwork> Load(const std::string& text) {
    std::istringstream in(text);
    return NetworkFiler(TEFuNNFiler::Family()).LoadNetwork(in);
}

// Writes with the same family as Load, so Load(Save(x)) is a round trip and its text can be
// compared with the fixture.
std::string Save(TBasicNetwork& net) {
    std::ostringstream out;
    NetworkFiler(TEFuNNFiler::Family()).SaveNetwork(out, net);
    return out.str();
}

// What loading `text` raises: a TException's texts, or the format's small
// error object as "FileTools::Error: message".
std::string LoadError(const std::string& text) {
    try {
        // The cases below expect "no error" when the load raises nothing.
        return RaisedTexts([&] { Load(text); });
    } catch (const FileTools::Error& e) {
        // This error type gets past RaisedTexts, so it is caught here and given the same
        // single-string form.
        return "FileTools::Error: " + e.message;
    }
}

// Two inputs of 3 and 2 MFs, 2 rule nodes, one output of 2 MFs; centre 1
// moved to 0.375 and distinct rule and action weights.
const std::string kEFuNN = TestSupport::ReadFile(TestSupport::DataFile("efunn_2in_1out.efn"));

// Builds the network the fixture file holds. Its inputs have 3 + 2 = 5 condition neurons and its
// one output has 2 action neurons. Any value changed here must also change the fixture, or the
// byte-for-byte test fails.
TEFuNN BuildFixtureNetwork() {
    const long inMF[] = {3, 2};
    const long outMF[] = {2};
    // Arguments are the input count, MFs per input, rule count, MFs per output and output count.
    // The sets used below are input 1 to condition 2, condition 2 to rule 3, and rule 3 to action
    // 4.
    TEFuNN net(2, inMF, 2, outMF, 1);
    net.Initialise(0.5, 0.5);
    for (long r = 0; r < 2; ++r) {
        // Condition-to-rule weights climb by 0.125 per condition neuron and 0.25 per rule: rule 0
        // gets 0.125 to 0.625 and rule 1 gets 0.375 to 0.875. Rule-to-action weights are 0.875
        // where rule equals action and 0.0625 elsewhere.
        for (long c = 0; c < 5; ++c) *net.NConnections(2, 3)->NWeight(c, r) = 0.125 * (c + 1) + 0.25 * r;
        for (long a = 0; a < 2; ++a) *net.NConnections(3, 4)->NWeight(r, a) = r == a ? 0.875 : 0.0625;
    }
    *net.NConnections(1, 2)->NWeight(0, 1) = 0.375;
    return net;
}

}  // namespace

TEST(EFuNNFilerTest, BuiltNetworkSavesAsTheFixtureAndTheFixtureLoadsBackByteForByte) {
    TEFuNN built = BuildFixtureNetwork();
    const std::string saved = Save(built);
    // An exact match, so any change to the filer's output format needs a matching change to the
    // data file.
    EXPECT_EQ(saved, kEFuNN);
    // The MF-count blocks, and the two-input set as a matrix with "-" off
    // each input's own MFs.
    EXPECT_NE(saved.find("[All ActivationFunction=FuNN-condition ]\n[InputMF]\n[Input=0 MF=3 ]\n[Input=1 MF=2 ]\n"
                         "[~InputMF]\n[~Layer]\n"),
              std::string::npos);
    // Output MF counts are written in their own block inside the defuzzifying layer, after its
    // activation function.
    EXPECT_NE(saved.find("[All ActivationFunction=cog ]\n[OutputMF]\n[Output=0 MF=2 ]\n[~OutputMF]\n[~Layer]\n"),
              std::string::npos);

    auto net = Load(kEFuNN);
    // CheckEFuNN hands back the loaded network as a TEFuNN. For any other network it raises
    // instead (see the last test).
    TEFuNN& efunn = TEFuNNFiler::CheckEFuNN(*net, "test");
    EXPECT_EQ(efunn.GetConditionLayer().GetMFPerInput(), (std::vector<long>{3, 2}));
    EXPECT_EQ(efunn.GetOutputFuzzyLayer().GetMFPerOutput(), (std::vector<long>{2}));
    EXPECT_EQ(efunn.GetConditionLayer().GetConditionNeuron(1).Centre(), 0.375);
    // Singleton 1 is 1.0 because Initialise spreads an output's singletons evenly from 0 to 1.
    EXPECT_EQ(efunn.GetSingletons().Singletons()[1], 1.0);
    EXPECT_EQ(Save(efunn), kEFuNN);

    // A copy keeps the family's functions and so saves the same; so does
    // the recall of loaded and built networks.
    TEFuNN copy(efunn);
    EXPECT_EQ(Save(copy), kEFuNN);
    const double in[] = {0.3, 0.8};
    double a = -1.0, b = -2.0;
    TKQstructure recall("Recall");
    recall.AssignRef("Method", std::string("ManyOfN"));
    recall.AssignRef("Threshold", 0.1);
    // Both recalls use ManyOfN with threshold 0.1. The outputs start at different values, so
    // equality shows that both networks wrote the same result.
    efunn.ForwardRecall(in, &a, &recall);
    built.ForwardRecall(in, &b, &recall);
    EXPECT_EQ(a, b);
}

TEST(EFuNNFilerTest, WeightListsKeepFrozenCentresMatricesMarkThemTrainable) {
    // Three inputs: one input-to-condition entry per condition neuron.
    const long inMF3[] = {2, 3, 2};
    const long outMF[] = {2, 2, 3};
    // Three inputs give 2 + 3 + 2 = 7 condition neurons. Three outputs give 2 + 2 + 3 = 7 action
    // neurons for the single rule.
    TEFuNN wide(3, inMF3, 1, outMF, 3);
    wide.Initialise(0.5, 0.5);
    // Condition neuron 3 is input 1's middle MF, so its saved centre is 0.5, as the next search
    // expects.
    wide.NConnections(1, 2)->MakeUnTrainable(1, 3);
    // Action neuron 6 is output 2's third MF: output 0 holds actions 0 and 1, output 1 holds 2 and
    // 3, output 2 holds 4 to 6.
    wide.NConnections(4, 5)->MakeUnTrainable(6, 2);
    const std::string saved = Save(wide);
    EXPECT_NE(saved.find("[ConnectionType = ToConditionConnections]\n[Attributes Pruneable Freezable ]\n"
                         "[WeightList]\n[From=0 To=0 Weight=0.000000000000000 Trainable ]\n"),
              std::string::npos);
    EXPECT_NE(saved.find("[From=1 To=3 Weight=0.500000000000000 UnTrainable ]\n"), std::string::npos);
    auto again = Load(saved);
    // (These sets' IsTrainable tells validity; the flags tell the mark.)
    EXPECT_EQ(again->NConnections(1, 2)->ReturnFlags(1, 3), 1);
    EXPECT_EQ(again->NConnections(4, 5)->ReturnFlags(6, 2), 1);
    EXPECT_EQ(again->NConnections(1, 2)->ReturnFlags(1, 4), 3);
    EXPECT_EQ(Save(*again), saved);

    // Two inputs: the matrix form marks every valid cell "T".
    TEFuNN narrow = BuildFixtureNetwork();
    // Written in matrix form, this frozen mark comes back as 3, the same as a trainable cell.
    narrow.NConnections(1, 2)->MakeUnTrainable(0, 1);
    auto back = Load(Save(narrow));
    EXPECT_EQ(back->NConnections(1, 2)->ReturnFlags(0, 1), 3);
}

TEST(EFuNNFilerTest, BlocksInAnyOrderAndShapesWithoutRulesOrOutputsLoad) {
    const std::string swapped =
        Replace(kEFuNN, "[Input=0 MF=3 ]\n[Input=1 MF=2 ]\n", "[Input=1 MF=2 ]\n[input=0 mf=3 ]\n");
    auto net = Load(swapped);
    EXPECT_EQ(Save(*net), kEFuNN);

    const long inMF[] = {2};
    // One input of 2 MFs, no rules, and no outputs given by a null MF array with a count of 0. The
    // output MF block is then written empty.
    TEFuNN bare(1, inMF, 0, nullptr, 0);
    bare.Initialise(0.5, 0.5);
    const std::string saved = Save(bare);
    EXPECT_NE(saved.find("[OutputMF]\n[~OutputMF]\n"), std::string::npos);
    auto back = Load(saved);
    TEFuNN& efunn = TEFuNNFiler::CheckEFuNN(*back, "test");
    EXPECT_EQ(efunn.GetRuleLayer().GetNumNeurons(), 0);
    EXPECT_EQ(efunn.GetOutputFuzzyLayer().GetNumNeurons(), 0);
    EXPECT_EQ(Save(efunn), saved);
}

TEST(EFuNNFilerTest, MalformedFilesAreRefusedWithTheirErrors) {
    // Message texts raised by the load read "message | kind | place"; these come with an empty
    // kind and the loader as the place.
    const std::string kAt = " |  | NetworkFiler::LoadNetwork";
    const std::string inputMF = "[InputMF]\n[Input=0 MF=3 ]\n[Input=1 MF=2 ]\n[~InputMF]\n";
    const std::string outputMF = "[OutputMF]\n[Output=0 MF=2 ]\n[~OutputMF]\n";
    // One row of the input-to-condition matrix, with weight and mark per cell. "-" fills cells off
    // the input's own MFs; the cases put a weight or a mark into condition neuron 4's cell.
    const std::string conditionCells = "                   - -                    - -  /* 0 */";
    struct Case {
        std::string from, to, error;
    };
    // Each case applies one Replace to the fixture and gives the text the load must raise. The
    // layer-type and connection-type changes that expect "no error" show which parts of the file
    // are not checked against the EFuNN shape.
    const std::vector<Case> cases = {
        // The MF-count blocks.
        {inputMF, "", "membership array missing in condition layer" + kAt},
        {outputMF, "[Neurons]\n[~Neurons]\n", "membership array missing in output layer" + kAt},
        {"[Input=0 MF=3 ]", "[Input=0 MF=3 X=1 ]", "FileTools::Error: invalid tag in membership2"},
        {"[Input=0 MF=3 ]", "[Input=0 Count=3 ]", "FileTools::Error: invalid tag in membership2"},
        {"[Input=0 MF=3 ]", "[Output=0 MF=3 ]", "FileTools::Error: invalid tag in membership1"},
        {"[Output=0 MF=2 ]", "[Input=0 MF=2 ]", "FileTools::Error: invalid tag in membership1"},
        {"[Input=1 MF=2 ]", "[Input=0 MF=2 ]", "Repeated index in membership array" + kAt},
        {"[Input=1 MF=2 ]", "[Input=5 MF=2 ]", "Index out of range in membership array" + kAt},
        {"[Input=1 MF=2 ]", "[Input=-1 MF=2 ]", "Index out of range in membership array" + kAt},
        {"[Input=1 MF=2 ]", "[Input=2 MF=2 ]", "Index missing in membership array" + kAt},
        {"[Input=1 MF=2 ]", "[Input=1 MF=1 ]", "Must be >= 2 MF per input" + kAt},
        {"[Input=1 MF=2 ]", "[Input=1 MF=9 ]", "More input MFs than condition neurons" + kAt},
        {"[Input=1 MF=2 ]\n", "", "Input MF counts do not sum to the number of condition neurons" + kAt},
        {"[Output=0 MF=2 ]", "[Output=0 MF=1 ]", "Must be >= 2 MF per output" + kAt},
        {"[Output=0 MF=2 ]", "[Output=1 MF=2 ]", "Index out of range in membership array" + kAt},
        {"[Output=0 MF=2 ]\n", "", "Index missing in membership array" + kAt},
        {"[Output=0 MF=2 ]", "[Output=0 MF=99999999999 ]", "Too many output MFs" + kAt},
        {"[Output=0 MF=2 ]", "[Output=0 MF=3 ]", "Output MF counts do not sum to the number of action neurons" + kAt},
        {"[Input=1 MF=2 ]", "[Input=1 MF=two ]", "integer-expected | <none> | <none>"},
        {"[~InputMF]\n", "", "Unexpected End Tag | Bad File | FileTools::GetStatement"},
        // Types and shape.
        {"[NetworkType = EFuNN]", "[NetworkType = FuNN]", "Unknown network type" + kAt},
        {"[NumberOfLayers = 6]", "[NumberOfLayers = 7]", "Number of layers does not match network type" + kAt},
        {"[LayerType = EFuNNRule]", "[LayerType = Simple]",
         "Not an EFuNN network: layer 3 must be of type EFuNNRule" + kAt},
        {"[Layer = 4]\n[LayerType = Simple]", "[Layer = 4]\n[LayerType = EFuNNRule]",
         "Not an EFuNN network: layer 4 must be of type Simple" + kAt},
        {"[LayerType = Input]", "[LayerType = Simple]", "no error"},
        {"[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = FullyConnected]",
         "[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = Pruneable]", "no error"},
        {"[LayerFrom = 2]\n[LayerTo = 3]\n", "[LayerFrom = 2]\n[LayerTo = 4]\n",
         "Not an EFuNN network: connections 2 to 3 must be a weight matrix" + kAt},
        {"[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = FullyConnected]",
         "[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = ToConditionConnections]",
         "ToConditionConnections into a layer that is not a condition layer" + kAt},
        {"[LayerFrom = 3]\n[LayerTo = 4]\n[ConnectionType = FullyConnected]",
         "[LayerFrom = 3]\n[LayerTo = 4]\n[ConnectionType = ToOutputConnections]",
         "ToOutputConnections into a layer that is not a defuzzifying layer" + kAt},
        {"[LayerFrom = 4]\n[LayerTo = 5]\n[ConnectionType = ToOutputConnections]",
         "[LayerFrom = 4]\n[LayerTo = 5]\n[ConnectionType = FullyConnected]",
         "Not an EFuNN network: connections 4 to 5 must be of type ToOutputConnections" + kAt},
        // Fuzzy sets: a weight or a mark off the set's cells.
        {conditionCells, "                   - -                  0.5 T  /* 0 */",
         "No weight from node 0 to node 4 in the input-to-condition connection set | Bad Parameter | "
         "TToConditionConnections::NWeight"},
        {conditionCells, "                   - -                    - T  /* 0 */",
         "No weight from node 0 to node 4 in the input-to-condition connection set | Bad Parameter | "
         "TToConditionConnections::MakeTrainable"},
    };
    // Streaming the replacement text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(LoadError(Replace(kEFuNN, c.from, c.to)), c.error) << c.to;
}

// A centre left out keeps its even place, but a singleton has no default:
// a set that leaves one out is refused, whatever the network's type.
TEST(EFuNNFilerTest, EveryActionNeuronsSingletonMustBeInTheFile) {
    const std::string kAt = " |  | NetworkFiler::LoadNetwork";
    // A second fixture whose six action neurons' singletons are read back as 0, 1, 0, 1, 0, 1 at
    // the end.
    const std::string iris = TestSupport::ReadFile(TestSupport::DataFile("fuzzynew_iris.efn"));
    // The action-to-output matrix's rows: actions 0 and 1 of output 0.
    const std::string rows = "                   0 T  /* 0 */\n                   1 T  /* 1 */\n";
    const std::string centre4 = "                   1 T  /* 1 */\n";  // the first match: input 1's last centre
    // The same file under a Basic network type still loads, and the singleton check still applies
    // to it.
    const std::string basic = Replace(kEFuNN, "[NetworkType = EFuNN]", "[NetworkType = Basic]");
    struct Case {
        std::string text, error;
    };
    // A "-" for a centre loads because the centre keeps its even place. A "-" or a dropped list
    // entry for a singleton is refused, and a matrix written without its Weights attribute leaves
    // every singleton out, so action 0 is reported first.
    const std::vector<Case> cases = {
        {kEFuNN, "no error"},
        {iris, "no error"},
        {basic, "no error"},
        {Replace(kEFuNN, centre4, "                   - T  /* 1 */\n"), "no error"},
        // A "-" where the singleton belongs; its mark alone is no value.
        {Replace(kEFuNN, rows, "                   0 T  /* 0 */\n                   - T  /* 1 */\n"),
         "Singleton missing for action neuron 1" + kAt},
        {Replace(kEFuNN, "[Matrix Weights TrainableInfo ]\n/* To->              0  From */\n" + rows,
                 "[Matrix TrainableInfo ]\nT\nT\n"),
         "Singleton missing for action neuron 0" + kAt},
        {Replace(iris, "[From=3 To=1 Weight=1.000000000000000 Trainable ]\n", ""),
         "Singleton missing for action neuron 3" + kAt},
        {Replace(basic, rows, "                   - T  /* 0 */\n                   1 T  /* 1 */\n"),
         "Singleton missing for action neuron 0" + kAt},
    };
    // Streaming the whole text names the failing case.
    for (const Case& c : cases) EXPECT_EQ(LoadError(c.text), c.error) << c.text;

    auto net = Load(iris);
    const TToOutputConnections& singletons = TEFuNNFiler::CheckEFuNN(*net, "test").GetSingletons();
    EXPECT_EQ(std::vector<double>(singletons.Singletons(), singletons.Singletons() + 6),
              (std::vector<double>{0, 1, 0, 1, 0, 1}));
}

// Output MF counts claiming millions more than the action neurons already
// read are refused before the defuzzifying layer makes room for them.
TEST(EFuNNFilerTest, OutputMFCountsBeyondTheActionsReserveNothing) {
    // Measures peak resident size around one load whose output MF count far exceeds the fixture's
    // two action neurons.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a peak, so any allocation made during the load raises it above this value.
    const long before = usage.ru_maxrss;
    EXPECT_EQ(LoadError(Replace(kEFuNN, "[Output=0 MF=2 ]", "[Output=0 MF=16000000 ]")),
              "Output MF counts do not sum to the number of action neurons |  | NetworkFiler::LoadNetwork");
    getrusage(RUSAGE_SELF, &usage);
    // The bound is 64 MiB. Sixteen million entries of even 8 bytes each come to about 125,000 KiB,
    // which would exceed it.
    EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "KiB more at the peak";
}

TEST(EFuNNFilerTest, FuzzyWeightListEntriesOffTheSetAreRefused) {
    const long inMF[] = {2, 2, 2};
    const long outMF[] = {2};
    // Three inputs of 2 MFs give 6 condition neurons. This set is saved as a weight list, since
    // the matrix form is used only with two inputs.
    TEFuNN net(3, inMF, 1, outMF, 1);
    const std::string saved = Save(net);
    // Condition neuron 2 is input 1's first MF, so this entry sits on the set's cells.
    const std::string entry = "[From=1 To=2 Weight=0.000000000000000 Trainable ]";
    // Input 0 feeds only condition neurons 0 and 1, so an entry from it to neuron 2 is off the
    // set.
    EXPECT_EQ(LoadError(Replace(saved, entry, "[From=0 To=2 Weight=0.5 Trainable ]")),
              "No weight from node 0 to node 2 in the input-to-condition connection set | Bad Parameter | "
              "TToConditionConnections::MakeTrainable");
    // Only inputs 0 to 2 exist, so From=3 is out of range.
    EXPECT_EQ(LoadError(Replace(saved, entry, "[From=3 To=2 Weight=0.5 Trainable ]")),
              "From node out of range in weights list |  | NetworkFiler::LoadNetwork");
    // Only condition neurons 0 to 5 exist, so To=6 is out of range.
    EXPECT_EQ(LoadError(Replace(saved, entry, "[From=1 To=6 Weight=0.5 Trainable ]")),
              "To node out of range in weights list |  | NetworkFiler::LoadNetwork");
}

TEST(EFuNNFilerTest, CheckEFuNNRefusesOtherNetworks) {
    // A plain connected network of 6 layers; CheckEFuNN refuses it with the place given by the
    // caller.
    TConnectedNetwork basic(6);
    EXPECT_EQ(RaisedTexts([&] { TEFuNNFiler::CheckEFuNN(basic, "labeldump::main"); }),
              "Not an EFuNN network: network type is not EFuNN | Invalid Network Type | labeldump::main");
    // A FuNN is written with the family's sections but is no EFuNN.
    const long inMF[] = {2};
    const long outMF[] = {2};
    TFuNN funn(1, inMF, 2, outMF, 1);
    EXPECT_NE(Save(funn).find("[NetworkType = FuNN]"), std::string::npos);
    // The EFuNN family loader knows the FuNN sections but not the FuNN network type.
    EXPECT_EQ(LoadError(Save(funn)), "Unknown network type |  | NetworkFiler::LoadNetwork");
}
