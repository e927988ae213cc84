// Saving and loading an NVorn network of 20 inputs, 5,000 evolving nodes and
// 5 outputs: once with dense sets (matrix form) and once with a pruneable
// input set of 30% attached weights (weight-list form). Reports MB/s of
// network-file text.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "FileHandler/NetworkFiler.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 5000;
constexpr long kOutputs = 5;

// Exemplars of categorical inputs (small whole and half values) and 0/1
// outputs; every input neuron has seen a handful of categories.
std::unique_ptr<TNVorn> MakeNetwork(bool list) {
    TSimilarityDistance prototype(kInputs);
    auto net = std::make_unique<TNVorn>(kInputs, kNodes, &prototype, kOutputs);
    if (list) net->SetConnections(1, 2, std::make_unique<TPrunedConnections>(net.get(), 1, 2));
    TBasicConnections& in = *net->NConnections(1, 2);
    for (long r = 0; r < kNodes; ++r) {
        for (long i = 0; i < kInputs; ++i) {
            if (list && (i + r) % 10 >= 3) {
                in.Prune(i, r);
            } else {
                *in.NWeight(i, r) = static_cast<double>((i * 31 + r * 17) % 11) * 0.5;
            }
        }
        for (long o = 0; o < kOutputs; ++o) *net->NConnections(2, 3)->NWeight(r, o) = (r + o) % 3 == 0 ? 1.0 : 0.0;
    }
    auto& layer = dynamic_cast<TNVornInputLayer&>(*net->GetLayer(1));
    for (long i = 0; i < kInputs; ++i) {
        for (long c = 0; c < 6; ++c) layer.GetInputNeuron(i).SetCategoryCount(c * 0.5, 10.0 + c + i);
    }
    return net;
}

void Save(benchmark::State& state, bool list) {
    BenchSupport::SaveNetwork(state, TNVornFiler::Family(), *MakeNetwork(list));
}

void Load(benchmark::State& state, bool list) {
    BenchSupport::LoadNetwork(state, TNVornFiler::Family(), *MakeNetwork(list));
}

void BM_SaveNVornMatrix(benchmark::State& state) { Save(state, false); }
void BM_LoadNVornMatrix(benchmark::State& state) { Load(state, false); }
void BM_SaveNVornWeightList(benchmark::State& state) { Save(state, true); }
void BM_LoadNVornWeightList(benchmark::State& state) { Load(state, true); }

}  // namespace

BENCHMARK(BM_SaveNVornMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNVornMatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveNVornWeightList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNVornWeightList)->Unit(benchmark::kMillisecond);
