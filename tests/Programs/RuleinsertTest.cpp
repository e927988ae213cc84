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
#include "support/Documents.h"
#include "support/EditText.h"
#include "support/FileRoles.h"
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

// The fixture with `rules` and Level's Mid a Gaussian of `parameters`,
// Level ranging from `lower` to `upper`.
std::string WithGaussianMid(const std::string& parameters, const std::string& lower, const std::string& upper,
                            const std::string& rules) {
    std::string text = WithRules(rules);
    text = TestSupport::Replace(text, "[LowerBound=0.0000000 UpperBound=1.0000000 ]\n[NumberOfMF = 3]",
                                "[LowerBound=" + lower + " UpperBound=" + upper + " ]\n[NumberOfMF = 3]");
    return TestSupport::Replace(text,
                                "[Name=Mid Index=1 Type=Triangular ]\n"
                                "[LeftBound=0.0000000 Centre=0.5000000 RightBound=1.0000000 ]",
                                "[Name=Mid Index=1 Type=Gaussian ]\n[" + parameters + " ]");
}

// The row of `from` in the first weight matrix of a network file.
std::string InputRow(const std::string& text, long from) {
    const std::string tail = "  /* " + std::to_string(from) + " */\n";
    const std::size_t end = text.find(tail, text.find("[Matrix Weights ]"));
    if (end == std::string::npos) return "no row " + std::to_string(from);
    const std::size_t begin = text.rfind('\n', end) + 1;
    return text.substr(begin, end - begin);
}

// A narrow Gaussian's far tail gives degrees below the normal doubles at
// fine steps (from 50 here); those add nothing the written digits could
// show, whatever the strength, unless the strength itself takes the
// degrees out of the normal range.
TEST(RuleinsertTest, ANarrowGaussianKeepsItsCentreAtAnySteps) {
    TempDir dir;
    for (const char* strength : {"1", "0.3", "1e-300"}) {
        WriteFile(dir.File("narrow.rul"), WithGaussianMid("Centre=0.5 Width=0.01", "0", "1",
                                                          std::string("if <Level is Mid ") + strength +
                                                              "> and <Flow is Small 1> then <Valve is Shut 1>"));
        for (const char* steps : {"10", "20", "50", "100", "1000"}) {
            const Outcome r = Ruleinsert({dir.File("narrow.rul"), dir.File("narrow.svn"), steps});
            EXPECT_EQ(r.status, 0) << strength << " " << steps;
            EXPECT_EQ(r.err, "") << strength << " " << steps;
            EXPECT_EQ(InputRow(ReadFile(dir.File("narrow.svn")), 0), "                 0.5")
                << strength << " " << steps;
        }
    }
    // Strengths that take the Gaussian's own degrees below the normal
    // doubles, or its sums beyond the largest, are refused as on any shape
    // (at 10 steps the sums hold little more than the centre's degree, 1,
    // so 5e307 overflows them only at 1000).
    struct Case {
        const char* strength;
        const char* steps;
        const char* why;
    };
    const Case cases[] = {
        {"1e-310", "10", "its value times a degree falls below the smallest normal number"},
        {"1e-310", "1000", "its value times a degree falls below the smallest normal number"},
        {"4.9e-324", "10", "its value times a degree falls below the smallest normal number"},
        {"4.9e-324", "1000", "its value times a degree falls below the smallest normal number"},
        {"5e307", "1000", "its weighted sums overflow"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("strong.rul"), WithGaussianMid("Centre=0.5 Width=0.01", "0", "1",
                                                          std::string("if <Level is Mid ") + c.strength +
                                                              "> and <Flow is Small 1> then <Valve is Shut 1>"));
        const Outcome r = Ruleinsert({dir.File("strong.rul"), dir.File("strong.svn"), c.steps});
        EXPECT_EQ(r.status, 1) << c.strength << " " << c.steps;
        EXPECT_EQ(r.err, std::string("Rule 1: proposition 1, Level is Mid, has no centroid: ") + c.why +
                             "\nBad Rule Set\nTSVornFRE::Insert\n")
            << c.strength << " " << c.steps;
    }
    EXPECT_EQ(FilesIn(dir.Path()), 3);
}

// Where the MF itself leaves no sound centroid the message says so, not
// blaming the strength: a Gaussian of width 0 has no degree (0 / 0) at its
// centre; one whose every sampled degree lies deep in its tail, rounded
// below the normal doubles or to 0, has sums those roundings decide.
TEST(RuleinsertTest, AnMFWithoutSoundDegreesIsNamedAsTheFault) {
    TempDir dir;
    struct Case {
        const char* parameters;
        const char* lower;
        const char* upper;
        const char* strength;
        const char* steps;
        std::string why;
    };
    const Case cases[] = {
        {"Centre=0.5 Width=0", "0", "1", "1", "10", "its MF has no degree at 0.5"},
        {"Centre=0.5 Width=0", "0", "1", "1e-310", "10", "its MF has no degree at 0.5"},
        {"Centre=0.625 Width=0", "0.5", "1", "1", "4", "its MF has no degree at 0.625"},
        // A range wider than the largest double is sampled at a power-of-2
        // scale; the position named is the variable's own.
        {"Centre=2.5e307 Width=0", "-1e308", "1.5e308", "1", "2", "its MF has no degree at 2.5e+307"},
        // Every sample lies 380 widths or more from the centre: each degree
        // is rounded to 0, though none is 0.
        {"Centre=1.38 Width=0.001", "0", "1", "1", "10", "its MF's degrees fall below the smallest normal number"},
        // Only the last sample, 0.38 from the centre, has a degree (about 3e-314).
        {"Centre=1.38 Width=0.01", "0", "1", "1", "10", "its MF's degrees fall below the smallest normal number"},
        {"Centre=1.38 Width=0.01", "0", "1", "0.3", "10", "its MF's degrees fall below the smallest normal number"},
        // The same tail over a range whose products are summed at a smaller
        // scale: only the last samples have a degree (7 of them at 1000
        // steps), each below the normal doubles.
        {"Centre=1.38e308 Width=1e306", "0.1", "1e308", "0.5", "10",
         "its MF's degrees fall below the smallest normal number"},
        {"Centre=1.38e308 Width=1e306", "0.1", "1e308", "1", "1000",
         "its MF's degrees fall below the smallest normal number"},
    };
    const std::string target = dir.File("old.svn");
    WriteFile(target, "old network\n");
    for (const Case& c : cases) {
        WriteFile(dir.File("mf.rul"), WithGaussianMid(c.parameters, c.lower, c.upper,
                                                      std::string("if <Level is Mid ") + c.strength +
                                                          "> and <Flow is Small 1> then <Valve is Shut 1>"));
        const Outcome r = Ruleinsert({dir.File("mf.rul"), target, c.steps});
        EXPECT_EQ(r.status, 1) << c.parameters << " " << c.strength;
        EXPECT_EQ(r.err, "Rule 1: proposition 1, Level is Mid, has no centroid: " + c.why +
                             "\nBad Rule Set\nTSVornFRE::Insert\n")
            << c.parameters << " " << c.strength;
    }
    EXPECT_EQ(ReadFile(target), "old network\n");
}

// A rule file as rulemine writes it for one input, InputA over `lower` to
// `upper` with the one MF A (`type` of `parameters`), and one output,
// OutputA, a rectangle over its range 0 to 1.
std::string OneInputRules(const std::string& lower, const std::string& upper, const std::string& type,
                          const std::string& parameters, const std::string& strength) {
    auto set = [](const std::string& name, const std::string& from, const std::string& to, const std::string& mfType,
                  const std::string& mf) {
        return "[MFSet]\n\n[MFSetInfo]\n[Name=" + name + " Index=0 Type=Triangular ]\n[LowerBound=" + from +
               " UpperBound=" + to + " ]\n[NumberOfMF = 1]\n[~MFSetInfo]\n\n[MF]\n[Name=A Index=0 Type=" + mfType +
               " ]\n[" + mf + " ]\n[~MF]\n\n[~MFSet]\n";
    };
    auto list = [](const std::string& name, const std::string& sets) {
        return "[MFList]\n\n[MFListInfo]\n[VariablesRepresented = 1]\n[ListName = " + name + "]\n[~MFListInfo]\n\n" +
               sets + "\n[~MFList]\n\n";
    };
    return "[FormatVersion = 1.0]\n\n[FuzzyRules]\n[RuleType = rulemine]\n\n" +
           list("Inputs", set("InputA", lower, upper, type, parameters)) +
           list("Outputs",
                set("OutputA", "0.0000000", "1.0000000", "Rectangular", "LeftBound=0.0000000 RightBound=1.0000000")) +
           "[RuleList]\n\nif <InputA is A " + strength + ">\n  then <OutputA is A 1>\n\n[~RuleList]\n\n[~FuzzyRules]\n";
}

// The centroids are those of the degrees at the accumulated positions,
// whatever the scale of their products and sums: a range whose sums of x
// times degree overflow keeps its lower bound, products below the normal
// doubles are summed at a scale the products set, and a Gaussian whose
// 2 Width^2 is subnormal or 0 has the degrees of its distance in widths.
TEST(RuleinsertTest, CentroidsHoldAtTheEdgesOfTheirSumsScale) {
    struct Case {
        const char *lower, *upper, *type, *parameters, *strength, *steps;
        const char* centroid;  // as written
    } cases[] = {
        // The 11 samples 0.1, 1e307, ... 1e308, all inside.
        {"0.1", "1e308", "Rectangular", "LeftBound=0.1 RightBound=1e+308", "1.0", "10", "5e+307"},
        {"0.3", "1e308", "Rectangular", "LeftBound=0.3 RightBound=1e+308", "1.0", "10", "5e+307"},
        {"1.1", "1e308", "Rectangular", "LeftBound=1.1 RightBound=1e+308", "1.0", "10", "5e+307"},
        // Width 0.3 over 0 to 1 gives 0.208945350264564.
        {"0", "1e-161", "Gaussian", "Centre=0 Width=3e-162", "0.5", "10", "2.08945350264564e-162"},
        // Every product lies below the normal doubles.
        {"0", "1e-8", "Triangular", "LeftBound=0 Centre=5e-9 RightBound=1e-8", "1e-300", "10", "5e-09"},
        {"0", "1e-300", "Triangular", "LeftBound=0 Centre=5e-301 RightBound=1e-300", "1e-8", "10", "5e-301"},
        // Degrees of 9.91e-307 at 0 and 0.001, whose products with 0.001
        // are subnormal; every other degree is 0.
        {"0", "1", "Gaussian", "Centre=0.0005 Width=1.33205e-5", "1", "1000", "0.0005"},
        // Only the lower bound has a degree; its product with the strength
        // lies below the normal doubles, far below the range's largest
        // position.
        {"1e-120", "1e308", "LeftShoulderedTriangular", "Centre=1e-120 RightBound=1e307", "1e-200", "10", "1e-120"},
        {"1e-10", "1e308", "LeftShoulderedTriangular", "Centre=1e-10 RightBound=1e307", "1e-300", "10", "1e-10"},
        {"0.1", "1e308", "Triangular", "LeftBound=0.1 Centre=0.1 RightBound=1e300", "2.2250738585072014e-308", "10",
         "0.1"},
        {"0.1", "1e308", "Singleton", "Centre=0.1", "2.2250738585072014e-308", "10", "0.1"},
        {"0.1", "1e308", "Rectangular", "LeftBound=0.1 RightBound=1e300", "2.2250738585072014e-308", "10", "0.1"},
        {"0.1", "1e308", "LeftShoulderedTriangular", "Centre=0.1 RightBound=1e300", "2.2250738585072014e-308", "10",
         "0.1"},
        {"0.1", "1e308", "Z", "LeftBound=0.1 Centre=5e299 RightBound=1e300", "2.2250738585072014e-308", "10", "0.1"},
        // One sample carries the weight, so a strength whose weighted
        // degrees are rounded below the normal doubles still gives it.
        {"0.1", "1e308", "Singleton", "Centre=0.1", "1e-310", "10", "0.1"},
        // 2 Width^2 is 0: the degrees are those of 0 to 5 widths from the centre.
        {"0", "1e-300", "Gaussian", "Centre=5e-301 Width=1e-301", "0.5", "10", "5e-301"},
        {"0", "1", "Gaussian", "Centre=0.5 Width=1e-170", "1", "10", "0.5"},
        // One step: the second sample, 9.999999999999996e306, lies just inside
        // the triangle, with the degree 6.8e-17.
        {"-1e308", "1e307", "Triangular", "LeftBound=-1e308 Centre=-4.5e307 RightBound=1e307", "1", "1",
         "9.99999999999999e+306"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string what = std::string(c.type) + " " + c.parameters + " over " + c.lower + " to " + c.upper;
        WriteFile(dir.File("edge.rul"), OneInputRules(c.lower, c.upper, c.type, c.parameters, c.strength));
        const Outcome r = Ruleinsert({dir.File("edge.rul"), dir.File("edge.svn"), c.steps});
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        if (r.status != 0) continue;
        std::string row = InputRow(ReadFile(dir.File("edge.svn")), 0);
        row.erase(0, row.find_first_not_of(' '));
        EXPECT_EQ(row, c.centroid) << what;
    }
}

// Strengths so small that a few weighted degrees fall below the normal
// doubles are taken where those roundings cannot show in the written
// digits: the iris rule at 1e-305 gives the network it gives at 0.5.
TEST(RuleinsertTest, RoundingsBelowTheNormalDoublesCountByWhatTheyMove) {
    TempDir dir;
    std::string rules = ReadFile(DataFile("rulemine_iris.rul"));
    long replaced = 0;
    for (std::size_t at = rules.find(" 0.5>"); at != std::string::npos; at = rules.find(" 0.5>", at), ++replaced)
        rules.replace(at, 5, " 1e-305>");
    EXPECT_EQ(replaced, 7);
    WriteFile(dir.File("iris.rul"), rules);
    const Outcome half = Ruleinsert({DataFile("rulemine_iris.rul"), dir.File("half.svn"), "10"});
    ASSERT_EQ(half.status, 0) << half.err;
    const Outcome tiny = Ruleinsert({dir.File("iris.rul"), dir.File("tiny.svn"), "10"});
    ASSERT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_EQ(ReadFile(dir.File("tiny.svn")), ReadFile(dir.File("half.svn")));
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

// The range example of the fuzzy road (docs/examples.md). A rule file whose
// InputA stands on conditions centred at 4, 6 and 8 in a set of 0 to 1 is
// sampled only over the range: A (a left shoulder from 4 to 6) covers it
// evenly and C (a right shoulder from 6 to 8) lies outside it. Its lines, run
// as written on the iris rule file that run.sh writes, stand InputA's MFs so
// and widen its range to 0 to 10, where A holds the samples 0 to 5 and C
// those from 7 to 10; the exemplar that protolist writes begins with A's
// centroid, and after the last three lines with C's.
TEST(RuleinsertTest, TheReadmesRangeEditSamplesTheMFsWhereTheyStand) {
    const std::string iris = ReadFile(DataFile("rulemine_iris.rul"));
    std::string wide = iris;
    wide = TestSupport::Replace(wide, "[Centre=0.0000000 RightBound=0.5000000 ]",
                                "[Centre=4.0000000 RightBound=6.0000000 ]");
    wide = TestSupport::Replace(wide, "[LeftBound=0.0000000 Centre=0.5000000 RightBound=1.0000000 ]",
                                "[LeftBound=4.0000000 Centre=6.0000000 RightBound=8.0000000 ]");
    wide = TestSupport::Replace(wide, "[LeftBound=0.5000000 Centre=1.0000000 ]",
                                "[LeftBound=6.0000000 Centre=8.0000000 ]");
    {
        TempDir dir;
        WriteFile(dir.File("a.rul"), wide);
        WriteFile(dir.File("c.rul"), TestSupport::Replace(wide, "<InputA is A", "<InputA is C"));
        const Outcome a = Ruleinsert({dir.File("a.rul"), dir.File("a.svn"), "10"});
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_DOUBLE_EQ(
            *NetworkFiler(TSVornFiler::Family()).LoadNetwork(dir.File("a.svn"))->NConnections(1, 2)->NWeight(0, 0),
            0.5);
        const Outcome c = Ruleinsert({dir.File("c.rul"), dir.File("c.svn"), "10"});
        EXPECT_EQ(c.status, 1);
        EXPECT_NE(c.err.find("InputA is C, has no centroid: no sample lies inside its MF"), std::string::npos) << c.err;
    }

    // The lines of the worked examples, as written, from examples/fuzzy
    // beside the build.
    const std::string readme = TestSupport::Document("docs/examples.md");
    EXPECT_NE(readme.find("`InputA is A`\nthen has the centroid 2.27272727272727 "), std::string::npos);
    EXPECT_NE(readme.find("and give 8.71428571428571\n"), std::string::npos);
    const std::string shown = TestSupport::DocumentBlockAfter("docs/examples.md", "30.5 / 3.5):");
    const std::size_t toC = shown.find("sed -i 's/<InputA is A /<InputA is C /'");
    ASSERT_NE(toC, std::string::npos) << shown;
    const struct {
        std::string lines;
        std::string exemplar;
    } runs[] = {
        {shown.substr(0, toC), "2.27272727272727 0.133333333333333 0.133333333333333 0.133333333333333 "},
        {shown, "8.71428571428571 0.133333333333333 0.133333333333333 0.133333333333333 "},
    };
    for (const auto& run : runs) {
        TempDir dir;
        std::filesystem::create_directories(dir.File("examples/fuzzy/results"));
        std::filesystem::create_directory(dir.File("build"));
        std::filesystem::create_directory_symlink(TOOLBOX_BIN_DIR, dir.File("build/bin"));
        WriteFile(dir.File("examples/fuzzy/results/iris.rul"), iris);
        const TestSupport::RunResult r = TestSupport::RunScript(run.lines, dir.File("examples/fuzzy"));
        ASSERT_EQ(r.status, 0) << run.lines << r.err;
        const std::string prototypes = ReadFile(dir.File("examples/fuzzy/results/iris-prototypes.dat"));
        EXPECT_NE(prototypes.find("[Data]\n" + run.exemplar), std::string::npos) << run.lines << prototypes;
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
