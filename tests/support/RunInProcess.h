// Runs a program's body in this process, as its main would (Shell::Run),
// from a working folder, and captures what it writes and its exit status.
#ifndef TESTS_SUPPORT_RUNINPROCESS_H
#define TESTS_SUPPORT_RUNINPROCESS_H

#include <string>
#include <vector>

#include "Programs/ProgramShell.h"
#include "support/RunProgram.h"

namespace TestSupport {

// `args` are the arguments after the program's name; relative names are
// taken from `workDir`, which is the working folder for the run only.
RunResult RunInProcess(const std::string& name, const Shell::Program& program, const std::vector<std::string>& args,
                       const std::string& workDir = ".");

}  // namespace TestSupport

#endif
