// netquery's recall: 100,000 rows of 20 categorical inputs recalled through
// an NVorn network of 2,000 evolving nodes into a data set of outputs
// (TVorn::RecallOutputOnly), with each distance measure. Counters:
// rows_per_second, and ns_per_node_input, the time per node and input (shown
// in seconds with an SI prefix: 1.2n is 1.2 ns). The whole program over the
// same network and rows, its recalled data file written into a pipe that a
// reader drains, measures what holding a stream's output costs beside the
// recall.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "BenchSupport.h"
#include "DataObject/Data.h"
#include "FileHandler/Filer.h"
#include "FileHandler/NetworkFiler.h"
#include "KQmessage/KQstructure.h"
#include "Programs/netquery.h"
#include "Vorn/NVorn/NVorn.h"
#include "Vorn/NVorn/NVornFiler.h"

namespace {

constexpr long kInputs = 20;
constexpr long kNodes = 2000;
constexpr long kOutputs = 2;
constexpr long kRows = 100000;
constexpr long kCategories = 3;  // as the vote data: no, yes, not voted

// Categories 0 .. kCategories - 1 from a fixed pseudo-random sequence.
struct Categories {
    BenchSupport::Sequence sequence{2024};
    double Next() { return static_cast<double>(sequence.Below(kCategories)); }
};

std::unique_ptr<TNVorn> MakeNetwork(const TNVornDistance& prototype, Categories& draw) {
    auto net = std::make_unique<TNVorn>(kInputs, kNodes, &prototype, kOutputs);
    for (long r = 0; r < kNodes; ++r) {
        for (long i = 0; i < kInputs; ++i) *net->NConnections(1, 2)->NWeight(i, r) = draw.Next();
        for (long o = 0; o < kOutputs; ++o) *net->NConnections(2, 3)->NWeight(r, o) = (r + o) % 2 == 0 ? 1.0 : 0.0;
    }
    return net;
}

std::unique_ptr<Data> MakeRows(Categories& draw) {
    auto data = std::make_unique<Data>(kRows, kInputs, 0, false);
    std::vector<double> row(kInputs);
    for (long r = 0; r < kRows; ++r) {
        for (double& x : row) x = draw.Next();
        data->AppendRow(row.data(), nullptr, nullptr);
    }
    return data;
}

void RecallAll(benchmark::State& state, const TNVornDistance& prototype) {
    Categories draw;
    auto net = MakeNetwork(prototype, draw);
    auto data = MakeRows(draw);
    TKQstructure recall("Recall");
    recall.AssignRef("Method", "OneOfN");
    for (auto _ : state) {
        std::unique_ptr<Data> result;
        net->RecallOutputOnly(data.get(), result, &recall);
        benchmark::DoNotOptimize(result.get());
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["rows_per_second"] = benchmark::Counter(kRows * passes, benchmark::Counter::kIsRate);
    BenchSupport::CountNodeInputs(state, static_cast<double>(kRows) * kNodes * kInputs);
}

}  // namespace

static void BM_NetqueryRecallSimilarity(benchmark::State& state) {
    TSimilarityDistance similarity(kInputs);
    RecallAll(state, similarity);
}
BENCHMARK(BM_NetqueryRecallSimilarity)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_NetqueryRecallInverseOccurrenceFrequency(benchmark::State& state) {
    TInverseOccurrenceFrequency iof(nullptr);
    RecallAll(state, iof);
}
BENCHMARK(BM_NetqueryRecallInverseOccurrenceFrequency)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole netquery run, files in and a data file of the recalled outputs
// out through a pipe.
static void BM_NetqueryToStream(benchmark::State& state) {
    const std::string dir = (std::filesystem::temp_directory_path() / "netquery-bench").string();
    std::filesystem::create_directories(dir);
    {
        Categories draw;
        TSimilarityDistance similarity(kInputs);
        auto net = MakeNetwork(similarity, draw);
        auto data = MakeRows(draw);
        NetworkFiler(TNVornFiler::Family()).SaveNetwork(dir + "/net.nvn", *net);
        Filer().SaveData(dir + "/rows.dat", data.get(), nullptr, nullptr);
    }
    BenchSupport::PipeSink sink;
    std::ofstream(dir + "/recall.par", std::ios::binary) << "WeightFile \"" << dir << "/net.nvn\"\nRecallFile \"" << dir
                                                         << "/rows.dat\"\nOutputFile \"" << sink.Name() << "\"\n";
    const Shell::Args args{"netquery", dir + "/recall.par"};
    std::ostringstream none;
    for (auto _ : state) Programs::Netquery().body(args, none, none);
    state.counters["rows_per_second"] =
        benchmark::Counter(kRows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_NetqueryToStream)->Unit(benchmark::kMillisecond)->Iterations(1);
