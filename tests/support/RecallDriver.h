// Compiles and runs generated recall classes with the real compilers and
// interpreters (g++, mcs/mono, javac/java, python3, php), warnings taken as
// errors (C++ built in g++'s default mode, as a user builds it, and held to
// the ISO standard): a driver program recalls each call's input through its
// class and prints the outputs.
//
//   TempDir dir;   // holds Fruit.java, written by the code under test
//   DriverRun run = RunRecallDriver(dir, TRecallSource::Java, {"Fruit"}, {{"Fruit", {0.8, 0.8}}});
//   if (run.skipped) GTEST_SKIP() << run.log;
//   ASSERT_TRUE(run.ok) << run.log;
//   run.outputs[0] ...
#ifndef TESTS_SUPPORT_RECALLDRIVER_H
#define TESTS_SUPPORT_RECALLDRIVER_H

#include <string>
#include <vector>

#include "Vorn/SVorn/RecallSource.h"
#include "support/RunProgram.h"

namespace TestSupport {

struct RecallCall {
    std::string className;
    std::vector<double> input;
};

struct DriverRun {
    bool skipped = false;                      // the language's tools are not installed (log says which)
    bool ok = false;                           // built and ran with status 0
    std::string log;                           // the tools' output on failure, the driver's output otherwise
    std::vector<std::vector<double>> outputs;  // one list per call, nine decimals
};

// The classes named in `classes` stand in `dir` as the generator names
// their files; the driver and its build products are written there too.
DriverRun RunRecallDriver(const TempDir& dir, TRecallSource::Language language, const std::vector<std::string>& classes,
                          const std::vector<RecallCall>& calls);

// Whether `tool` (a name on the path, or a path) can be run.
bool HaveTool(const std::string& tool);

struct ShellResult {
    int status;
    std::string output;  // standard output and error
};

// Runs a shell command in `dir`.
ShellResult RunShell(const TempDir& dir, const std::string& command);

// The Python the drivers run: Debian's /usr/bin/python3 where it stands,
// as the generator's list of modules built into Python is that one's;
// otherwise the first python3 on the path.
std::string PythonInterpreter();

// "a, b, c" in the syntax of an array literal, every digit kept.
std::string ListLiteral(const std::vector<double>& values);

}  // namespace TestSupport

#endif
