// Emitting the recall source of an SVorn-shaped network: 2,000 evolving
// nodes of 50 inputs and 5 outputs in each language, reported as MB of
// source per second; then C# over growing node counts, to show the time
// grows linearly with the weights.
#include <benchmark/benchmark.h>

#include <memory>

#include "NeuralNets/BasicNetwork.h"
#include "Portable/Random.h"
#include "Vorn/SVorn/RecallSource.h"

namespace {

// Seeding before RandomizeAll makes each call build the same weights for a given node count, so
// every language emits source from an identical network.
std::unique_ptr<TConnectedNetwork> MakeNet(long nodes) {
    const long sizes[] = {0, 50, nodes, 5};
    auto net = std::make_unique<TConnectedNetwork>(4, sizes);
    net->Connect(1, 2);
    net->Connect(2, 3);
    Portable::SeedRandom(7);
    net->RandomizeAll(0.0, 1.0);
    return net;
}

// The network is built once, outside the timed loop. Each pass overwrites bytes, so the counters
// use the size of the last emission; it is the same on every pass, since the network does not
// change.
void Emit(benchmark::State& state, TRecallSource::Language language, long nodes) {
    auto net = MakeNet(nodes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto files = TRecallSource::Generate(*net, "Emitted", language);
        bytes = files.Header.size() + files.Code.size();
        benchmark::DoNotOptimize(files.Code.data());
    }
    // The rate counter divides by elapsed time: a 5,000,000-byte emission run 10 times in 2 s
    // reports 25 MB_per_s.
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(bytes) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
    // The size of one emission (header plus code), not a rate.
    state.counters["source_MB"] = static_cast<double>(bytes) / 1e6;
    // Feeds the Complexity() fit on BM_EmitCSharpNodes, so time is fitted against node count.
    state.SetComplexityN(nodes);
}

void BM_EmitCpp(benchmark::State& state) { Emit(state, TRecallSource::Cpp, 2000); }
void BM_EmitCSharp(benchmark::State& state) { Emit(state, TRecallSource::CSharp, 2000); }
void BM_EmitPython(benchmark::State& state) { Emit(state, TRecallSource::Python, 2000); }
void BM_EmitJava(benchmark::State& state) { Emit(state, TRecallSource::Java, 2000); }
void BM_EmitPhp(benchmark::State& state) { Emit(state, TRecallSource::Php, 2000); }
void BM_EmitCSharpNodes(benchmark::State& state) { Emit(state, TRecallSource::CSharp, state.range(0)); }

}  // namespace

BENCHMARK(BM_EmitCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitCSharp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitPython)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitJava)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmitPhp)->Unit(benchmark::kMillisecond);
// Range with multiplier 4 runs 500, 1024, 4096, 16384 and 32000 nodes.
BENCHMARK(BM_EmitCSharpNodes)->RangeMultiplier(4)->Range(500, 32000)->Unit(benchmark::kMillisecond)->Complexity();
