// NVorn recall: 10,000 rows of 20 categorical inputs against 1,000 evolving
// nodes, with each distance measure, beside a bare loop that computes the
// same similarity distances over the same weights. The counter
// ns_per_node_input is the time per node and input (shown in seconds with an
// SI prefix: 1.2n is 1.2 ns).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "KQmessage/KQstructure.h"
#include "Vorn/NVorn/NVorn.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 1000;
constexpr long kOutputs = 2;
constexpr long kRows = 10000;
constexpr long kCategories = 5;

// A fixed pseudo-random sequence of categories 0 .. kCategories - 1.
struct Categories {
    unsigned long state = 12345;
    double Next() {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>((state >> 33) % kCategories);
    }
};

struct Workload {
    Workload() {
        Categories draw;
        weights.resize(static_cast<std::size_t>(kNodes * kInputs));
        for (double& w : weights) w = draw.Next();
        rows.resize(static_cast<std::size_t>(kRows * kInputs));
        for (double& x : rows) x = draw.Next();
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
    const Workload& w = Load();
    for (long r = 0; r < kNodes; ++r) {
        for (long i = 0; i < kInputs; ++i) {
            *net->NConnections(1, 2)->NWeight(i, r) = w.weights[static_cast<std::size_t>(r * kInputs + i)];
        }
        for (long o = 0; o < kOutputs; ++o) {
            *net->NConnections(2, 3)->NWeight(r, o) = (r + o) % 3 == 0 ? 1.0 : 0.0;
        }
    }
    return net;
}

void Report(benchmark::State& state) {
    state.counters["ns_per_node_input"] =
        benchmark::Counter(static_cast<double>(kRows * kNodes * kInputs) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RecallAll(benchmark::State& state, const TNVornDistance& prototype) {
    auto net = MakeNetwork(prototype);
    TKQstructure params("recall");
    params.AssignRef("Method", "OneOfN");
    const std::vector<double>& rows = Load().rows;
    std::vector<double> out(kOutputs);
    for (auto _ : state) {
        for (long r = 0; r < kRows; ++r) {
            net->ForwardRecall(rows.data() + r * kInputs, out.data(), &params);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    Report(state);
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
    const Workload& w = Load();
    std::vector<double> act(kNodes);
    for (auto _ : state) {
        for (long r = 0; r < kRows; ++r) {
            const double* x = w.rows.data() + r * kInputs;
            for (long n = 0; n < kNodes; ++n) {
                const double* row = w.weights.data() + n * kInputs;
                long matches = 0;
                for (long i = 0; i < kInputs; ++i) matches += x[i] == row[i] ? 1 : 0;
                act[static_cast<std::size_t>(n)] =
                    1.0 - (1.0 - static_cast<double>(matches) / static_cast<double>(kInputs));
            }
            benchmark::DoNotOptimize(act.data());
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_BareSimilarityLoop)->Unit(benchmark::kMillisecond);
