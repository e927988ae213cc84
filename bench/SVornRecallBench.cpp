// SVorn recall: 100,000 rows of 20 inputs against 2,000 evolving nodes, with
// each distance method, beside bare loops that compute the same distances
// over the same arrays. The counter ns_per_node_input is the time per node
// and input (shown in seconds with an SI prefix: 1.2n is 1.2 ns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "KQmessage/KQstructure.h"
#include "Vorn/SVorn/SVorn.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 2000;
constexpr long kOutputs = 2;
constexpr long kRows = 100000;

// Rows are drawn from the same Sequence after the weights, so changing the order or the sizes of
// the two fills changes both arrays.
struct Workload {
    Workload() {
        BenchSupport::Sequence draw;
        weights.resize(static_cast<std::size_t>(kNodes * kInputs));
        for (double& w : weights) w = draw.Uniform();
        rows.resize(static_cast<std::size_t>(kRows * kInputs));
        for (double& x : rows) x = draw.Uniform();
    }
    // The 2,000 nodes of 20 inputs make 40,000 weights; rows holds 100,000 × 20 = 2,000,000
    // values, row j starting at j * kInputs.
    std::vector<double> weights;  // node r's exemplar at r * kInputs
    std::vector<double> rows;
};

// The function-local static is built on the first call and shared by every benchmark here, so the
// arrays are drawn only once per process.
const Workload& Load() {
    static const Workload workload;
    return workload;
}

std::unique_ptr<TSVorn> MakeNetwork() {
    auto net = std::make_unique<TSVorn>(kInputs, kNodes, kOutputs);
    BenchSupport::SetExemplars(*net, Load().weights, kInputs, kNodes, kOutputs);
    return net;
}

// 100,000 rows × 2,000 nodes × 20 inputs gives 4e9 node-inputs per pass.
constexpr double kNodeInputs = static_cast<double>(kRows) * kNodes * kInputs;

// Only the distance method changes between the recall benchmarks; Method stays OneOfN.
void RecallAll(benchmark::State& state, const char* method) {
    auto net = MakeNetwork();
    TKQstructure params("recall");
    params.AssignRef("Method", "OneOfN");
    params.AssignRef("DistanceMethod", method);
    BenchSupport::RecallRows(state, *net, params, Load().rows, kInputs, kOutputs);
    BenchSupport::CountNodeInputs(state, kNodeInputs);
}

template <class Distance>
void BareLoop(benchmark::State& state, Distance distance) {
    BenchSupport::BareLoop(state, Load().rows, Load().weights, kInputs, distance);
}

}  // namespace

static void BM_SVornRecallDefault(benchmark::State& state) { RecallAll(state, "Default"); }
// Two fixed iterations, each of 4e9 node-inputs, so every run does the same amount of work.
BENCHMARK(BM_SVornRecallDefault)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_BareDefaultLoop(benchmark::State& state) {
    // The distance is the sum of |x - w| over the sum of |x + w|: for the single input x = 0.2 and
    // w = 0.6 it is 0.4 / 0.8 = 0.5.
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
    // The root is taken once, outside the lambda. Dividing by √20 makes the result the root of the
    // mean squared difference: if every difference is 0.5, then √(20 × 0.25) / √20 = 0.5.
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
