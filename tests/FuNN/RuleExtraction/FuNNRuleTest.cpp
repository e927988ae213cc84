#include "FuNN/RuleExtraction/FuNNRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Raised.h"

using TestSupport::RaisedTexts;

TEST(FuNNRuleTest, NumToLetterCodes) {
    struct Case {
        long n;
        const char* code;
    };
    const Case cases[] = {
        {0, "    A"},         {1, "    B"},         {25, "    Z"},      {26, "   BA"},
        {27, "   BB"},        {675, "   ZZ"},       {676, "  BAA"},     {456976, "BAAAA"},
        {11881375, "ZZZZZ"},  {11881376, "    A"},  {11881377 + 26, "   BB"},
        {17576, " BAAA"},
    };
    for (const Case& c : cases) EXPECT_EQ(TFuNNRule::NumToLetter(c.n), c.code) << c.n;
    EXPECT_EQ(RaisedTexts([] { TFuNNRule::NumToLetter(-1); }),
              "Negative number has no letter code | Bad Parameter | TFuNNRule::NumToLetter");
}

namespace {

std::vector<std::string> Names(long count, const std::string* (TFuNNLabel::*get)(long) const, const TFuNNLabel& l) {
    std::vector<std::string> names;
    for (long k = 0; k < count; ++k) {
        const std::string* name = (l.*get)(k);
        names.push_back(name ? *name : "<unset>");
    }
    return names;
}

}  // namespace

TEST(FuNNRuleTest, GenerateNamesNamesEveryVariableAndMF) {
    long inMF[] = {3, 3};
    long outMF[] = {2};
    auto labels = TFuNNRule::GenerateNames(2, inMF, 1, outMF);
    using V = std::vector<std::string>;
    EXPECT_EQ(Names(2, &TFuNNLabel::GetInputName, *labels), (V{"InputA", "InputB"}));
    EXPECT_EQ(Names(6, &TFuNNLabel::GetConditionName, *labels), (V{"A", "B", "C", "A", "B", "C"}));
    EXPECT_EQ(Names(1, &TFuNNLabel::GetOutputName, *labels), (V{"OutputA"}));
    EXPECT_EQ(Names(2, &TFuNNLabel::GetActionName, *labels), (V{"A", "B"}));

    // Plain variables get names and no MFs; the 27th input is InputBA.
    auto plain = TFuNNRule::GenerateNames(27, nullptr, 1, nullptr);
    EXPECT_EQ(*plain->GetInputName(26), "InputBA");
    EXPECT_EQ(*plain->GetOutputName(0), "OutputA");
    EXPECT_EQ(plain->TotalInputMF(), 0);
    EXPECT_EQ(plain->TotalOutputMF(), 0);
}
