/*
 * Tests the label set of a fuzzy network. It copies the per-input and per-output MF counts, sums
 * them into totals, and holds optional names for inputs, outputs, conditions (one per input MF)
 * and actions (one per output MF). Names start absent and setters store copies. Every index is
 * range-checked, and the constructor refuses bad counts with messages of the form message | kind |
 * place.
 */
#include "FuNN/FuNNLabel.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "support/Raised.h"

using TestSupport::RaisedTexts;

TEST(FuNNLabelTest, CountsAreCopiedAndSummed) {
    long inMF[] = {3, 2};
    long outMF[] = {4};
    TFuNNLabel labels(2, inMF, 1, outMF);
    inMF[0] = 9;  // the label set keeps its own copy
    EXPECT_EQ(labels.Inputs(), 2);
    EXPECT_TRUE(labels.HasInputMF());
    EXPECT_EQ(labels.InputMF(), (std::vector<long>{3, 2}));
    EXPECT_EQ(labels.TotalInputMF(), 5);
    EXPECT_EQ(labels.Outputs(), 1);
    EXPECT_EQ(labels.OutputMF(), (std::vector<long>{4}));
    EXPECT_EQ(labels.TotalOutputMF(), 4);
    // Condition names are indexed over all input MFs, from 0 to TotalInputMF() - 1, and start
    // unset.
    for (long c = 0; c < 5; ++c) EXPECT_EQ(labels.GetConditionName(c), nullptr);
    EXPECT_EQ(labels.GetActionName(3), nullptr);

    // Null MF arrays mean no MFs at all, so both totals are zero even though inputs and outputs
    // still exist.
    TFuNNLabel plain(3, nullptr, 2, nullptr);
    EXPECT_FALSE(plain.HasInputMF());
    EXPECT_FALSE(plain.HasOutputMF());
    EXPECT_EQ(plain.TotalInputMF(), 0);
    EXPECT_EQ(plain.TotalOutputMF(), 0);
    EXPECT_EQ(plain.GetInputName(2), nullptr);
}

TEST(FuNNLabelTest, SettersStoreACopyAndReplace) {
    long inMF[] = {2};
    long outMF[] = {2};
    TFuNNLabel labels(1, inMF, 1, outMF);
    std::string name = "Speed";
    labels.SetInputName(0, name);
    // Changing the caller's string afterwards must not change the stored name.
    name = "changed";
    ASSERT_NE(labels.GetInputName(0), nullptr);
    EXPECT_EQ(*labels.GetInputName(0), "Speed");
    // A second call replaces the stored name.
    labels.SetInputName(0, "Velocity");
    EXPECT_EQ(*labels.GetInputName(0), "Velocity");
    labels.SetConditionName(1, "High");
    labels.SetOutputName(0, "Brake");
    labels.SetActionName(0, "Soft");
    EXPECT_EQ(*labels.GetConditionName(1), "High");
    EXPECT_EQ(labels.GetConditionName(0), nullptr);
    EXPECT_EQ(*labels.GetOutputName(0), "Brake");
    EXPECT_EQ(*labels.GetActionName(0), "Soft");
}

TEST(FuNNLabelTest, IndicesOutOfBoundsAreRefused) {
    long inMF[] = {2, 3};
    long outMF[] = {2};
    TFuNNLabel labels(2, inMF, 1, outMF);
    struct Case {
        std::function<void()> f;
        std::string expected;
    };
    const std::string bad = " | Bad Parameter | TFuNNLabel::";
    // Bounds are inputs 0 to 1, conditions 0 to 4 (3 + 2 MFs), output 0 and actions 0 to 1; both
    // ends are tested.
    const std::vector<Case> cases = {
        {[&] { labels.GetInputName(-1); }, "Input number out of bounds" + bad + "GetInputName"},
        {[&] { labels.GetInputName(2); }, "Input number out of bounds" + bad + "GetInputName"},
        {[&] { labels.SetInputName(2, "x"); }, "Input number out of bounds" + bad + "SetInputName"},
        {[&] { labels.GetConditionName(5); }, "Condition number out of bounds" + bad + "GetConditionName"},
        {[&] { labels.SetConditionName(-1, "x"); }, "Condition number out of bounds" + bad + "SetConditionName"},
        {[&] { labels.GetOutputName(1); }, "Output number out of bounds" + bad + "GetOutputName"},
        {[&] { labels.SetOutputName(1, "x"); }, "Output number out of bounds" + bad + "SetOutputName"},
        {[&] { labels.GetActionName(2); }, "Action number out of bounds" + bad + "GetActionName"},
        {[&] { labels.SetActionName(-1, "x"); }, "Action number out of bounds" + bad + "SetActionName"},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedTexts(c.f), c.expected);

    // Without input MF counts there are no condition slots, so even index 0 is out of bounds.
    TFuNNLabel plain(1, nullptr, 1, nullptr);
    EXPECT_EQ(RaisedTexts([&] { plain.SetConditionName(0, "x"); }),
              "Condition number out of bounds" + bad + "SetConditionName");
}

TEST(FuNNLabelTest, NegativeCountsAreRefused) {
    long negative[] = {2, -1};
    const std::string where = " | Bad Parameter | TFuNNLabel::TFuNNLabel";
    EXPECT_EQ(RaisedTexts([] { TFuNNLabel(-1, nullptr, 0, nullptr); }), "Negative number of inputs" + where);
    EXPECT_EQ(RaisedTexts([] { TFuNNLabel(0, nullptr, -2, nullptr); }), "Negative number of outputs" + where);
    EXPECT_EQ(RaisedTexts([&] { TFuNNLabel(2, negative, 0, nullptr); }), "Negative MF count" + where);
    // LONG_MAX plus 1 would overflow the summed total, so the constructor refuses the counts.
    long huge[] = {LONG_MAX, 1};
    EXPECT_EQ(RaisedTexts([&] { TFuNNLabel(0, nullptr, 2, huge); }), "Too many MFs" + where);
}
