/*
 * Tests the labeldump program, which loads an EFuNN and writes its default label file. Networks
 * are made in-process by fuzzynew through NewEFuNN, and labeldump runs in-process through
 * RunInProcess. The tests check the exact label text for a small shape and a golden file for the
 * iris shape. Every failure must exit with status 1, print one exact message, leave an existing
 * label file untouched, create no new file and leave no stray files in the folder. Further tests
 * cover the built binary's argument check, the refusal of a label file that is also the network
 * file, and acceptance of a device as the output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Programs/fuzzynew.h"
#include "Programs/labeldump.h"
#include "support/FileRoles.h"
#include "support/RunInProcess.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::FileExists;
using TestSupport::ReadFile;
using TestSupport::RunInProcess;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

const std::string kUsage =
    "Usage: labeldump EFuNNFile LabelFile\n"
    "\n"
    "The labeldump tool will extract labels from an EFuNN for each input and output variable, and for each MF "
    "attached to those variables. These labels can be edited so that they are more meaningful for the problem at "
    "hand, that is, they can be changed from the defaults to reflect the actual variable and MF names. These labels "
    "are of the same format as those produced by the labelseed application. There are two mandatory arguments for "
    "this application, as follows:\n"
    "\n"
    "labeldump EFuNNFile LabelFile\n"
    "\n"
    "Where:\n"
    "\n"
    "EFuNNFile is the EFuNN to extract labels from.\n"
    "\n"
    "LabelFile is the file to write the labels to.\n"
    "\n";

using Result = TestSupport::RunResult;

// `args` are the arguments after the program's name.
Result Labeldump(const std::vector<std::string>& args) {
    return RunInProcess("labeldump", Programs::Labeldump(), args);
}

// A new EFuNN of the given shape, written by fuzzynew to `file`.
void NewEFuNN(const TempDir& dir, const std::string& shape, const std::string& file) {
    // The shape text gives Inputs, InputMF, Outputs and OutputMF; this adds exactly one rule and
    // the file name.
    WriteFile(dir.File("new.par"), shape + "Rules 1\nFileName \"" + file + "\"\n");
    Result r = RunInProcess("fuzzynew", Programs::Fuzzynew(), {dir.File("new.par")});
    // A fatal assertion in a void helper only returns from the helper, so the calling test carries
    // on after a failure here.
    ASSERT_EQ(r.status, 0) << r.err;
}

// Counts every entry directly in `dir`, folders included, without going into subfolders.
long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

// The earlier file is longer than nothing, so any leftover tail would show if the file were
// overwritten in place. Condition numbers run across all inputs (0 to 5), while MF names restart
// at A for each input.
TEST(LabeldumpTest, WritesTheDefaultNamesOfEveryVariableAndMFAndReplacesAnEarlierFile) {
    TempDir dir;
    const std::string net = dir.File("two.efn");
    NewEFuNN(dir, "Inputs 2\nInputMF {3,3}\nOutputs 1\nOutputMF {2}\n", net);
    const std::string labels = dir.File("two.lbl");
    WriteFile(labels, "an earlier file, longer than nothing at all");
    for (int run = 0; run < 2; ++run) {
        Result r = Labeldump({net, labels});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(labels),
                  "[FuNNLabels]\n\n[StructureInfo]\n\n"
                  "[Inputs = 2]\n[InputMF]\n[Input=0 MF=3 ]\n[Input=1 MF=3 ]\n[~InputMF]\n\n"
                  "[Outputs = 1]\n[OutputMF]\n[Output=0 MF=2 ]\n[~OutputMF]\n\n"
                  "[~StructureInfo]\n\n"
                  "[InputLabels]\n[Input=0 Label=InputA ]\n[Input=1 Label=InputB ]\n[~InputLabels]\n\n"
                  "[InputMFLabels]\n[Condition=0 Label=A ]\n[Condition=1 Label=B ]\n[Condition=2 Label=C ]\n"
                  "[Condition=3 Label=A ]\n[Condition=4 Label=B ]\n[Condition=5 Label=C ]\n[~InputMFLabels]\n\n"
                  "[OutputLabels]\n[Output=0 Label=OutputA ]\n[~OutputLabels]\n\n"
                  "[OutputMFLabels]\n[Action=0 Label=A ]\n[Action=1 Label=B ]\n[~OutputMFLabels]\n\n"
                  "[~FuNNLabels]\n");
    }
    // The three files are new.par, two.efn and two.lbl.
    EXPECT_EQ(FilesIn(dir.Path()), 3);  // no temporary file left beside them
}

// fuzzynew -> labeldump: the default labels of the iris-shaped EFuNN of
// fuzzynew's help text.
TEST(LabeldumpTest, DefaultLabelsOfANewIrisEFuNN) {
    TempDir dir;
    const std::string net = dir.File("iris.efn");
    NewEFuNN(dir, "Inputs 4\nInputMF {3,3,3,3}\nOutputMF {2,2,2}\nOutputs 3\n", net);
    Result r = Labeldump({net, dir.File("iris.lbl")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("iris.lbl")), ReadFile(DataFile("labels_iris.lbl")));
}

TEST(LabeldumpTest, FailuresAreReportedAndMakeOrReplaceNoLabelFile) {
    TempDir dir;
    // This network comes from the test data folder, not from `dir`, so it is not counted by
    // FilesIn below.
    const std::string net = DataFile("efunn_2in_1out.efn");
    // A membership block whose entry is not led by "Input": the format
    // reader's own error.
    std::string text = ReadFile(net);
    // 15 is the length of the text found, so only that entry changes.
    text.replace(text.find("[Input=1 MF=2 ]"), 15, "[Inptu=1 MF=2 ]");
    const std::string badBlock = dir.File("bad.efn");
    WriteFile(badBlock, text);
    // Small files that claim millions of rule neurons or of output MFs.
    text = ReadFile(net);
    text.replace(text.find("[LayerType = EFuNNRule]\n[NumberOfNeurons = 2]"), 44,
                 "[LayerType = EFuNNRule]\n[NumberOfNeurons = 16000000]");
    const std::string manyRules = dir.File("rules.efn");
    WriteFile(manyRules, text);
    text = ReadFile(net);
    text.replace(text.find("[Output=0 MF=2 ]"), 16, "[Output=0 MF=16000000 ]");
    const std::string manyMFs = dir.File("mfs.efn");
    WriteFile(manyMFs, text);

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // kept.lbl is rewritten before every case so that any change to it shows; made.lbl must never
    // appear.
    const std::string kept = dir.File("kept.lbl"), made = dir.File("made.lbl");
    // The cases include a missing file, a network of another type, a non-EFuNN network, an endless
    // stream of blanks from /dev/zero, and small files whose layer or MF counts cannot match their
    // contents. Each one must fail with its message and never hang or allocate for the counts it
    // claims. The missing file is tried against both label files, so neither creating a file nor
    // replacing one happens.
    const std::vector<Case> cases = {
        {{net}, kUsage},
        {{net, made, "third"}, kUsage},
        {{dir.File("missing.efn"), made}, "Error on file open\n\nNetworkFiler::LoadNetwork\n"},
        {{dir.File("missing.efn"), kept}, "Error on file open\n\nNetworkFiler::LoadNetwork\n"},
        {{DataFile("svorn_3nodes.svn"), kept}, "Unknown network type\n\nNetworkFiler::LoadNetwork\n"},
        {{DataFile("network_basic.net"), kept},
         "Not an EFuNN network: network type is not EFuNN\nInvalid Network Type\nlabeldump::main\n"},
        {{badBlock, kept}, "invalid tag in membership1\n"},
        {{manyRules, kept}, "Layer larger than the file\n\nNetworkFiler::LoadNetwork\n"},
        {{"/dev/zero", kept}, "More than 16 MB of blanks in a row\nBad File\nFileTools::GetStatement\n"},
        {{manyMFs, kept}, "Output MF counts do not sum to the number of action neurons\n\nNetworkFiler::LoadNetwork\n"},
        {{net, dir.File("none/out.lbl")},
         "Unable to open file " + dir.File("none/out.lbl") + ": No such file or directory\n"},
        {{net, ""}, "Unable to open file : No such file or directory\n"},
    };
    for (const Case& c : cases) {
        WriteFile(kept, "kept");
        Result r = Labeldump(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile(kept), "kept") << c.err;
        EXPECT_FALSE(FileExists(made)) << c.err;
    }
    // Only the three broken networks and kept.lbl are in the folder, because the untouched network
    // lives in the test data folder.
    EXPECT_EQ(FilesIn(dir.Path()), 4);  // the three networks and kept.lbl
}

TEST(LabeldumpTest, BinaryChecksItsArguments) {
    TempDir dir;
    // With a single argument the binary prints its usage and creates nothing, not even an empty
    // label file.
    auto r = RunProgram("labeldump", {"net.efn"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FilesIn(dir.Path()), 0);
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(LabeldumpTest, NoResultReplacesAnInputOrAnotherResult) {
    // A symbolic link and every /dev/fd or /proc descriptor path that leads to the network file
    // are refused, so the check follows each name to the file it opens.
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Labeldump(),
        {
            {{{"net.efn", "net.efn"}, ""}, "Label file net.efn is also the network file\n"},
            {{{"net.efn", "link.lbl"}, ""}, "Label file link.lbl is also the network file\n"},
            // What the process holds open is the file it leads to.
            {{{"net.efn", "/dev/fd/$FD"}, "", "net.efn"}, "Label file /dev/fd/$FD is also the network file\n"},
            {{{"net.efn", "/proc/self/fd/$FD"}, "", "net.efn"},
             "Label file /proc/self/fd/$FD is also the network file\n"},
            {{{"net.efn", "/proc/thread-self/fd/$FD"}, "", "net.efn"},
             "Label file /proc/thread-self/fd/$FD is also the network file\n"},
            {{{"net.efn", "/dev/fd/$FD"}, "", TestSupport::kClosed},
             "Unable to open file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

// Writing labels to /dev/null is accepted: a device is not treated as the network file, so the
// same-file refusal does not fire.
TEST(LabeldumpTest, ADeviceIsNoInput) {
    TempDir dir;
    TestSupport::PutRoleInputs(dir);
    TestSupport::ExpectAccepted(dir, Programs::Labeldump(), {{"net.efn", "/dev/null"}, ""});
}

}  // namespace
