#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/NetworkFiler.h"
#include "Programs/ruleinsert.h"
#include "Vorn/SVorn/SVorn.h"
#include "Vorn/SVorn/SVornFiler.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
#include "support/Readme.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::DataFile;
using TestSupport::ReadFile;
using TestSupport::RunProgram;
using TestSupport::TempDir;
using TestSupport::WriteFile;

const std::string kUsage =
    "Usage: ruleinsert rule.file SVorn.file Steps\n"
    "\n"
    "The ruleinsert tool will defuzzify a set of Zadeh-Mamdani fuzzy rules and use them to construct a SVorn. "
    "This application has three mandatory arguments, as follows:\n"
    "\n"
    "ruleinsert RuleFile SVornFile Steps\n"
    "\n"
    "Where:\n"
    "\n"
    "RuleFile is the fuzzy rule file to construct the SVorn from.\n"
    "\n"
    "SVornFile is the file to write the constructed SVorn to.\n"
    "\n"
    "Steps is the number of steps to use in the defuzzification of the antecendents and consequents.\n"
    "\n";

struct Outcome {
    int status;
    std::string out, err;
};

// The program in this process, as its main runs it.
Outcome Ruleinsert(const std::vector<std::string>& args) {
    Shell::Args text = {"ruleinsert"};
    text.insert(text.end(), args.begin(), args.end());
    std::ostringstream out, err;
    int status = Shell::Run(text, Programs::Ruleinsert(), out, err);
    return {status, out.str(), err.str()};
}

long FilesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

// Four rules over Level (0..1), Flow (0..2) and Valve (0..1).
const std::string kRules = DataFile("rules_fre_2in_1out.rul");

// The fixture with its rules replaced by `rules`.
std::string WithRules(const std::string& rules) {
    const std::string text = ReadFile(kRules);
    const std::size_t begin = text.find("[RuleList]") + std::string("[RuleList]").size();
    return text.substr(0, begin) + "\n" + rules + "\n" + text.substr(text.find("[~RuleList]"));
}

TEST(RuleinsertTest, WritesOneEvolvingNodePerRule) {
    // The exemplars, 4 steps: (1/12, 1.5 | 11/12), (.5, .5 | 1/12),
    // (11/12, .5 | 11/12), (.5, 1.5 | 1/12).
    for (const char* steps : {"4", " 4", "+4 steps"}) {
        TempDir dir;
        const Outcome r = Ruleinsert({kRules, dir.File("rules.svn"), steps});
        EXPECT_EQ(r.status, 0) << steps;
        EXPECT_EQ(r.err, "") << steps;
        EXPECT_EQ(r.out, "") << steps;
        EXPECT_EQ(ReadFile(dir.File("rules.svn")), ReadFile(DataFile("rules_fre_2in_1out.svn"))) << steps;
        EXPECT_EQ(FilesIn(dir.Path()), 1);
    }
}

TEST(RuleinsertTest, NoStepsSampleTheLowerBoundOnce) {
    // Low, Small and Shut all hold at their lower bounds: every weight is it.
    TempDir dir;
    WriteFile(dir.File("low.rul"), WithRules("if <Level is Low 1> and <Flow is Small 1> then <Valve is Shut 1>\n"
                                             "if <Level is Low 1> and <Flow is Small 0.5> then <Valve is Shut 1>"));
    for (const char* steps : {"0", "ten", ""}) {
        const Outcome r = Ruleinsert({dir.File("low.rul"), dir.File("low.svn"), steps});
        EXPECT_EQ(r.status, 0) << steps;
        EXPECT_EQ(r.err, "") << steps;
        std::unique_ptr<TBasicNetwork> net = NetworkFiler(TSVornFiler::Family()).LoadNetwork(dir.File("low.svn"));
        std::vector<double> weights(static_cast<std::size_t>(net->GetNumWeights(AllWeights)), 1.0);
        net->GetWeights(weights.data(), AllWeights);
        EXPECT_EQ(weights, std::vector<double>(6, 0.0)) << steps;
    }
}

// Level over -1e308 to 1e308, a width that is no double: 10 steps sample
// it at -1e308, -8e307, ... 1e308. Its Low, a left shoulder from -1e308 to
// -6e307, has the centroid (-1e308 - 0.5 x 8e307) / 1.5; its Mid, a triangle
// from -1e307 over 0 to 1e307, holds the middle sample.
TEST(RuleinsertTest, CentroidsOverARangeWiderThanTheLargestDouble) {
    TempDir dir;
    std::string text = ReadFile(kRules);
    text = TestSupport::Replace(text, "[LowerBound=0.0000000 UpperBound=1.0000000 ]\n[NumberOfMF = 3]",
                                "[LowerBound=-1e308 UpperBound=1e308 ]\n[NumberOfMF = 3]");
    text = TestSupport::Replace(text, "[Centre=0.0000000 RightBound=0.5000000 ]", "[Centre=-1e308 RightBound=-6e307 ]");
    text = TestSupport::Replace(text, "[LeftBound=0.0000000 Centre=0.5000000 RightBound=1.0000000 ]",
                                "[LeftBound=-1e307 Centre=0 RightBound=1e307 ]");
    const std::size_t begin = text.find("[RuleList]") + std::string("[RuleList]").size();
    text = text.substr(0, begin) +
           "\nif <Level is Low 1> and <Flow is Small 1> then <Valve is Shut 1>\n"
           "if <Level is Mid 1> and <Flow is Small 1> then <Valve is Shut 1>\n" +
           text.substr(text.find("[~RuleList]"));
    WriteFile(dir.File("wide.rul"), text);
    const Outcome r = Ruleinsert({dir.File("wide.rul"), dir.File("wide.svn"), "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<TBasicNetwork> net = NetworkFiler(TSVornFiler::Family()).LoadNetwork(dir.File("wide.svn"));
    EXPECT_NEAR(*net->NConnections(1, 2)->NWeight(0, 0), -1.4e308 / 1.5, 1e294);
    EXPECT_NEAR(*net->NConnections(1, 2)->NWeight(0, 1), 0.0, 1e294);
    EXPECT_NE(ReadFile(dir.File("wide.svn")).find("\n-9.33333333333333e+307 "), std::string::npos);
}

TEST(RuleinsertTest, FailuresReportAndLeaveTheNetworkFileAlone) {
    TempDir dir;
    WriteFile(dir.File("bad.rul"), WithRules("if <Level is Low 1> and then <Valve is Open 1>"));
    WriteFile(dir.File("shape.rul"), WithRules("if <Level is Low 1> then <Valve is Open 1>"));
    WriteFile(dir.File("swapped.rul"),
              WithRules("if <Flow is Large 0.4> and <Level is Low 0.5> then <Valve is Open 1>"));
    // Strengths whose weighted degrees overflow or leave the normal range.
    WriteFile(dir.File("huge.rul"), WithRules("if <Level is Low 1> and <Flow is Small 5e307> then <Valve is Open 1>"));
    WriteFile(dir.File("tiny.rul"), WithRules("if <Level is Low 1> and <Flow is Small 1e-310> then <Valve is Open 1>"));
    const std::string target = dir.File("old.svn");
    WriteFile(target, "old network\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{dir.File("missing.rul"), target, "4"}, "Unable to open rule file " + dir.File("missing.rul") + "\n"},
        // A folder opens as a stream and fails only when read.
        {{dir.Path(), target, "4"}, "Unable to open rule file " + dir.Path() + "\n"},
        {{dir.File("bad.rul"), target, "4"}, "Bad Rule File\nIll formed expression\nTRuleFile::LoadExpression(5)\n"},
        {{dir.File("shape.rul"), target, "4"}, "Rule 1: no proposition for Flow\nBad Rule Set\nTSVornFRE::Insert\n"},
        // The propositions name the inputs in their order.
        {{dir.File("swapped.rul"), target, "4"},
         "Rule 1: proposition 1 names Flow where Level is expected\nBad Rule Set\nTSVornFRE::Insert\n"},
        {{dir.File("huge.rul"), target, "10"},
         "Rule 1: proposition 2, Flow is Small, has no centroid: its weighted sums overflow\nBad Rule Set\n"
         "TSVornFRE::Insert\n"},
        {{dir.File("tiny.rul"), target, "10"},
         "Rule 1: proposition 2, Flow is Small, has no centroid: its value times a degree falls below the smallest "
         "normal number\nBad Rule Set\nTSVornFRE::Insert\n"},
        {{kRules, target, "-4"}, "Negative number of steps\nBad Parameter\nTSVornFRE::Insert\n"},
        {{kRules, target, "99999999999999999999"}, "Steps out of range\nBad Parameter\nruleinsert::main\n"},
        // One sample at 0 lies outside the singleton Large at 1.5: no centroid.
        {{kRules, target, "ten"},
         "Rule 1: proposition 2, Flow is Large, has no centroid: no sample lies inside its MF\nBad Rule Set\n"
         "TSVornFRE::Insert\n"},
        {{kRules, dir.File("none/rules.svn"), "4"},
         "Unable to create file " + dir.File("none/rules.svn") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = Ruleinsert(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[2];
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[2];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadFile(target), "old network\n");
    EXPECT_EQ(FilesIn(dir.Path()), 6);
}

TEST(RuleinsertTest, WrongArgumentCountsShowTheUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"a.rul", "b.svn"}, {"a.rul", "b.svn", "4", "extra"}}) {
        const Outcome r = Ruleinsert(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.err, kUsage) << args.size();
        EXPECT_EQ(r.out, "");
    }
}

TEST(RuleinsertTest, TheBuiltProgramChecksItsArgumentsAndWritesTheNetwork) {
    TempDir dir;
    auto r = RunProgram("ruleinsert", {kRules, "rules.svn"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kUsage);
    EXPECT_EQ(FilesIn(dir.Path()), 0);

    r = RunProgram("ruleinsert", {kRules, "rules.svn", "4"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir.File("rules.svn")), ReadFile(DataFile("rules_fre_2in_1out.svn")));
}

// The README's range edit, on a rule file whose InputA stands on conditions
// centred at 4, 6 and 8 in a set of 0 to 1: only the range is sampled, so
// A (a left shoulder from 4 to 6) covers it evenly and C (a right shoulder
// from 6 to 8) lies outside it, until the README's lines widen the range to
// 0 to 10, where A holds the samples 0 to 5 and C those from 7 to 10.
TEST(RuleinsertTest, TheReadmesRangeEditSamplesTheMFsWhereTheyStand) {
    std::string wide = ReadFile(DataFile("rulemine_iris.rul"));
    wide = TestSupport::Replace(wide, "[Centre=0.0000000 RightBound=0.5000000 ]",
                                "[Centre=4.0000000 RightBound=6.0000000 ]");
    wide = TestSupport::Replace(wide, "[LeftBound=0.0000000 Centre=0.5000000 RightBound=1.0000000 ]",
                                "[LeftBound=4.0000000 Centre=6.0000000 RightBound=8.0000000 ]");
    wide = TestSupport::Replace(wide, "[LeftBound=0.5000000 Centre=1.0000000 ]",
                                "[LeftBound=6.0000000 Centre=8.0000000 ]");
    // The README's lines run from examples/fuzzy, with the programs on the PATH.
    const std::string shown = TestSupport::Replace(
        TestSupport::ReadmeBlockAfter("Were InputA of the iris rule file such an input"), "../../build/bin/", "");
    const struct {
        std::string mf;
        double unedited;  // NaN: no centroid
        double edited;
    } cases[] = {{"A", 0.5, 12.5 / 5.5}, {"C", std::nan(""), 30.5 / 3.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mf);
        TempDir dir;
        std::filesystem::create_directory(dir.File("results"));
        WriteFile(dir.File("results/iris.rul"), TestSupport::Replace(wide, "<InputA is A", "<InputA is " + c.mf));
        auto inputA = [&]() {
            return *NetworkFiler(TSVornFiler::Family())
                        .LoadNetwork(dir.File("results/iris-rules.svn"))
                        ->NConnections(1, 2)
                        ->NWeight(0, 0);
        };
        const Outcome r = Ruleinsert({dir.File("results/iris.rul"), dir.File("results/iris-rules.svn"), "10"});
        if (std::isnan(c.unedited)) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("InputA is C, has no centroid: no sample lies inside its MF"), std::string::npos)
                << r.err;
        } else {
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_DOUBLE_EQ(inputA(), c.unedited);
        }
        const TestSupport::RunResult run = TestSupport::RunScript(shown, dir.Path());
        ASSERT_EQ(run.status, 0) << shown << run.err;
        EXPECT_NEAR(inputA(), c.edited, 1e-13);
    }
}

// Runs that name a result file the same file as an input or as another
// result are refused before anything is read or written.
TEST(RuleinsertTest, NoResultReplacesAnInputOrAnotherResult) {
    TestSupport::ExpectRefusedBeforeAnything(
        Programs::Ruleinsert(),
        {
            {{{"rules.rul", "rules.rul", "10"}, ""}, "Network file rules.rul is also the rule file\n"},
            {{{"rules.rul", "/dev/fd/$FD", "10"}, "", "rules.rul"}, "Network file /dev/fd/$FD is also the rule file\n"},
            {{{"rules.rul", "/dev/fd/$FD", "10"}, "", TestSupport::kClosed},
             "Unable to create file /dev/fd/$FD: Bad file descriptor\n"},
        });
}

}  // namespace
