// EFuNN recall: 100,000 rows of 20 inputs through an EFuNN of 5 MFs per
// input (100 conditions), 2,000 rule nodes and 2 outputs of 3 MFs, beside a
// bare loop that does the same work (fuzzify, fuzzy distance per rule, one
// winner, action sums, centre of gravity) over the same arrays. rows_per_s
// is the throughput; x_bare (on the recall line) is recall time per row over
// the bare loop's, measured in the same run (the bare loop runs first).
// The save and load lines write and read that network as a network file
// (in memory); bytes_per_second is MB/s of the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FileHandler/NetworkFiler.h"
#include "FuNN/FuzzyConnections.h"
#include "KQmessage/KQstructure.h"
#include "Vorn/EFuNN/EFuNN.h"
#include "Vorn/EFuNN/EFuNNFiler.h"

namespace {

constexpr long kInputs = 20;
constexpr long kMFs = 5;
// 20 inputs x 5 MFs = 100 condition degrees per row; 2 outputs x 3 MFs = 6 action degrees per
// rule.
constexpr long kConds = kInputs * kMFs;
constexpr long kRules = 2000;
constexpr long kOutputs = 2;
constexpr long kOutMFs = 3;
constexpr long kActs = kOutputs * kOutMFs;
constexpr long kRows = 100000;

// Degrees of x in 5 evenly spaced MFs (shoulders at both ends).
void Degrees(double x, double* out) {
    for (long k = 0; k < kMFs; ++k) {
        const double c = static_cast<double>(k) / (kMFs - 1);
        const double d = std::fabs(x - c) * (kMFs - 1);
        // Below 0 the first MF stays at 1, and above 1 the last MF stays at 1.
        out[k] = (k == 0 && x <= c) || (k == kMFs - 1 && x >= c) ? 1.0 : std::max(0.0, 1.0 - d);
    }
}

struct Workload {
    Workload() {
        // One sequence supplies rules, then actions, then rows; reordering these draws would
        // change all three sets.
        BenchSupport::Sequence u;
        rules.resize(static_cast<std::size_t>(kRules * kConds));
        for (long r = 0; r < kRules; ++r) {
            for (long i = 0; i < kInputs; ++i)
                Degrees(u.Uniform(), &rules[static_cast<std::size_t>(r * kConds + i * kMFs)]);
        }
        actions.resize(static_cast<std::size_t>(kRules * kActs));
        for (double& a : actions) a = u.Uniform();
        rows.resize(static_cast<std::size_t>(kRows * kInputs));
        for (double& x : rows) x = u.Uniform();
    }
    std::vector<double> rules;    // rule r's exemplar at r * kConds
    std::vector<double> actions;  // rule r's action degrees at r * kActs
    std::vector<double> rows;
};

// Built on the first call and shared by the bare loop, the recall and MakeNetwork.
const Workload& Load() {
    static const Workload workload;
    return workload;
}

std::unique_ptr<TEFuNN> MakeNetwork() {
    const std::vector<long> in(kInputs, kMFs);
    const std::vector<long> out(kOutputs, kOutMFs);
    auto net = std::make_unique<TEFuNN>(kInputs, in.data(), kRules, out.data(), kOutputs);
    // Called before any weight is written; the loops below then overwrite every condition and
    // action weight.
    net->Initialise(0.0, 0.0);
    const Workload& w = Load();
    for (long r = 0; r < kRules; ++r) {
        for (long c = 0; c < kConds; ++c)
            *net->NConnections(2, 3)->NWeight(c, r) = w.rules[static_cast<std::size_t>(r * kConds + c)];
        for (long a = 0; a < kActs; ++a)
            *net->NConnections(3, 4)->NWeight(r, a) = w.actions[static_cast<std::size_t>(r * kActs + a)];
    }
    return net;
}

// Set by the bare loop and read by the recall; it stays 0 if the bare loop did not run, and then
// no x_bare is reported.
double bareSecondsPerRow = 0.0;

void Report(benchmark::State& state) {
    const double rows = static_cast<double>(kRows) * static_cast<double>(state.iterations());
    // kIsRate divides the row count by the elapsed time, giving rows per second.
    state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_BareEFuNNLoop(benchmark::State& state) {
    const Workload& w = Load();
    std::vector<double> cond(kConds);
    std::vector<double> act(kRules);
    std::vector<double> action(kActs);
    std::vector<double> out(kOutputs);
    // The bare loop takes the 3 output MFs as points at 0, 0.5 and 1.
    const double singletons[kOutMFs] = {0.0, 0.5, 1.0};
    double seconds = 0.0;
    for (auto _ : state) {
        // The loop times itself with steady_clock, so seconds per row can be compared with the
        // recall's figure.
        const auto start = std::chrono::steady_clock::now();
        for (long row = 0; row < kRows; ++row) {
            const double* x = w.rows.data() + row * kInputs;
            for (long i = 0; i < kInputs; ++i) Degrees(x[i], cond.data() + i * kMFs);
            long winner = 0;
            double best = 0.0;
            for (long r = 0; r < kRules; ++r) {
                const double* e = w.rules.data() + r * kConds;
                double diff = 0.0;
                double sum = 0.0;
                for (long c = 0; c < kConds; ++c) {
                    // Half the absolute difference over the sum of the exemplar's degrees (20 for
                    // every rule here), clipped to [0, 1]; an exemplar equal to the fuzzified row
                    // gives an activation of 1.
                    diff += 0.5 * std::fabs(cond[static_cast<std::size_t>(c)] - e[c]);
                    sum += e[c];
                }
                const double a = std::min(1.0, std::max(0.0, 1.0 - diff / sum));
                act[static_cast<std::size_t>(r)] = a;
                // With a strict comparison, the earliest rule wins a tie; if every activation is
                // 0, rule 0 stays the winner with best = 0.
                if (a > best) {
                    best = a;
                    winner = r;
                }
            }
            for (long a = 0; a < kActs; ++a) {
                // Only the winner's actions count, scaled by its activation and capped at 1.
                action[static_cast<std::size_t>(a)] =
                    std::min(1.0, best * w.actions[static_cast<std::size_t>(winner * kActs + a)]);
            }
            for (long o = 0; o < kOutputs; ++o) {
                double num = 0.0;
                double den = 0.0;
                for (long k = 0; k < kOutMFs; ++k) {
                    num += action[static_cast<std::size_t>(o * kOutMFs + k)] * singletons[k];
                    den += action[static_cast<std::size_t>(o * kOutMFs + k)];
                }
                // Centre of gravity; for example, actions 0.2, 0.4 and 0.4 give (0 + 0.2 + 0.4) /
                // 1.0 = 0.6. A zero numerator or denominator gives 0.
                out[static_cast<std::size_t>(o)] = num != 0.0 && den != 0.0 ? num / den : 0.0;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(act.data());
        }
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bareSecondsPerRow = seconds / (static_cast<double>(kRows) * static_cast<double>(state.iterations()));
    Report(state);
}
// One pass of 100,000 rows; it is registered before the recall, so it runs first and sets
// bareSecondsPerRow.
BENCHMARK(BM_BareEFuNNLoop)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_EFuNNRecall(benchmark::State& state) {
    auto net = MakeNetwork();
    TKQstructure params("recall");
    // One-of-N recall, matching the bare loop's single winner.
    params.AssignRef("Method", "OneOfN");
    const std::vector<double>& rows = Load().rows;
    std::vector<double> out(kOutputs);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (long r = 0; r < kRows; ++r) {
            net->ForwardRecall(rows.data() + r * kInputs, out.data(), &params);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    Report(state);
    if (bareSecondsPerRow > 0.0) {
        const double perRow = seconds / (static_cast<double>(kRows) * static_cast<double>(state.iterations()));
        // A value above 1 means the recall takes longer per row than the bare loop.
        state.counters["x_bare"] = perRow / bareSecondsPerRow;
    }
}
BENCHMARK(BM_EFuNNRecall)->Unit(benchmark::kSecond)->Iterations(1);

static void BM_EFuNNSave(benchmark::State& state) {
    // The network is built before the timed passes; only writing its file is timed.
    BenchSupport::SaveNetwork(state, TEFuNNFiler::Family(), *MakeNetwork());
}
BENCHMARK(BM_EFuNNSave)->Unit(benchmark::kMillisecond);

static void BM_EFuNNLoad(benchmark::State& state) {
    // BenchSupport saves the network once into memory, and only reading it back is timed.
    BenchSupport::LoadNetwork(state, TEFuNNFiler::Family(), *MakeNetwork());
}
BENCHMARK(BM_EFuNNLoad)->Unit(benchmark::kMillisecond);
