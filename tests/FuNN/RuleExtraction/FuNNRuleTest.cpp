/*
 * Tests TFuNNRule's naming and MF-reading helpers. NumToLetter makes the letter codes that
 * GenerateNames appends to "Input" and "Output" and also uses as MF names. GenerateNames takes
 * variable and MF counts either as given or as read from a network's layers, and GetNetMF turns a
 * network's centres and singletons into MF sets under those labels. Names, Describe and PlainNet
 * flatten labels and MF lists to strings and build networks without fuzzy layers. The last tests
 * check which labels and network shapes are refused, and with what raised texts.
 */
#include "FuNN/RuleExtraction/FuNNRule.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FuNN/ConditionLayer.h"
#include "FuNN/FuNN.h"
#include "FuNN/FuNNOutputLayer.h"
#include "FuNN/FuzzyTestSupport.h"
#include "NeuralNets/BasicNetwork.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "support/Raised.h"

using TestSupport::RaisedTexts;

TEST(FuNNRuleTest, NumToLetterCodes) {
    struct Case {
        long n;
        const char* code;
    };
    // Codes are base 26 with A as 0, right-aligned in five characters: 27 = 1*26 + 1 gives "BB",
    // and 676 = 26^2 gives "BAA". From 26^5 = 11881376 on the codes wrap, so 11881376 gives "A"
    // again and 11881377 + 26, which is 26^5 + 27, gives "BB".
    const Case cases[] = {
        {0, "    A"},
        {1, "    B"},
        {25, "    Z"},
        {26, "   BA"},
        {27, "   BB"},
        {675, "   ZZ"},
        {676, "  BAA"},
        {456976, "BAAAA"},
        {11881375, "ZZZZZ"},
        {11881376, "    A"},
        {11881377 + 26, "   BB"},
        {17576, " BAAA"},
    };
    // Each code is compared in full, leading spaces included.
    for (const Case& c : cases) EXPECT_EQ(TFuNNRule::NumToLetter(c.n), c.code) << c.n;
    EXPECT_EQ(RaisedTexts([] { TFuNNRule::NumToLetter(-1); }),
              "Negative number has no letter code | Bad Parameter | TFuNNRule::NumToLetter");
}

namespace {

// Calls the getter through the member pointer for indices 0 to count-1 and writes "<unset>" where
// it returns null, so whole name lists compare at once.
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
    // Condition names restart at A for each input, so six conditions give A, B, C twice.
    EXPECT_EQ(Names(6, &TFuNNLabel::GetConditionName, *labels), (V{"A", "B", "C", "A", "B", "C"}));
    EXPECT_EQ(Names(1, &TFuNNLabel::GetOutputName, *labels), (V{"OutputA"}));
    EXPECT_EQ(Names(2, &TFuNNLabel::GetActionName, *labels), (V{"A", "B"}));

    // Plain variables get names and no MFs; the 27th input is InputBA.
    auto plain = TFuNNRule::GenerateNames(27, nullptr, 1, nullptr);
    EXPECT_EQ(*plain->GetInputName(26), "InputBA");
    EXPECT_EQ(*plain->GetOutputName(0), "OutputA");
    // Null MF count arrays give zero MFs in all rather than an error.
    EXPECT_EQ(plain->TotalInputMF(), 0);
    EXPECT_EQ(plain->TotalOutputMF(), 0);
}

// ---- networks ------------------------------------------------------------

namespace {

// One MF of a set as "Type(parameters) label".
std::string Describe(const TBasicMF* mf) {
    // Only the three triangular kinds print a type and parameters; any other MF gives only its
    // label.
    if (!mf) return "<empty>";
    std::ostringstream s;
    if (auto* l = dynamic_cast<const TLShoulderTriangularMF*>(mf))
        s << mf->Type() << "(" << l->Centre() << "," << l->RightBound() << ")";
    if (auto* t = dynamic_cast<const TTriangularMF*>(mf))
        s << mf->Type() << "(" << t->LeftBound() << "," << t->Centre() << "," << t->RightBound() << ")";
    if (auto* r = dynamic_cast<const TRShoulderTriangularMF*>(mf))
        s << mf->Type() << "(" << r->LeftBound() << "," << r->Centre() << ")";
    s << " " << (mf->Name() ? *mf->Name() : "<unnamed>");
    return s.str();
}

// A set as "name type [lower,upper]: MF; MF; ...".
std::string Describe(const TBasicMFSet* set) {
    if (!set) return "<empty>";
    std::ostringstream s;
    s << (set->Name() ? *set->Name() : "<unnamed>") << " " << (set->Type() ? *set->Type() : "<untyped>") << " ["
      << set->LowerBound() << "," << set->UpperBound() << "]:";
    // A set with no MFs ends right after the colon, as the plain sets show.
    for (long j = 0; j < set->NumberOfMF(); ++j) s << (j ? "; " : " ") << Describe(set->GetMF(j));
    return s.str();
}

std::vector<std::string> Describe(const TMFSetList& list) {
    std::vector<std::string> sets{list.ListName() ? *list.ListName() : "<unnamed>"};
    for (long v = 0; v < list.VariablesRepresented(); ++v) sets.push_back(Describe(list.GetMFSet(v)));
    return sets;
}

// Layers 0 to n-1 of plain neurons with the given counts (layer 1 an input
// layer), dense sets between neighbours.
std::unique_ptr<TBasicNetwork> PlainNet(const std::vector<long>& sizes) {
    // Layer 0 stays unconnected and the connection sets join 1-2, 2-3 and so on, so a single size
    // gives just layer 0.
    auto net = std::make_unique<TConnectedNetwork>(static_cast<long>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const long n = static_cast<long>(i);
        if (i == 1)
            net->SetLayer(n, std::make_unique<TSimpleInputLayer>(net.get(), n, sizes[i]));
        else
            net->SetLayer(n, std::make_unique<TSimpleLayer>(net.get(), n, sizes[i]));
    }
    for (long i = 1; i + 1 < static_cast<long>(sizes.size()); ++i) net->Connect(i, i + 1);
    return net;
}

}  // namespace

TEST(FuNNRuleTest, GenerateNamesReadsTheNetworksFuzzyShape) {
    using V = std::vector<std::string>;
    const long inMF[] = {3, 3};
    const long outMF[] = {2};
    // The same counts give an EFuNN and a FuNN, which must yield identical labels.
    TEFuNN efunn(2, inMF, 4, outMF, 1);
    TFuNN funn(2, inMF, 4, outMF, 1);
    for (const TBasicNetwork* net :
         {static_cast<const TBasicNetwork*>(&efunn), static_cast<const TBasicNetwork*>(&funn)}) {
        auto labels = TFuNNRule::GenerateNames(*net);
        EXPECT_EQ(Names(2, &TFuNNLabel::GetInputName, *labels), (V{"InputA", "InputB"}));
        EXPECT_EQ(Names(6, &TFuNNLabel::GetConditionName, *labels), (V{"A", "B", "C", "A", "B", "C"}));
        EXPECT_EQ(Names(1, &TFuNNLabel::GetOutputName, *labels), (V{"OutputA"}));
        EXPECT_EQ(Names(2, &TFuNNLabel::GetActionName, *labels), (V{"A", "B"}));
        EXPECT_EQ(labels->InputMF(), (std::vector<long>{3, 3}));
        EXPECT_EQ(labels->OutputMF(), (std::vector<long>{2}));
    }

    // Without fuzzy layers the outputs are layer 3's neurons, without MFs.
    auto plain = TFuNNRule::GenerateNames(*PlainNet({0, 27, 5, 2}));
    // The 27 inputs come from layer 1 and the 2 outputs from layer 3; the 5 neurons of layer 2 are
    // not counted.
    EXPECT_EQ(plain->Inputs(), 27);
    EXPECT_EQ(*plain->GetInputName(26), "InputBA");
    EXPECT_EQ(plain->Outputs(), 2);
    EXPECT_FALSE(plain->HasInputMF());
    EXPECT_FALSE(plain->HasOutputMF());
}

TEST(FuNNRuleTest, GetNetMFMakesShoulderedTrianglesOnTheCentresAndSingletons) {
    const long inMF[] = {2, 3};
    const long outMF[] = {3};
    TEFuNN net(2, inMF, 1, outMF, 1);
    const double centres[] = {0.2, 0.9, 0.0, 0.5, 1.0};
    // Centres go onto the condition neurons, and singletons are the weights from each action to
    // the output.
    for (long k = 0; k < 5; ++k) net.GetConditionLayer().GetConditionNeuron(k).Centre() = centres[k];
    const double singletons[] = {0.1, 0.4, 0.8};
    for (long a = 0; a < 3; ++a) *net.NConnections(4, 5)->NWeight(a, 0) = singletons[a];

    auto labels = TFuNNRule::GenerateNames(net);
    labels->SetInputName(1, "petal");
    labels->SetConditionName(3, "medium");
    labels->SetActionName(2, "high");
    std::unique_ptr<TMFSetList> inputs, outputs;
    TFuNNRule::GetNetMF(net, *labels, inputs, outputs);
    using V = std::vector<std::string>;
    // Each MF runs from the previous centre to the next. Input 1's middle MF is
    // Triangular(0,0.5,1), its first MF is a left shoulder ending at the second centre, and its
    // last is a right shoulder starting at the centre before it. Both sets shown span [0,1].
    EXPECT_EQ(Describe(*inputs),
              (V{"Inputs",
                 "InputA Triangular [0,1]: LeftShoulderedTriangular(0.2,0.9) A; RightShoulderedTriangular(0.2,0.9) B",
                 "petal Triangular [0,1]: LeftShoulderedTriangular(0,0.5) A; Triangular(0,0.5,1) medium; "
                 "RightShoulderedTriangular(0.5,1) C"}));
    EXPECT_EQ(Describe(*outputs), (V{"Outputs",
                                     "OutputA Triangular [0,1]: LeftShoulderedTriangular(0.1,0.4) A; "
                                     "Triangular(0.1,0.4,0.8) B; RightShoulderedTriangular(0.4,0.8) high"}));

    // The shapes: 1 up to the first centre, 0 from the next on, and so on.
    const TBasicMFSet& petal = *inputs->GetMFSet(1);
    std::vector<double> degrees;
    // The three degrees sum to 1 at both ends, at a centre and between centres.
    for (double x : {0.0, 0.25, 0.5, 1.0}) {
        petal.ActivateAll(x, degrees);
        EXPECT_DOUBLE_EQ(degrees[0] + degrees[1] + degrees[2], 1.0) << x;
    }
    petal.ActivateAll(0.25, degrees);
    // 0.25 lies halfway between the centres 0 and 0.5, so the left shoulder and the middle
    // triangle each give 0.5.
    EXPECT_EQ(degrees, (std::vector<double>{0.5, 0.5, 0.0}));

    // A FuNN's centres and singletons serve the same way.
    TFuNN funn(2, inMF, 2, outMF, 1);
    funn.Initialise(0.0, 0.0);
    TFuNNRule::GetNetMF(funn, *TFuNNRule::GenerateNames(funn), inputs, outputs);
    // After Initialise(0.0, 0.0) the three output singletons sit at 0, 0.5 and 1, as the expected
    // set shows.
    EXPECT_EQ(Describe(outputs->GetMFSet(0)),
              "OutputA Triangular [0,1]: LeftShoulderedTriangular(0,0.5) A; Triangular(0,0.5,1) B; "
              "RightShoulderedTriangular(0.5,1) C");
}

TEST(FuNNRuleTest, GetNetMFGivesSingleSetsForPlainVariables) {
    auto net = PlainNet({0, 2, 3, 1});
    auto labels = TFuNNRule::GenerateNames(*net);
    std::unique_ptr<TMFSetList> inputs, outputs;
    TFuNNRule::GetNetMF(*net, *labels, inputs, outputs);
    using V = std::vector<std::string>;
    // Plain variables give sets of type Single on [0,1] with no MFs.
    EXPECT_EQ(Describe(*inputs), (V{"Inputs", "InputA Single [0,1]:", "InputB Single [0,1]:"}));
    EXPECT_EQ(Describe(*outputs), (V{"Outputs", "OutputA Single [0,1]:"}));
}

TEST(FuNNRuleTest, GetNetMFRefusesLabelsThatDoNotFit) {
    const long inMF[] = {2, 3};
    const long outMF[] = {2};
    TEFuNN net(2, inMF, 1, outMF, 1);
    struct Case {
        long inputs;
        std::vector<long> inMF;
        long outputs;
        std::vector<long> outMF;
        const char* location;
    };
    // The network has inputs of 2 and 3 MFs and one output of 2 MFs. Each case strays from that
    // shape, and the location names the check that caught it.
    const Case cases[] = {
        {3, {2, 3, 2}, 2, {2, 2}, "TFuNNRule::GetNetMF-inputs"},  // the first difference counts
        {2, {2, 3}, 2, {2, 2}, "TFuNNRule::GetNetMF-outputs"},   {2, {2, 2}, 1, {2}, "TFuNNRule::GetNetMF-condition"},
        {2, {3, 2}, 1, {2}, "TFuNNRule::GetNetMF-condition"},  // same total, spread otherwise
        {2, {2, 3}, 1, {3}, "TFuNNRule::GetNetMF-action"},
    };
    for (const Case& c : cases) {
        TFuNNLabel labels(c.inputs, c.inMF.data(), c.outputs, c.outMF.data());
        // inputs already holds a list before the call, so the reset can be seen.
        std::unique_ptr<TMFSetList> inputs = std::make_unique<TMFSetList>(1, std::nullopt), outputs;
        EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetNetMF(net, labels, inputs, outputs); }),
                  std::string("Labels unsuitable for this network | Bad Format | ") + c.location);
        EXPECT_FALSE(inputs);  // reset before the check
        EXPECT_FALSE(outputs);
    }
    // A label set without MF counts does not fit a fuzzy network.
    TFuNNLabel plain(2, nullptr, 1, nullptr);
    std::unique_ptr<TMFSetList> inputs, outputs;
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetNetMF(net, plain, inputs, outputs); }),
              "Labels unsuitable for this network | Bad Format | TFuNNRule::GetNetMF-condition");
}

TEST(FuNNRuleTest, NetworksWithoutAUsableFuzzyShapeAreRefused) {
    struct Case {
        const char* name;
        std::unique_ptr<TBasicNetwork> net;
        const char* message;
    };
    // Each network must be refused by both GenerateNames and GetNetMF with the same message, only
    // the location differing.
    std::vector<Case> cases;
    cases.push_back({"one MF", MakeConditionNet({1, 2}), "Input 0 has 1 MF; a fuzzy variable needs at least 2"});
    // Layer 3 is missing too, yet layer 4 is the one reported.
    cases.push_back({"no action layer", MakeConditionNet({2, 2}), "The network has no layer 4"});
    // Without fuzzy layers the outputs are read from layer 3.
    cases.push_back({"no layer 3", PlainNet({0, 2, 2}), "The network has no layer 3"});
    cases.push_back({"no input layer", PlainNet({0}), "The network has no layer 1"});
    {
        // A defuzzifying layer over an output of one MF.
        auto net = PlainNet({0, 2, 2, 3, 0});
        auto output = std::make_unique<TFuNNOutputLayer>(net.get(), 4, 2);
        const long counts[] = {1, 2};
        // Layer 4 becomes a defuzzifying layer of 2 outputs over layer 3's 3 actions, counted 1
        // and 2.
        output->init(3, counts);
        net->SetLayer(4, std::move(output));
        cases.push_back({"one output MF", std::move(net), "Output 0 has 1 MF; a fuzzy variable needs at least 2"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GenerateNames(*c.net); }),
                  std::string(c.message) + " | Invalid Network Type | TFuNNRule::GenerateNames");
        const long inMF[] = {2};
        const long outMF[] = {2};
        // These labels fit none of the networks, yet the shape error is the one raised, so
        // GetNetMF checks the shape first.
        TFuNNLabel labels(1, inMF, 1, outMF);
        std::unique_ptr<TMFSetList> inputs, outputs;
        EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetNetMF(*c.net, labels, inputs, outputs); }),
                  std::string(c.message) + " | Invalid Network Type | TFuNNRule::GetNetMF");
    }

    // Centres that are not a set of the family: the shape stands, the
    // positions are missing; the list made so far is the caller's.
    const long inMF[] = {2};
    const long outMF[] = {2};
    TEFuNN net(1, inMF, 1, outMF, 1);
    // Removing the input-to-condition connections leaves the layer sizes intact, so GenerateNames
    // still succeeds while GetNetMF finds no centre weight.
    net.Disconnect(1, 2);
    auto labels = TFuNNRule::GenerateNames(net);
    std::unique_ptr<TMFSetList> inputs, outputs;
    EXPECT_EQ(RaisedTexts([&] { TFuNNRule::GetNetMF(net, *labels, inputs, outputs); }),
              "The network has no weight from node 0 of layer 1 to node 0 of layer 2 | Invalid Network Type | "
              "TFuNNRule::GetNetMF");
    EXPECT_TRUE(inputs);
}
