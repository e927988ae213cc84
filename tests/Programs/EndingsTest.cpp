// How runs end from outside: every signal that ends a program, the file size
// limit, and signals at the moments that matter (between two renames, while
// a file is written in place), held there by strace.
#include <gtest/gtest.h>

#include <csignal>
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
using TestSupport::TempDir;
using TestSupport::WriteFile;

// A script's first lines: "skip" and an end when strace cannot hold a run.
const char kNeedsStrace[] =
    "command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null || { echo skip; exit 0; }\n";

// Waits until `test` holds, for at most five seconds.
std::string Until(const std::string& test) {
    return "i=0; until " + test + "; do sleep 0.01; i=$((i+1)); [ $i -lt 500 ] || break; done\n";
}

}  // namespace

// netlearn makes its log first and then waits on a training file that is a
// pipe nobody writes: whatever signal ends it then, the log's temporary
// file is removed and the run ends as that signal would. (A shell starts a
// command in the background with SIGINT and SIGQUIT ignored, which a
// program keeps: env gives them their usual course.)
TEST(EndingsTest, EverySignalThatEndsARunRemovesItsTemporaryFiles) {
    for (int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        PutRoleInputs(dir);
        WriteFile(dir.File("train.log"), "old log");
        WriteFile(dir.File("run.par"),
                  "WeightFile \"net.nvn\" DestinationFile \"trained.nvn\" TrainingFile \"train.fifo\" "
                  "LogFile \"train.log\" Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.6 "
                  "ErrorThreshold 0.5 LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n");
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunScript(
            "mkfifo train.fifo\n"
            "env --default-signal netlearn run.par & pid=$!\n" +
                Until("ls | grep -q 'train.log.tmp'") + "kill -" + std::to_string(signal) +
                " $pid\n"
                "wait $pid; echo $?\n"
                "rm train.fifo\n",
            dir.Path());
        EXPECT_EQ(r.out, std::to_string(128 + signal) + "\n");
        EXPECT_EQ(FolderContents(dir), before);
    }
}

// Past the file size limit a write fails with its own error, which the run
// reports: no result, no temporary file, and a file written through another
// process's descriptor not emptied.
TEST(EndingsTest, TheFileSizeLimitFailsTheRunAndLeavesEveryFile) {
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("reg.txt"), "old");
    WriteFile(dir.File("held.txt"), "held");
    const std::map<std::string, std::string> before = FolderContents(dir);
    // The limit would stop the report too, were it written into a file.
    const RunResult r = RunScript(
        "( ulimit -f 0; protolist net.svn reg.txt; echo $? ) 2>&1 | cat\n"
        "sleep 1000 3<> held.txt & SP=$!\n"
        "( ulimit -f 0; protolist net.svn /proc/$SP/fd/3; echo $? ) 2>&1 | sed \"s/$SP/PID/\"\n"
        "kill $SP\n",
        dir.Path());
    EXPECT_EQ(r.out,
              "Unable to write file reg.txt: File too large\n1\n"
              "Unable to write file /proc/PID/fd/3: File too large\n1\n");
    EXPECT_EQ(FolderContents(dir), before);
}

// A signal while a file held by another process is written in place ends
// the run once the file is whole: it holds its old text or the whole
// result, never less. strace holds the run in the call that sets the
// file's length while the signal is sent.
TEST(EndingsTest, ASignalWhileAFileIsWrittenInPlaceLeavesItWhole) {
    TempDir dir;
    PutRoleInputs(dir);
    const std::string old(5000, 'o');
    WriteFile(dir.File("held.txt"), old);
    const RunResult r =
        RunScript(std::string(kNeedsStrace) +
                      "sleep 1000 3<> held.txt & SP=$!\n"
                      "strace -f -qq -o /dev/null -e trace=ftruncate -e inject=ftruncate:delay_exit=500000 "
                      "sh -c 'echo $$ > run.pid; exec protolist net.svn /proc/'$SP'/fd/3' & TP=$!\n" +
                      Until("[ -s run.pid ] && [ \"$(stat -c %s held.txt)\" != 5000 ]") +
                      "kill -TERM $(cat run.pid)\n"
                      "wait $TP\n"
                      "kill $SP\n"
                      "rm run.pid\n",
                  dir.Path());
    if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
    const std::string now = ReadFile(dir.File("held.txt"));
    EXPECT_TRUE(now == old || now == ReadFile(DataFile("svorn_3nodes_exemplars.dat"))) << now.size() << " bytes";
}

// The results of one run are replaced together: a signal that comes while
// the first is renamed into place ends the run only after the last is.
TEST(EndingsTest, ASignalBetweenTwoRenamesEndsTheRunAfterBoth) {
    TempDir dir;
    PutRoleInputs(dir);
    WriteFile(dir.File("out.dat"), "old");
    WriteFile(dir.File("run.par"),
              "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"out.dat\" DestinationFile \"net.nvn\"\n");
    const std::string network = ReadFile(dir.File("net.nvn"));
    const RunResult r = RunScript(std::string(kNeedsStrace) +
                                      "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                                      "-e inject=rename,renameat,renameat2:delay_exit=500000 "
                                      "sh -c 'echo $$ > run.pid; exec netquery run.par' & TP=$!\n" +
                                      Until("[ -s run.pid ] && [ \"$(cat out.dat)\" != old ]") +
                                      "kill -TERM $(cat run.pid)\n"
                                      "wait $TP\n"
                                      "rm run.pid\n",
                                  dir.Path());
    if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
    const bool outReplaced = ReadFile(dir.File("out.dat")) != "old";
    const bool networkReplaced = ReadFile(dir.File("net.nvn")) != network;
    EXPECT_TRUE(outReplaced);
    EXPECT_EQ(networkReplaced, outReplaced) << "the two results of one run belong together";
}
