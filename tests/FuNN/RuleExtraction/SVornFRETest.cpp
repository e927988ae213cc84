#include "FuNN/RuleExtraction/SVornFRE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "FileHandler/RuleFile.h"
#include "Vorn/SVorn/SVorn.h"
#include "fuzzy/BasicMF.h"
#include "support/EditText.h"
#include "support/Raised.h"
#include "support/RunProgram.h"

namespace {

using TestSupport::RaisedTexts;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- DefuzzifyMF ------------------------------------------------------------

struct CentroidCase {
    const char* what;
    std::shared_ptr<TBasicMF> mf;
    double value, lower, upper;
    long steps;
    double expected;  // NaN: not a number expected
};

TEST(TSVornFREDefuzzifyMF, CentroidsOfEachShape) {
    using std::make_shared;
    const double nextAfterOne = std::nextafter(1.0, 2.0);
    const std::vector<CentroidCase> cases = {
        // (0*1 + .1*.8 + .2*.6 + .3*.4 + .4*.2) / (1 + .8 + .6 + .4 + .2)
        {"left shoulder", make_shared<TLShoulderTriangularMF>("Low", 0.0, 0.5), 1.0, 0.0, 1.0, 10, 0.4 / 3.0},
        // (.6*.2 + .7*.4 + .8*.6 + .9*.8 + 1*1) / (.2 + .4 + .6 + .8 + 1)
        {"right shoulder", make_shared<TRShoulderTriangularMF>("High", 0.5, 1.0), 1.0, 0.0, 1.0, 10, 2.6 / 3.0},
        {"triangle", make_shared<TTriangularMF>("Mid", 0.0, 0.5, 1.0), 1.0, 0.0, 1.0, 10, 0.5},
        // (.25*.5 + .5*1 + .75*.5) / 2 over 0, .25, ... 1
        {"lopsided triangle", make_shared<TTriangularMF>("Mid", 0.0, 0.5, 1.0), 1.0, 0.0, 1.0, 4, 0.5},
        // samples .2, .3 and .4 inside
        {"rectangle", make_shared<TRectangularMF>("Band", 0.15, 0.45), 1.0, 0.0, 1.0, 10, 0.3},
        {"singleton on a sample", make_shared<TSingletonMF>("Limit", 0.25), 1.0, 0.0, 1.0, 4, 0.25},
        {"singleton between samples", make_shared<TSingletonMF>("Limit", 0.25), 1.0, 0.0, 1.0, 10, kNaN},
        {"gaussian", make_shared<TGaussianMF>("Cruise", 0.5, 0.1), 1.0, 0.0, 1.0, 10, 0.5},
        // degrees 0, .5, 1 at 0, .5, 1: (.25 + 1) / 1.5; Z: 1, .5, 0: .25 / 1.5
        {"S", make_shared<TSMF>("Fast", 0.0, 0.5, 1.0), 1.0, 0.0, 1.0, 2, 1.25 / 1.5},
        {"Z", make_shared<TZMF>("Slow", 0.0, 0.5, 1.0), 1.0, 0.0, 1.0, 2, 0.25 / 1.5},
        // The value scales every degree and cancels out, unless it is 0.
        {"value 0.3", make_shared<TLShoulderTriangularMF>("Low", 0.0, 0.5), 0.3, 0.0, 1.0, 10, 0.4 / 3.0},
        {"value 0", make_shared<TLShoulderTriangularMF>("Low", 0.0, 0.5), 0.0, 0.0, 1.0, 10, kNaN},
        {"MF outside the range", make_shared<TTriangularMF>("Far", 2.0, 3.0, 4.0), 1.0, 0.0, 1.0, 10, kNaN},
        // The positions accumulate: 10 steps end just below 1, 20 just above.
        {"10 steps reach 1", make_shared<TRectangularMF>("Top", 0.97, 2.0), 1.0, 0.0, 1.0, 10, 0.9999999999999999},
        {"20 steps miss 1", make_shared<TRectangularMF>("Top", 0.97, 2.0), 1.0, 0.0, 1.0, 20, kNaN},
        // One sample at the lower bound: 0 steps, equal bounds, a step lost in rounding.
        {"0 steps", make_shared<TTriangularMF>("Mid", 0.0, 0.5, 1.0), 1.0, 0.25, 1.0, 0, 0.25},
        {"0 steps, degree 0", make_shared<TTriangularMF>("Mid", 0.0, 0.5, 1.0), 1.0, 0.0, 1.0, 0, kNaN},
        {"equal bounds, 0 steps", make_shared<TRectangularMF>("All", 0.0, 1.0), 1.0, 0.5, 0.5, 0, 0.5},
        {"equal bounds", make_shared<TRectangularMF>("All", 0.0, 1.0), 1.0, 0.5, 0.5, 10, 0.5},
        {"step below the spacing", make_shared<TRectangularMF>("All", 0.0, 2.0), 1.0, 1.0, nextAfterOne, 4, 1.0},
        {"upper below lower", make_shared<TRectangularMF>("All", 0.0, 2.0), 1.0, 1.0, 0.5, 10, kNaN},
    };
    for (const CentroidCase& c : cases) {
        const double centroid = TSVornFRE::DefuzzifyMF(c.mf.get(), c.value, c.lower, c.upper, c.steps);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(centroid)) << c.what << ": " << centroid;
        else
            EXPECT_NEAR(centroid, c.expected, 1e-12) << c.what;
    }
}

TEST(TSVornFREDefuzzifyMF, TheSamplesAreTheAccumulatedPositions) {
    // A singleton at the third accumulated position of 0.1 (0.30000000000000004)
    // is hit exactly; one at 0.3 is not.
    TSingletonMF atSum("S", 0.1 + 0.1 + 0.1), atThree("S", 0.3);
    EXPECT_EQ(TSVornFRE::DefuzzifyMF(&atSum, 1.0, 0.0, 1.0, 10), 0.1 + 0.1 + 0.1);
    EXPECT_TRUE(std::isnan(TSVornFRE::DefuzzifyMF(&atThree, 1.0, 0.0, 1.0, 10)));
}

// A range wider than the largest double, or one whose sums of x times
// degree would leave the doubles, is sampled at the same places and gives
// the centroid a range a tenth as wide gives, times ten.
TEST(TSVornFREDefuzzifyMF, RangesBeyondTheDoublesGiveTheirCentroids) {
    using std::make_shared;
    struct Case {
        const char* what;
        std::shared_ptr<TBasicMF> mf;
        double lower, upper;
        long steps;
        double expected;
    } cases[] = {
        // Samples -1e308, -8e307, ... with degrees 1, 0.5, 0, ...
        {"left shoulder at the lower end", make_shared<TLShoulderTriangularMF>("A", -1e308, -6e307), -1e308, 1e308, 10,
         -1.4e308 / 1.5},
        // The sixth sample, at 0 up to the rounding of the steps, is the only one inside.
        {"triangle around 0", make_shared<TTriangularMF>("B", -1e307, 0, 1e307), -1e308, 1e308, 10, 0.0},
        {"right shoulder at the upper end", make_shared<TRShoulderTriangularMF>("C", 6e307, 1e308), -1e308, 1e308, 10,
         1.4e308 / 1.5},
        {"one step: both bounds", make_shared<TRectangularMF>("D", -1.5e308, 1.7e308), -1.5e308, 1.7e308, 1, 0.1e308},
        // An MF wider than the largest double: its degrees fall 0.075 a step.
        {"left shoulder over everything", make_shared<TLShoulderTriangularMF>("E", -1e308, 1e308), -1e308, 5e307, 10,
         -4.3e307},
        // The width is a double, the sums of the samples are not; the
        // accumulated fifth position lies just above 1.7e308.
        {"near the largest double", make_shared<TRectangularMF>("F", 0, 1.7e308), 1e308, 1.7e308, 4, 1.2625e308},
    };
    for (const Case& c : cases) {
        const double centroid = TSVornFRE::DefuzzifyMF(c.mf.get(), 1.0, c.lower, c.upper, c.steps);
        EXPECT_NEAR(centroid, c.expected, 1e-14 * 1e308) << c.what;
    }
}

// Weighted degrees below the normal doubles are rounded to the spacing
// 2^-1074 there; the centroid is refused only where what those roundings
// may move it by reaches the rounding every centroid has.
TEST(TSVornFREDefuzzifyMF, DegreesBelowTheNormalRangeCountByWhatTheyMayMove) {
    // Over 0..1 in 1000 steps the samples from 0.376 on either side of 0.5
    // have degrees below the normal range, then 0; the degrees total about 25.
    TGaussianMF narrow("Narrow", 0.5, 0.01);
    for (double value : {1.0, 0.3, 3.0, 1e-300})
        EXPECT_NEAR(TSVornFRE::DefuzzifyMF(&narrow, value, 0.0, 1.0, 1000), 0.5, 1e-15) << value;
    // A strength that takes the bulk of the degrees below the normal range
    // leaves roundings as large as the total.
    for (double value : {1e-310, 4.9e-324})
        EXPECT_TRUE(std::isnan(TSVornFRE::DefuzzifyMF(&narrow, value, 0.0, 1.0, 10))) << value;

    // A triangle over 10 steps: the last accumulated position,
    // 0.9999999999999999, has the degree 2.2e-16, which 1e-300 takes below
    // the normal range, but not the others (0.2 to 1); 1e-308 takes them all.
    TTriangularMF mid("Mid", 0.0, 0.5, 1.0);
    EXPECT_NEAR(TSVornFRE::DefuzzifyMF(&mid, 1e-300, 0.0, 1.0, 10), 0.5, 1e-15);
    for (double value : {1e-308, 1e-310})
        EXPECT_TRUE(std::isnan(TSVornFRE::DefuzzifyMF(&mid, value, 0.0, 1.0, 10))) << value;

    // A range wider than the doubles puts the narrow Gaussian's
    // samples where 0..1 does, times 1e308 (its tail ends at 0.386e308 from
    // the centre), and the degrees alike.
    TGaussianMF wide("Wide", 0.5e308, 0.01e308);
    EXPECT_NEAR(TSVornFRE::DefuzzifyMF(&wide, 1.0, -1e308, 1.5e308, 1000), 0.5e308, 1e294);
}

TEST(TSVornFREDefuzzifyMF, NegativeStepsAreRefused) {
    TTriangularMF mf("Mid", 0.0, 0.5, 1.0);
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::DefuzzifyMF(&mf, 1.0, 0.0, 1.0, -1); }),
              "Negative number of steps | Bad Parameter | TSVornFRE::DefuzzifyMF");
}

// ---- Insert -----------------------------------------------------------------

// Inputs Level (0..1: Low, Mid, High) and Flow (0..2: Small [0, 1], Large
// singleton at 1.5); output Valve (0..1: Shut, Open); four rules.
std::string Fixture() { return TestSupport::ReadFile(TestSupport::DataFile("rules_fre_2in_1out.rul")); }

std::unique_ptr<TFuzzyRuleSet> Load(const std::string& text) {
    std::istringstream in(text);
    TRuleFile reader;
    return reader.LoadRules(in);
}

// The fixture with its rules replaced by `rules`.
std::unique_ptr<TFuzzyRuleSet> WithRules(const std::string& rules) {
    const std::string text = Fixture();
    const std::size_t begin = text.find("[RuleList]") + std::string("[RuleList]").size();
    const std::size_t end = text.find("[~RuleList]");
    return Load(text.substr(0, begin) + "\n" + rules + "\n" + text.substr(end));
}

double W(TSVorn& net, long input, long node) { return *net.NConnections(1, 2)->NWeight(input, node); }
double V(TSVorn& net, long node, long output) { return *net.NConnections(2, 3)->NWeight(node, output); }

// Centroids over 4 steps: Low (0, .25, ...: degrees 1, .5) .125 / 1.5; Mid
// .5; High 1.375 / 1.5; Small (0, .5, 1 of 0..2) .5; Large 1.5; Shut and Open
// as Low and High.
const double kLow = 1.0 / 12.0, kMid = 0.5, kHigh = 11.0 / 12.0, kSmall = 0.5, kLarge = 1.5;

TEST(TSVornFREInsert, EachRuleBecomesAnExemplar) {
    std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
    std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*rules, 4);
    ASSERT_EQ(net->GetLayer(1)->GetNumNeurons(), 2);
    ASSERT_EQ(net->GetLayer(2)->GetNumNeurons(), 4);
    ASSERT_EQ(net->GetLayer(3)->GetNumNeurons(), 1);
    const double exemplars[4][3] = {
        {kLow, kLarge, kHigh}, {kMid, kSmall, kLow}, {kHigh, kSmall, kHigh}, {kMid, kLarge, kLow}};
    for (long r = 0; r < 4; ++r) {
        EXPECT_NEAR(W(*net, 0, r), exemplars[r][0], 1e-12) << r;
        EXPECT_NEAR(W(*net, 1, r), exemplars[r][1], 1e-12) << r;
        EXPECT_NEAR(V(*net, r, 0), exemplars[r][2], 1e-12) << r;
    }
    // The rule set is unchanged.
    EXPECT_EQ(rules->rules->GetNumRules(), 4);
    EXPECT_EQ(rules->inputMFs->VariablesRepresented(), 2);
}

TEST(TSVornFREInsert, ValuesChangeNoWeightBeyondRounding) {
    std::unique_ptr<TSVorn> one =
        TSVornFRE::Insert(*WithRules("if <Level is Low 1> and <Flow is Small 1> then <Valve is Open 1>"), 10);
    std::unique_ptr<TSVorn> other =
        TSVornFRE::Insert(*WithRules("if <Level is Low 0.2> and <Flow is Small 0.7> then <Valve is Open 0.01>"), 10);
    EXPECT_NEAR(W(*one, 0, 0), W(*other, 0, 0), 1e-15);
    EXPECT_NEAR(W(*one, 1, 0), W(*other, 1, 0), 1e-15);
    EXPECT_NEAR(V(*one, 0, 0), V(*other, 0, 0), 1e-15);
}

TEST(TSVornFREInsert, ABareAtomIsAConjunctionOfOne) {
    // One input, as rulemine writes it: "if <Level is High 1>" reads back as an atom.
    std::string text = Fixture();
    text = TestSupport::Replace(text, "[VariablesRepresented = 2]", "[VariablesRepresented = 1]");
    const std::size_t flow = text.find("[MFSet]", text.find("[Name=High"));
    text.erase(flow, text.find("[~MFList]") - flow);
    const std::size_t begin = text.find("[RuleList]");
    text =
        text.substr(0, begin) + "[RuleList]\nif <Level is High 1> then <Valve is Shut 1>\n[~RuleList]\n[~FuzzyRules]\n";
    std::unique_ptr<TFuzzyRuleSet> rules = Load(text);
    ASSERT_EQ(rules->rules->GetRule(0)->GetAntecedent()->GetKind(), TRuleExpression::ExprAtom);
    std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*rules, 4);
    EXPECT_NEAR(W(*net, 0, 0), kHigh, 1e-12);
    EXPECT_NEAR(V(*net, 0, 0), kLow, 1e-12);
}

TEST(TSVornFREInsert, HandWrittenRulesInTheInputsOrderAreTaken) {
    // Names and operators in any case, and brackets around the whole
    // antecedent, read as rulemine writes the rule.
    const char* written = "if <Level is Low 0.5> and <Flow is Large 1> then <Valve is Open 1>";
    std::unique_ptr<TSVorn> expected = TSVornFRE::Insert(*WithRules(written), 4);
    for (const char* rule : {"if <LEVEL is low 0.5> AND <flow IS Large 1> then <valve is OPEN 1>",
                             "if ( <Level is Low 0.5> and <Flow is Large 1> ) then <Valve is Open 1>"}) {
        std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*WithRules(rule), 4);
        EXPECT_EQ(W(*net, 0, 0), W(*expected, 0, 0)) << rule;
        EXPECT_EQ(W(*net, 1, 0), W(*expected, 1, 0)) << rule;
        EXPECT_EQ(V(*net, 0, 0), V(*expected, 0, 0)) << rule;
    }
}

TEST(TSVornFREInsert, RulesOfAnyOtherShapeAreRefused) {
    struct Case {
        const char* rule;
        std::string problem;
    };
    // The insertion holds one "and" of one proposition per input, in the
    // inputs' order, and one consequence per output.
    const std::vector<Case> cases = {
        {"if <Flow is Large 0.4> and <Level is Low 0.5> then <Valve is Open 1>",
         "proposition 1 names Flow where Level is expected"},
        {"if <Flow is Large 1> then <Valve is Open 1>", "proposition 1 names Flow where Level is expected"},
        {"if <Level is Low 1> then <Valve is Open 1>", "no proposition for Flow"},
        {"if <Level is Low 1> and <Level is High 1> then <Valve is Open 1>", "proposition 2 names Level a second time"},
        {"if <Level is Low 1> and <Flow is Small 1> and <Level is High 1> then <Valve is Open 1>",
         "3 propositions for 2 inputs"},
        {"if <Level is Low 1> or <Flow is Small 1> then <Valve is Open 1>",
         "'or' not allowed, the propositions must be joined by 'and'"},
        {"if <Level is Low 1> and <Flow is Small 1> OR <Flow is Large 1> then <Valve is Open 1>",
         "'OR' not allowed, the propositions must be joined by 'and'"},
        {"if <Level is Low 1> and (<Flow is Small 1> or <Flow is Large 1>) then <Valve is Open 1>",
         "'or' not allowed, the propositions must be joined by 'and'"},
        {"if <Level is Low 1> and (<Flow is Small 1> and <Flow is Large 1>) then <Valve is Open 1>",
         "operand 2 is a bracketed 'and', not a proposition"},
        {"if not <Level is Low 1> and <Flow is Small 1> then <Valve is Open 1>", "'not' not allowed"},
        {"if not (<Level is Low 1> and <Flow is Small 1>) then <Valve is Open 1>", "'not' not allowed"},
        {"if <Level is Low 1> and <Flow is not Small 1> then <Valve is Open 1>",
         "proposition 2 is negated, 'not' not allowed"},
        {"if <Level 1> and <Flow is Small 1> then <Valve is Open 1>", "proposition 1 names no MF of Level"},
        {"if <Level is Low 1> and <Flow is Small 1> then NULL", "no consequence for Valve"},
        {"if <Level is Low 1> and <Flow is Small 1> then <Valve is Open 1> and <Valve is Shut 1>",
         "2 consequences for 1 output"},
        {"if <Level is Low 1> and <Flow is Small 1> then <Valve is not Open 1>",
         "consequence 1 is negated, 'not' not allowed"},
        {"if <Level is Low 1> and <Flow is Small 1> then <Valve 1>", "consequence 1 names no MF of Valve"},
    };
    const char* good = "if <Level is Mid 1> and <Flow is Large 1> then <Valve is Open 1>\n";
    for (const Case& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> rules = WithRules(std::string(good) + c.rule);
        EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 4); }),
                  "Rule 2: " + c.problem + " | Bad Rule Set | TSVornFRE::Insert")
            << c.rule;
    }
}

TEST(TSVornFREInsert, RulesBuiltInMemoryAreCheckedTheSameWay) {
    using Edit = void (*)(TRule&);
    struct Case {
        Edit edit;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {[](TRule& r) { r.GetAntecedent()->destroy(); }, "no proposition for Level"},
        {[](TRule& r) { r.GetAntecedent()->GetExprList()->ReplaceExpression(TRuleExpression(), 0); },
         "operand 1 is empty"},
        {[](TRule& r) { r.GetAntecedent()->GetExprList()->GetExpression(1)->GetAtom()->mfnum = 2; },
         "proposition 2 names MF 3 of Flow, which has 2 MFs"},
        {[](TRule& r) { r.GetConsequences()->GetConsequence(0)->varnum = 1; }, "consequence 1 names output 2 of 1"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
        c.edit(*rules->rules->GetRule(2));
        EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 4); }),
                  "Rule 3: " + c.problem + " | Bad Rule Set | TSVornFRE::Insert");
    }
}

TEST(TSVornFREInsert, APropositionWithoutACentroidNamesTheRule) {
    // Over 10 steps Flow (0..2) is sampled at 0, 0.2, ...: none lies on the
    // singleton Large at 1.5. A value of 0 leaves no weight either.
    struct Case {
        const char* rule;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"if <Level is Low 1> and <Flow is Large 1> then <Valve is Open 1>",
         "proposition 2, Flow is Large, has no centroid: no sample lies inside its MF"},
        {"if <Level is Low 0> and <Flow is Small 1> then <Valve is Open 1>",
         "proposition 1, Level is Low, has no centroid: its value is 0"},
        {"if <Level is Low 1> and <Flow is Small 1> then <Valve is Open 0>",
         "consequence 1, Valve is Open, has no centroid: its value is 0"},
    };
    const char* good = "if <Level is Mid 1> and <Flow is Small 1> then <Valve is Open 1>\n";
    for (const Case& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> rules = WithRules(std::string(good) + c.rule);
        EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 10); }),
                  "Rule 2: " + c.problem + " | Bad Rule Set | TSVornFRE::Insert")
            << c.rule;
    }
    // Every rule's shape is checked before any centroid.
    std::unique_ptr<TFuzzyRuleSet> rules = WithRules(
        "if <Level is Low 1> and <Flow is Large 1> then <Valve is Open 1>\n"
        "if <Level is Low 1> or <Flow is Small 1> then <Valve is Open 1>");
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 10); }),
              "Rule 2: 'or' not allowed, the propositions must be joined by 'and' | Bad Rule Set | TSVornFRE::Insert");
}

// The value multiplies every degree and cancels out of the centroid only
// while the weighted degrees are normal numbers and their sum stays finite;
// beyond that the centroid would be another (0.5 read as 0,
// 0.500000000000005, 0.4), so it is refused.
TEST(TSVornFREInsert, StrengthsTooLargeOrSmallToCancelOutAreRefused) {
    std::unique_ptr<TSVorn> one =
        TSVornFRE::Insert(*WithRules("if <Level is Low 1> and <Flow is Small 1> then <Valve is Open 1>"), 10);
    const double small = W(*one, 1, 0);
    EXPECT_EQ(small, kSmall);
    for (const char* value : {"1e300", "1e-300", "0.001"}) {
        std::unique_ptr<TSVorn> net = TSVornFRE::Insert(
            *WithRules(std::string("if <Level is Low 1> and <Flow is Small ") + value + "> then <Valve is Open 1>"),
            10);
        EXPECT_NEAR(W(*net, 1, 0), small, 1e-15) << value;
    }
    struct Case {
        const char* value;
        const char* why;
    };
    const Case cases[] = {
        {"5e307", "its weighted sums overflow"},
        {"1.7e308", "its weighted sums overflow"},
        {"1e-310", "its value times a degree falls below the smallest normal number"},
        {"4.9e-324", "its value times a degree falls below the smallest normal number"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TFuzzyRuleSet> rules =
            WithRules(std::string("if <Level is Low 1> and <Flow is Small ") + c.value + "> then <Valve is Open 1>");
        EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 10); }),
                  std::string("Rule 1: proposition 2, Flow is Small, has no centroid: ") + c.why +
                      " | Bad Rule Set | TSVornFRE::Insert")
            << c.value;
    }
}

TEST(TSVornFREInsert, CentroidsNearTheLargestNumberAreTaken) {
    // Valve's range near the largest double: the sums of x times degree
    // would overflow, though the degrees do not. Level's range is wider
    // than the largest double.
    std::string text = Fixture();
    const std::string range = "[LowerBound=0.0000000 UpperBound=1.0000000 ]\n[NumberOfMF = 2]";
    text.replace(text.rfind(range), range.size(), "[LowerBound=1e308 UpperBound=1.7e308 ]\n[NumberOfMF = 2]");
    text = TestSupport::Replace(text, "[LowerBound=0.0000000 UpperBound=1.0000000 ]\n[NumberOfMF = 3]",
                                "[LowerBound=-1e308 UpperBound=1e308 ]\n[NumberOfMF = 3]");
    // Rule 1 alone: Level's other MFs lie between the samples.
    text = text.substr(0, text.find("if <Level is Mid 1>")) + text.substr(text.find("[~RuleList]"));
    std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*Load(text), 4);
    // Open is 1 at every sample: the mean of 1e308, 1.175e308, 1.35e308 and
    // 1.525e308 (the accumulated fifth position lies just above 1.7e308).
    EXPECT_NEAR(V(*net, 0, 0), 1.2625e308, 1e294);
    // Level's Low (a left shoulder at 0 to 0.5): of the samples -1e308,
    // -5e307, 0, 5e307, 1e308 the first three have degree 1.
    EXPECT_NEAR(W(*net, 0, 0), -5e307, 1e294);
}

// Many input sets and many rules of the wrong shape are refused before a
// network of their product is made: 5,000 sets and 10,000 rules of one
// proposition (a file of about 600 KB) would cost 50 million weights.
TEST(TSVornFREInsert, AWrongShapeCostsNoNetworkOfItsSize) {
    std::string text =
        "[FuzzyRules]\n[RuleType = x]\n[MFList]\n[MFListInfo]\n[VariablesRepresented = 5000]\n"
        "[ListName = In]\n[~MFListInfo]\n";
    for (int i = 0; i < 5000; ++i)
        text += "[MFSet][MFSetInfo][Name=v" + std::to_string(i) +
                " Index=0 Type=t ][LowerBound=0 UpperBound=1 ][NumberOfMF = 0][~MFSetInfo][~MFSet]\n";
    text +=
        "[~MFList]\n[MFList][MFListInfo][VariablesRepresented = 0][ListName = Out][~MFListInfo][~MFList]\n"
        "[RuleList]\n";
    for (int r = 0; r < 10000; ++r) text += "if <v0> then NULL\n";
    text += "[~RuleList]\n[~FuzzyRules]\n";
    std::unique_ptr<TFuzzyRuleSet> rules = Load(text);

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 4); }),
              "Rule 1: proposition 1 names no MF of v0 | Bad Rule Set | TSVornFRE::Insert");
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 64 * 1024) << "KiB more at the peak";
}

TEST(TSVornFREInsert, EmptySlotsAndNegativeStepsAreRefused) {
    std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, -4); }),
              "Negative number of steps | Bad Parameter | TSVornFRE::Insert");
    rules->outputMFs->GetMFSet(0)->SetMF(1, std::unique_ptr<TBasicMF>());  // Open
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 4); }),
              "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF");
    rules->inputMFs->SetMFSet(1, std::unique_ptr<TBasicMFSet>());
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Insert(*rules, 4); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
}

TEST(TSVornFREInsert, AnEmptyRuleListGivesAnEmptyEvolvingLayer) {
    std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*WithRules(""), 4);
    EXPECT_EQ(net->GetLayer(1)->GetNumNeurons(), 2);
    EXPECT_EQ(net->GetLayer(2)->GetNumNeurons(), 0);
    EXPECT_EQ(net->GetLayer(3)->GetNumNeurons(), 1);
}

// ---- Extract ----------------------------------------------------------------

std::string AtomText(const TRuleAtom& a) {
    std::ostringstream s;
    s << a.varnum << ":" << a.mfnum << "=" << a.value << (a.negated ? "!" : "");
    return s.str();
}

// The rules as "and(0:1=0.5 1:0=1) -> 0:1=1", one per rule.
std::vector<std::string> RuleTexts(const TRuleList& list) {
    std::vector<std::string> texts;
    for (long r = 0; r < list.GetNumRules(); ++r) {
        const TRule& rule = *list.GetRule(r);
        const TRuleExprList& node = *rule.GetAntecedent()->GetExprList();
        std::string text = node.GetOperator() + "(";
        for (long j = 0; j < node.GetNumSubExpressions(); ++j)
            text += (j ? " " : "") + AtomText(*node.GetExpression(j)->GetAtom());
        text += ") ->";
        for (long k = 0; k < rule.GetConsequences()->GetNumConsequences(); ++k)
            text += " " + AtomText(*rule.GetConsequences()->GetConsequence(k));
        texts.push_back(text);
    }
    return texts;
}

TEST(TSVornFREExtract, EachNodeNamesTheBestMFOfEveryWeight) {
    std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
    TSVorn net(2, 3, 1);
    const double w[3][3] = {
        {0.25, 1.5, 0.9},   // Level: Low and Mid both .5, the lower one wins
        {0.8, 0.7, 0.25},   // Flow: Small 1, Large 0; Valve: Shut .5, Open 0
        {1.0, 1.75, 0.75},  // nothing of Flow: every degree 0, MF 0 named
    };
    for (long r = 0; r < 3; ++r) {
        *net.NConnections(1, 2)->NWeight(0, r) = w[r][0];
        *net.NConnections(1, 2)->NWeight(1, r) = w[r][1];
        *net.NConnections(2, 3)->NWeight(r, 0) = w[r][2];
    }
    std::unique_ptr<TFuzzyRuleSet> extracted = TSVornFRE::Extract(net, *rules->inputMFs, *rules->outputMFs);
    EXPECT_EQ(extracted->rules->GetName(), "SVornFRE");
    EXPECT_EQ(RuleTexts(*extracted->rules), std::vector<std::string>({
                                                "and(0:0=0.5 1:1=1) -> 0:1=0.8",
                                                "and(0:2=0.6 1:0=1) -> 0:0=0.5",
                                                "and(0:2=1 1:0=0) -> 0:1=0.5",
                                            }));
    // The lists are copies: the caller's stay its own.
    ASSERT_NE(extracted->inputMFs.get(), rules->inputMFs.get());
    EXPECT_EQ(*extracted->inputMFs->GetMFSet(1)->Name(), "Flow");
    EXPECT_EQ(*extracted->outputMFs->GetMFSet(0)->GetMF(1)->Name(), "Open");
}

TEST(TSVornFREExtract, ExtractionUndoesInsertion) {
    std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
    std::unique_ptr<TSVorn> net = TSVornFRE::Insert(*rules, 4);
    std::unique_ptr<TFuzzyRuleSet> back = TSVornFRE::Extract(*net, *rules->inputMFs, *rules->outputMFs);
    // Level at 1/12 is Low (5/6), at 11/12 High (5/6); Flow at .5 Small, 1.5 Large.
    EXPECT_EQ(RuleTexts(*back->rules), std::vector<std::string>({
                                           "and(0:0=0.833333 1:1=1) -> 0:1=0.833333",
                                           "and(0:1=1 1:0=1) -> 0:0=0.833333",
                                           "and(0:2=0.833333 1:0=1) -> 0:1=0.833333",
                                           "and(0:1=1 1:1=1) -> 0:0=0.833333",
                                       }));
}

TEST(TSVornFREExtract, MissingSetsAndMFsAreRefused) {
    std::unique_ptr<TFuzzyRuleSet> rules = Load(Fixture());
    TSVorn net(2, 1, 1);
    // Fewer sets than the network has outputs, or inputs; an empty set slot.
    TMFSetList none(0, "Outputs");
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Extract(net, *rules->inputMFs, none); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
    TMFSetList oneInput(1, "Inputs");
    oneInput.SetMFSet(0, rules->inputMFs->GetMFSet(0)->Clone());
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Extract(net, oneInput, *rules->outputMFs); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
    TMFSetList emptySlot(2, "Inputs");
    emptySlot.SetMFSet(0, rules->inputMFs->GetMFSet(0)->Clone());
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Extract(net, emptySlot, *rules->outputMFs); }),
              "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet");
    emptySlot.SetMFSet(1, std::make_unique<TBasicMFSet>("Mixed", "Flow", 0, 0.0, 2.0));
    EXPECT_EQ(RaisedTexts([&] { TSVornFRE::Extract(net, emptySlot, *rules->outputMFs); }),
              "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF");
}

}  // namespace
