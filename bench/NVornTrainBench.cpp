// One-pass NVorn training on synthetic categorical data: 20 inputs of 5
// categories each, 3 one-hot outputs (a function of the first two inputs),
// a fixed seed; 10,000, 20,000 and 40,000 rows from an empty evolving layer,
// with each distance measure. Each example costs a recall over the nodes
// grown so far, so the time grows with rows x nodes. Counters: rows_per_s and
// the final node count.
//
// Nodes are added for low activation only (an error threshold of 1.0 is
// never exceeded by one-hot outputs). The inverse occurrence frequency
// rates mismatches of frequent categories as fairly similar, so its
// sensitivity threshold is set higher to grow a comparable layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "DataObject/Data.h"
#include "KQmessage/KQstructure.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornTrain.h"

namespace {

constexpr long kInputs = 20;
constexpr long kCategories = 5;
constexpr long kOutputs = 3;

std::unique_ptr<Data> MakeRows(long rows) {
    auto data = std::make_unique<Data>(rows, kInputs, kOutputs, false);
    BenchSupport::Sequence draw(20240601);
    std::vector<double> in(kInputs);
    std::vector<double> out(kOutputs);
    for (long r = 0; r < rows; ++r) {
        for (double& x : in) x = static_cast<double>(draw.Below(kCategories));
        const long hot = static_cast<long>(in[0] + in[1]) % kOutputs;
        for (long j = 0; j < kOutputs; ++j) out[static_cast<std::size_t>(j)] = j == hot ? 1.0 : 0.0;
        data->AppendRow(in.data(), out.data(), nullptr);
    }
    return data;
}

TKQstructure Settings(const char* sensitivity) {
    TKQstructure p("Params");
    p.AssignRef("Method", "OneOfN");
    p.AssignRef("SensitivityThreshold", sensitivity);
    p.AssignRef("LearningRateOne", "0.5");
    p.AssignRef("LearningRateTwo", "0.5");
    p.AssignRef("ErrorThreshold", "1.0");
    p.AssignRef("RuleClustering", "Linear");
    p.AssignRef("MaxRuleNodes", "1000000");
    p.AssignRef("Aggregation", "FALSE");
    p.AssignRef("Forgetting", "FALSE");
    return p;
}

void Train(benchmark::State& state, const TNVornDistance& prototype, const char* sensitivity) {
    const long rows = state.range(0);
    auto data = MakeRows(rows);
    TKQstructure params = Settings(sensitivity);
    long nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TNVorn net(kInputs, 0, &prototype, kOutputs);
        TNVornTrain train(&net);
        state.ResumeTiming();
        auto stats = train.TrainOneData(data.get(), &params);
        benchmark::DoNotOptimize(stats.get());
        nodes = net.GetLayer(2)->GetNumNeurons();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["nodes"] = static_cast<double>(nodes);
}

}  // namespace

static void BM_NVornTrainSimilarity(benchmark::State& state) {
    TSimilarityDistance similarity(kInputs);
    Train(state, similarity, "0.45");
}
BENCHMARK(BM_NVornTrainSimilarity)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_NVornTrainInverseOccurrenceFrequency(benchmark::State& state) {
    TInverseOccurrenceFrequency iof(nullptr);
    Train(state, iof, "0.6");
}
BENCHMARK(BM_NVornTrainInverseOccurrenceFrequency)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
