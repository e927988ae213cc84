// How runs end from outside: every signal that ends a program, the file size
// limit, signals at the moments that matter (between two renames, once a
// stream is written out, while a file is written in place) and a rename
// that fails after another, made so by strace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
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
using TestSupport::TempDir;
using TestSupport::WriteFile;

// A script's first lines: "skip" and an end when strace cannot hold a run.
// A sanitizer build's leak check cannot run in a traced program, which
// ends normally in some of these runs.
const char kNeedsStrace[] =
    "command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null || { echo skip; exit 0; }\n"
    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";

// Waits until `test` holds, for at most five seconds.
std::string Until(const std::string& test) {
    return "i=0; until " + test + "; do sleep 0.01; i=$((i+1)); [ $i -lt 500 ] || break; done\n";
}

// netlearn's parameters: net.nvn trained on `training` into trained.nvn,
// the log to standard output unless `more` names a LogFile.
std::string Learn(const std::string& more = std::string(), const std::string& training = "train.dat") {
    return "WeightFile \"net.nvn\" DestinationFile \"trained.nvn\" TrainingFile \"" + training +
           "\" Epochs 1 RecallMethod \"OneOfN\" SensitivityThreshold 0.6 ErrorThreshold 0.5 "
           "LearningRateOne 0.5 LearningRateTwo 0.5 RuleClustering \"Linear\"\n" +
           more;
}

// A run with more than one result, each already there as "old", and a
// script that runs it as a program would be run.
struct MultiResultRun {
    std::string program;
    std::string parameters;  // into run.par, when not empty
    std::string command;     // after the program's name
    std::vector<std::string> results;
};

std::vector<MultiResultRun> MultiResultRuns() {
    return {
        {"netquery",
         "WeightFile \"net.nvn\" RecallFile \"recall.dat\" OutputFile \"out.dat\" DestinationFile \"net.nvn\"\n",
         "run.par",
         {"out.dat", "net.nvn"}},
        {"netlearn", Learn("LogFile \"train.log\"\n"), "run.par", {"train.log", "trained.nvn"}},
        {"shapeset",
         "LabelFile \"labels.lab\" MFType \"Triangular\" InputMFSetFile \"in.mf\" OutputMFSetFile \"out.mf\"\n",
         "run.par",
         {"in.mf", "out.mf"}},
        {"netemit", "", "net.svn Fruit CPP", {"Fruit.h", "Fruit.cpp"}},
    };
}

// The file each result of `run` names in `dir`, by its inode: a result
// replaced is a new file.
std::map<std::string, std::string> Results(const TempDir& dir, const MultiResultRun& run) {
    std::map<std::string, std::string> files;
    for (const std::string& name : run.results) {
        struct stat st;
        files[name] = stat(dir.File(name).c_str(), &st) == 0 ? std::to_string(st.st_ino) : "none";
    }
    return files;
}

// A folder of the inputs with `run`'s results there (each "old" but the
// network netquery replaces), and its parameter file.
void PutMultiResultRun(const TempDir& dir, const MultiResultRun& run) {
    PutRoleInputs(dir);
    for (const std::string& name : run.results) {
        if (!TestSupport::FileExists(dir.File(name))) WriteFile(dir.File(name), "old");
    }
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), run.parameters);
}

// The names in the folder `path`, in order.
std::vector<std::string> Names(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The role inputs in `dir`, which every user may read, and in it the
// folder `folder` of `mode` (01777: one every user may add to), owned by
// `owner` (and its group of the same number) where that is not the user.
bool PutRunFolder(const TempDir& dir, const std::string& folder, mode_t mode, uid_t owner = geteuid()) {
    PutRoleInputs(dir);
    const std::string path = dir.File(folder);
    return chmod(dir.Path().c_str(), 0755) == 0 && mkdir(path.c_str(), mode) == 0 && chmod(path.c_str(), mode) == 0 &&
           (owner == geteuid() || chown(path.c_str(), owner, owner) == 0);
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
        WriteFile(dir.File("run.par"), Learn("LogFile \"train.log\"\n", "train.fifo"));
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
// the first is renamed into place ends the run only after the last is, for
// every program with more than one result (netlearn's log with its
// network too).
TEST(EndingsTest, ASignalBetweenTwoRenamesEndsTheRunAfterBoth) {
    for (const MultiResultRun& run : MultiResultRuns()) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        PutMultiResultRun(dir, run);
        const std::map<std::string, std::string> before = Results(dir, run);
        std::string replaced;
        for (const std::string& name : run.results)
            replaced += "[ \"$(stat -c %i " + name + ")\" != " + before.at(name) + " ] || ";
        const RunResult r = RunScript(std::string(kNeedsStrace) +
                                          "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                                          "-e inject=rename,renameat,renameat2:delay_exit=300000 "
                                          "sh -c 'echo $$ > run.pid; exec " +
                                          run.program + " " + run.command + "' & TP=$!\n" +
                                          Until("[ -s run.pid ] && { " + replaced + "false; }") +
                                          "kill -TERM $(cat run.pid)\n"
                                          "wait $TP\n"
                                          "rm run.pid\n",
                                      dir.Path());
        if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
        const std::map<std::string, std::string> after = Results(dir, run);
        for (const std::string& name : run.results)
            EXPECT_NE(after.at(name), before.at(name)) << name << ": the results of one run belong together";
    }
}

// A signal that comes once a stream result is written out (netlearn's log
// to standard output, into a pipe or a file) ends the run only after the
// network is renamed into place: the log never goes out without it. strace
// holds the run at the end of each write while the signal is sent.
TEST(EndingsTest, ASignalAfterALogIsWrittenOutEndsTheRunAfterTheNetwork) {
    // Standard output named, so that strace delays the writes there alone:
    // a FIFO that cat copies into got.log, or got.log itself.
    for (const std::string out : {"out.fifo", "got.log"}) {
        SCOPED_TRACE(out);
        TempDir dir;
        PutRoleInputs(dir);
        WriteFile(dir.File("trained.nvn"), "old");
        WriteFile(dir.File("run.par"), Learn());
        const std::string open = out == "out.fifo" ? "mkfifo out.fifo; cat out.fifo > got.log &\n" : ": > got.log\n";
        const RunResult r = RunScript(std::string(kNeedsStrace) + open + "strace -f -qq -o /dev/null -P " + out +
                                          " -e trace=write -e inject=write:delay_exit=300000 "
                                          "sh -c 'echo $$ > run.pid; exec netlearn run.par' > " +
                                          out + " &\n" + Until("[ -s run.pid ] && [ -s got.log ]") +
                                          "kill -TERM $(cat run.pid)\n"
                                          "wait\n"
                                          "rm -f run.pid out.fifo\n",
                                      dir.Path());
        if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
        ASSERT_EQ(ReadFile(dir.File("got.log")), ReadFile(DataFile("nvorn_small_train.log")));
        EXPECT_EQ(ReadFile(dir.File("trained.nvn")), ReadFile(DataFile("nvorn_small_trained.nvn")))
            << "the log went out without its network";
    }
}

// A rename that fails after another result was put in place takes that one
// back: the run fails, and every result is as it was. strace makes the
// second rename fail.
TEST(EndingsTest, ARenameThatFailsAfterAnotherLeavesEveryResultAsItWas) {
    for (const MultiResultRun& run : MultiResultRuns()) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        PutMultiResultRun(dir, run);
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunScript(std::string(kNeedsStrace) +
                                          "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                                          "-e inject=rename,renameat,renameat2:error=EIO:when=2 " +
                                          run.program + " " + run.command + " 2>&1; echo $?\n",
                                      dir.Path());
        if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
        const std::string lead = run.program == "netlearn" ? "\n" : "";
        EXPECT_EQ(r.out, lead + "Unable to write file " + run.results[1] + ": Input/output error\n1\n");
        EXPECT_EQ(FolderContents(dir), before);
    }
}

// A run whose network cannot be written writes nothing of its log into a
// stream either: the log to standard output, or to a file named through
// it, is one of the run's results.
TEST(EndingsTest, ALogToAStreamWaitsForTheNetwork) {
    for (const std::string& log : {std::string(), std::string("LogFile \"/dev/stdout\"\n")}) {
        SCOPED_TRACE(log);
        TempDir dir;
        PutRoleInputs(dir);
        WriteFile(dir.File("run.par"), Learn(log));
        WriteFile(dir.File("trained.nvn"), "old");
        const std::map<std::string, std::string> before = FolderContents(dir);
        // The network is larger than the limit's one block.
        const RunResult r = RunScript("( ulimit -f 1; netlearn run.par >> all.log 2>&1; echo $? )\n", dir.Path());
        EXPECT_EQ(r.out, "1\n");
        EXPECT_EQ(ReadFile(dir.File("all.log")), "\nUnable to write file trained.nvn: File too large\n");
        std::map<std::string, std::string> after = FolderContents(dir);
        after.erase("all.log");
        EXPECT_EQ(after, before);
    }
}

// A rename that cannot be taken back (every rename from the second on
// fails, the put-back too) removes nothing the run replaced: the first
// result is new, the file it replaced stays under the temporary name, and
// the run's error says so and where, for every program with more than one
// result.
TEST(EndingsTest, APutBackThatFailsKeepsWhatTheRunReplacedAndSaysWhere) {
    for (const MultiResultRun& run : MultiResultRuns()) {
        SCOPED_TRACE(run.program);
        TempDir dir;
        PutMultiResultRun(dir, run);
        const std::string& first = run.results[0];
        const std::string& second = run.results[1];
        const std::string oldFirst = ReadFile(dir.File(first));
        const std::string oldSecond = ReadFile(dir.File(second));
        const RunResult r = RunScript(std::string(kNeedsStrace) +
                                          "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                                          "-e inject=rename,renameat,renameat2:error=EIO:when=2+ " +
                                          run.program + " " + run.command + " 2>&1; echo $?\n",
                                      dir.Path());
        if (r.out == "skip\n") GTEST_SKIP() << "strace cannot hold a run here";
        const std::string lead = run.program == "netlearn" ? "\n" : "";
        const std::string head =
            lead + "Unable to write file " + second + ": Input/output error; " + first + " is new; its old text is in ";
        ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
        const std::string kept = r.out.substr(head.size(), r.out.find('\n', head.size()) - head.size());
        EXPECT_EQ(r.out, head + kept + "\n1\n");
        EXPECT_EQ(kept.substr(0, first.size() + 4), first + ".tmp");
        EXPECT_EQ(ReadFile(dir.File(kept)), oldFirst);
        EXPECT_NE(ReadFile(dir.File(first)), oldFirst);
        EXPECT_EQ(ReadFile(dir.File(second)), oldSecond);
        std::map<std::string, std::string> left = FolderContents(dir);
        for (const std::string& name : {first, second, kept}) left.erase(name);
        for (const auto& [name, text] : left) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

// An attribute that root sets while the run works (once every result is
// opened, strace holding the run in each flush of a temporary file) is
// judged before anything is renamed or written out: a last result made
// immutable fails the run with every result as it was, no temporary file,
// and nothing of netlearn's log written to standard output; a folder made
// append-only fails it too, and the temporary files that the folder keeps
// are named.
TEST(EndingsTest, AnAttributeSetDuringTheRunFailsItBeforeAnyResultIsReplaced) {
    std::vector<MultiResultRun> runs = MultiResultRuns();
    runs.push_back({"netlearn", Learn(), "run.par > out.log", {"trained.nvn"}});
    for (const std::string attribute : {"+i", "+a"}) {
        for (const MultiResultRun& run : runs) {
            SCOPED_TRACE(run.program + " " + run.command + " " + attribute);
            TempDir dir;
            PutMultiResultRun(dir, run);
            const std::map<std::string, std::string> before = FolderContents(dir);
            const std::string what = attribute == "+i" ? run.results.back() : ".";
            const std::string off = "chattr -" + attribute.substr(1) + " " + what;
            const RunResult r =
                RunScript(std::string(kNeedsStrace) + "chattr " + attribute + " " + what + " 2>/dev/null && " + off +
                              " || { echo skip; exit 0; }\n" +
                              "strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_exit=1000000 " +
                              run.program + " " + run.command + " 2> err.txt & TP=$!\n" +
                              Until("ls | grep -q '^" + run.results.back() + "\\.tmp'") + "chattr " + attribute + " " +
                              what + "\n" + "wait $TP; echo $?\n" + off + "\n",
                          dir.Path());
            if (r.out == "skip\n") GTEST_SKIP() << "strace or chattr cannot be used here";
            EXPECT_EQ(r.out, "1\n");
            const std::string lead = run.program == "netlearn" ? "\n" : "";
            std::map<std::string, std::string> after = FolderContents(dir);
            const std::string err = after["err.txt"];
            after.erase("err.txt");
            if (after.count("out.log")) {
                EXPECT_EQ(after["out.log"], "") << "the log went out without its network";
                after.erase("out.log");
            }
            if (attribute == "+i") {
                EXPECT_EQ(err, lead + "Unable to write file " + what + ": Operation not permitted\n");
                EXPECT_EQ(after, before);
                continue;
            }
            // Every temporary file stays in the append-only folder, named.
            std::string expected = lead + "Unable to write file " + run.results[0] + ": Operation not permitted";
            for (const std::string& result : run.results) {
                std::string temp;
                for (const auto& entry : after) {
                    if (entry.first.rfind(result + ".tmp", 0) == 0) temp = entry.first;
                }
                ASSERT_FALSE(temp.empty()) << result;
                expected += "; the temporary file " + temp + " is left: Operation not permitted";
                after.erase(temp);
            }
            EXPECT_EQ(err, expected + "\n");
            EXPECT_EQ(after, before);
        }
    }
}

// A name that was free when the run began and is taken while it works is
// judged when the result is published, as it would have been at the start.
// Root's result does not replace the file another user made meanwhile in a
// shared sticky folder, whether it was made before the results are judged
// again (strace holds the run in the flush of its temporary file) or just
// before the rename (held in the rename itself): the run fails with the
// reason, the other user's file stays, and no temporary file is left. Root's
// own file, made meanwhile in root's folder, is replaced.
TEST(EndingsTest, ANameTakenDuringTheRunIsJudgedWhenTheResultIsPublished) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root, with another user's file";
    struct Moment {
        std::string call;
        long number;
        std::string inject;
    };
    const Moment moments[] = {{"fsync", SYS_fsync, "delay_exit"}, {"renameat2", SYS_renameat2, "delay_enter"}};
    const std::string exemplars = ReadFile(DataFile("svorn_3nodes_exemplars.dat"));
    for (const Moment& m : moments) {
        for (bool shared : {true, false}) {
            SCOPED_TRACE(m.call + (shared ? ", another user in a shared folder" : ", root in its own folder"));
            TempDir dir;
            ASSERT_TRUE(PutRunFolder(dir, "out", shared ? 01777 : 0755));
            const std::string take = shared ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                                              "sh -c 'echo theirs > out/new.dat'\n"
                                            : "echo mine > out/new.dat\n";
            const RunResult r = RunScript(
                std::string(kNeedsStrace) + "command -v setpriv >/dev/null || { echo skip; exit 0; }\n" +
                    "strace -f -qq -o /dev/null -e trace=" + m.call + " -e inject=" + m.call + ":" + m.inject +
                    "=500000 sh -c 'echo $$ > run.pid; exec protolist net.svn out/new.dat' 2> err.txt & TP=$!\n" +
                    Until("[ -s run.pid ] && [ \"$(cut -d' ' -f1 /proc/$(cat run.pid)/syscall 2>/dev/null)\" = " +
                          std::to_string(m.number) + " ]") +
                    take + "wait $TP; echo $?\nrm run.pid\n",
                dir.Path());
            if (r.out == "skip\n") GTEST_SKIP() << "strace or setpriv cannot be used here";
            const std::vector<std::string> left = Names(dir.File("out"));
            EXPECT_EQ(left, std::vector<std::string>{"new.dat"});
            struct stat st;
            ASSERT_EQ(stat(dir.File("out/new.dat").c_str(), &st), 0);
            if (shared) {
                EXPECT_EQ(r.out, "1\n");
                EXPECT_EQ(ReadFile(dir.File("err.txt")), "Unable to write file out/new.dat: Permission denied\n");
                EXPECT_EQ(ReadFile(dir.File("out/new.dat")), "theirs\n");
                EXPECT_EQ(st.st_uid, 65534u);
            } else {
                EXPECT_EQ(r.out, "0\n");
                EXPECT_EQ(ReadFile(dir.File("err.txt")), "");
                EXPECT_EQ(ReadFile(dir.File("out/new.dat")), exemplars);
            }
        }
    }
}

namespace {

// A script's lines that start protolist on net.svn into `target` under
// strace `(options)`, with its error stream into err.txt, and wait until it
// is held in the call `number` (or in a call whose number an injected error
// took), as TP.
std::string HeldProtolist(const std::string& options, const std::string& target, long number) {
    return "strace -f -qq -o /dev/null " + options + " sh -c 'echo $$ > run.pid; exec protolist net.svn " + target +
           "' 2> err.txt & TP=$!\n" +
           Until("[ -s run.pid ] && c=$(cut -d' ' -f1 /proc/$(cat run.pid)/syscall 2>/dev/null) && { [ \"$c\" = " +
                 std::to_string(number) + " ] || [ \"$c\" = -1 ]; }");
}

// The lines that run `command` as the ordinary user in the folder `folder`.
std::string AsNobody(const std::string& folder, const std::string& command) {
    return "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cd " + folder + " && " + command + "'\n";
}

const char kNeedsSetpriv[] = "command -v setpriv >/dev/null || { echo skip; exit 0; }\n";

// A file's owner, group, mode and text, as ls and cat tell them.
std::string Whole(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "none";
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777) +
           " " + ReadFile(path);
}

}  // namespace

// Root writes into a shared folder of another user, who may rename every
// entry there, and who moves the names while each rename is held: the
// target is replaced while the result is exchanged into place, and while
// the file that came out is put back a third user's private file is
// planted under the name. The run fails and says so; nothing of that file
// changes (owner, mode, text), no file of the other user's is removed, and
// the run's result stays where that user moved it (the second move once
// the exchange brought the new file out). The same when the name
// is moved and made anew ten times, one rename after another.
TEST(EndingsTest, AFileSwappedInWhileTheRunPutsANameBackIsLeftAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root, with other users' files";
    const std::string exemplars = ReadFile(DataFile("svorn_3nodes_exemplars.dat"));
    TempDir dir;
    ASSERT_TRUE(PutRunFolder(dir, "shared", 01777, 65534));
    WriteFile(dir.File("shared/out.dat"), "N0\n");
    ASSERT_EQ(chown(dir.File("shared/out.dat").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.File("shared/out.dat").c_str(), 0666), 0);
    WriteFile(dir.File("shared/dfile"), "DAEMON-SECRET\n");
    ASSERT_EQ(chown(dir.File("shared/dfile").c_str(), 1, 1), 0);
    ASSERT_EQ(chmod(dir.File("shared/dfile").c_str(), 0600), 0);
    const std::string secret = Whole(dir.File("shared/dfile"));
    const RunResult r =
        RunScript(std::string(kNeedsStrace) + kNeedsSetpriv +
                      HeldProtolist("-e trace=renameat2 -e inject=renameat2:delay_enter=1000000:when=1..2",
                                    "shared/out.dat", SYS_renameat2) +
                      AsNobody("shared", "mv out.dat keep1 && echo N1 > out.dat") +
                      Until("cat shared/out.dat.tmp* 2>/dev/null | grep -q N1") +
                      AsNobody("shared", "mv out.dat keep2 && mv dfile out.dat") + "wait $TP; echo $?\n",
                  dir.Path());
    if (r.out == "skip\n") GTEST_SKIP() << "strace or setpriv cannot be used here";
    EXPECT_EQ(r.out, "1\n");
    std::vector<std::string> left = Names(dir.File("shared"));
    ASSERT_EQ(left.size(), 4u);
    const std::string temp = left[3];
    ASSERT_EQ(left, (std::vector<std::string>{"keep1", "keep2", "out.dat", temp}));
    EXPECT_EQ(ReadFile(dir.File("err.txt")),
              "Unable to write file shared/out.dat: another file took its name during the run; the result for "
              "shared/out.dat was moved elsewhere during the run; shared/" +
                  temp + " holds a file the run did not make\n");
    EXPECT_EQ(Whole(dir.File("shared/" + temp)), secret);
    EXPECT_EQ(ReadFile(dir.File("shared/keep1")), "N0\n");
    EXPECT_EQ(ReadFile(dir.File("shared/out.dat")), "N1\n");
    EXPECT_EQ(ReadFile(dir.File("shared/keep2")), exemplars);

    // Ten times, each rename held half a second: every file the other user
    // made is still there.
    TempDir again;
    ASSERT_TRUE(PutRunFolder(again, "shared", 01777, 65534));
    const RunResult ten = RunScript(std::string(kNeedsStrace) + AsNobody("shared", "echo N0 > out.dat") +
                                        HeldProtolist("-e trace=renameat2 -e inject=renameat2:delay_enter=500000",
                                                      "shared/out.dat", SYS_renameat2) +
                                        "for i in 1 2 3 4 5 6 7 8 9 10; do export i\n" +
                                        AsNobody("shared", "mv out.dat keep$i && echo N$i > out.dat") +
                                        "sleep 0.5; done\n" + "wait $TP; echo $?\n",
                                    again.Path());
    // Moves that a slow machine spaces out may leave the run a moment to
    // succeed: it then replaces the one file it judged, and no other.
    ASSERT_TRUE(ten.out == "1\n" || ten.out == "0\n") << ten.out;
    std::size_t kept = 0;
    for (const std::string& name : Names(again.File("shared"))) {
        const std::string text = ReadFile(again.File("shared/" + name));
        if (text != exemplars) ++kept;
    }
    EXPECT_EQ(kept, ten.out == "1\n" ? 11u : 10u);
}

// On a file system whose renames can neither keep a name from being taken
// nor swap two names (EINVAL), a name free when the run began is taken by
// a call that fails where a name exists: a file another user made there
// while the run waited is judged as any file found at the start and stays,
// and without interference the result is put in place (by a hard link, or,
// without hard links, by an empty file of the run's own that the rename
// replaces), leaving no temporary file. A name that held a file is judged
// just before the plain rename.
TEST(EndingsTest, WithoutRenamesThatKeepANameAFreeNameIsNeverReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "runs as root, with another user's file";
    const std::string exemplars = ReadFile(DataFile("svorn_3nodes_exemplars.dat"));
    struct Case {
        std::string name;
        std::string options;
        bool exists;  // out/new.dat is root's own when the run begins
        bool taken;   // the other user makes it while the run waits
        std::string err;
    };
    const std::string einval = "-e trace=renameat2 -e inject=renameat2:error=EINVAL:delay_enter=1000000:when=1 ";
    const std::string never = "-e trace=renameat2,linkat -e inject=renameat2:error=EINVAL:delay_enter=1000000 ";
    const Case cases[] = {
        {"the name taken while the run waits", einval, false, true,
         "Unable to write file out/new.dat: Permission denied\n"},
        {"a free name, by a hard link", never, false, false, ""},
        {"a free name, without hard links", never + "-e inject=linkat:error=EPERM ", false, false, ""},
        {"a name that held the user's own file", never, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_TRUE(PutRunFolder(dir, "out", 01777));
        if (c.exists) WriteFile(dir.File("out/new.dat"), "old\n");
        const RunResult r = RunScript(
            std::string(kNeedsStrace) + kNeedsSetpriv + HeldProtolist(c.options, "out/new.dat", SYS_renameat2) +
                (c.taken ? AsNobody("out", "echo theirs > new.dat") : std::string()) + "wait $TP; echo $?\n",
            dir.Path());
        if (r.out == "skip\n") GTEST_SKIP() << "strace or setpriv cannot be used here";
        EXPECT_EQ(r.out, c.err.empty() ? "0\n" : "1\n");
        EXPECT_EQ(ReadFile(dir.File("err.txt")), c.err);
        EXPECT_EQ(Names(dir.File("out")), std::vector<std::string>{"new.dat"});
        EXPECT_EQ(ReadFile(dir.File("out/new.dat")), c.taken ? "theirs\n" : exemplars);
    }
}

// An old file that cannot be removed once every result is in place (every
// removal refused, or the folder made append-only just before) leaves the
// run a success, and the warnings name each file left under its temporary
// name and why.
TEST(EndingsTest, AnOldFileThatCannotBeRemovedIsNamed) {
    for (const bool appendOnly : {false, true}) {
        for (const MultiResultRun& run : MultiResultRuns()) {
            SCOPED_TRACE(run.program + (appendOnly ? ", the folder made append-only" : ", every removal refused"));
            // The folder is made append-only while the first removal is held;
            // a machine so slow that the run went on before that is tried again.
            const std::string script =
                appendOnly ? "chattr +a . 2>/dev/null && chattr -a . || { echo skip; exit 0; }\n"
                             "strace -f -qq -o /dev/null -e trace=unlink,unlinkat "
                             "-e inject=unlink,unlinkat:delay_enter=1500000:when=1 sh -c 'echo $$ > run.pid; exec " +
                                 run.program + " " + run.command + "' 2> err.txt & TP=$!\n" +
                                 Until("[ -s run.pid ] && grep -qs '^263 \\|^87 ' /proc/$(cat run.pid)/syscall") +
                                 "chattr +a .\n"
                                 "grep -qs '^263 \\|^87 ' /proc/$(cat run.pid)/syscall; held=$?\n"
                                 "wait $TP; s=$?; chattr -a .; rm -f run.pid\n"
                                 "[ $held = 0 ] && echo $s || echo late\n"
                           : "strace -f -qq -o /dev/null -e trace=unlink,unlinkat "
                             "-e inject=unlink,unlinkat:error=EPERM " +
                                 run.program + " " + run.command + " 2> err.txt; echo $?\n";
            std::unique_ptr<TempDir> folder;
            std::map<std::string, std::string> old;
            RunResult r;
            for (int attempt = 0; attempt < 5 && (attempt == 0 || r.out == "late\n"); ++attempt) {
                folder = std::make_unique<TempDir>();
                PutMultiResultRun(*folder, run);
                for (const std::string& result : run.results) old[result] = ReadFile(folder->File(result));
                r = RunScript(std::string(kNeedsStrace) + script, folder->Path());
            }
            const TempDir& dir = *folder;
            if (r.out == "skip\n") GTEST_SKIP() << "strace or chattr cannot be used here";
            EXPECT_EQ(r.out, "0\n");
            std::map<std::string, std::string> after = FolderContents(dir);
            std::string expected;
            for (const std::string& result : run.results) {
                std::string temp;
                for (const auto& entry : after) {
                    if (entry.first.rfind(result + ".tmp", 0) == 0) temp = entry.first;
                }
                ASSERT_FALSE(temp.empty()) << result;
                EXPECT_EQ(after[temp], old[result]);
                EXPECT_NE(after[result], old[result]);
                expected +=
                    "!Warning: " + result + " is new; its old text is in " + temp + ": Operation not permitted\n";
            }
            EXPECT_EQ(after["err.txt"], expected);
        }
    }
}
