/*
 * Runs protopairs in this process through TestSupport::RunInProcess and, for argument counts, as
 * the built program. It checks the written pairs against a fixture, and that wrong counts print
 * the usage and make nothing. Load and create failures must give status 1 with their report and no
 * new file. An NVorn whose NumVariables differs from its inputs must be refused without touching
 * an existing data file, and a data file naming the network file must be refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Programs/protopairs.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;

// The whole text the built program writes to standard error for a wrong argument count; unlike
// protolist's, it ends without an empty line.
const std::string kUsage =
    "Usage: protopairs NVorn_File Data_File\n"
    "\n"
    "The protopairs tool will extract the exemplars that are contained in the input to evolving layer and "
    "evolving to output layer connection weights of a NVorn. These exemplars are the prototypes that the NVorn "
    "uses to model new data. This application has two mandatory arguments, as follows:\n"
    "\n"
    "protopairsOut NVornFile DataFile\n"
    "\n"
    "Where:\n"
    "\n"
    "NVornFile is the file to extract the exemplars from.\n"
    "\n"
    "DataFile is the file to write the exemplars to. There will be one row for each neuron in the evolving layer "
    "of the NVorn. The number of inputs will be equal to the number of inputs in the NVorn. The number of outputs "
    "will be equal to the number of outputs in the NVorn.\n";

// The program in this process.
TestSupport::RunResult Protopairs(const std::vector<std::string>& args) {
    // Runs with args after the program name and returns the status, standard output and standard
    // error.
    return TestSupport::RunInProcess("protopairs", Programs::Protopairs(), args);
}

// Counts the entries directly in dir to show which files a run left.
long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(ProtopairsTest, WritesOneRowPerEvolvingNodeWithClippedOutputs) {
    TempDir dir;
    auto r = Protopairs({DataFile("nvorn_3nodes.nvn"), dir.File("pairs.dat")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // Three rows of two inputs and one output; the outgoing weight 1.25 is 1.
    EXPECT_EQ(ReadFile(dir.File("pairs.dat")), ReadFile(DataFile("nvorn_3nodes_exemplars.dat")));
}

TEST(ProtopairsTest, WrongArgumentCountsShowTheUsage) {
    // Zero, one and three arguments. Each run gets its own empty folder, so FilesIn returning 0
    // shows nothing was made.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"net.nvn"}, {"net.nvn", "pairs.dat", "extra"}}) {
        TempDir dir;
        auto r = RunProgram("protopairs", args, dir.Path());
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, kUsage) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FilesIn(dir.Path()), 0);
    }
}

TEST(ProtopairsTest, FailuresReportAndWriteNothing) {
    TempDir dir;
    const std::string net = DataFile("nvorn_3nodes.nvn");
    // A network file whose layer count is not a number; its load error has no category, so only
    // the message is reported.
    TestSupport::WriteFile(dir.File("bad.nvn"),
                           "[NeuralNetwork] [NetworkType = NVorn] [NetworkInformation]\n"
                           "[NumberOfLayers = many]\n");
    struct Case {
        std::string network, data, err;
    };
    // Each case names its own data file, so a file made by any failing run would raise the count
    // checked below.
    const std::vector<Case> cases = {
        // Category (empty) and location.
        {dir.File("missing.nvn"), dir.File("a.dat"), "\nNetworkFiler::LoadNetwork\n"},
        {DataFile("network_basic.net"), dir.File("b.dat"), "Invalid Network Type\nprotopairs::main\n"},
        // Errors without a category report their message.
        {dir.File("bad.nvn"), dir.File("c.dat"), "integer-expected\n"},
        {net, "/nonexistent-dir/pairs.dat",
         "Unable to create file /nonexistent-dir/pairs.dat: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        auto r = Protopairs({c.network, c.data});
        EXPECT_EQ(r.status, 1) << c.network;
        EXPECT_EQ(r.err, c.err) << c.network;
    }
    EXPECT_EQ(FilesIn(dir.Path()), 1);  // bad.nvn alone
}

TEST(ProtopairsTest, ASimilarityOverOtherThanTheInputsIsRefusedAndNothingIsWritten) {
    // protopairs reports the category and location alone.
    const std::string network = ReadFile(DataFile("nvorn_3nodes.nvn"));
    // The fixture's NumVariables is 2, matching its two inputs; 1 and 3 each mismatch.
    for (const std::string variables : {"1", "3"}) {
        TempDir dir;
        TestSupport::WriteFile(dir.File("net.nvn"), TestSupport::Replace(network, "[NumVariables = 2]",
                                                                         "[NumVariables = " + variables + "]"));
        // An existing data file whose text must survive the refused run.
        TestSupport::WriteFile(dir.File("pairs.dat"), "previous");
        auto r = Protopairs({dir.File("net.nvn"), dir.File("pairs.dat")});
        EXPECT_EQ(r.status, 1) << variables;
        EXPECT_EQ(r.err, "Bad File\nTNVornFamily::CheckLoaded\n") << variables;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(dir.File("pairs.dat")), "previous");
        // Only net.nvn and pairs.dat, so nothing else was made.
        EXPECT_EQ(FilesIn(dir.Path()), 2) << variables;
    }
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(ProtopairsTest, NoResultReplacesAnInputOrAnotherResult) {
    // The same file under another spelling, ./net.nvn or a descriptor path, is refused as the
    // network file; a closed descriptor instead gives a create failure.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Protopairs(), {
                                    {{{"net.nvn", "./net.nvn"}, ""}, "Data file ./net.nvn is also the network file\n"},
                                    {{{"net.nvn", "/proc/self/fd/$FD"}, "", "net.nvn"},
                                     "Data file /proc/self/fd/$FD is also the network file\n"},
                                    {{{"net.nvn", "/dev/fd/$FD"}, "", TestSupport::kClosed},
                                     "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
                                });
}

}  // namespace
