// Programs run by a shell whose redirections give them their files: names
// that lead through the process's own descriptors (/dev/stdin, /dev/stdout,
// /dev/fd/N), and a standard output whose reader has gone.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FileRoles.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::FolderContents;
using TestSupport::PutRoleInputs;
using TestSupport::ReadFile;
using TestSupport::RunResult;
using TestSupport::RunScript;
using TestSupport::ScriptOutput;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// netlearn's parameters: net.nvn trained on train.dat into data.dat, the log
// to standard output.
const char kLearnToData[] =
    "WeightFile \"net.nvn\" DestinationFile \"data.dat\" TrainingFile \"train.dat\" Epochs 1 RecallMethod "
    "\"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 LearningRateOne 0.5 LearningRateTwo 0.5 "
    "RuleClustering \"Linear\"\n";

// Refused before anything is read or written: a result that is an input
// reached through a descriptor (the file the shell opened, by any name), and
// a result named through a descriptor the shell closed (as service managers
// may leave standard output), which the first file the run made would take.
TEST(DescriptorLinksTest, AResultThatIsAnInputOrIsNotHeldIsRefused) {
    struct Case {
        std::string parameters;
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {"", "protolist net.svn /dev/stdin < net.svn", "Data file /dev/stdin is also the network file\n"},
        {"", "protolist /dev/stdin net.svn < net.svn", "Data file net.svn is also the network file\n"},
        {"", "protolist net.svn /dev/stdout >> net.svn", "Data file /dev/stdout is also the network file\n"},
        {"", "labeldump net.efn /dev/fd/3 3< net.efn", "Label file /dev/fd/3 is also the network file\n"},
        {"WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"x.dat\" DestinationFile \"/dev/fd/3\"\n",
         "netquery run.par 3>&-", "Unable to create file /dev/fd/3: Bad file descriptor\n"},
        {"WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"x.dat\" DestinationFile \"/dev/stdout\"\n",
         "netquery run.par >&-", "Unable to create file /dev/stdout: Bad file descriptor\n"},
        {"LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"in.mf\" OutputMFSetFile \"/dev/fd/3\"\n",
         "shapeset run.par 3>&-", "unable to open output MF set list for writing /dev/fd/3: Bad file descriptor\n"},
        {"", "protolist net.svn /dev/fd//3 3>&-", "Unable to create file /dev/fd//3: Bad file descriptor\n"},
        // netlearn's log to standard output, which it writes without a name,
        // as if it were named /dev/stdout.
        {kLearnToData, "netlearn run.par >> train.dat", "\nLog on standard output is also the training file\n"},
        {kLearnToData, "netlearn run.par >> run.par", "\nLog on standard output is also the parameter file\n"},
        {kLearnToData, "netlearn run.par 1<> net.nvn", "\nLog on standard output is also the network file\n"},
        {kLearnToData, "netlearn run.par >> data.dat", "\nLog on standard output is also the destination file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        PutRoleInputs(dir);
        if (!c.parameters.empty()) WriteFile(dir.File("run.par"), c.parameters);
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunScript(c.script, dir.Path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(FolderContents(dir), before);
    }
}

// A result the shell opened is written through the descriptor it opened:
// ">>" appends, "3>" gives exactly the result.
TEST(DescriptorLinksTest, AResultTheShellOpenedIsWrittenWhereItStands) {
    TempDir dir;
    PutRoleInputs(dir);
    const std::string exemplars = ReadFile(DataFile("svorn_3nodes_exemplars.dat"));
    WriteFile(dir.File("all.txt"), "earlier\n");
    RunResult r =
        RunScript("protolist net.svn /dev/stdout >> all.txt && protolist net.svn /dev/stdout >> all.txt", dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("all.txt")), "earlier\n" + exemplars + exemplars);

    WriteFile(dir.File("out.dat"), std::string(10000, 'x'));
    r = RunScript("protolist net.svn /dev/fd/3 3> out.dat", dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("out.dat")), exemplars);

    // "<>" opens without emptying: written from the start, the tail stays.
    WriteFile(dir.File("out.dat"), std::string(10000, 'x'));
    r = RunScript("protolist net.svn /dev/fd/3 3<> out.dat", dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.File("out.dat")), exemplars + std::string(10000 - exemplars.size(), 'x'));

    r = RunScript("protolist net.svn /dev/stdout", dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, exemplars);
}

// What a shell opened cannot be taken back: a run that fails after it has
// recalled more than a buffer holds writes none of it there, appended to a
// file or through a pipe.
TEST(DescriptorLinksTest, AFailedRunWritesNothingIntoWhatTheShellOpened) {
    std::string rows;
    for (int r = 0; r < 20000; ++r) rows += std::to_string(r % 7) + " 0.5 " + std::to_string(r % 3) + " 1   \n";
    const std::string recall =
        "[DataSet]\n[Rows = 20000]\n[Inputs = 4]\n[ExpectedOutputs = 0]\n"
        "[GeneratedOutputs = 0]\n[Error = 0]\n[Data]\n" +
        rows + "[~Data]\n[~DataSet]\n";
    for (const std::string& script :
         {std::string("netquery run.par >> all.txt"), std::string("netquery run.par | cat >> all.txt")}) {
        SCOPED_TRACE(script);
        TempDir dir;
        PutRoleInputs(dir);
        WriteFile(dir.File("many.dat"), recall);
        WriteFile(dir.File("run.par"),
                  "WeightFile \"net.nvn\" RecallFile \"many.dat\" OutputFile \"/dev/stdout\" "
                  "DestinationFile \"no/such/net.nvn\"\n");
        WriteFile(dir.File("all.txt"), "earlier\n");
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunScript(script, dir.Path());
        EXPECT_EQ(r.err, "Unable to create file no/such/net.nvn: No such file or directory\n");
        EXPECT_EQ(ReadFile(dir.File("all.txt")).size(), 8u);
        EXPECT_TRUE(FolderContents(dir) == before) << "the folder changed";

        // The same run that succeeds writes it all.
        WriteFile(dir.File("run.par"), "WeightFile \"net.nvn\" RecallFile \"many.dat\" OutputFile \"/dev/stdout\"\n");
        EXPECT_EQ(RunScript(script, dir.Path()).err, "");
        EXPECT_GT(ReadFile(dir.File("all.txt")).size(), 100000u);
    }
}

// A name leads to a descriptor the process holds however it is spelt: what
// the shell opened is written where it stands, and no file is replaced or
// made after the name the descriptor's link shows.
TEST(DescriptorLinksTest, ADescriptorIsKnownHoweverItsNameIsSpelt) {
    const std::string exemplars = ReadFile(DataFile("svorn_3nodes_exemplars.dat"));
    TempDir dir;
    PutRoleInputs(dir);
    std::filesystem::create_symlink("/dev/fd", dir.File("fdl"));
    std::filesystem::create_symlink("/proc/self", dir.File("ps"));
    // A file whose name is one character longer than the 64 bytes the
    // kernel reports for a descriptor's link, where possible.
    const std::size_t room = 65 > dir.Path().size() + 1 ? 65 - dir.Path().size() - 1 : 1;
    const std::string victim(room, 'v');
    WriteFile(dir.File(victim), "victim\n");
    const std::map<std::string, std::string> before = FolderContents(dir);
    std::string up;
    for (const auto& part : std::filesystem::path(dir.Path()).relative_path()) {
        (void)part;
        up += "../";
    }
    for (const std::string& name :
         std::vector<std::string>{"/dev/fd//1", "/dev/./fd/1", "/proc//self/fd/1", "/proc/self/./fd/1",
                                  up + "proc/self/fd/1", std::string("fdl/1"), std::string("ps/fd/1")}) {
        SCOPED_TRACE(name);
        WriteFile(dir.File("all.txt"), "earlier\n");
        const RunResult r = RunScript("protolist net.svn " + name + " >> all.txt", dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir.File("all.txt")), "earlier\n" + exemplars);
        std::map<std::string, std::string> expected = before;
        expected["all.txt"] = "earlier\n" + exemplars;
        EXPECT_EQ(FolderContents(dir), expected);
    }
    std::filesystem::remove(dir.File("all.txt"));
    struct Case {
        std::string script;
        std::string out;
    };
    const Case cases[] = {
        {"protolist net.svn /dev/fd//1 | cat", exemplars},
        {"exec 3> gone.txt; rm gone.txt; protolist net.svn /dev/fd//3", ""},
        {"protolist net.svn /dev/fd//3 3>> " + victim + ".appendlog && rm " + victim + ".appendlog", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const RunResult r = RunScript(c.script, dir.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(FolderContents(dir), before);
    }
}

// Standard output into a pipe whose reader has gone: the run fails, makes
// and replaces none of its other outputs, and leaves no temporary file.
TEST(DescriptorLinksTest, AReaderThatWentAwayFailsTheRun) {
    struct Case {
        std::string parameters;
        std::string program;
        std::string err;
    };
    const Case cases[] = {
        {"LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"/dev/stdout\" "
         "OutputMFSetFile \"out.mf\"\n",
         "shapeset", "Unable to write file /dev/stdout: Broken pipe\n"},
        {"WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"/dev/stdout\" DestinationFile \"net.nvn\"\n",
         "netquery", "Unable to write file /dev/stdout: Broken pipe\n"},
        {"WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"/dev/stdout\" DestinationFile \"v.nvn\"\n",
         "netquery", "Unable to write file /dev/stdout: Broken pipe\n"},
        // The log to standard output, with the reason as for any stream.
        {"WeightFile \"net.nvn\" DestinationFile \"trained.nvn\" TrainingFile \"train.dat\" Epochs 1 "
         "RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 LearningRateOne 0.5 "
         "LearningRateTwo 0.5 RuleClustering \"Linear\"\n",
         "netlearn", "\nUnable to write the log to standard output: Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + ": " + c.parameters);
        TempDir dir;
        PutRoleInputs(dir);
        WriteFile(dir.File("run.par"), c.parameters);
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunScript(c.program + " run.par", dir.Path(), ScriptOutput::ClosedPipe);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(FolderContents(dir), before);
    }
}

}  // namespace
