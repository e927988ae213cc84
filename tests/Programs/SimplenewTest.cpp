/*
 * Tests the simplenew program, which reads a parameter file and writes a new SVorn network file.
 * Each in-process case goes through Simplenew, which writes the parameter file into a temporary
 * directory, runs the program's entry point through Shell::Run and captures its status and both
 * streams. Weights then loads the written network back and flattens every weight. The tests cover
 * a golden file for fixed weights, the bounds of drawn weights, seeding from the clock, exact
 * refusal messages, large shapes and the built binary's usage text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFiler.h"
#include "Programs/ProgramTools.h"
#include "Programs/protolist.h"
#include "Programs/simplenew.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "support/DataRows.h"
#include "support/FileRoles.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::InputsOf;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The exact text the built program writes to stderr on a wrong argument count, so that any changed
// help line fails BuiltProgram.
const std::string kUsage =
    "Usage: simplenew parameter.file\n"
    "\n"
    "The simplenew tool will create a new SVorn structure and write it to a file. The argument to this tool is a "
    "parameter file that must be of the following format:\n"
    "\n"
    "Inputs 4\n"
    "Hidden 1\n"
    "Outputs 3\n"
    "MinWeight 0.0\n"
    "MaxWeight 1.0\n"
    "FileName \"iris-SVorn.wgt\"\n"
    "\n"
    "Where:\n"
    "\n"
    "Inputs is the number of input neurons.\n"
    "\n"
    "Hidden is the number of neurons to put in the rule or evolving layer. For implementation reasons this cannot "
    "be less than one.\n"
    "\n"
    "Outputs is the number of output neurons.\n"
    "\n"
    "MinWeight is the minimum value of the initial connection weights.\n"
    "\n"
    "MaxWeight is the maximum value of the initial connection weights.\n"
    "\n"
    "FileName is a string specifying the path to write the new SVorn to.\n"
    "\n";

// Exit status plus everything the run wrote to each stream; the tests expect 0 on success and 1 on
// refusal.
struct Result {
    int status;
    std::string out, err;
};

// Writes the parameter file and runs simplenew in-process.
Result Simplenew(const TempDir& dir, const std::string& parameters) {
    // The parameter file always has the same name in dir, so looped cases overwrite the previous
    // one.
    WriteFile(dir.File("simplenew.par"), parameters);
    std::ostringstream out, err;
    // Runs in this process with string streams in place of stdout and stderr, so output is
    // compared without spawning the binary.
    int status = Shell::Run({"simplenew", dir.File("simplenew.par")}, Programs::Simplenew(), out, err);
    return {status, out.str(), err.str()};
}

// Fixes the shape at 4 inputs, 3 hidden and 2 outputs, so a network holds 4*3 + 3*2 = 18 weights;
// `weights` is pasted in verbatim and may be empty to leave both bounds at their defaults.
std::string Parameters(const std::string& file, const std::string& weights) {
    return "Inputs 4\nHidden 3\nOutputs 2\n" + weights + "FileName \"" + file + "\"\n";
}

std::vector<double> Weights(const std::string& file) {
    auto net = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), file, "test");
    // Asks for the weight count first and sizes the buffer before GetWeights fills it in place;
    // for the shape from Parameters this gives 18 entries.
    std::vector<double> w(static_cast<std::size_t>(net->GetNumWeights(AllWeights)));
    net->GetWeights(w.data(), AllWeights);
    return w;
}

// With both bounds at 0.5 every weight is 0.5 whatever the seed, so the output can equal the
// stored golden file; loading and saving it again checks that reader and writer round-trip byte
// for byte.
TEST(SimplenewTest, EqualBoundsWriteTheGoldenFileWhichLoadsAndSavesByteForByte) {
    TempDir dir;
    const std::string file = dir.File("half.svn");
    Result r = Simplenew(dir, Parameters(file, "MinWeight 0.5\nMaxWeight 0.5\n"));
    EXPECT_EQ(r.status, 0) << r.err;
    // A successful run prints nothing on either stream.
    EXPECT_EQ(r.err + r.out, "");
    const std::string golden = ReadFile(DataFile("simplenew_half.svn"));
    EXPECT_EQ(ReadFile(file), golden);

    auto net = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), file, "test");
    std::ostringstream again;
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(again, *net);
    EXPECT_EQ(again.str(), golden);
}

TEST(SimplenewTest, WeightsAreDrawnBetweenTheBounds) {
    TempDir dir;
    struct Case {
        std::string weights;
        double min, max;
    };
    // Without the keys: from -1.0 up to, not including, 1.0. The widest
    // range whose difference is still a number is taken.
    for (const Case& c : {Case{"", -1.0, 1.0}, Case{"MaxWeight 0.25\nMinWeight 0.125\n", 0.125, 0.25},
                          Case{"MinWeight -8e307\nMaxWeight 8e307\n", -8e307, 8e307}}) {
        const std::string file = dir.File("net.svn");
        // Each case reuses net.svn, so the weights read back below come from this case's run.
        ASSERT_EQ(Simplenew(dir, Parameters(file, c.weights)).status, 0) << c.weights;
        const std::vector<double> w = Weights(file);
        ASSERT_EQ(w.size(), 4u * 3 + 3 * 2);
        for (double x : w) {
            EXPECT_GE(x, c.min) << c.weights;
            EXPECT_LT(x, c.max) << c.weights;
        }
        // A smallest weight unequal to the largest shows the weights were drawn rather than all
        // set to one bound.
        EXPECT_NE(*std::min_element(w.begin(), w.end()), *std::max_element(w.begin(), w.end()));
    }
}

// Weights just below the largest double, which 15 digits would write as a
// number beyond it, read back, through protolist's data file too.
TEST(SimplenewTest, WeightsNearTheLargestDoubleReadBack) {
    TempDir dir;
    const std::string file = dir.File("net.svn");
    // Both bounds lie a hair below the largest double, so every weight must stay finite and close
    // to it.
    Result r = Simplenew(dir, Parameters(file, "MinWeight 1.797693134862315e308\nMaxWeight 1.7976931348623157e308\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> w = Weights(file);
    // Weights at least 1.79769313486231e308 show no value was truncated or rounded down when
    // written.
    for (double x : w) EXPECT_GE(x, 1.79769313486231e308);

    std::ostringstream out, err;
    // protolist reads the network and writes exemplars.dat, whose values are then compared with
    // the weights themselves.
    ASSERT_EQ(Shell::Run({"protolist", file, dir.File("exemplars.dat")}, Programs::Protolist(), out, err), 0)
        << err.str();
    std::unique_ptr<Data> exemplars;
    ASSERT_EQ(Filer().LoadData(dir.File("exemplars.dat"), exemplars), Filer::SUCCESS);
    auto net = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), file, "test");
    // For each of the 3 hidden nodes, the 4 input values of its exemplar row must equal the node's
    // weights on the connections from layer 1 to layer 2.
    for (long node = 0; node < 3; ++node) {
        for (long i = 0; i < 4; ++i)
            EXPECT_EQ(InputsOf(*exemplars, node)[static_cast<std::size_t>(i)],
                      *net->NConnections(1, 2)->NWeight(i, node));
    }
}

// Two runs in the same second must write identical files; three attempts are made before skipping.
TEST(SimplenewTest, RunsWithinOneSecondWriteTheSameWeights) {
    // Seeded from the clock: retried when a run straddles a second.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TempDir dir;
        const std::time_t start = std::time(nullptr);
        ASSERT_EQ(Simplenew(dir, Parameters(dir.File("a.svn"), "")).status, 0);
        ASSERT_EQ(Simplenew(dir, Parameters(dir.File("b.svn"), "")).status, 0);
        // start is taken before the first run, so a tick during either run forces a retry instead
        // of a false failure.
        if (std::time(nullptr) != start) continue;
        EXPECT_EQ(ReadFile(dir.File("a.svn")), ReadFile(dir.File("b.svn")));
        return;
    }
    GTEST_SKIP() << "every attempt straddled a second";
}

TEST(SimplenewTest, BadParametersAreRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string file = dir.File("net.svn");
    struct Case {
        std::string parameters, err;
    };
    // 20000 inputs by 20000 hidden needs 400,000,000 weights, over the 268435456 limit; the Hidden
    // value is the largest long; 65537 hidden neurons with no inputs or outputs exceed 65536. For
    // the range cases, 1e308 - (-1e308) overflows to infinity and -1e308 - 1.7e308 to minus
    // infinity, so both orders are refused.
    const std::vector<Case> cases = {
        {"Inputs 4\nOutputs 2\nFileName \"" + file + "\"\n", "parameter Hidden does not exist\n"},
        {"Inputs 4\nHiddenLayer 3\nOutputs 2\nFileName \"" + file + "\"\n", "parameter Hidden does not exist\n"},
        {"Inputs four\nHidden 3\nOutputs 2\nFileName \"" + file + "\"\n",
         "argument of parameter Inputs is not an integer\n"},
        {"Inputs 4\nHidden 3\nOutputs 2\n", "parameter FileName does not exist\n"},
        {Parameters(file, "MaxWeight high\n"), "argument of parameter MaxWeight is not a number\n"},
        {"Inputs -1\nHidden 3\nOutputs 2\nFileName \"" + file + "\"\n",
         "Inputs cannot be negative\nBad Parameter\nsimplenew::main\n"},
        {"Inputs 4\nHidden 0\nOutputs 2\nFileName \"" + file + "\"\n",
         "Hidden cannot be less than one\nBad Parameter\nsimplenew::main\n"},
        {"Inputs 4\nHidden 3\nOutputs -2\nFileName \"" + file + "\"\n",
         "Outputs cannot be negative\nBad Parameter\nsimplenew::main\n"},
        {"Inputs 20000\nHidden 20000\nOutputs 2\nFileName \"" + file + "\"\n",
         "Network too large: a network file holds at most 16777216 neurons and 268435456 weights\n"
         "Bad Parameter\nsimplenew::main\n"},
        {"Inputs 4\nHidden 9223372036854775807\nOutputs 2\nFileName \"" + file + "\"\n",
         "Network too large: a network file holds at most 16777216 neurons and 268435456 weights\n"
         "Bad Parameter\nsimplenew::main\n"},
        {"Inputs 0\nHidden 65537\nOutputs 0\nFileName \"" + file + "\"\n",
         "Network too large: without inputs or outputs a network file holds at most 65536 neurons\n"
         "Bad Parameter\nsimplenew::main\n"},
        // The difference of the bounds is no number: neither could the weights be.
        {Parameters(file, "MinWeight -1e308\nMaxWeight 1e308\n"),
         "The weight range from MinWeight to MaxWeight is too wide\nBad Parameter\nsimplenew::main\n"},
        {Parameters(file, "MinWeight 1.7e308\nMaxWeight -1e308\n"),
         "The weight range from MinWeight to MaxWeight is too wide\nBad Parameter\nsimplenew::main\n"},
        {Parameters("/nonexistent-dir/net.svn", ""),
         "Unable to create file /nonexistent-dir/net.svn: No such file or directory\n"},
    };
    // Every case must fail with status 1 and exactly its message on stderr.
    for (const Case& c : cases) {
        Result r = Simplenew(dir, c.parameters);
        EXPECT_EQ(r.status, 1) << c.parameters;
        EXPECT_EQ(r.err, c.err) << c.parameters;
    }
    // Checked after all cases: no refusal may have created the network file.
    EXPECT_FALSE(TestSupport::FileExists(file));

    std::ostringstream out, err;
    // A parameter file that does not exist fails before any parameter is read.
    EXPECT_EQ(Shell::Run({"simplenew", dir.File("missing.par")}, Programs::Simplenew(), out, err), 1);
    EXPECT_EQ(err.str(), "unable to open parameter file " + dir.File("missing.par") + "\n");
}

// Whatever simplenew writes reads back, also at the reader's bounds: many
// neurons are taken when they have weights, or when they are few enough.
TEST(SimplenewTest, LargeShapesItAcceptsReadBack) {
    TempDir dir;
    const std::string file = dir.File("large.svn");
    // The first shape sits exactly at the 65536-neuron limit without inputs or outputs; the other
    // two have 70001 neurons, which pass because they carry 70000 weights.
    const long shapes[][3] = {{0, 65536, 0}, {70000, 1, 0}, {0, 1, 70000}};
    for (const auto& shape : shapes) {
        const std::string parameters = "Inputs " + std::to_string(shape[0]) + "\nHidden " + std::to_string(shape[1]) +
                                       "\nOutputs " + std::to_string(shape[2]) + "\nFileName \"" + file + "\"\n";
        Result r = Simplenew(dir, parameters);
        ASSERT_EQ(r.status, 0) << parameters << r.err;
        auto net = Programs::LoadNetwork<TSVorn>(TSVornFiler::Family(), file, "test");
        // Layers 1 to 3 must hold the input, hidden and output counts given in shape[0] to
        // shape[2].
        for (long layer = 1; layer <= 3; ++layer)
            EXPECT_EQ(net->GetLayer(layer)->GetNumNeurons(), shape[layer - 1]) << parameters;
    }
}

TEST(SimplenewTest, BuiltProgram) {
    TempDir dir;
    // Both no arguments and two arguments print the usage, exit 1 and write nothing to stdout.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"a.par", "b.par"}}) {
        auto r = RunProgram("simplenew", args, dir.Path());
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
    // FileName is relative, so the run in dir.Path() writes half.svn there, where the golden
    // comparison reads it.
    WriteFile(dir.File("simplenew.par"), Parameters("half.svn", "MinWeight 0.5\nMaxWeight 0.5\n"));
    auto r = RunProgram("simplenew", {"simplenew.par"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    EXPECT_EQ(ReadFile(dir.File("half.svn")), ReadFile(DataFile("simplenew_half.svn")));
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(SimplenewTest, NoResultReplacesAnInputOrAnotherResult) {
    // Covers a network file named the same as the parameter file, the same file reached through a
    // /dev/fd path, and a /dev/fd path whose descriptor is closed, which fails at creation
    // instead.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Simplenew(),
        {
            {{{}, "Inputs 2 Hidden 1 Outputs 1 FileName \"run.par\"\n"},
             "Network file run.par is also the parameter file\n"},
            {{{}, "Inputs 2 Hidden 1 Outputs 1 FileName \"/dev/fd/$FD\"\n", "run.par"},
             "Network file /dev/fd/$FD is also the parameter file\n"},
            {{{}, "Inputs 2 Hidden 1 Outputs 1 FileName \"/dev/fd/$FD\"\n", TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

}  // namespace
