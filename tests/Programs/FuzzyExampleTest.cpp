// The fuzzy road of the worked examples as one command: examples/fuzzy/run.sh,
// run on a copy of the example folder with the built programs, writes every
// artefact into results/ and says where each is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::TempDir;

// Joins the compile-time TOOLBOX_SOURCE_DIR with examples/fuzzy/, so the test reads the example
// files from the source tree wherever the binary runs.
std::string Example(const std::string& name) { return std::string(TOOLBOX_SOURCE_DIR) + "/examples/fuzzy/" + name; }

TEST(FuzzyExampleTest, RunShTakesTheWholeRoadAndSaysWhereEachArtefactIs) {
    TempDir dir;
    // The script runs on copies in the temporary folder, so its results/ folder lands there and
    // not in the source tree.
    for (const char* name : {"run.sh", "iris-fuzzynew.par", "shapeset.par"})
        std::filesystem::copy_file(Example(name), dir.File(name));
    // The built-programs folder is the script's only argument, both output streams go to files for
    // later checks, and stdin comes from /dev/null so nothing can wait for input.
    const std::string command = "bash '" + dir.File("run.sh") + "' '" + std::string(TOOLBOX_BIN_DIR) + "' > '" +
                                dir.File("stdout") + "' 2> '" + dir.File("stderr") + "' < /dev/null";
    const int status = std::system(command.c_str());
    // If the script exits non-zero, its stderr is shown as the failure message.
    ASSERT_EQ(status, 0) << ReadFile(dir.File("stderr"));
    EXPECT_EQ(ReadFile(dir.File("stderr")), "");

    // The trailing slash lets each file name be appended directly.
    const std::string results = dir.File("results/");
    // Each generated artefact must match its reference data file byte for byte, except the .svn
    // file, which only has to exist.
    EXPECT_EQ(ReadFile(results + "iris.efn"), ReadFile(DataFile("fuzzynew_iris.efn")));
    EXPECT_EQ(ReadFile(results + "iris.lbl"), ReadFile(DataFile("labels_iris.lbl")));
    EXPECT_EQ(ReadFile(results + "iris-in.mf"), ReadFile(DataFile("shapeset_iris_in.mf")));
    EXPECT_EQ(ReadFile(results + "iris-out.mf"), ReadFile(DataFile("shapeset_iris_out.mf")));
    EXPECT_EQ(ReadFile(results + "iris.rul"), ReadFile(DataFile("rulemine_iris.rul")));
    EXPECT_TRUE(TestSupport::FileExists(results + "iris-rules.svn"));

    const std::string shown = ReadFile(dir.File("stdout"));
    // The exact expected start of stdout: each artefact's path, with the rule list and the
    // prototype block printed inline.
    const std::string listed =
        "EFuNN:       " + results +
        "iris.efn\n"
        "Labels:      " +
        results +
        "iris.lbl\n"
        "MF sets:     " +
        results + "iris-in.mf " + results +
        "iris-out.mf\n"
        "Rules:       " +
        results +
        "iris.rul\n"
        "[RuleList]\n\n"
        "if <InputA is A 0.5> and <InputB is A 0.5> and <InputC is A 0.5> and <InputD is A 0.5>\n"
        "  then <OutputA is A 0.5> and <OutputB is A 0.5> and <OutputC is A 0.5>\n\n"
        "[~RuleList]\n"
        "SVorn:       " +
        results +
        "iris-rules.svn\n"
        "Prototypes:  " +
        results +
        "iris-prototypes.dat\n"
        "[Data]\n0.133333333333333 0.133333333333333 0.133333333333333 0.133333333333333   \n[~Data]\n"
        "Class:       " +
        results + "IrisRules.py\n";
    // Only this prefix is compared; whatever follows is the Python class's recall output.
    ASSERT_EQ(shown.substr(0, listed.size()), listed);
    const std::string recalled = shown.substr(listed.size());
    // An empty remainder is taken to mean python3 is missing, so the recall check is skipped.
    if (recalled.empty()) GTEST_SKIP() << "python3 is not installed";

    // The class's exemplar 0.133333 (2/15 to six digits) against the input
    // 0.2 0.7 0.1 0.5: distance (1.3 - 2w) / (1.5 + 4w); every output is 0.3
    // times the activation.
    const double w = 0.133333;
    // With w = 0.133333, this is 0.3 × (1 − 1.033334 / 2.033332), which is about 0.147541.
    const double expected = 0.3 * (1.0 - (1.3 - 2 * w) / (1.5 + 4 * w));
    ASSERT_EQ(recalled.front(), '[') << recalled;
    std::string numbers = recalled.substr(1);
    // For example, "[0.1, 0.2, 0.3]" becomes " 0.1  0.2  0.3 ", which the stream reads as three
    // doubles.
    for (char& c : numbers)
        if (c == ',' || c == ']') c = ' ';
    std::istringstream in(numbers);
    std::vector<double> outputs;
    for (double x; in >> x;) outputs.push_back(x);
    ASSERT_EQ(outputs.size(), 3u) << recalled;
    for (double x : outputs) EXPECT_NEAR(x, expected, 1e-9) << recalled;
}

}  // namespace
