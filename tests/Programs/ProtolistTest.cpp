/*
 * Runs protolist both in this process through Shell::Run and as the built program. The written
 * data file is compared with a fixture, and a newly built SVorn must give a zero-row file. Every
 * failure must give status 1 with its report on standard error and leave the folder's files as
 * they were. Wrong argument counts must print the usage, and a data file naming the same file as
 * the network file must be refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "Programs/protolist.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "support/FileRoles.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;

// The whole text the built program writes to standard error when it gets other than two arguments.
const std::string kUsage =
    "Usage: protolist SVorn_File Data_File\n"
    "\n"
    "The protolist tool will extract the exemplars that are contained in the input to evolving layer connection "
    "weights of a SVorn. These exemplars are the prototypes that the SVorn uses to model new data. This "
    "application has two mandatory arguments, as follows:\n"
    "\n"
    "protolist SVornFile DataFile\n"
    "\n"
    "Where:\n"
    "\n"
    "SVornFile is the file to extract the exemplars from.\n"
    "\n"
    "DataFile is the file to write the exemplars to. There will be one row for each neuron in the evolving layer "
    "of the SVorn. The number of inputs will be equal to the number of inputs in the SVorn. There will be no "
    "outputs.\n"
    "\n";

struct Result {
    int status;
    std::string err;
};

// Runs protolist in process with the two given paths; on success or failure it must write nothing
// to standard output.
Result Protolist(const std::string& network, const std::string& data) {
    std::ostringstream out, err;
    int status = Shell::Run({"protolist", network, data}, Programs::Protolist(), out, err);
    EXPECT_EQ(out.str(), "");
    return {status, err.str()};
}

// Counts the entries directly inside dir, so a test can show that no file was made.
long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(ProtolistTest, WritesOneRowPerEvolvingNodeWithoutOutputs) {
    TempDir dir;
    Result r = Protolist(DataFile("svorn_3nodes.svn"), dir.File("rows.dat"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Rows in node order: (0.2, 0.4), (0.75, 0.125), (1, 0).
    EXPECT_EQ(ReadFile(dir.File("rows.dat")), ReadFile(DataFile("svorn_3nodes_exemplars.dat")));

    // Built in memory and saved with the SVorn filer family; the header check below needs 0 rows,
    // 3 inputs and no outputs.
    TSVorn empty(3, 0, 1);
    NetworkFiler(TSVornFiler::Family()).SaveNetwork(dir.File("empty.svn"), empty);
    EXPECT_EQ(Protolist(dir.File("empty.svn"), dir.File("none.dat")).status, 0);
    const std::string none = ReadFile(dir.File("none.dat"));
    // Searched for rather than compared, so only these three header lines are fixed.
    EXPECT_NE(none.find("[Rows = 0]\n[Inputs = 3]\n[ExpectedOutputs = 0]\n"), std::string::npos) << none;
}

TEST(ProtolistTest, FailuresReportAndWriteNothing) {
    TempDir dir;
    TestSupport::WriteFile(dir.File("old.dat"), "old\n");
    struct Case {
        std::string network, data, err;
    };
    // old.dat exists beforehand, so the runs that name it must leave its text as it was.
    const std::vector<Case> cases = {
        // Category (empty) and location.
        {dir.File("missing.svn"), dir.File("a.dat"), "\nNetworkFiler::LoadNetwork\n"},
        {DataFile("network_basic.net"), dir.File("old.dat"), "Invalid Network Type\nprotolist::main\n"},
        {DataFile("nvorn_3nodes.nvn"), dir.File("old.dat"), "\nNetworkFiler::LoadNetwork\n"},
        // Errors without a category report their message.
        {DataFile("svorn_3nodes.svn"), dir.Path() + "/no-dir/rows.dat",
         "Unable to create file " + dir.Path() + "/no-dir/rows.dat: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Result r = Protolist(c.network, c.data);
        EXPECT_EQ(r.status, 1) << c.network;
        EXPECT_EQ(r.err, c.err) << c.network;
    }
    // Only old.dat remains, so no run made a.dat or rows.dat.
    EXPECT_EQ(FilesIn(dir.Path()), 1);
    EXPECT_EQ(ReadFile(dir.File("old.dat")), "old\n");
}

TEST(ProtolistTest, BuiltProgram) {
    TempDir dir;
    // One and three arguments, each a wrong count.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"net.svn"}, {"net.svn", "rows.dat", "extra"}}) {
        auto r = RunProgram("protolist", args, dir.Path());
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FilesIn(dir.Path()), 0);
    }
    // rows.dat is relative, so it is made in the run's working folder, dir.
    auto r = RunProgram("protolist", {DataFile("svorn_3nodes.svn"), "rows.dat"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err + r.out, "");
    EXPECT_EQ(ReadFile(dir.File("rows.dat")), ReadFile(DataFile("svorn_3nodes_exemplars.dat")));
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(ProtolistTest, NoResultReplacesAnInputOrAnotherResult) {
    // The last case names a closed descriptor, so its failure is a create error rather than the
    // same-file refusal.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Protolist(),
        {
            {{{"net.svn", "net.svn"}, ""}, "Data file net.svn is also the network file\n"},
            {{{"net.svn", "hard.dat"}, ""}, "Data file hard.dat is also the network file\n"},
            {{{"/dev/fd/$FD", "net.svn"}, "", "net.svn"}, "Data file net.svn is also the network file\n"},
            {{{"net.svn", "/dev/fd/$FD"}, "", TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

// /dev/null as the data file is accepted, since it is not taken for the network file.
TEST(ProtolistTest, ADeviceIsNoInput) {
    TempDir dir;
    TestSupport::PutRoleInputs(dir);
    TestSupport::ExpectAccepted(dir, Programs::Protolist(), {{"net.svn", "/dev/null"}, ""});
}

}  // namespace
