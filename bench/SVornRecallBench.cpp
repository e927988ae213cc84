// SVorn recall: 100,000 rows of 20 inputs against 2,000 evolving nodes, with
// each distance method, beside bare loops that compute the same distances
// over the same arrays. The counter ns_per_node_input is the time per node
// and input (shown in seconds with an SI prefix: 1.2n is 1.2 ns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KQmessage/KQstructure.h"
#include "Vorn/SVorn/SVorn.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 2000;
constexpr long kOutputs = 2;
constexpr long kRows = 100000;

// A fixed pseudo-random sequence of values in [0, 1).
struct Values {
    unsigned long state = 12345;
    double Next() {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

struct Workload {
    Workload() {
        Values draw;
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

std::unique_ptr<TSVorn> MakeNetwork() {
    auto net = std::make_unique<TSVorn>(kInputs, kNodes, kOutputs);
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

void RecallAll(benchmark::State& state, const char* method) {
    auto net = MakeNetwork();
    TKQstructure params("recall");
    params.AssignRef("Method", "OneOfN");
    params.AssignRef("DistanceMethod", method);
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

// The distances alone: one activation 1 - d per node and row.
template <class Distance>
void BareLoop(benchmark::State& state, Distance distance) {
    const Workload& w = Load();
    std::vector<double> act(kNodes);
    for (auto _ : state) {
        for (long r = 0; r < kRows; ++r) {
            const double* x = w.rows.data() + r * kInputs;
            for (long n = 0; n < kNodes; ++n) {
                act[static_cast<std::size_t>(n)] = 1.0 - distance(x, w.weights.data() + n * kInputs);
            }
            benchmark::DoNotOptimize(act.data());
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}

}  // namespace

static void BM_SVornRecallDefault(benchmark::State& state) { RecallAll(state, "Default"); }
BENCHMARK(BM_SVornRecallDefault)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_BareDefaultLoop(benchmark::State& state) {
    BareLoop(state, [](const double* x, const double* w) {
        double difference = 0.0, size = 0.0;
        for (long i = 0; i < kInputs; ++i) {
            difference += std::fabs(x[i] - w[i]);
            size += std::fabs(x[i] + w[i]);
        }
        return difference / size;
    });
}
BENCHMARK(BM_BareDefaultLoop)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_SVornRecallEuclidean(benchmark::State& state) { RecallAll(state, "Euclidean"); }
BENCHMARK(BM_SVornRecallEuclidean)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_BareEuclideanLoop(benchmark::State& state) {
    const double root = std::sqrt(static_cast<double>(kInputs));
    BareLoop(state, [root](const double* x, const double* w) {
        double sum = 0.0;
        for (long i = 0; i < kInputs; ++i) {
            const double d = x[i] - w[i];
            sum += d * d;
        }
        return std::sqrt(sum) / root;
    });
}
BENCHMARK(BM_BareEuclideanLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
