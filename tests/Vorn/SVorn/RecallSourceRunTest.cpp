// The generated classes compiled and run by the real compilers and
// interpreters, warnings taken as errors: each recalls the same outputs in
// every language. A language whose tools are not installed is skipped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "Vorn/SVorn/RecallSource.h"
#include "support/RecallDriver.h"
#include "support/RunProgram.h"

namespace {

struct Net {
    std::string name;
    long nI, nO;
    std::vector<std::vector<double>> exemplars, outputs;  // per evolving node
};

struct Case {
    std::string net;
    std::vector<double> input, expected;
};

const std::vector<Net>& Nets() {
    static const std::vector<Net> nets = {
        // The worked example.
        {"Example", 2, 1, {{0.2, 0.4}, {0.8, 0.8}}, {{0.5}, {1.0}}},
        // Sizes that all differ, so an exchanged index shows; node 3 ties
        // with node 2; outputs above 1.0 are capped, negative ones kept.
        {"Wide",
         3,
         2,
         {{0.1, 0.2, 0.3}, {0.9, 0.1, 0.5}, {0.4, 0.4, 0.4}, {0.4, 0.4, 0.4}},
         {{0.25, 1.5}, {0.75, -0.5}, {0.125, 0.6}, {0.9, 0.9}}},
        // Node 0 sums to 0 on the input (0, 0), node 1 on (0.5, 0.5).
        {"ZeroSum", 2, 1, {{0.0, 0.0}, {-0.5, -0.5}}, {{0.3}, {0.9}}},
        {"NoNodes", 2, 2, {}, {}},
    };
    return nets;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"Example", {0.8, 0.8}, {1.0}},         {"Example", {0.2, 0.8}, {10.0 / 13.0}},  // node 1, distance 0.6 / 2.6
        {"Example", {0.2, 0.4}, {0.5}},         {"Wide", {0.9, 0.1, 0.5}, {0.75, -0.5}},
        {"Wide", {0.1, 0.2, 0.3}, {0.25, 1.0}}, {"Wide", {0.4, 0.4, 0.4}, {0.125, 0.6}},
        {"ZeroSum", {0.0, 0.0}, {0.9}},         {"ZeroSum", {0.5, 0.5}, {0.0}},
        {"NoNodes", {0.3, 0.7}, {0.0, 0.0}},
    };
    return cases;
}

std::unique_ptr<TConnectedNetwork> Build(const Net& n) {
    const long sizes[] = {0, n.nI, static_cast<long>(n.exemplars.size()), n.nO};
    auto net = std::make_unique<TConnectedNetwork>(4, sizes);
    net->Connect(1, 2);
    net->Connect(2, 3);
    for (long e = 0; e < sizes[2]; ++e) {
        for (long i = 0; i < n.nI; ++i) *net->NConnections(1, 2)->NWeight(i, e) = n.exemplars[e][i];
        for (long o = 0; o < n.nO; ++o) *net->NConnections(2, 3)->NWeight(e, o) = n.outputs[e][o];
    }
    return net;
}

// Writes every class's files for `language` into `dir`.
void WriteClasses(const TestSupport::TempDir& dir, TRecallSource::Language language) {
    for (const Net& n : Nets()) {
        auto files = TRecallSource::Generate(*Build(n), n.name, language);
        if (!files.HeaderFile.empty()) TestSupport::WriteFile(dir.File(files.HeaderFile), files.Header);
        TestSupport::WriteFile(dir.File(files.CodeFile), files.Code);
    }
}

std::vector<std::string> ClassNames() {
    std::vector<std::string> names;
    for (const Net& n : Nets()) names.push_back(n.name);
    return names;
}

// Builds and runs a driver over every case and checks the outputs.
void CheckLanguage(TRecallSource::Language language) {
    TestSupport::TempDir dir;
    WriteClasses(dir, language);
    std::vector<TestSupport::RecallCall> calls;
    for (const Case& c : Cases()) calls.push_back({c.net, c.input});
    TestSupport::DriverRun run = TestSupport::RunRecallDriver(dir, language, ClassNames(), calls);
    if (run.skipped) GTEST_SKIP() << run.log;
    ASSERT_TRUE(run.ok) << run.log;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const Case& c = Cases()[k];
        ASSERT_EQ(run.outputs[k].size(), c.expected.size()) << c.net << "\n" << run.log;
        for (std::size_t o = 0; o < c.expected.size(); ++o)
            EXPECT_NEAR(run.outputs[k][o], c.expected[o], 1e-6)
                << c.net << " (" << TestSupport::ListLiteral(c.input) << ") output " << o;
    }
}

TEST(RecallSourceRunTest, CppClassRecalls) { CheckLanguage(TRecallSource::Cpp); }
TEST(RecallSourceRunTest, CSharpClassRecalls) { CheckLanguage(TRecallSource::CSharp); }
TEST(RecallSourceRunTest, JavaClassRecalls) { CheckLanguage(TRecallSource::Java); }
TEST(RecallSourceRunTest, PythonClassRecalls) { CheckLanguage(TRecallSource::Python); }
TEST(RecallSourceRunTest, PhpClassRecalls) { CheckLanguage(TRecallSource::Php); }

}  // namespace
