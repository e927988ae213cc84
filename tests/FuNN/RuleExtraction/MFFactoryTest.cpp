/*
 * Checks that the MF factory turns a FuNN label set into evenly spaced shoulder and triangle MF
 * sets, refuses any variable with fewer than two MFs, and makes blank-padded letter labels. The
 * built lists are read back through the MF filer's saved text. Written gives that whole text, and
 * Lines keeps only the lines with chosen prefixes, so each expectation compares names, types and
 * bounds without the rest of the file. A last check activates the output set and requires the
 * degrees to sum to 1.
 */
#include "FuNN/RuleExtraction/MFFactory.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/FuzzyMFFiler.h"
#include "support/Raised.h"

using TestSupport::RaisedTexts;

namespace {

// The MF set file text of a list, which shows every set's type, name,
// bounds and each MF's shape, label and parameters.
std::string Written(const TMFSetList& list) {
    // The filer writes into the string stream, so the caller gets the same text a saved file would
    // hold.
    std::ostringstream out;
    TFuzzyMFFiler::SaveMFList(out, list);
    return out.str();
}

// The lines of `text` that start with one of the prefixes, joined by "|".
std::string Lines(const std::string& text, const std::vector<std::string>& prefixes) {
    // Lines are read one at a time, and each is kept only when it starts with a prefix; a line
    // that matched two prefixes would be appended twice.
    std::istringstream in(text);
    std::string line, joined;
    while (std::getline(in, line))
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size(), p) == 0) joined += (joined.empty() ? "" : "|") + line;
    return joined;
}

}  // namespace

TEST(MFFactoryTest, PlacesEvenlySpacedShouldersAndTrianglesNamedByTheLabels) {
    // Three MFs for length and two for width give five conditions, numbered across both inputs.
    const long inMF[] = {3, 2};
    const long outMF[] = {4};
    TFuNNLabel labels(2, inMF, 1, outMF);
    const char* conditions[] = {"low", "mid", "high", "thin", "thick"};
    labels.SetInputName(0, "length");
    labels.SetInputName(1, "width");
    // Condition indices run on from one input to the next: 0 to 2 belong to length and 3 to 4
    // belong to width.
    for (long c = 0; c < 5; ++c) labels.SetConditionName(c, conditions[c]);
    labels.SetOutputName(0, "size");
    // Actions are named p, q, r and s by adding the index to 'p'.
    for (long a = 0; a < 4; ++a) labels.SetActionName(a, std::string(1, static_cast<char>('p' + a)));

    // With k MFs the centres sit at j/(k-1), and each side bound is a neighbouring centre, so
    // three MFs give centres 0, .5 and 1, while two give shoulders that span the whole range.
    const std::string inputs = Written(*TMFFactory::MakeInputMFSet(labels, "Triangular"));
    EXPECT_EQ(Lines(inputs, {"[ListName", "[Name", "[Centre", "[LeftBound"}),
              "[ListName = Antecedent]|[Name=length Index=0 Type=Triangular ]"
              "|[Name=low Index=0 Type=LeftShoulderedTriangular ]|[Centre=0.0000000 RightBound=0.5000000 ]"
              "|[Name=mid Index=1 Type=Triangular ]|[LeftBound=0.0000000 Centre=0.5000000 RightBound=1.0000000 ]"
              "|[Name=high Index=2 Type=RightShoulderedTriangular ]|[LeftBound=0.5000000 Centre=1.0000000 ]"
              "|[Name=width Index=1 Type=Triangular ]"
              "|[Name=thin Index=0 Type=LeftShoulderedTriangular ]|[Centre=0.0000000 RightBound=1.0000000 ]"
              "|[Name=thick Index=1 Type=RightShoulderedTriangular ]|[LeftBound=0.0000000 Centre=1.0000000 ]");
    // The LowerBound lines are checked separately: one per variable, and every variable spans 0 to
    // 1.
    EXPECT_EQ(Lines(inputs, {"[LowerBound"}),
              "[LowerBound=0.0000000 UpperBound=1.0000000 ]|[LowerBound=0.0000000 UpperBound=1.0000000 ]");

    // Four MFs sit at thirds; the type text is only a name and changes no shape.
    const std::string outputs = Written(*TMFFactory::MakeOutputMFSet(labels, "Gaussian"));
    // Four MFs step by 1/3, so the centres print as 0, 0.3333333, 0.6666667 and 1, and each
    // triangle reaches its neighbours' centres.
    EXPECT_EQ(Lines(outputs, {"[ListName", "[Name", "[Centre", "[LeftBound"}),
              "[ListName = Consequent]|[Name=size Index=0 Type=Gaussian ]"
              "|[Name=p Index=0 Type=LeftShoulderedTriangular ]|[Centre=0.0000000 RightBound=0.3333333 ]"
              "|[Name=q Index=1 Type=Triangular ]|[LeftBound=0.0000000 Centre=0.3333333 RightBound=0.6666667 ]"
              "|[Name=r Index=2 Type=Triangular ]|[LeftBound=0.3333333 Centre=0.6666667 RightBound=1.0000000 ]"
              "|[Name=s Index=3 Type=RightShoulderedTriangular ]|[LeftBound=0.6666667 Centre=1.0000000 ]");

    // The degrees of any value in [0, 1] add up to 1.
    auto list = TMFFactory::MakeOutputMFSet(labels, "Triangular");
    // degrees is reused across the loop and filled by ActivateAll with one degree per MF of the
    // set.
    std::vector<double> degrees;
    for (double x : {0.0, 0.1, 1.0 / 3, 0.5, 0.9, 1.0}) {
        list->GetMFSet(0)->ActivateAll(x, degrees);
        // At x = 0.1, for example, p gives about .7 and q about .3, because neighbouring shapes
        // cross where one falls as the other rises.
        EXPECT_NEAR(degrees[0] + degrees[1] + degrees[2] + degrees[3], 1.0, 1e-12) << x;
    }
}

// Each case builds labels from its own MF counts and expects the factory to name the first
// variable below two MFs.
TEST(MFFactoryTest, RefusesVariablesOfFewerThanTwoMFs) {
    struct Case {
        std::vector<long> inMF;  // empty: no counts
        std::vector<long> outMF;
        bool outputs;
        const char* texts;
    };
    const Case cases[] = {
        {{3, 1},
         {2},
         false,
         "Input 1 has 1 MF; evenly spaced MFs need at least 2 | Bad Parameter | "
         "TMFFactory::MakeInputMFSet"},
        {{0, 3},
         {2},
         false,
         "Input 0 has 0 MF; evenly spaced MFs need at least 2 | Bad Parameter | "
         "TMFFactory::MakeInputMFSet"},
        {{},
         {2},
         false,
         "Input 0 has 0 MF; evenly spaced MFs need at least 2 | Bad Parameter | "
         "TMFFactory::MakeInputMFSet"},
        {{2, 2},
         {2, 0},
         true,
         "Output 1 has 0 MF; evenly spaced MFs need at least 2 | Bad Parameter | "
         "TMFFactory::MakeOutputMFSet"},
    };
    for (const Case& c : cases) {
        // There are always two inputs; an empty count list is passed as nullptr, which the factory
        // reports as input 0 having 0 MF.
        TFuNNLabel labels(2, c.inMF.empty() ? nullptr : c.inMF.data(), static_cast<long>(c.outMF.size()),
                          c.outMF.data());
        // RaisedTexts gives the raised message, kind and place joined by " | ", so each case pins
        // all three.
        EXPECT_EQ(RaisedTexts([&] {
                      if (c.outputs)
                          TMFFactory::MakeOutputMFSet(labels, "Triangular");
                      else
                          TMFFactory::MakeInputMFSet(labels, "Triangular");
                  }),
                  c.texts);
    }
}

TEST(MFFactoryTest, LetterCodesAndLabelsKeepTheirBlanks) {
    // Labels are base 26 with A as the zero digit, right-aligned to five places: 27 = 1*26 + 1
    // gives "BB", and 456976 = 26^4 gives "BAAAA".
    EXPECT_EQ(TMFFactory::GetLabel(0), "    A");
    EXPECT_EQ(TMFFactory::GetLabel(27), "   BB");
    EXPECT_EQ(TMFFactory::GetLabel(456976), "BAAAA");

    const long inMF[] = {2, 3};
    const long outMF[] = {2};
    // Names restart for each variable, so input 1's conditions begin again at A after input 0's A
    // and B.
    auto labels = TMFFactory::MakeLabels(2, inMF, 1, outMF);
    EXPECT_EQ(*labels->GetInputName(0), "    A");
    EXPECT_EQ(*labels->GetInputName(1), "    B");
    std::vector<std::string> conditions;
    for (long c = 0; c < 5; ++c) conditions.push_back(*labels->GetConditionName(c));
    EXPECT_EQ(conditions, (std::vector<std::string>{"    A", "    B", "    A", "    B", "    C"}));
    EXPECT_EQ(*labels->GetOutputName(0), "    A");
    EXPECT_EQ(*labels->GetActionName(1), "    B");

    // Without MF counts only the variables are named.
    auto plain = TMFFactory::MakeLabels(27, nullptr, 1, nullptr);
    EXPECT_EQ(*plain->GetInputName(26), "   BA");
    EXPECT_EQ(plain->TotalInputMF(), 0);
}
