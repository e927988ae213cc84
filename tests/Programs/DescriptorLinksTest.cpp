// Programs run by a shell whose redirections give them their files: names
// that lead through the process's own descriptors (/dev/stdin, /dev/stdout,
// /dev/fd/N), and a standard output whose reader has gone.
#include <gtest/gtest.h>

#include <map>
#include <string>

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

// An input reached through a descriptor is the file the shell opened: a
// result that is that file, by any name, is refused before anything is
// read or written.
TEST(DescriptorLinksTest, AResultThatIsAnInputThroughADescriptorIsRefused) {
    struct Case {
        std::string script;
        std::string err;
    };
    const Case cases[] = {
        {"protolist net.svn /dev/stdin < net.svn", "Data file /dev/stdin is also the network file\n"},
        {"protolist /dev/stdin net.svn < net.svn", "Data file net.svn is also the network file\n"},
        {"protolist net.svn /dev/stdout >> net.svn", "Data file /dev/stdout is also the network file\n"},
        {"labeldump net.efn /dev/fd/3 3< net.efn", "Label file /dev/fd/3 is also the network file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        PutRoleInputs(dir);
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

    r = RunScript("protolist net.svn /dev/stdout", dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, exemplars);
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
        // The log to standard output, before the network is written.
        {"WeightFile \"net.nvn\" DestinationFile \"trained.nvn\" TrainingFile \"train.dat\" Epochs 1 "
         "RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 LearningRateOne 0.5 "
         "LearningRateTwo 0.5 RuleClustering \"Linear\"\n",
         "netlearn", "\nUnable to write the log to standard output\n"},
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
