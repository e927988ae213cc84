// Runs of a program that name a result file the same file as one of its
// inputs or as another of its results, in a folder of the inputs such runs
// may name.
#ifndef TESTS_SUPPORT_FILEROLES_H
#define TESTS_SUPPORT_FILEROLES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Programs/ProgramShell.h"
#include "support/RunProgram.h"

namespace TestSupport {

// The arguments after the program's name; "run.par" when empty, with the
// parameters written to it. When `held` names a file of the folder, the run
// holds it open for reading on a descriptor of its own (as a shell's
// "3<file" does; an absent one is made empty, to be written later), and
// "$FD" in the arguments, the parameters and the expected message stands
// for that descriptor's number. When `held` is kClosed, "$FD" is the number
// of a descriptor that is not open (as after a shell's "3>&-"): the lowest
// free one, which the first file the run opens takes.
struct RoleRun {
    RoleRun(std::vector<std::string> args, std::string parameters, std::string held = std::string())
        : args(std::move(args)), parameters(std::move(parameters)), held(std::move(held)) {}

    std::vector<std::string> args;
    std::string parameters;
    std::string held;
};

inline const std::string kClosed = "<closed>";

// A run that is refused with `err`.
struct RoleRefusal {
    RoleRun run;
    std::string err;
};

// Puts into `dir` the inputs a run may name, by their names there: net.efn,
// labels.lab, net.svn (also as Fruit.py and Fruit.h), net.nvn, train.dat,
// recall.dat, rules.rul and data.dat; link.lbl is a symbolic link to net.efn
// and hard.dat a hard link to net.svn.
void PutRoleInputs(const TempDir& dir);

// What the folder holds: every name with its text (a link with what it
// points to).
std::map<std::string, std::string> FolderContents(const TempDir& dir);

// Runs `program` in `dir` as `run` says.
RunResult RunRole(const TempDir& dir, const Shell::Program& program, const RoleRun& run);

// Runs each case in a fresh folder of the inputs: it must fail with the
// case's message alone and leave every input as it was, make nothing and
// leave no temporary file.
void ExpectRefusedBeforeAnything(const Shell::Program& program, const std::vector<RoleRefusal>& cases);

// Runs `program` in `dir`: it must succeed without a message and leave the
// folder as it was, except that net.nvn holds the fixture `network` when one
// is named.
void ExpectAccepted(const TempDir& dir, const Shell::Program& program, const RoleRun& run,
                    const std::string& network = std::string());

}  // namespace TestSupport

#endif
