// Forward recall through a dense network: an empty layer 0, 100 inputs, a
// hidden layer of 1,000 nodes and 10 outputs, sets 1->2 and 2->3.
#include <benchmark/benchmark.h>

#include <vector>

#include "NeuralNets/BasicNetwork.h"
#include "Portable/Random.h"

// All setup, including counting the weights, happens before the timed loop, so only ForwardRecall
// is measured.
static void BM_ForwardRecallDense(benchmark::State& state) {
    const long sizes[] = {0, 100, 1000, 10};
    TConnectedNetwork net(4, sizes);
    net.GetLayer(2)->SetActivationFnAll(ActSigmoid);
    net.GetLayer(3)->SetActivationFnAll(ActSigmoid);
    net.Connect(1, 2);
    net.Connect(2, 3);
    Portable::SeedRandom(1);
    net.RandomizeAll(-0.1, 0.1);
    std::vector<double> in(100), out(10);
    // The inputs cycle through 0, 1/7, ... 6/7; for example, in[9] is 2/7.
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<double>(i % 7) / 7.0;
    }
    const long weights = net.GetNumWeights(AllWeights);
    for (auto _ : state) {
        net.ForwardRecall(in.data(), out.data(), nullptr);
        benchmark::DoNotOptimize(out.data());
        // ClobberMemory keeps the writes to out from being dropped, so each pass does the whole
        // recall.
        benchmark::ClobberMemory();
    }
    // kIsRate with kInvert turns weights times passes per second into seconds per weight.
    state.counters["ns_per_weight"] =
        benchmark::Counter(static_cast<double>(weights) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["weights"] = static_cast<double>(weights);
}
BENCHMARK(BM_ForwardRecallDense);

// Growing and shrinking the hidden layer, as one-pass training does.
static void BM_AddRemoveHiddenNode(benchmark::State& state) {
    const long sizes[] = {0, 100, 1000, 10};
    TConnectedNetwork net(4, sizes);
    net.Connect(1, 2);
    net.Connect(2, 3);
    for (auto _ : state) {
        // Adding a node at index 500 and removing it again puts the layer back at 1,000 nodes, so
        // every pass starts from the same shape.
        net.AddNode(2, 500, -0.1, 0.1, true);
        net.RemoveNode(2, 500);
    }
}
BENCHMARK(BM_AddRemoveHiddenNode);
