// Appending n rules, each with a small antecedent and one consequence, to a
// rule list made with no slots: the slot count grows one by one, the cost
// should stay linear in n (compare the per-rule times across sizes).
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

#include "RuleObject/Rule.h"

namespace {

TRule MakeRule(long k) {
    TRuleExprList node("and", 0);
    node.InsertExpression(TRuleExpression(TRuleAtom(0, k % 3, 0.5)), -1);
    node.InsertExpression(TRuleExpression(TRuleAtom(1, k % 5, 0.25)), -1);
    auto consequences = std::make_unique<TRuleConsequenceList>(0);
    consequences->InsertConsequence(TRuleAtom(0, k % 2, 0.75), -1);
    return TRule(std::make_unique<TRuleExpression>(std::move(node)), std::move(consequences));
}

void BM_AppendRules(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        TRuleList list("REFuNN", 0);
        for (long k = 0; k < n; ++k) list.InsertRule(MakeRule(k), -1);
        benchmark::DoNotOptimize(list.GetMaxNumRules());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendRules)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AppendConsequences(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        TRuleConsequenceList list(0);
        for (long k = 0; k < n; ++k) list.InsertConsequence(TRuleAtom(k, 0), -1);
        benchmark::DoNotOptimize(list.GetMaxNumConsequences());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendConsequences)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
