/*
 * Tests the fuzzynew program, which reads a parameter file giving an EFuNN's shape and writes a
 * new network file. Each in-process run writes the parameter text to new.par in a temporary folder
 * and calls Shell::Run, capturing status and both streams. The iris shape must match a golden file
 * on every run, and loading and saving it again through NetworkFiler must give the same bytes.
 * Every bad parameter must exit with status 1, print one exact message and leave no network file
 * behind. The built binary must print its usage when given no argument, and a run whose network
 * file is its own parameter file must be refused.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "Programs/fuzzynew.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EFuNN/EFuNNFiler.h"
#include "support/FileRoles.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The exact text the binary writes to stderr when it gets no argument; it is compared byte for
// byte, so any change to the program's help must be copied here.
const std::string kUsage =
    "Usage: fuzzynew parameter.file\n"
    "\n"
    "The fuzzynew tool will create a new EFuNN structure and write it to a file. The argument to this tool is a "
    "parameter file of the following format:\n"
    "\n"
    "Inputs 4\n"
    "InputMF {3,3,3,3}\n"
    "Rules 1\n"
    "OutputMF {2,2,2}\n"
    "Outputs 3\n"
    "FileName \"iris-EFuNN.wgt\"\n"
    "\n"
    "Where:\n"
    "\n"
    "Inputs is the number of input neurons.\n"
    "\n"
    "InputMF is an array that specifies how many MF to attach to each input neuron. The number of elements in this "
    "array must match the number of inputs.\n"
    "\n"
    "Rules is the number of neurons to put in the rule or evolving layer.\n"
    "\n"
    "OutputMF is an array that specifies how many MF to attach to each output neuron. The number of elements in "
    "this array must match the number of outputs.\n"
    "\n"
    "Outputs is the number of output neurons.\n"
    "\n"
    "FileName is a string specifying the path to write the EFuNN file to.\n"
    "\n";

// What one in-process run gave back: its exit status and everything it wrote to each stream.
struct Result {
    int status;
    std::string out, err;
};

// Runs fuzzynew in-process on a parameter file of `text`.
Result Fuzzynew(const TempDir& dir, const std::string& text) {
    // The parameter file always has the same name in `dir`, so each call overwrites the last one;
    // the repeated runs below rely on that.
    const std::string par = dir.File("new.par");
    WriteFile(par, text);
    std::ostringstream out, err;
    // The first element is the program's name, as in a real argv; only the parameter file follows
    // it.
    const int status = Shell::Run({"fuzzynew", par}, Programs::Fuzzynew(), out, err);
    return {status, out.str(), err.str()};
}

// The help text's iris shape, writing to `file`.
std::string IrisPar(const std::string& file) {
    return "Inputs 4\nInputMF {3,3,3,3}\nRules 1\nOutputMF {2,2,2}\nOutputs 3\nFileName \"" + file + "\"\n";
}

}  // namespace

// Running twice into the same file shows that the second run replaces the first and that the
// output does not depend on a file that is already there.
TEST(FuzzynewTest, IrisShapeWritesTheGoldenFileEveryRunAndItLoadsBackByteForByte) {
    TempDir dir;
    const std::string net = dir.File("iris-EFuNN.wgt");
    const std::string golden = ReadFile(DataFile("fuzzynew_iris.efn"));
    for (int run = 0; run < 2; ++run) {
        Result r = Fuzzynew(dir, IrisPar(net));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(net), golden);
    }
    NetworkFiler filer(TEFuNNFiler::Family());
    auto loaded = filer.LoadNetwork(net);
    // Turns the generic loaded network into an EFuNN reference so that it can be saved again; if
    // saving it gives the golden bytes, loading lost nothing.
    TEFuNN& efunn = TEFuNNFiler::CheckEFuNN(*loaded, "test");
    std::ostringstream again;
    filer.SaveNetwork(again, efunn);
    EXPECT_EQ(again.str(), golden);
}

// A shape with zero rules, an empty OutputMF array and zero outputs is accepted, and its file
// survives a load and save unchanged.
TEST(FuzzynewTest, NoRulesAndNoOutputsAreValidNetworks) {
    TempDir dir;
    const std::string net = dir.File("bare.wgt");
    Result r = Fuzzynew(dir, "Inputs 1\nInputMF {2}\nRules 0\nOutputMF {}\nOutputs 0\nFileName \"" + net + "\"\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    NetworkFiler filer(TEFuNNFiler::Family());
    auto loaded = filer.LoadNetwork(net);
    std::ostringstream again;
    filer.SaveNetwork(again, TEFuNNFiler::CheckEFuNN(*loaded, "test"));
    EXPECT_EQ(again.str(), ReadFile(net));
}

TEST(FuzzynewTest, BadParametersAreReportedAndNothingIsWritten) {
    const std::string iris = IrisPar("out.wgt");
    // Changes only the first occurrence of `from`, which must be present: otherwise find returns
    // npos and replace throws std::out_of_range.
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = iris;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string par, err;
    };
    // Each case breaks one thing in the iris parameters and expects a single message. The case
    // that has both Inputs -1 and a second Rules -1 line reports only Inputs, so the first check
    // that fails decides the message. Rules 16000000 stays under the neuron limit of 16777216 but
    // fails on weights, so the two limits are checked separately.
    const std::vector<Case> cases = {
        // The checks, in their order.
        {with("Inputs 4", "Inputs 0"), "#Inputs invalid\n"},
        {with("Inputs 4", "Inputs -1") + "Rules -1", "#Inputs invalid\n"},
        {with("Rules 1", "Rules -1"), "#Rules invalid\n"},
        {with("Outputs 3", "Outputs -2"), "#Outputs invalid\n"},
        {with("InputMF {3,3,3,3}", "InputMF {3}"), "#Inputs != #specified InputMF\n"},
        {with("OutputMF {2,2,2}", "OutputMF {2,2}"), "#Outputs != #specified OutputMF\n"},
        {with("OutputMF {2,2,2}", "OutputMF {}"), "#Outputs != #specified OutputMF\n"},
        {with("InputMF {3,3,3,3}", "InputMF {3,1,3,0}"), "Invalid # Input MF specified\n"},
        {with("OutputMF {2,2,2}", "OutputMF {2,1,2}"), "Invalid # Output MF specified\n"},
        // The loader's messages.
        {with("Rules 1", ""), "parameter Rules does not exist\n"},
        {with("Rules 1", "Rules"), "argument of parameter Rules is not an integer\n"},
        {with("Inputs 4", "Inputs four"), "argument of parameter Inputs is not an integer\n"},
        {with("InputMF {3,3,3,3}", "InputMF 3"), "argument of parameter InputMF is not an array\n"},
        {with("OutputMF {2,2,2}", "OutputMF {2,,2}"), "argument of parameter OutputMF is not an integer\n"},
        {with("FileName \"out.wgt\"", "FileName out.wgt"), "runaway string argument to parameter FileName\n"},
        // Shapes that could never be built or read back.
        {with("Rules 1", "Rules 99999999999"), "Network too large: more than 16777216 neurons\n"},
        {with("InputMF {3,3,3,3}", "InputMF {3,9223372036854775807,3,3}"),
         "Network too large: more than 16777216 neurons\n"},
        {with("Rules 1", "Rules 16000000"), "Network too large: more than 268435456 weights\n"},
    };
    // Each case gets a fresh folder, so a file left behind by one case cannot be mistaken for the
    // next case's file.
    for (const Case& c : cases) {
        TempDir dir;
        // The network file goes to the case's own folder, never the working one.
        std::string par = c.par;
        // Replaces every "out.wgt" with the case folder's path. The inserted path also ends in
        // "out.wgt", so `at` is moved to its last character, and the next search starts just past
        // the inserted text instead of finding it again.
        for (std::size_t at = par.find("out.wgt"); at != std::string::npos; at = par.find("out.wgt", at + 1)) {
            par.replace(at, 7, dir.File("out.wgt"));
            at += dir.File("out.wgt").size() - 1;
        }
        Result r = Fuzzynew(dir, par);
        EXPECT_EQ(r.status, 1) << par;
        EXPECT_EQ(r.err, c.err) << par;
        // The check holds for every message, including size errors found after the parameters
        // parsed.
        EXPECT_FALSE(FileExists(dir.File("out.wgt")));
    }

    // Relative to the working folder: a file in a missing folder.
    TempDir dir;
    // The missing folder is not created. Only the message's start is compared, since rfind(..., 0)
    // == 0 is a prefix test, so text after the system's reason may vary.
    Result r = Fuzzynew(dir, IrisPar(dir.File("missing/out.wgt")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Unable to create file " + dir.File("missing/out.wgt") + ": No such file or directory\n", 0),
              0u)
        << r.err;
}

TEST(FuzzynewTest, BinaryChecksItsArgumentCount) {
    TempDir dir;
    // The built binary runs as a separate process in `dir` with no argument at all.
    auto r = RunProgram("fuzzynew", {}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.out, "");
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(FuzzynewTest, NoResultReplacesAnInputOrAnotherResult) {
    // The second case reaches run.par through a descriptor path, so the check compares the files
    // themselves and not their names.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Fuzzynew(),
        {
            {{{}, "Inputs 1 InputMF {2} Rules 1 OutputMF {2} Outputs 1 FileName \"run.par\"\n"},
             "Network file run.par is also the parameter file\n"},
            {{{"/dev/fd/$FD"}, "Inputs 1 InputMF {2} Rules 1 OutputMF {2} Outputs 1 FileName \"run.par\"\n", "run.par"},
             "Network file run.par is also the parameter file\n"},
            // A descriptor the run does not hold: the first file it opens
            // would take its number.
            {{{},
              "Inputs 1 InputMF {2} Rules 1 OutputMF {2} Outputs 1 FileName \"/dev/fd/$FD\"\n",
              TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}
