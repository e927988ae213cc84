/*
 * Builds the folder a file-role test runs in, and runs a program there with an optional file held
 * open on a descriptor. PutRoleInputs fills the folder and FolderContents snapshots it. The
 * runners write run.par, put the held descriptor's number in place of "$FD", and compare the
 * folder before and after a run. A HeldFile must exist before the parameters are written, since
 * its number goes into them, and must outlive the run, so RunRole and ExpectRefusedBeforeAnything
 * keep it on their stack around RunHeld.
 */
#include "support/FileRoles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "support/RunInProcess.h"

namespace TestSupport {

namespace fs = std::filesystem;

void PutRoleInputs(const TempDir& dir) {
    // Names in the folder mapped to fixtures; Fruit.py and Fruit.h are further copies of the SVorn
    // fixture under other extensions.
    const std::map<std::string, std::string> copies = {
        {"net.efn", "efunn_2in_1out.efn"},       {"labels.lab", "labels_2in_1out.lab"},
        {"net.svn", "svorn_3nodes.svn"},         {"Fruit.py", "svorn_3nodes.svn"},
        {"Fruit.h", "svorn_3nodes.svn"},         {"net.nvn", "nvorn_small.nvn"},
        {"train.dat", "nvorn_small_train.dat"},  {"recall.dat", "nvorn_small_recall.dat"},
        {"rules.rul", "rules_fre_2in_1out.rul"}, {"data.dat", "data_two_inputs_one_output.dat"},
    };
    // copy_file with default options throws when the name already exists, so the folder must not
    // yet hold these names.
    for (const auto& [name, fixture] : copies) fs::copy_file(DataFile(fixture), dir.File(name));
    // The target is relative, so the link resolves to net.efn inside the folder wherever the
    // folder lies.
    fs::create_symlink("net.efn", dir.File("link.lbl"));
    // hard.dat and net.svn name one file, so a change through either name shows under both.
    fs::create_hard_link(dir.File("net.svn"), dir.File("hard.dat"));
}

std::map<std::string, std::string> FolderContents(const TempDir& dir) {
    std::map<std::string, std::string> contents;
    // Not recursive: only the folder's own entries are listed.
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        contents[name] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : ReadFile(entry.path().string());
    }
    return contents;
}

namespace {

// `text` with every "$FD" replaced by `fd`.
std::string WithDescriptor(std::string text, int fd) {
    const std::string mark = "$FD", number = std::to_string(fd);
    // The search resumes past the inserted number, so the text is scanned once; with no held file
    // the number is -1.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + number.size()))
        text.replace(at, mark.size(), number);
    return text;
}

// A file of the folder held open for reading while a run lasts.
class HeldFile {
public:
    HeldFile(const TempDir& dir, const std::string& name) : closed_(name == kClosed) {
        if (name.empty()) return;
        // For kClosed, /dev/null is opened only to learn the lowest free number; otherwise O_CREAT
        // makes an absent file empty, so it is in the folder from here on.
        fd_ = closed_ ? open("/dev/null", O_RDONLY | O_CLOEXEC)
                      : open(dir.File(name).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) ADD_FAILURE() << "cannot hold " << name << " open";
        // The lowest free number, left free.
        if (closed_ && fd_ >= 0) close(fd_);
    }
    ~HeldFile() {
        // A kClosed descriptor was already closed in the constructor, so it is not closed again.
        if (fd_ >= 0 && !closed_) close(fd_);
    }
    // Copying is deleted, since two owners would close the same descriptor.
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    int Descriptor() const { return fd_; }

private:
    bool closed_;
    int fd_ = -1;
};

RunResult RunHeld(const TempDir& dir, const Shell::Program& program, const RoleRun& run, const HeldFile& held) {
    // Written with the number in place, since the program reads the parameters while it runs.
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), WithDescriptor(run.parameters, held.Descriptor()));
    // Each argument gets the same substitution as the parameters.
    std::vector<std::string> args = run.args.empty() ? std::vector<std::string>{"run.par"} : run.args;
    for (std::string& arg : args) arg = WithDescriptor(arg, held.Descriptor());
    return RunInProcess("program", program, args, dir.Path());
}

}  // namespace

RunResult RunRole(const TempDir& dir, const Shell::Program& program, const RoleRun& run) {
    const HeldFile held(dir, run.held);
    return RunHeld(dir, program, run, held);
}

void ExpectRefusedBeforeAnything(const Shell::Program& program, const std::vector<RoleRefusal>& cases) {
    for (const RoleRefusal& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        PutRoleInputs(dir);
        // Opened before the snapshot, so a file it creates is part of what the run must leave
        // unchanged.
        const HeldFile held(dir, c.run.held);
        // Written here as well as in RunHeld, so the snapshot already holds run.par with the text
        // the run will see.
        if (!c.run.parameters.empty())
            WriteFile(dir.File("run.par"), WithDescriptor(c.run.parameters, held.Descriptor()));
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunHeld(dir, program, c.run, held);
        EXPECT_EQ(r.status, 1);
        // The expected message gets the same descriptor number the run saw.
        EXPECT_EQ(r.err, WithDescriptor(c.err, held.Descriptor()));
        EXPECT_EQ(r.out, "");
        // Every input as it was; nothing made, no temporary file left.
        EXPECT_EQ(FolderContents(dir), before);
    }
}

void ExpectAccepted(const TempDir& dir, const Shell::Program& program, const RoleRun& run, const std::string& network) {
    SCOPED_TRACE(run.parameters);
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), run.parameters);
    // Taken after run.par is written, so only the named network may differ afterwards.
    std::map<std::string, std::string> expected = FolderContents(dir);
    const RunResult r = RunRole(dir, program, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (!network.empty()) expected["net.nvn"] = ReadFile(DataFile(network));
    EXPECT_EQ(FolderContents(dir), expected);
}

}  // namespace TestSupport
