// Writing and reading a rule file of n rules over 20 input variables of 5
// MFs each (and 2 outputs): every rule is an "and" of one proposition per
// input with one consequence per output. Both directions should stay linear
// in the file's size (compare the per-rule times across sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "FileHandler/RuleFile.h"

namespace {

constexpr long kInputs = 20;
constexpr long kOutputs = 2;
constexpr long kMFs = 5;

// Each variable gets a set named prefix plus its index over 0 to 1, with five triangular MFs. MF j
// has the points 0.25(j-1), 0.25j and 0.25(j+1): MF 0 spans -0.25 to 0.25, and MF 4 spans 0.75 to
// 1.25.
std::unique_ptr<TMFSetList> MakeList(const char* name, const char* prefix, long variables) {
    auto list = std::make_unique<TMFSetList>(variables, name);
    const char* const labels[kMFs] = {"VeryLow", "Low", "Medium", "High", "VeryHigh"};
    for (long i = 0; i < variables; ++i) {
        auto set = std::make_unique<TBasicMFSet>("Triangular", prefix + std::to_string(i), kMFs, 0.0, 1.0);
        for (long j = 0; j < kMFs; ++j)
            set->SetMF(j, std::make_unique<TTriangularMF>(labels[j], 0.25 * (j - 1), 0.25 * j, 0.25 * (j + 1)));
        list->SetMFSet(i, std::move(set));
    }
    return list;
}

// Rule k gives input i the MF (k + i) % 5 with the value 0.001 * ((k * 7 + i) % 1000); for k = 3
// and i = 2 that is MF 0 and 0.023. Output o gets the MF (k + o) % 5 with 0.5, so neighbouring
// rules differ and the file does not repeat one line.
std::unique_ptr<TFuzzyRuleSet> MakeRuleSet(long n) {
    auto set = std::make_unique<TFuzzyRuleSet>();
    set->inputMFs = MakeList("Inputs", "Input", kInputs);
    set->outputMFs = MakeList("Outputs", "Output", kOutputs);
    set->rules = std::make_unique<TRuleList>("EFuNN", 0);
    for (long k = 0; k < n; ++k) {
        TRuleExprList node("and", kInputs);
        for (long i = 0; i < kInputs; ++i)
            node.InsertExpression(TRuleExpression(TRuleAtom(i, (k + i) % kMFs, 0.001 * ((k * 7 + i) % 1000))), -1);
        auto consequences = std::make_unique<TRuleConsequenceList>(kOutputs);
        for (long o = 0; o < kOutputs; ++o) consequences->InsertConsequence(TRuleAtom(o, (k + o) % kMFs, 0.5), -1);
        set->rules->InsertRule(TRule(std::make_unique<TRuleExpression>(std::move(node)), std::move(consequences)), -1);
    }
    return set;
}

// The rule set is built once, outside the timed loop. Each pass writes into a fresh stream, so the
// byte count is that of one whole file.
void BM_SaveRules(benchmark::State& state) {
    auto set = MakeRuleSet(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        TRuleFile().SaveRules(out, *set);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    // Counting rules as items reports time per rule, which is the figure to compare across 2,500,
    // 5,000 and 10,000 rules.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveRules)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The text is written once, outside the timed loop. Each pass reads it through a new
// istringstream, because reading consumes the stream.
void BM_LoadRules(benchmark::State& state) {
    std::ostringstream out;
    TRuleFile().SaveRules(out, *MakeRuleSet(state.range(0)));
    const std::string text = out.str();
    for (auto _ : state) {
        std::istringstream in(text);
        auto set = TRuleFile().LoadRules(in);
        // Using the rule count of the loaded set keeps the load from being optimised away.
        benchmark::DoNotOptimize(set->rules->GetNumRules());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadRules)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
