#include "support/FileRoles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunInProcess.h"

namespace TestSupport {

namespace fs = std::filesystem;

void PutRoleInputs(const TempDir& dir) {
    const std::map<std::string, std::string> copies = {
        {"net.efn", "efunn_2in_1out.efn"},       {"labels.lab", "labels_2in_1out.lab"},
        {"net.svn", "svorn_3nodes.svn"},         {"Fruit.py", "svorn_3nodes.svn"},
        {"Fruit.h", "svorn_3nodes.svn"},         {"net.nvn", "nvorn_small.nvn"},
        {"train.dat", "nvorn_small_train.dat"},  {"recall.dat", "nvorn_small_recall.dat"},
        {"rules.rul", "rules_fre_2in_1out.rul"}, {"data.dat", "data_two_inputs_one_output.dat"},
    };
    for (const auto& [name, fixture] : copies) fs::copy_file(DataFile(fixture), dir.File(name));
    fs::create_symlink("net.efn", dir.File("link.lbl"));
    fs::create_hard_link(dir.File("net.svn"), dir.File("hard.dat"));
}

std::map<std::string, std::string> FolderContents(const TempDir& dir) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        contents[name] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : ReadFile(entry.path().string());
    }
    return contents;
}

RunResult RunRole(const TempDir& dir, const Shell::Program& program, const RoleRun& run) {
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), run.parameters);
    const std::vector<std::string> args = run.args.empty() ? std::vector<std::string>{"run.par"} : run.args;
    return RunInProcess("program", program, args, dir.Path());
}

void ExpectRefusedBeforeAnything(const Shell::Program& program, const std::vector<RoleRefusal>& cases) {
    for (const RoleRefusal& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        PutRoleInputs(dir);
        if (!c.run.parameters.empty()) WriteFile(dir.File("run.par"), c.run.parameters);
        const std::map<std::string, std::string> before = FolderContents(dir);
        const RunResult r = RunRole(dir, program, c.run);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // Every input as it was; nothing made, no temporary file left.
        EXPECT_EQ(FolderContents(dir), before);
    }
}

void ExpectAccepted(const TempDir& dir, const Shell::Program& program, const RoleRun& run, const std::string& network) {
    SCOPED_TRACE(run.parameters);
    if (!run.parameters.empty()) WriteFile(dir.File("run.par"), run.parameters);
    std::map<std::string, std::string> expected = FolderContents(dir);
    const RunResult r = RunRole(dir, program, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (!network.empty()) expected["net.nvn"] = ReadFile(DataFile(network));
    EXPECT_EQ(FolderContents(dir), expected);
}

}  // namespace TestSupport
