/*
 * Tests NetworkFiler, which loads and saves neural networks as bracketed statement text. The filer
 * is given a TNetworkFamily that makes family network, layer and connection types, checks them,
 * and reads and writes family sections. The tests use a small test family and the Load and Save
 * helpers to round-trip a fixture file, and they check the writer's forms: matrix or weight list,
 * and layer-level or neuron-level parameters. Non-finite numbers and bad bias layers must be
 * refused before anything is written, and a long table of malformed inputs checks the reader's
 * errors. Declared sizes must be backed by actual input: memory growth is measured with the
 * getrusage peak, for strings, files and a named pipe whose size cannot be known.
 */
#include "FileHandler/NetworkFiler.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KQmessage/Exception.h"
#include "NeuralNets/BasicNetwork.h"
#include "Portable/Portable.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;
using TestSupport::Replace;

// ---------------------------------------------------------------------------
// A small family that exercises every seam: its own network type, a layer type
// with a section of its own, a connection type and a refused set.

class TTestNetwork : public TBasicNetwork {
public:
    // The 2 matches the family's GetNumLayers. A four-layer file that names this network type is
    // refused for that mismatch.
    TTestNetwork() { init(2); }
    const char* GetNetworkNType() const override { return "Test"; }
};

// A simple layer with its own type name and a mark that the family's Mark section carries. The
// mark stays 0 when a file has no such section.
class TTaggedLayer : public TSimpleLayer {
public:
    using TSimpleLayer::TSimpleLayer;
    const char* GetLayerNType() const override { return "Tagged"; }
    long mark = 0;
};

// Differs from the dense set only in its type name. The family round trip shows it is still read
// and written as a dense matrix.
class TTestDenseConnections : public TConnectedConnections {
public:
    using TConnectedConnections::TConnectedConnections;
    const char* GetConnectionsNType() const override { return "TestDense"; }
};

// Each maker compares type names without regard to case and returns null for any name it does not
// know. The malformed-file cases show that a family type is also accepted inside a common "Basic"
// network.
class TTestFamily : public TNetworkFamily {
public:
    const char* GetNetworkNType() const override { return "Test"; }
    long GetNumLayers() const override { return 2; }
    std::unique_ptr<TBasicNetwork> MakeNetwork() const override { return std::make_unique<TTestNetwork>(); }
    std::unique_ptr<TBasicLayer> MakeLayer(std::string_view type, TBasicNetwork& net, long layer,
                                           long neurons) const override {
        if (!Portable::EqualNoCase(type, "Tagged")) return nullptr;
        return std::make_unique<TTaggedLayer>(&net, layer, neurons);
    }
    std::unique_ptr<TBasicConnections> MakeConnections(std::string_view type, TBasicNetwork& net, long from,
                                                       long to) const override {
        if (!Portable::EqualNoCase(type, "TestDense")) return nullptr;
        return std::make_unique<TTestDenseConnections>(&net, from, to);
    }
    void CheckConnections(const TBasicNetwork&, long from, long to) const override {
        // Refuses only a set from layer 1 to itself. It gives the filer's own location, so the
        // error reads like one of the filer's.
        if (from == 1 && to == 1) throw TException("Layer 1 cannot connect to itself", "", "NetworkFiler::LoadNetwork");
    }
    void CheckNetwork(TBasicNetwork& net, const char* location) const override {
        // Refuses any network that is not a TTestNetwork, at the location the caller passes in.
        if (!dynamic_cast<TTestNetwork*>(&net))
            throw TException("Not a test network", "Invalid Network Type", location);
    }
    TStatement LoadLayerSections(TSectionReader& reader, TBasicNetwork&, TBasicLayer& layer,
                                 TStatement next) const override {
        // Receives the first statement after the layer's standard ones. If that statement is not a
        // Mark begin, or the layer is not tagged, it is handed back unread for the filer to
        // handle. Otherwise the section is read and the statement after it, inside the Layer
        // block, is returned.
        auto* tagged = dynamic_cast<TTaggedLayer*>(&layer);
        if (!tagged || !TSectionReader::Begins(next, "Mark")) return next;
        tagged->mark = reader.Long("Mark", "Value");
        reader.End("Mark");
        return reader.Next("Layer");
    }
    void SaveLayerSections(std::ostream& out, TBasicLayer& layer) const override {
        // Writes a Mark section only for tagged layers, in the form LoadLayerSections reads.
        if (auto* tagged = dynamic_cast<TTaggedLayer*>(&layer)) {
            FileTools::PutStateBegin(out, "Mark", true);
            FileTools::PutStateTagVal(out, "Value", tagged->mark, true);
            FileTools::PutStateEnd(out, "Mark");
        }
    }
};

// The family behind the Load, Save and LoadError helpers. It has no state, so one instance serves
// every test.
const TTestFamily kFamily;

// An activation function unknown to the common networks: it sets the neuron's activation to twice
// its input.
void ActTwice(TBasicNeuron& neuron, double x) { *neuron.activation() = 2.0 * x; }

// A family that adds an activation function of its own.
class TTwiceFamily : public TTestFamily {
public:
    // Registers ActTwice under the name "twice" on each network this family sets up.
    void AddActivationFunctions(TBasicNetwork& net) const override { net.AddFamilyActFn(ActTwice, "twice"); }
};

// The stream form with the test family. Errors propagate to the caller.
std::unique_ptr<TBasicNetwork> Load(const std::string& text) {
    std::istringstream in(text);
    return NetworkFiler(kFamily).LoadNetwork(in);
}

std::string Save(TBasicNetwork& net) {
    std::ostringstream out;
    NetworkFiler(kFamily).SaveNetwork(out, net);
    return out.str();
}

// Returns the joined text of the error raised, or "no error" when the text reads.
std::string LoadError(const std::string& text) {
    return RaisedTexts([&] { Load(text); });
}

// The common fixture: a four-layer "Basic" network with a gain layer, a dense matrix, a weight
// list, and a pruneable set.
const std::string kBasic = TestSupport::ReadFile(TestSupport::DataFile("network_basic.net"));

// Layers 0 (empty), 1 (input, `from` neurons), 2 (simple, `to` neurons).
std::unique_ptr<TBasicNetwork> TwoLayerNet(long from, long to) {
    auto net = std::make_unique<TBasicNetwork>(3);
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 0));
    net->SetLayer(1, std::make_unique<TSimpleInputLayer>(net.get(), 1, from));
    net->SetLayer(2, std::make_unique<TSimpleLayer>(net.get(), 2, to));
    // Layer 2 gets a linear activation. No connection sets exist until a test adds them.
    net->GetLayer(2)->SetActivationFnAll(ActLinear);
    return net;
}

// ---------------------------------------------------------------------------
// Round trips

TEST(NetworkFilerTest, FixtureLoadsAndSavesByteForByte) {
    auto net = Load(kBasic);
    // The fixture must come back byte for byte before its contents are inspected.
    EXPECT_EQ(Save(*net), kBasic);

    // What the fixture says arrived in the objects.
    EXPECT_STREQ(net->GetNetworkNType(), "Basic");
    EXPECT_EQ(net->GetInputLayer(), 1);
    EXPECT_EQ(net->GetOutputLayer(), 3);
    EXPECT_STREQ(net->GetLayer(2)->GetLayerNType(), "Gain");
    // Neuron 3 of the gain layer carries gain 1000.
    EXPECT_EQ(static_cast<TGainNeuron*>(net->GetLayer(2)->GetNeuron(3))->Gain(), 1000.0);
    EXPECT_EQ(net->GetLayer(3)->GetNeuron(1)->GetActivationFn(), &ActTanh);
    EXPECT_STREQ(net->NConnections(1, 2)->GetConnectionsNType(), "FullyConnected");
    // The matrix entry "-123456789.123457" reads back as exactly that literal.
    EXPECT_EQ(*net->NConnections(1, 2)->NWeight(1, 2), -123456789.123457);
    TBasicConnections& list = *net->NConnections(2, 3);
    // The set from layer 2 to 3 holds two weights, and the weight from 3 to 1 is frozen.
    EXPECT_EQ(list.GetNumWeights(AllWeights), 2);
    EXPECT_TRUE(list.IsValid(3, 1));
    EXPECT_FALSE(list.IsTrainable(3, 1));
    EXPECT_EQ(*list.NWeight(3, 1), -0.125);
    EXPECT_FALSE(net->NConnections(1, 3)->IsValid(0, 1));
    EXPECT_FALSE(net->NConnections(1, 3)->IsTrainable(1, 0));
    // Sets that the fixture never declares exist as objects but report that they do not exist.
    EXPECT_FALSE(net->NConnections(0, 1)->Exists());
}

TEST(NetworkFilerTest, ConnectedNetworkRoundTrips) {
    // The same fixture read as the "Connected" network type must also write back unchanged.
    std::string text = Replace(kBasic, "[NetworkType = Basic]", "[NetworkType = Connected]");
    auto net = Load(text);
    EXPECT_STREQ(net->GetNetworkNType(), "Connected");
    EXPECT_EQ(Save(*net), text);
}

TEST(NetworkFilerTest, SavedThenLoadedNetworkSavesTheSameText) {
    // Values that need all 15 digits, huge and tiny ones, in both forms.
    auto net = TwoLayerNet(4, 5);
    net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
    TBasicConnections& set = *net->NConnections(1, 2);
    const double values[] = {1.0 / 3.0, -2.0 / 3.0, 1e300, -1e-300, 1000.000000000001, 123456.789012345678};
    for (long t = 0; t < 5; ++t) {
        // Fills from f to t with values[(f+t)%6] scaled by t+1. For example, f=3 and t=4 give
        // (-2/3)*5.
        for (long f = 0; f < 4; ++f) *set.NWeight(f, t) = values[(f + t) % 6] * (t + 1);
    }
    set.MakeUnTrainable(2, 3);
    // With one weight pruned and one frozen, 19 of 20 stay attached, so the writer uses a matrix
    // with TrainableInfo.
    set.Prune(0, 4);
    std::string matrix = Save(*net);
    EXPECT_EQ(Save(*Load(matrix)), matrix);

    for (long t = 0; t < 5; ++t) {
        for (long f = 0; f < 4; ++f) {
            // Keeps only the pairs where f+t is 0 or 4: (0,0), (1,3), (2,2) and (3,1), since (0,4)
            // was already pruned. That is 4 of 20 attached, below the matrix threshold, so the
            // writer switches to a weight list.
            if ((f + t) % 4 != 0) set.Prune(f, t);
        }
    }
    *set.NWeight(0, 0) = 1000.0;
    std::string list = Save(*net);
    ASSERT_NE(list.find("[WeightList]"), std::string::npos);
    // A weight of 1000 with 15 decimals is written whole.
    EXPECT_NE(list.find("[From=0 To=0 Weight=1000.000000000000000 Trainable ]"), std::string::npos);
    EXPECT_EQ(Save(*Load(list)), list);
}

// Fifteen digits write the doubles just below the largest one as a number
// beyond it, which no reader takes: those get the digits that read back, in
// the matrix; every other weight keeps its 15 digits. A weight list's 15
// decimals never overflow.
TEST(NetworkFilerTest, TheLargestDoublesAreWrittenSoThatTheyReadBack) {
    const double max = std::numeric_limits<double>::max();
    // The double just above 1.797693134862315e308. Together with max and -max, it is one of the
    // values written with the longer digit form shown in the table. The value
    // 1.797693134862315e308 itself keeps the 15-digit form.
    const double aboveRounding = std::nextafter(1.797693134862315e308, max);
    struct Case {
        double weight;
        const char* text;
    } cases[] = {
        {max, "1.7976931348623157e+308"},           {-max, "-1.7976931348623157e+308"},
        {aboveRounding, "1.7976931348623151e+308"}, {1.797693134862315e308, "1.79769313486231e+308"},
        {1.0 / 3.0, "0.333333333333333"},           {0.1 + 0.2, "0.3"},
    };
    for (const Case& c : cases) {
        auto net = TwoLayerNet(1, 2);
        net->SetConnections(1, 2, std::make_unique<TConnectedConnections>(net.get(), 1, 2));
        *net->NConnections(1, 2)->NWeight(0, 0) = c.weight;
        *net->NConnections(1, 2)->NWeight(0, 1) = 1.0;
        const std::string text = Save(*net);
        // Each case's text must appear as the first matrix entry, followed by the second weight 1
        // in its column and the row comment.
        EXPECT_NE(text.find(std::string(c.text) + "                    1  /* 0 */"), std::string::npos) << text;
        auto loaded = Load(text);
        // Only the longer digit forms, more than 22 characters, promise the exact double back. The
        // 15-digit forms are checked only for re-saving the same text.
        if (std::string(c.text).size() > 22) {
            EXPECT_EQ(*loaded->NConnections(1, 2)->NWeight(0, 0), c.weight) << c.text;
        }
        EXPECT_EQ(Save(*loaded), text);
    }

    auto net = TwoLayerNet(4, 5);
    net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
    TBasicConnections& set = *net->NConnections(1, 2);
    for (long t = 0; t < 5; ++t) {
        for (long f = 0; f < 4; ++f) {
            // Leaves only (0,0) attached, 1 of 20, so the set is written as a list. The list's 15
            // decimals of max must read back as max exactly.
            if (f + t != 0) set.Prune(f, t);
        }
    }
    *set.NWeight(0, 0) = max;
    const std::string list = Save(*net);
    ASSERT_NE(list.find("[WeightList]"), std::string::npos);
    EXPECT_EQ(*Load(list)->NConnections(1, 2)->NWeight(0, 0), max);
}

// ---------------------------------------------------------------------------
// Writer forms

TEST(NetworkFilerTest, MatrixOrListByTheThirtyFivePercentThreshold) {
    // Keeping 7 of 20 weights (35%) gives a matrix, and keeping 6 (30%) gives a list.
    for (int attached : {7, 6}) {
        auto net = TwoLayerNet(4, 5);
        net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
        TBasicConnections& set = *net->NConnections(1, 2);
        // Prunes entries k from `attached` to 19, with f=k%4 and t=k/4. The first `attached`
        // weights in order of t then f stay.
        for (int k = attached; k < 20; ++k) set.Prune(k % 4, k / 4);
        std::string text = Save(*net);
        EXPECT_EQ(text.find("[Matrix Weights TrainableInfo ]") != std::string::npos, attached == 7) << attached;
        EXPECT_EQ(text.find("[WeightList]") != std::string::npos, attached == 6) << attached;
    }
}

TEST(NetworkFilerTest, MatrixHeaderColumnsLineUpWithTheWeights) {
    auto net = TwoLayerNet(3, 2);
    net->SetConnections(1, 2, std::make_unique<TConnectedConnections>(net.get(), 1, 2));
    // Without trainable information each column is 21 characters wide. Rows are From neurons and
    // columns are To neurons.
    EXPECT_NE(Save(*net).find("[Matrix Weights ]\n"
                              "/* To->            0                    1  From */\n"
                              "                   0                    0  /* 0 */\n"),
              std::string::npos);

    net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
    // Pruning 0→1 shows "- -" in row 0, column 1. Freezing 1→0 shows "0 F" in row 1, column 0.
    // With the flags each column widens by two characters.
    net->NConnections(1, 2)->Prune(0, 1);
    net->NConnections(1, 2)->MakeUnTrainable(1, 0);
    EXPECT_NE(Save(*net).find("[Matrix Weights TrainableInfo ]\n"
                              "/* To->              0                      1  From */\n"
                              "                   0 T                    - -  /* 0 */\n"
                              "                   0 F                    0 T  /* 1 */\n"),
              std::string::npos);
}

TEST(NetworkFilerTest, LayerBlocks) {
    auto net = TwoLayerNet(2, 3);
    // A gain layer whose three neurons all start at gain 1.0.
    net->SetLayer(2, std::make_unique<TGainLayer>(net.get(), 2, 3, 1.0));
    net->GetLayer(2)->SetActivationFnAll(ActGainTanh);
    // An empty layer holds only its "null" function; equal gains go to layer level.
    EXPECT_NE(Save(*net).find("[Layer = 0]\n[LayerType = Simple]\n[NumberOfNeurons = 0]\n"
                              "[All ActivationFunction=null ]\n[~Layer]\n"),
              std::string::npos);
    EXPECT_NE(Save(*net).find("[All ActivationFunction=tanh-gain ]\n[All Gain=1.000000000000000 ]\n[~Layer]\n"),
              std::string::npos);
    // One different gain puts every gain into the neuron lines.
    static_cast<TGainNeuron*>(net->GetLayer(2)->GetNeuron(1))->Gain() = 0.5;
    EXPECT_NE(Save(*net).find("[All ActivationFunction=tanh-gain ]\n[Neurons]\n"
                              "[Neuron=0 Gain=1.000000000000000 ]\n"
                              "[Neuron=1 Gain=0.500000000000000 ]\n"
                              "[Neuron=2 Gain=1.000000000000000 ]\n[~Neurons]\n[~Layer]\n"),
              std::string::npos);
}

TEST(NetworkFilerTest, BiasLayers) {
    auto net = TwoLayerNet(2, 1);
    // Two bias neurons in layer 0. The writer refuses this before it touches any file.
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 2));
    net->GetLayer(0)->SetActivationFnAll(ActBias);
    TestSupport::TempDir dir;
    std::string file = dir.File("net.net");
    TestSupport::WriteFile(file, "old contents\n");
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork(file, *net); }),
              "Illegal number of bias nodes |  | NetworkFiler::SaveNetwork");
    // The existing file keeps its old contents. A new path is not created, and no temporary is
    // left next to them.
    EXPECT_EQ(TestSupport::ReadFile(file), "old contents\n");
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork(dir.File("new.net"), *net); }),
              "Illegal number of bias nodes |  | NetworkFiler::SaveNetwork");
    EXPECT_FALSE(TestSupport::FileExists(dir.File("new.net")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left

    // With a single bias neuron the save succeeds, and the header names the bias layer.
    net->SetLayer(0, std::make_unique<TSimpleLayer>(net.get(), 0, 1));
    net->GetLayer(0)->SetActivationFnAll(ActBias);
    NetworkFiler(kFamily).SaveNetwork(file, *net);
    EXPECT_NE(TestSupport::ReadFile(file).find("[NumberOfOutputs = 1]\n[BiasLayer = 0]\n[~NetworkInformation]"),
              std::string::npos);
}

TEST(NetworkFilerTest, FileErrorsNameTheFile) {
    auto net = TwoLayerNet(1, 1);
    // Creating a file reports the system's error text. Opening one for loading reports a generic
    // open error from the filer.
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork("/nonexistent-dir/out.net", *net); }),
              "Unable to create file /nonexistent-dir/out.net: No such file or directory | <none> | <none>");
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).LoadNetwork("/nonexistent-dir/in.net"); }),
              "Error on file open |  | NetworkFiler::LoadNetwork");
    // A folder opens and reads as nothing; it is a file that cannot be opened.
    TestSupport::TempDir dir;
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).LoadNetwork(dir.Path()); }),
              "Error on file open |  | NetworkFiler::LoadNetwork");
    // Saving to a directory path fails at creation, with the system's "Is a directory" text.
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork(dir.Path(), *net); }),
              "Unable to create file " + dir.Path() + ": Is a directory | <none> | <none>");
}

// Training can overflow; a file holding inf or nan could never be read back.
TEST(NetworkFilerTest, NumbersThatCannotBeReadBackAreNeverWritten) {
    // Infinities of both signs and a NaN. Each is tried once as a weight and once as a gain.
    const double bad[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    TestSupport::TempDir dir;
    const std::string file = dir.File("kept.net");
    for (double value : bad) {
        for (bool weight : {true, false}) {
            SCOPED_TRACE(weight ? "weight" : "neuron parameter");
            auto net = TwoLayerNet(2, 2);
            net->SetConnections(1, 2, std::make_unique<TConnectedConnections>(net.get(), 1, 2));
            if (weight) {
                *net->NConnections(1, 2)->NWeight(1, 0) = value;
            } else {
                net->SetLayer(2, std::make_unique<TGainLayer>(net.get(), 2, 2, 1.0));
                // SetParameters takes a pointer to the parameter values, here the single gain of
                // neuron 1.
                net->GetLayer(2)->GetNeuron(1)->SetParameters(&value);
            }
            // The file is reset each round, so the check below shows that every refusal left it
            // untouched.
            TestSupport::WriteFile(file, "old network");
            const std::string what = weight ? "a weight" : "a neuron parameter";
            EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork(file, *net); }),
                      "Unable to write file " + file + ": the network holds " + what +
                          " that is not a finite number | <none> | <none>");
            EXPECT_EQ(TestSupport::ReadFile(file), "old network");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
            std::ostringstream out;
            // The stream form gives the same refusal without a file name and writes nothing, so
            // the check runs before any output.
            EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork(out, *net); }),
                      "Unable to write network: the network holds " + what +
                          " that is not a finite number | <none> | <none>");
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(NetworkFilerTest, AFailedWriteIsAnError) {
    auto net = TwoLayerNet(1, 1);
    // Opening /dev/full succeeds but every write fails with no space left, so this error can only
    // come from checking the writes themselves.
    EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).SaveNetwork("/dev/full", *net); }),
              "Unable to write file /dev/full: No space left on device | <none> | <none>");
}

// ---------------------------------------------------------------------------
// Reader

TEST(NetworkFilerTest, ReaderTakesAnySpellingOfTheFormat) {
    // Lower-case tags, CR LF line ends, comments, blanks inside brackets.
    std::string text = Replace(kBasic, "[NumberOfLayers = 4]", "[ numberoflayers=4 , ] /* four */");
    text = Replace(text, "[LayerType = Gain]", "[layertype = gain]");
    text = Replace(text, "[Matrix Weights ]", "[matrix weights]");
    // Every LF gets a CR before it.
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The writer's canonical output must come back regardless of the spelling read.
    EXPECT_EQ(Save(*Load(crlf)), kBasic);
}

TEST(NetworkFilerTest, NeuronLinesWithoutAGainTakeThePreviousOne) {
    // The neuron lines now come in the order 2, 0, 3, 1, and only 2 and 3 give gains. A
    // layer-level gain of 7 is added as well.
    std::string text = Replace(kBasic,
                               "[Neuron=0 Gain=1.000000000000000 ]\n[Neuron=1 Gain=0.500000000000000 ]\n"
                               "[Neuron=2 Gain=2.000000000000000 ]\n[Neuron=3 Gain=1000.000000000000000 ]\n",
                               "[Neuron=2 Gain=2 ]\n[Neuron=0]\n[Neuron=3 Gain=0.5]\n[Neuron=1]\n");
    text =
        Replace(text, "[All ActivationFunction=sigmoid-gain ]", "[All ActivationFunction=sigmoid-gain ]\n[All Gain=7]");
    auto net = Load(text);
    TBasicLayer& layer = *net->GetLayer(2);
    std::vector<double> gains;
    for (long i = 0; i < 4; ++i) gains.push_back(static_cast<TGainNeuron*>(layer.GetNeuron(i))->Gain());
    // Neuron 0 takes 2 from the line before it in the file, not from the layer's 7. Neuron 1 takes
    // 0.5 from neuron 3's line.
    EXPECT_EQ(gains, (std::vector<double>{2.0, 0.5, 2.0, 0.5}));
}

TEST(NetworkFilerTest, WeightBlocks) {
    // A list entry without a weight attaches 0.0; later blocks overwrite earlier ones.
    std::string text = Replace(kBasic, "[From=1 To=0 Weight=0.750000000000000 Trainable ]",
                               "[From=1 To=0 Weight=0.75 ]\n[To=1 From=0 ]");
    // A second list block sets 1→0 to 5 and freezes it.
    text = Replace(text, "[~WeightList]\n",
                   "[~WeightList]\n[WeightList]\n[From=1 To=0 Weight=5 UnTrainable]\n[~WeightList]\n");
    auto net = Load(text);
    TBasicConnections& set = *net->NConnections(2, 3);
    EXPECT_TRUE(set.IsValid(0, 1));
    EXPECT_EQ(*set.NWeight(0, 1), 0.0);
    EXPECT_EQ(*set.NWeight(1, 0), 5.0);
    EXPECT_FALSE(set.IsTrainable(1, 0));
    // The fixture's two weights plus 0→1 make three. The second block overwrote 1→0 rather than
    // adding to the count.
    EXPECT_EQ(set.GetNumWeights(AllWeights), 3);
}

// One malformed input: edits applied in order to the fixture, with the joined error expected, or
// "no error".
struct BadFile {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string error;
};

TEST(NetworkFilerTest, MalformedFilesAreRefused) {
    // The filer's own refusals carry an empty category and this location.
    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    // The statements that open the set from layer 1 to 2, used to insert an unknown keyword after
    // them.
    const std::string kSet12 = "[LayerFrom = 1]\n[LayerTo = 2]\n[ConnectionType = FullyConnected]\n";
    // The cases are grouped as header, layers, connection sets and the document as a whole. Errors
    // located in FileTools come from the statement reader. The two "no error" cases are edits that
    // must still read.
    const std::vector<BadFile> cases = {
        // Header
        {"no layer count", {{"[NumberOfLayers = 4]\n", ""}}, "Must specify number of layers" + kLoc},
        {"open header item", {{"[NumberOfLayers = 4]", "[NumberOfLayers = 4 5]"}}, "Too complicated statement" + kLoc},
        {"header keyword", {{"[InputLayer = 1]", "[Layers = 1]"}}, "Unknown keyword" + kLoc},
        {"header integer", {{"[InputLayer = 1]", "[InputLayer = one]"}}, "integer-expected | <none> | <none>"},
        {"network type", {{"Basic]", "Neural]"}}, "Unknown network type" + kLoc},
        {"another family's network", {{"Basic]", "NVorn]"}}, "Unknown network type" + kLoc},
        {"family layer count", {{"Basic]", "Test]"}}, "Number of layers does not match network type" + kLoc},
        {"no layers", {{"[NumberOfLayers = 4]", "[NumberOfLayers = 0]"}}, "Number of layers out of range" + kLoc},
        {"too many layers",
         {{"[NumberOfLayers = 4]", "[NumberOfLayers = 100000]"}},
         "Number of layers out of range" + kLoc},
        {"input layer", {{"[InputLayer = 1]", "[InputLayer = 4]"}}, "Input layer out of range" + kLoc},
        {"negative input layer", {{"[InputLayer = 1]", "[InputLayer = -1]"}}, "Input layer out of range" + kLoc},
        {"output layer", {{"[OutputLayer = 3]", "[OutputLayer = 7]"}}, "Output layer out of range" + kLoc},
        // Layers
        {"bare All", {{"[All ActivationFunction=bias ]", "[All]"}}, "[ALL] is incomplete statement" + kLoc},
        {"All word",
         {{"[All ActivationFunction=bias ]", "[All Foo ]"}},
         "Required syntax is [ALL <keyword>=<val>" + kLoc},
        {"All two items",
         {{"[All ActivationFunction=bias ]", "[All ActivationFunction=bias X ]"}},
         "Too complicated statement" + kLoc},
        {"inputs", {{"[NumberOfInputs = 2]", "[NumberOfInputs = 3]"}}, "wrong number of inputs in header" + kLoc},
        {"outputs", {{"[NumberOfOutputs = 2]", "[NumberOfOutputs = 1]"}}, "wrong number outputs in header" + kLoc},
        {"layer type",
         {{"[LayerType = Gain]", "[LayerType = NVornEvolvingLayer]"}},
         "Unknown layer type | NVornEvolvingLayer | NetworkFiler::LoadNetwork"},
        {"layer index", {{"[Layer = 3]", "[Layer = 4]"}}, "Layer index out of range" + kLoc},
        {"layer twice", {{"[Layer = 3]", "[Layer = 2]"}}, "Layer already defined" + kLoc},
        {"type twice",
         {{"[NumberOfNeurons = 1]\n", "[NumberOfNeurons = 1]\n[LayerType = Input]\n"}},
         "Layer already defined" + kLoc},
        {"no neuron count", {{"[NumberOfNeurons = 1]\n", ""}}, "Layer type or number of neurons missing" + kLoc},
        {"negative count",
         {{"[NumberOfNeurons = 4]", "[NumberOfNeurons = -1]"}},
         "Number of neurons out of range" + kLoc},
        {"huge count",
         {{"[NumberOfNeurons = 4]", "[NumberOfNeurons = 99999999999]"}},
         "Too many neurons in the network" + kLoc},
        {"huge total",
         {{"[NumberOfNeurons = 4]", "[NumberOfNeurons = 16777215]"}},
         "Too many neurons in the network" + kLoc},
        {"parameter first",
         {{"[LayerType = Gain]", "[Gain = 1]\n[LayerType = Gain]"}},
         "Neuron parameter before layer type and number of neurons" + kLoc},
        {"parameter of no neuron",
         {{"[NumberOfNeurons = 1]\n[All ActivationFunction=bias ]", "[NumberOfNeurons = 0]\n[All Gain=1 ]"}},
         "Neuron parameter in a layer without neurons" + kLoc},
        {"parameter name", {{"[All ActivationFunction=linear ]", "[All Gain=1 ]"}}, "Unknown neuron parameter" + kLoc},
        {"neuron parameter name", {{"[Neuron=1 Gain=", "[Neuron=1 Gian="}}, "Unknown neuron parameter" + kLoc},
        {"missing parameter",
         {{"[Neurons]\n[Neuron=0 Gain=1.000000000000000 ]\n[Neuron=1 Gain=0.500000000000000 ]\n[Neuron=2 Gain=2.000000000000000 ]\n[Neuron=3 Gain=1000.000000000000000 ]\n[~Neurons]\n",
           ""}},
         "Incomplete Layer information" + kLoc},
        {"repeated neuron", {{"[Neuron=1 Gain=0.500000000000000 ]", "[Neuron=0 Gain=0.5 ]"}}, "repeated neuron" + kLoc},
        {"neuron missing", {{"[Neuron=1 Gain=0.500000000000000 ]\n", ""}}, "Neuron not defined" + kLoc},
        {"neuron index",
         {{"[Neuron=1 Gain=0.500000000000000 ]", "[Neuron=4 Gain=0.5 ]"}},
         "Neuron index out of range" + kLoc},
        {"negative neuron",
         {{"[Neuron=1 Gain=0.500000000000000 ]", "[Neuron=-1 Gain=0.5 ]"}},
         "Neuron index out of range" + kLoc},
        {"neuron word",
         {{"[Neuron=1 Gain=0.500000000000000 ]", "[Neuron=1 Gain ]"}},
         "Equals clause expected in neuron parameter" + kLoc},
        {"neuron function",
         {{"[Neuron=1 ActivationFunction=tanh ]", "[Neuron=1 ]"}},
         "No activation function defined" + kLoc},
        {"neuron gain", {{"Gain=0.500000000000000", "Gain=half"}}, "number-expected | <none> | <none>"},
        {"layer never described",
         {{"[Layer = 0]\n[LayerType = Simple]\n[NumberOfNeurons = 1]\n[All ActivationFunction=bias ]\n[~Layer]\n", ""}},
         "Layer 0 not defined" + kLoc},
        // Connection sets
        {"open set item", {{"[LayerFrom = 1]", "[LayerFrom = 1 2]"}}, "Too complicated statement" + kLoc},
        {"set keyword", {{kSet12, kSet12 + "[Size = 3]\n"}}, "Unknown keyword in connections" + kLoc},
        {"set type",
         {{"[ConnectionType = FullyConnected]", "[ConnectionType = ToConditionConnections]"}},
         "Insufficient information to construct layer" + kLoc},
        {"family set in a common network",
         {{"[ConnectionType = FullyConnected]", "[ConnectionType = TestDense]"}},
         "no error"},
        {"set without to layer", {{"[LayerTo = 2]\n", ""}}, "Insufficient information to construct layer" + kLoc},
        {"from layer", {{"[LayerFrom = 1]", "[LayerFrom = 9]"}}, "LayerFrom out of range" + kLoc},
        {"to layer", {{"[LayerTo = 2]", "[LayerTo = -1]"}}, "LayerTo out of range" + kLoc},
        {"set twice", {{"[LayerFrom = 2]", "[LayerFrom = 1]"}}, "Connections already defined" + kLoc},
        {"set to no layer",
         {{"[Layer = 3]", "[Layer = 5]"},
          {"[NumberOfLayers = 4]", "[NumberOfLayers = 6]"},
          {"[OutputLayer = 3]", "[OutputLayer = 5]"}},
         "Connections between layers not defined" + kLoc},
        {"matrix item", {{"[Matrix Weights ]", "[Matrix Weights=1 ]"}}, "Keyword expected in matrix parameter" + kLoc},
        {"matrix word", {{"[Matrix Weights ]", "[Matrix Weight ]"}}, "Unknown matric attribute" + kLoc},
        {"matrix kinds",
         {{"[Matrix Weights ]",
           "[Matrix Weights Weights Weights Weights Weights Weights Weights Weights Weights Weights ]"}},
         "Too many matrix attributes" + kLoc},
        {"short matrix",
         {{"   0.333333333333333                1e-05    -123456789.123457                  2.5  /* 1 */\n", ""}},
         "Token Expected" + kLoc},
        {"long matrix",
         {{"2.5  /* 1 */\n", "2.5 7 /* 1 */\n"}},
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"dense pruned", {{" 1000 ", "    - "}}, "Pruned weight in a fully connected set" + kLoc},
        {"dense untrainable",
         {{"[LayerTo = 3]\n[ConnectionType = Pruneable]", "[LayerTo = 3]\n[ConnectionType = FullyConnected]"},
          {"0.25 T", "0.25 F"}},
         "Untrainable weight in a fully connected set" + kLoc},
        {"dense untrainable list",
         {{"[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = Pruneable]",
           "[LayerFrom = 2]\n[LayerTo = 3]\n[ConnectionType = FullyConnected]"}},
         "Untrainable weight in a fully connected set" + kLoc},
        {"flag of existing weight", {{"0.25 T", "0.25 -"}}, "Trainable flag expected for an existing weight" + kLoc},
        {"list keyword", {{"UnTrainable ]", "Frozen ]"}}, "Unknown keyword in weights list" + kLoc},
        {"list without from", {{"[From=1 To=0 ", "[To=0 "}}, "Insufficient information in weights list" + kLoc},
        {"list from node", {{"[From=1 To=0 ", "[From=4 To=0 "}}, "From node out of range in weights list" + kLoc},
        {"list to node", {{"[From=1 To=0 ", "[From=1 To=2 "}}, "To node out of range in weights list" + kLoc},
        {"list weight", {{"Weight=0.750000000000000", "Weight=x"}}, "number-expected | <none> | <none>"},
        // The document
        {"text after the end",
         {{"[~NeuralNetwork]\n", "[~NeuralNetwork]\n[Extra]\n"}},
         "End Tag expected | Bad File | FileTools::GetStateEnd"},
        {"comment after the end", {{"[~NeuralNetwork]\n", "[~NeuralNetwork]\n/* fine */\n"}}, "no error"},
        {"cut short",
         {{"[~ConnectionLayer]\n\n[~NeuralNetwork]\n", ""}},
         "Unexpected end of file | Bad File | FileTools::GetStatement"},
        {"no network block",
         {{"[NeuralNetwork]", "[Network]"}},
         "[NeuralNetwork] expected | Bad File | FileTools::GetStateBegin"},
    };
    for (const BadFile& c : cases) {
        std::string text = kBasic;
        // Edits apply in sequence, so a later edit sees the text the earlier ones produced.
        for (const auto& edit : c.edits) text = Replace(text, edit.first, edit.second);
        EXPECT_EQ(LoadError(text), c.error) << c.what;
    }
}

TEST(NetworkFilerTest, OversizedConnectionSetIsRefusedBeforeAllocation) {
    // Two layers of 20000 neurons in a pruneable set declare 400 million weights. The filer must
    // refuse this against its limit before it makes the set.
    std::string text =
        "[NeuralNetwork][NetworkType = Basic][NetworkInformation][NumberOfLayers = 2][InputLayer = 0]"
        "[~NetworkInformation]"
        "[Layer = 0][LayerType = Input][NumberOfNeurons = 20000][All ActivationFunction=linear][~Layer]"
        "[Layer = 1][LayerType = Simple][NumberOfNeurons = 20000][All ActivationFunction=linear][~Layer]"
        "[ConnectionLayer][LayerFrom = 0][LayerTo = 1][ConnectionType = Pruneable][~ConnectionLayer]"
        "[~NeuralNetwork]";
    EXPECT_EQ(LoadError(text), "Too many weights in the network |  | NetworkFiler::LoadNetwork");
}

// The largest memory this process has held so far, in KiB.
long PeakKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is a high-water mark. A difference of two readings shows only how far a test
    // raised the peak, not everything it allocated.
    return usage.ru_maxrss;
}

// A set's declared grid is made only when the rest of the file could hold
// its weights: a kilobyte that claims 16000 x 16000 weights (2 GB) is refused
// at the set, read from a file or from a string.
TEST(NetworkFilerTest, DeclaredWeightsReserveNoMoreThanTheFileCouldHold) {
    const std::string head =
        "[NeuralNetwork]\n[NetworkType = Basic]\n[NetworkInformation]\n[NumberOfLayers = 2]\n[InputLayer = 0]\n"
        "[~NetworkInformation]\n"
        "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 16000]\n[All ActivationFunction=linear ]\n[~Layer]\n"
        "[Layer = 1]\n[LayerType = Simple]\n[NumberOfNeurons = 16000]\n[All ActivationFunction=linear ]\n[~Layer]\n"
        "[ConnectionLayer]\n[LayerFrom = 0]\n[LayerTo = 1]\n";
    // Padding of newlines keeps the text under the 1200 bytes checked below, still far short of
    // what the grid would need.
    const std::string tail = "[~ConnectionLayer]\n[~NeuralNetwork]\n" + std::string(600, '\n');
    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    struct Case {
        const char* set;
        std::string error;
    };
    // A dense matrix and a flagged pruneable matrix are each refused at their header. A dense set
    // given as a list, or given no weights, is refused as a set.
    const std::vector<Case> cases = {
        {"[ConnectionType = FullyConnected]\n[Matrix Weights ]\n0.5 1 2\n[~Matrix]\n",
         "Matrix larger than the file" + kLoc},
        {"[ConnectionType = Pruneable]\n[Matrix Weights TrainableInfo ]\n0.5 T - -\n[~Matrix]\n",
         "Matrix larger than the file" + kLoc},
        {"[ConnectionType = FullyConnected]\n[WeightList]\n[From=1 To=0 Weight=0.75 ]\n[~WeightList]\n",
         "Connection set larger than the file" + kLoc},
        {"[ConnectionType = FullyConnected]\n", "Connection set larger than the file" + kLoc},
    };
    TestSupport::TempDir dir;
    const std::string file = dir.File("claims.net");
    const long before = PeakKiB();
    for (const Case& c : cases) {
        const std::string text = head + c.set + tail;
        EXPECT_LT(text.size(), 1200u);
        EXPECT_EQ(LoadError(text), c.error) << c.set;
        TestSupport::WriteFile(file, text);
        // The file form must give the same error as the string form.
        EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).LoadNetwork(file); }), c.error) << c.set;
    }
    // Every case together may raise the peak by less than 64 MiB.
    EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
}

// A pruneable set listed weight by weight costs what its list holds, not its
// grid: a kilobyte that lists two weights of a 16384 x 16384 set (2.3 GB as a
// grid) reads, keeps both, and writes the same list back.
TEST(NetworkFilerTest, ListedPruneableSetCostsWhatItLists) {
    // 16384 squared is 268,435,456 possible weights. Only two are listed, at opposite corners of
    // the grid.
    const std::string text =
        "[FormatVersion = 1.0]\n\n[NeuralNetwork]\n[NetworkType = Basic]\n\n"
        "[NetworkInformation]\n[NumberOfLayers = 2]\n[InputLayer = 0]\n[OutputLayer = 1]\n"
        "[NumberOfInputs = 16384]\n[NumberOfOutputs = 16384]\n[~NetworkInformation]\n\n"
        "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 16384]\n[All ActivationFunction=linear ]\n"
        "[~Layer]\n\n"
        "[Layer = 1]\n[LayerType = Simple]\n[NumberOfNeurons = 16384]\n[All ActivationFunction=linear ]\n"
        "[~Layer]\n\n"
        "[ConnectionLayer]\n[LayerFrom = 0]\n[LayerTo = 1]\n[ConnectionType = Pruneable]\n"
        "[Attributes Pruneable Freezable ]\n[WeightList]\n"
        "[From=16383 To=0 Weight=0.250000000000000 UnTrainable ]\n"
        "[From=5 To=16383 Weight=-1.500000000000000 Trainable ]\n"
        "[~WeightList]\n[~ConnectionLayer]\n\n[~NeuralNetwork]\n";
    TestSupport::TempDir dir;
    const std::string file = dir.File("sparse.net");
    TestSupport::WriteFile(file, text);
    const long before = PeakKiB();
    // The first pass reads the string and the second reads the file.
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
        auto net = fromFile ? NetworkFiler(kFamily).LoadNetwork(file) : Load(text);
        TBasicConnections& set = *net->NConnections(0, 1);
        EXPECT_EQ(set.GetNumWeights(AllWeights), 2);
        EXPECT_EQ(*set.NWeight(16383, 0), 0.25);
        EXPECT_FALSE(set.IsTrainable(16383, 0));
        EXPECT_EQ(*set.NWeight(5, 16383), -1.5);
        EXPECT_FALSE(set.IsValid(0, 0));
        // Two attached weights are far below the matrix threshold, so the writer reproduces the
        // same list.
        EXPECT_EQ(Save(*net), text);
    }
    EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
}

// A layer's neurons may all be described by one "[All ...]" item, so past
// 65536 neurons in the network each needs a byte of what follows: a small
// file that claims millions is refused before they are made, while the same
// count with its neurons listed, or a network just within, reads.
TEST(NetworkFilerTest, DeclaredNeuronsBeyondAFewNeedTheFileBehindThem) {
    // Builds a two-layer network with the given neuron counts. `rest` is placed inside layer 1,
    // before its end tag.
    auto network = [](long first, long second, const std::string& rest) {
        return "[NeuralNetwork]\n[NetworkType = Basic]\n[NetworkInformation]\n[NumberOfLayers = 2]\n"
               "[InputLayer = 0]\n[~NetworkInformation]\n"
               "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = " +
               std::to_string(first) +
               "]\n[All ActivationFunction=linear ]\n[~Layer]\n"
               "[Layer = 1]\n[LayerType = Simple]\n[NumberOfNeurons = " +
               std::to_string(second) + "]\n[All ActivationFunction=linear ]\n" + rest + "[~Layer]\n[~NeuralNetwork]\n";
    };
    std::string listed = "[Neurons]\n";
    // A thousand neuron lines. They give the layer's neurons the bytes of input behind them that
    // the limit asks for.
    for (int i = 0; i < 1000; ++i) listed += "[Neuron = " + std::to_string(i) + "]\n";
    listed += "[~Neurons]\n";
    const std::string kRefused = "Layer larger than the file |  | NetworkFiler::LoadNetwork";
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // "no error": reads
    };
    // 65536 neurons in total, with none in layer 1, still read. Adding 1000 more neurons described
    // by one All line is refused, and the same count listed neuron by neuron reads.
    const std::vector<Case> cases = {
        {"millions", network(1, 16777215, ""), kRefused},
        {"millions in the first layer", network(16777215, 1, ""), kRefused},
        {"a thousand past the few", network(65536, 1000, ""), kRefused},
        {"a thousand listed", network(65536, 1000, listed), "no error"},
        {"just within", network(65536, 0, ""), "no error"},
    };
    TestSupport::TempDir dir;
    const std::string file = dir.File("claims.net");
    const long before = PeakKiB();
    for (const Case& c : cases) {
        EXPECT_EQ(LoadError(c.text), c.error) << c.what;
        TestSupport::WriteFile(file, c.text);
        EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).LoadNetwork(file); }), c.error) << c.what;
    }
    EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
}

// What the writer writes always fits: a dense matrix of 20000 weights and a
// sparse pruneable set of 90000 (a short weight list) read back from a file.
TEST(NetworkFilerTest, LargeSetsTheWriterWritesReadBack) {
    TestSupport::TempDir dir;
    const std::string file = dir.File("large.net");
    // A dense 100 x 200 set, 20000 weights, written as a matrix.
    auto net = TwoLayerNet(100, 200);
    net->SetConnections(1, 2, std::make_unique<TConnectedConnections>(net.get(), 1, 2));
    *net->NConnections(1, 2)->NWeight(99, 199) = 0.5;
    NetworkFiler(kFamily).SaveNetwork(file, *net);
    EXPECT_EQ(Save(*NetworkFiler(kFamily).LoadNetwork(file)), Save(*net));

    // A 300 x 300 pruneable set, 90000 places, with every weight pruned and then one attached, so
    // the writer uses a list.
    net = TwoLayerNet(300, 300);
    net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
    TBasicConnections& set = *net->NConnections(1, 2);
    for (long t = 0; t < 300; ++t) {
        for (long f = 0; f < 300; ++f) set.Prune(f, t);
    }
    set.Attach(7, 11);
    *set.NWeight(7, 11) = -2.0;
    NetworkFiler(kFamily).SaveNetwork(file, *net);
    ASSERT_NE(TestSupport::ReadFile(file).find("[WeightList]"), std::string::npos);
    EXPECT_EQ(Save(*NetworkFiler(kFamily).LoadNetwork(file)), Save(*net));
    // The string form must read the saved file just as the file form does.
    EXPECT_EQ(Save(*Load(TestSupport::ReadFile(file))), Save(*net));
}

// Reads `text` through a named pipe, as a program given a pipe does: the
// reader can neither seek nor learn the input's size. Answers the error
// raised, or "no error" with the network in `net`.
std::string LoadThroughPipe(const std::string& text, std::unique_ptr<TBasicNetwork>& net) {
    TestSupport::TempDir dir;
    const std::string fifo = dir.File("pipe.net");
    // Without a pipe the helper returns "no pipe", which fails the caller's comparison.
    if (mkfifo(fifo.c_str(), 0600) != 0) return "no pipe";
    std::thread writer([&] {
        // A reader that stops early leaves the writer an error, not SIGPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Blocks SIGPIPE for the writer thread only. A reader that closes early then makes the
        // write fail instead of killing the process.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        TestSupport::WriteFile(fifo, text);
    });
    // The file-name form is used, so the filer reads the FIFO like an ordinary path.
    const std::string error = RaisedTexts([&] { net = NetworkFiler(kFamily).LoadNetwork(fifo); });
    // Lets the writer go should the reader never have opened the pipe.
    const int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (unblock >= 0) close(unblock);
    // The writer is joined before the temporary directory holding the FIFO is removed.
    writer.join();
    return error;
}

// A pipe has no size to measure a declared grid by, so a matrix is read row
// by row before its set is made: a kilobyte and a half that declares
// 16384 x 16384 weights (2.1 GB) and then ends is refused with the reader's
// error for a short matrix, costing what it delivered. A fully connected set
// that comes without a matrix cannot show its grid and is refused; a matrix
// without columns attaches nothing.
TEST(NetworkFilerTest, DeclaredMatrixThroughAPipeCostsWhatArrives) {
    const std::string head =
        "[NeuralNetwork]\n[NetworkType = Basic]\n[NetworkInformation]\n[NumberOfLayers = 2]\n[InputLayer = 0]\n"
        "[~NetworkInformation]\n"
        "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 16384]\n[All ActivationFunction=linear ]\n[~Layer]\n"
        "[Layer = 1]\n[LayerType = Simple]\n[NumberOfNeurons = 16384]\n[All ActivationFunction=linear ]\n[~Layer]\n"
        "[ConnectionLayer]\n[LayerFrom = 0]\n[LayerTo = 1]\n";
    const std::string tail = "[~ConnectionLayer]\n[~NeuralNetwork]\n";
    std::string row;
    // 250 values, far short of a 16384-column row.
    for (int j = 0; j < 250; ++j) row += "0.5 ";
    std::string flagged;
    // Sixty groups, each an existing weight "0.5 T" followed by a pruned "- -".
    for (int j = 0; j < 60; ++j) flagged += "0.5 T - - ";
    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    const std::string kCut = "Unexpected end of file | Bad File | FileTools::GetStatement";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // A cut-off matrix fails at the end of input, and a closed short row fails as a short matrix.
    // A dense set given as a list or with no weights is refused. An empty Matrix block reads and
    // attaches nothing.
    const std::vector<Case> cases = {
        {"dense, cut short", head + "[ConnectionType = FullyConnected]\n[Matrix Weights ]\n" + row, kCut},
        {"dense, short", head + "[ConnectionType = FullyConnected]\n[Matrix Weights ]\n" + row + "\n[~Matrix]\n" + tail,
         "Token Expected" + kLoc},
        {"pruneable, cut short", head + "[ConnectionType = Pruneable]\n[Matrix Weights TrainableInfo ]\n" + flagged,
         kCut},
        {"dense list",
         head +
             "[ConnectionType = FullyConnected]\n[WeightList]\n[From=1 To=0 Weight=0.75 ]\n"
             "[~WeightList]\n" +
             tail,
         "Connection set larger than the file" + kLoc},
        {"dense without weights", head + "[ConnectionType = FullyConnected]\n" + tail,
         "Connection set larger than the file" + kLoc},
        {"matrix without columns", head + "[ConnectionType = Pruneable]\n[Matrix]\n[~Matrix]\n" + tail, "no error"},
    };
    const long before = PeakKiB();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.text.size(), 1500u);
        std::unique_ptr<TBasicNetwork> net;
        EXPECT_EQ(LoadThroughPipe(c.text, net), c.error);
        // A network comes back only in the case that reads, and it must hold no weights.
        if (net) {
            EXPECT_EQ(net->NConnections(0, 1)->GetNumWeights(AllWeights), 0);
        }
    }
    EXPECT_LT(PeakKiB() - before, 64 * 1024) << "KiB more at the peak";
}

// A matrix read through a pipe, where it is read ahead of its set, gives the
// network a file gives, and the same errors.
TEST(NetworkFilerTest, MatrixThroughAPipeReadsAsFromAFile) {
    // 70 x 80 weights each way, beyond what any file may declare unread.
    auto net = TwoLayerNet(70, 80);
    net->SetConnections(1, 2, std::make_unique<TConnectedConnections>(net.get(), 1, 2));
    net->SetConnections(2, 1, std::make_unique<TPrunedConnections>(net.get(), 2, 1));
    TBasicConnections& dense = *net->NConnections(1, 2);
    TBasicConnections& pruned = *net->NConnections(2, 1);
    for (long f = 0; f < 70; ++f) {
        for (long t = 0; t < 80; ++t) {
            *dense.NWeight(f, t) = 1 + f + t / 128.0;
            if ((f + t) % 2 == 0) {
                // The set runs from layer 2 (80 neurons) to layer 1 (70), so its indices are (t,
                // f). Pairs with an even f+t are pruned.
                pruned.Prune(t, f);
            } else {
                *pruned.NWeight(t, f) = -1 - t - f / 128.0;
                // A kept weight is frozen when f*t is a multiple of 7.
                if ((f * t) % 7 == 0) pruned.MakeUnTrainable(t, f);
            }
        }
    }
    *dense.NWeight(3, 5) = 0.125;
    *pruned.NWeight(6, 9) = 0.375;
    const std::string text = Save(*net);
    // Half of the pruneable set is attached, above the threshold, so it is written as a matrix.
    ASSERT_NE(text.find("[Matrix Weights TrainableInfo ]"), std::string::npos);
    ASSERT_NE(text.find("0.375 T"), std::string::npos);

    TestSupport::TempDir dir;
    const std::string file = dir.File("large.net");
    std::unique_ptr<TBasicNetwork> piped;
    ASSERT_EQ(LoadThroughPipe(text, piped), "no error");
    EXPECT_EQ(Save(*piped), text);
    EXPECT_EQ(*piped->NConnections(1, 2)->NWeight(3, 5), 0.125);
    // For t=7 and f=2, f+t is odd so the weight is kept, and 14 is a multiple of 7 so it is
    // frozen. For t=2 and f=2 the sum is even, so that weight was pruned.
    EXPECT_TRUE(piped->NConnections(2, 1)->IsValid(7, 2));
    EXPECT_FALSE(piped->NConnections(2, 1)->IsTrainable(7, 2));
    EXPECT_FALSE(piped->NConnections(2, 1)->IsValid(2, 2));

    const std::string kLoc = " |  | NetworkFiler::LoadNetwork";
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Where the pruneable matrix starts, so the cut-off case can find its end tag rather than the
    // dense one's.
    const std::size_t pruneable = text.find("[Matrix Weights TrainableInfo ]");
    const std::vector<Case> cases = {
        {"dense pruned", Replace(text, " 0.125 ", "     - "), "Pruned weight in a fully connected set" + kLoc},
        {"dense value", Replace(text, " 0.125 ", " x.125 "), "number-expected | <none> | <none>"},
        {"flag of existing weight", Replace(text, "0.375 T", "0.375 -"),
         "Trainable flag expected for an existing weight" + kLoc},
        {"cut short", text.substr(0, text.find("[~Matrix]", pruneable) - 30),
         "Unexpected end of file | Bad File | FileTools::GetStatement"},
        {"short", Replace(text, "0.125", "0.125 [~Matrix]"), "Token Expected" + kLoc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each edit must actually change the text. Otherwise the case would test nothing.
        ASSERT_NE(c.text, text);
        TestSupport::WriteFile(file, c.text);
        EXPECT_EQ(RaisedTexts([&] { NetworkFiler(kFamily).LoadNetwork(file); }), c.error);
        // The pipe must give the same error as the file.
        EXPECT_EQ(LoadThroughPipe(c.text, piped), c.error);
    }
}

// ---------------------------------------------------------------------------
// The family seam

TEST(NetworkFilerTest, FamilyTypesAndSectionsRoundTrip) {
    // A family network: a Tagged layer with a Mark section of 42, and a TestDense set given as a
    // dense matrix.
    const std::string text =
        "[FormatVersion = 1.0]\n\n[NeuralNetwork]\n[NetworkType = Test]\n\n"
        "[NetworkInformation]\n[NumberOfLayers = 2]\n[InputLayer = 0]\n[OutputLayer = 1]\n"
        "[NumberOfInputs = 1]\n[NumberOfOutputs = 2]\n[~NetworkInformation]\n\n"
        "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 1]\n[All ActivationFunction=linear ]\n[~Layer]\n\n"
        "[Layer = 1]\n[LayerType = Tagged]\n[NumberOfNeurons = 2]\n[All ActivationFunction=sigmoid ]\n"
        "[Mark]\n[Value = 42]\n[~Mark]\n[~Layer]\n\n"
        "[ConnectionLayer]\n[LayerFrom = 0]\n[LayerTo = 1]\n[ConnectionType = TestDense]\n"
        "[Attributes UnPrunable UnFreezable ]\n[Matrix Weights ]\n"
        "/* To->            0                    1  From */\n"
        "                 1.5                   -1  /* 0 */\n"
        "[~Matrix]\n[~ConnectionLayer]\n\n[~NeuralNetwork]\n";
    auto net = Load(text);
    EXPECT_STREQ(net->GetNetworkNType(), "Test");
    ASSERT_NE(dynamic_cast<TTaggedLayer*>(net->GetLayer(1)), nullptr);
    EXPECT_EQ(dynamic_cast<TTaggedLayer*>(net->GetLayer(1))->mark, 42);
    EXPECT_STREQ(net->NConnections(0, 1)->GetConnectionsNType(), "TestDense");
    // A set derived from the dense one is read and written as dense.
    EXPECT_EQ(Save(*net), text);
    // Being derived from the dense set, TestDense also refuses a pruned entry.
    EXPECT_EQ(LoadError(Replace(text, "   -1  /* 0 */", "    -  /* 0 */")),
              "Pruned weight in a fully connected set |  | NetworkFiler::LoadNetwork");

    // A section is optional; the family refuses the sets it cannot carry.
    EXPECT_EQ(dynamic_cast<TTaggedLayer*>(Load(Replace(text, "[Mark]\n[Value = 42]\n[~Mark]\n", "")).get()->GetLayer(1))
                  ->mark,
              0);
    // Starting the set at layer 1 makes it 1→1, which the family's CheckConnections refuses.
    std::string self = Replace(text, "[LayerFrom = 0]", "[LayerFrom = 1]");
    EXPECT_EQ(LoadError(self), "Layer 1 cannot connect to itself |  | NetworkFiler::LoadNetwork");
    // Family layer types serve the common networks too.
    auto basic = Load(
        Replace(Replace(text, "[NetworkType = Test]", "[NetworkType = basic]"), "[Mark]\n[Value = 42]\n[~Mark]\n", ""));
    EXPECT_STREQ(basic->GetLayer(1)->GetLayerNType(), "Tagged");
}

}  // namespace

TEST(NetworkFilerTest, FamilyActivationFunctionsAreReadWrittenAndCopied) {
    const std::string text =
        "[FormatVersion = 1.0]\n\n[NeuralNetwork]\n[NetworkType = Test]\n\n"
        "[NetworkInformation]\n[NumberOfLayers = 2]\n[InputLayer = 0]\n[OutputLayer = 1]\n"
        "[NumberOfInputs = 1]\n[NumberOfOutputs = 1]\n[~NetworkInformation]\n\n"
        "[Layer = 0]\n[LayerType = Input]\n[NumberOfNeurons = 1]\n[All ActivationFunction=linear ]\n[~Layer]\n\n"
        "[Layer = 1]\n[LayerType = Simple]\n[NumberOfNeurons = 1]\n[All ActivationFunction=twice ]\n[~Layer]\n\n"
        "[~NeuralNetwork]\n";
    // Only this family registers "twice", so the text names an activation function that the plain
    // test family does not know.
    const TTwiceFamily family;
    std::istringstream in(text);
    std::unique_ptr<TBasicNetwork> net = NetworkFiler(family).LoadNetwork(in);
    // The layer-wide function read from "twice" is the registered ActTwice, and the save writes
    // the same name back.
    EXPECT_EQ(net->GetLayer(1)->GetActAll(), ActTwice);
    std::ostringstream out;
    NetworkFiler(family).SaveNetwork(out, *net);
    EXPECT_EQ(out.str(), text);

    // Copies register the family's functions; entries set on the registry alone stay behind.
    net->GetFnRegistry()["adhoc"] = ActTanh;
    TTestNetwork copy;
    // The assignment gives the copy the family's functions. The registry resolves in both
    // directions, and an unknown name yields ActError.
    copy = static_cast<TTestNetwork&>(*net);
    EXPECT_EQ(copy.GetFnRegistry().StringToActFn("twice"), ActTwice);
    EXPECT_STREQ(copy.GetFnRegistry().ActFnToString(ActTwice), "twice");
    EXPECT_EQ(copy.GetFnRegistry().StringToActFn("adhoc"), ActError);
    // A layer cloned into the copy keeps ActTwice.
    std::unique_ptr<TBasicLayer> clone = net->GetLayer(1)->DeepClone(&copy);
    EXPECT_EQ(clone->GetActAll(), ActTwice);
    // Without the family the function is unknown: the layer reads as "error".
    EXPECT_EQ(Load(text)->GetLayer(1)->GetActAll(), ActError);
}
