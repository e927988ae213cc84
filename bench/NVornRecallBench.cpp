// NVorn recall: 10,000 rows of 20 categorical inputs against 1,000 evolving
// nodes, with each distance measure, beside a bare loop that computes the
// same similarity distances over the same weights. The counter
// ns_per_node_input is the time per node and input (shown in seconds with an
// SI prefix: 1.2n is 1.2 ns).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "KQmessage/KQstructure.h"
#include "Vorn/NVorn/NVorn.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 1000;
constexpr long kOutputs = 2;
constexpr long kRows = 10000;
constexpr long kCategories = 5;

struct Workload {
    Workload() {
        BenchSupport::Sequence draw;
        weights.resize(static_cast<std::size_t>(kNodes * kInputs));
        for (double& w : weights) w = static_cast<double>(draw.Below(kCategories));
        rows.resize(static_cast<std::size_t>(kRows * kInputs));
        for (double& x : rows) x = static_cast<double>(draw.Below(kCategories));
    }
    std::vector<double> weights;  // node r's exemplar at r * kInputs
    std::vector<double> rows;
};

const Workload& Load() {
    static const Workload workload;
    return workload;
}

std::unique_ptr<TNVorn> MakeNetwork(const TNVornDistance& prototype) {
    auto net = std::make_unique<TNVorn>(kInputs, kNodes, &prototype, kOutputs);
    BenchSupport::SetExemplars(*net, Load().weights, kInputs, kNodes, kOutputs);
    return net;
}

void RecallAll(benchmark::State& state, const TNVornDistance& prototype) {
    auto net = MakeNetwork(prototype);
    TKQstructure params("recall");
    params.AssignRef("Method", "OneOfN");
    BenchSupport::RecallRows(state, *net, params, Load().rows, kInputs, kOutputs);
    BenchSupport::CountNodeInputs(state, static_cast<double>(kRows) * kNodes * kInputs);
}

}  // namespace

static void BM_NVornRecallSimilarity(benchmark::State& state) {
    TSimilarityDistance similarity(kInputs);
    RecallAll(state, similarity);
}
BENCHMARK(BM_NVornRecallSimilarity)->Unit(benchmark::kMillisecond);

static void BM_NVornRecallInverseOccurrenceFrequency(benchmark::State& state) {
    TInverseOccurrenceFrequency iof(nullptr);
    RecallAll(state, iof);
}
BENCHMARK(BM_NVornRecallInverseOccurrenceFrequency)->Unit(benchmark::kMillisecond);

// The similarity distances alone: matches counted over each node's row.
static void BM_BareSimilarityLoop(benchmark::State& state) {
    BenchSupport::BareLoop(state, Load().rows, Load().weights, kInputs, [](const double* x, const double* row) {
        long matches = 0;
        for (long i = 0; i < kInputs; ++i) matches += x[i] == row[i] ? 1 : 0;
        return 1.0 - static_cast<double>(matches) / static_cast<double>(kInputs);
    });
}
BENCHMARK(BM_BareSimilarityLoop)->Unit(benchmark::kMillisecond);
