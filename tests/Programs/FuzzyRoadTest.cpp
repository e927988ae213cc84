// The whole fuzzy road, each program in-process as its main runs it: a new
// iris-shaped EFuNN (fuzzynew), its default labels (labeldump), the MF sets
// of those labels (shapeset), its rules (rulemine), the rules as an SVorn
// network (ruleinsert), that network's exemplars (protolist) and a Python
// class that recalls it (netemit).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "Programs/fuzzynew.h"
#include "Programs/labeldump.h"
#include "Programs/netemit.h"
#include "Programs/protolist.h"
#include "Programs/ruleinsert.h"
#include "Programs/rulemine.h"
#include "Programs/shapeset.h"
#include "support/DataRows.h"
#include "support/RecallDriver.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::CurrentDir;
using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// Runs a program in-process in the current folder; its status, with what it
// wrote to either stream when that is not 0.
void RunStep(const Shell::Program& program, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = Shell::Run(args, program, out, err);
    EXPECT_EQ(status, 0) << args[0] << ": " << err.str();
    EXPECT_EQ(out.str() + err.str(), "") << args[0];
}

TEST(FuzzyRoadTest, NewIrisEFuNNBecomesARecallingPythonClass) {
    TempDir dir;
    {
        CurrentDir inDir(dir.Path());
        WriteFile("iris-fuzzynew.par",
                  "Inputs 4\nInputMF {3,3,3,3}\nRules 1\nOutputMF {2,2,2}\nOutputs 3\nFileName \"iris.efn\"\n");
        WriteFile("shapeset.par",
                  "LabelFile \"iris.lbl\"\nMFType \"Triangular\"\nInputMFSetFile \"iris-in.mf\"\n"
                  "OutputMFSetFile \"iris-out.mf\"\n");
        RunStep(Programs::Fuzzynew(), {"fuzzynew", "iris-fuzzynew.par"});
        RunStep(Programs::Labeldump(), {"labeldump", "iris.efn", "iris.lbl"});
        RunStep(Programs::Shapeset(), {"shapeset", "shapeset.par"});
        RunStep(Programs::Rulemine(), {"rulemine", "iris.efn", "iris.lbl", "iris.rul"});
        RunStep(Programs::Ruleinsert(), {"ruleinsert", "iris.rul", "iris-rules.svn", "10"});
        RunStep(Programs::Protolist(), {"protolist", "iris-rules.svn", "iris-prototypes.dat"});
        RunStep(Programs::Netemit(), {"netemit", "iris-rules.svn", "IrisRules", "PY"});
    }
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(ReadFile(dir.File("iris.efn")), ReadFile(DataFile("fuzzynew_iris.efn")));
    EXPECT_EQ(ReadFile(dir.File("iris.lbl")), ReadFile(DataFile("labels_iris.lbl")));
    EXPECT_EQ(ReadFile(dir.File("iris-in.mf")), ReadFile(DataFile("shapeset_iris_in.mf")));
    EXPECT_EQ(ReadFile(dir.File("iris-out.mf")), ReadFile(DataFile("shapeset_iris_out.mf")));
    // The new network's one rule node: every input's MF A, every output's MF A.
    EXPECT_EQ(ReadFile(dir.File("iris.rul")), ReadFile(DataFile("rulemine_iris.rul")));

    // Its one exemplar, by hand: the centroid of the left-shouldered MF A
    // (centre 0, right bound 0.5) sampled at 0, 0.1, ... 1 is
    // (0.1 x 0.8 + 0.2 x 0.6 + 0.3 x 0.4 + 0.4 x 0.2) / (1 + 0.8 + 0.6 + 0.4 + 0.2) = 2/15
    // for every input.
    EXPECT_NE(ReadFile(dir.File("iris-prototypes.dat"))
                  .find("[Data]\n0.133333333333333 0.133333333333333 0.133333333333333 0.133333333333333   \n"
                        "[~Data]\n"),
              std::string::npos)
        << ReadFile(dir.File("iris-prototypes.dat"));
    std::unique_ptr<Data> prototypes;
    ASSERT_EQ(Filer().LoadData(dir.File("iris-prototypes.dat"), prototypes), Filer::SUCCESS);
    ASSERT_EQ(prototypes->GetNumDataRows(), 1);
    EXPECT_EQ(prototypes->GetNumInputs(), 4);
    EXPECT_EQ(prototypes->GetNumOutputs(), 0);

    // The output MF A (singleton at 0, B at 1) sampled likewise gives 0.3.
    // The class carries its weights to six digits: 2/15 as 0.133333. At that
    // exemplar the node's activation is 1; at 0.5 everywhere it is
    // 1 - (0.5 - w) / (0.5 + w); at 0 everywhere the distance is 1.
    const double e = 0.133333;
    const double far = 0.3 * (1.0 - (0.5 - e) / (0.5 + e));
    TestSupport::DriverRun run = TestSupport::RunRecallDriver(
        dir, TRecallSource::Python, {"IrisRules"},
        {{"IrisRules", {e, e, e, e}}, {"IrisRules", {0.5, 0.5, 0.5, 0.5}}, {"IrisRules", {0.0, 0.0, 0.0, 0.0}}});
    if (run.skipped) GTEST_SKIP() << run.log;
    ASSERT_TRUE(run.ok) << run.log;
    ASSERT_EQ(run.outputs.size(), 3u);
    const std::vector<std::vector<double>> expected = {{0.3, 0.3, 0.3}, {far, far, far}, {0.0, 0.0, 0.0}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(run.outputs[k].size(), 3u) << run.log;
        for (std::size_t o = 0; o < 3; ++o) EXPECT_NEAR(run.outputs[k][o], expected[k][o], 1e-9) << k << " " << o;
    }
}

}  // namespace
