// What several benchmarks share: a repeatable number sequence, exemplar
// networks, the per-node-and-input counter, a bare distance loop to compare
// recall with, and saving and loading a network file in memory. Inline, as
// every benchmark source is a program of its own.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "FileHandler/NetworkFiler.h"
#include "KQmessage/KQstructure.h"
#include "NeuralNets/BasicNetwork.h"

namespace BenchSupport {

// A fixed pseudo-random sequence: the same values on every run and machine.
class Sequence {
public:
    explicit Sequence(unsigned long seed = 12345) : state(seed) {}
    // In [0, 1).
    double Uniform() { return static_cast<double>(Step() >> 11) / 9007199254740992.0; }
    // In 0 .. n - 1.
    long Below(long n) { return static_cast<long>((Step() >> 33) % static_cast<unsigned long>(n)); }

private:
    unsigned long Step() {
        state = state * 6364136223846793005UL + 1442695040888963407UL;
        return state;
    }
    unsigned long state;
};

// Node r's exemplar (weights from r * inputs) into the set from layer 1 to
// 2; node r to output o weighs 1 when (r + o) is a multiple of 3, else 0.
inline void SetExemplars(TBasicNetwork& net, const std::vector<double>& weights, long inputs, long nodes,
                         long outputs) {
    TBasicConnections& in = *net.NConnections(1, 2);
    TBasicConnections& out = *net.NConnections(2, 3);
    for (long r = 0; r < nodes; ++r) {
        for (long i = 0; i < inputs; ++i) *in.NWeight(i, r) = weights[static_cast<std::size_t>(r * inputs + i)];
        for (long o = 0; o < outputs; ++o) *out.NWeight(r, o) = (r + o) % 3 == 0 ? 1.0 : 0.0;
    }
}

// ns_per_node_input: the time per node and input of `perPass` such steps a
// pass (shown in seconds with an SI prefix: 1.2n is 1.2 ns).
inline void CountNodeInputs(benchmark::State& state, double perPass) {
    state.counters["ns_per_node_input"] = benchmark::Counter(perPass * static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Recalls every row of `rows` (`inputs` values each) through `net` once a
// pass.
inline void RecallRows(benchmark::State& state, TBasicNetwork& net, TKQstructure& params,
                       const std::vector<double>& rows, long inputs, long outputs) {
    const long nRows = static_cast<long>(rows.size()) / inputs;
    std::vector<double> out(static_cast<std::size_t>(outputs));
    for (auto _ : state) {
        for (long r = 0; r < nRows; ++r) {
            net.ForwardRecall(rows.data() + r * inputs, out.data(), &params);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
}

// The distances alone: one activation 1 - distance(row, exemplar) per node
// and row, over the same arrays a network recalls from.
template <class Distance>
void BareLoop(benchmark::State& state, const std::vector<double>& rows, const std::vector<double>& weights, long inputs,
              Distance distance) {
    const long nRows = static_cast<long>(rows.size()) / inputs;
    const long nodes = static_cast<long>(weights.size()) / inputs;
    std::vector<double> act(static_cast<std::size_t>(nodes));
    for (auto _ : state) {
        for (long r = 0; r < nRows; ++r) {
            const double* x = rows.data() + r * inputs;
            for (long n = 0; n < nodes; ++n) {
                act[static_cast<std::size_t>(n)] = 1.0 - distance(x, weights.data() + n * inputs);
            }
            benchmark::DoNotOptimize(act.data());
        }
        benchmark::ClobberMemory();
    }
    CountNodeInputs(state, static_cast<double>(nRows) * static_cast<double>(nodes) * static_cast<double>(inputs));
}

// Writes `net` as a network file in memory once a pass: bytes_per_second is
// the file's text, file_bytes its size.
inline void SaveNetwork(benchmark::State& state, const TNetworkFamily& family, TBasicNetwork& net) {
    NetworkFiler filer(family);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        filer.SaveNetwork(out, net);
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

// Reads `net`'s network file from memory once a pass.
inline void LoadNetwork(benchmark::State& state, const TNetworkFamily& family, TBasicNetwork& net) {
    NetworkFiler filer(family);
    std::ostringstream out;
    filer.SaveNetwork(out, net);
    const std::string text = out.str();
    for (auto _ : state) {
        std::istringstream in(text);
        auto loaded = filer.LoadNetwork(in);
        benchmark::DoNotOptimize(loaded.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
    state.counters["file_bytes"] = static_cast<double>(text.size());
}

// A pipe whose reader drains it at once, as a fast consumer of a
// program's output would: Name() is the writing end as a descriptor link,
// for a program to write its result into.
class PipeSink {
public:
    PipeSink() {
        if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
        reader_ = std::thread([this] {
            std::vector<char> space(1 << 16);
            for (ssize_t n; (n = read(ends_[0], space.data(), space.size())) > 0;)
                bytes_ += static_cast<std::size_t>(n);
        });
    }
    ~PipeSink() {
        close(ends_[1]);
        reader_.join();
        close(ends_[0]);
    }
    PipeSink(const PipeSink&) = delete;
    PipeSink& operator=(const PipeSink&) = delete;
    std::string Name() const { return "/dev/fd/" + std::to_string(ends_[1]); }

private:
    int ends_[2];
    std::size_t bytes_ = 0;
    std::thread reader_;
};

}  // namespace BenchSupport

#endif
