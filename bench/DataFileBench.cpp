// Loading and saving a data file of 100,000 rows x 20 columns of reals
// (16 inputs, 4 outputs), beside a bare from_chars / to_chars pass over the
// same numbers held in memory.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataObject/Data.h"
#include "FileHandler/Filer.h"

namespace {

// 100,000 rows of 16 inputs and 4 outputs give 2,000,000 numbers in the file and in each bare
// pass.
constexpr long kRows = 100000;
constexpr long kInputs = 16;
constexpr long kOutputs = 4;

// The set is built on the first call and shared by every benchmark after it, so only the first
// caller pays for building it.
const Data& Set() {
    static const std::unique_ptr<Data> set = [] {
        auto d = std::make_unique<Data>(kRows, kInputs, kOutputs, false);
        std::uint64_t r = 88172645463325252ULL;
        // A shift-and-xor step from a fixed seed, so every run writes the same numbers.
        auto next = [&r] {
            r ^= r << 13;
            r ^= r >> 7;
            r ^= r << 17;
            // r % 2e12 is an integer below 2e12, so dividing by 1e10 and taking 100 gives [-100,
            // 100); for example, 123456789012 becomes 12.3456789012 - 100 = -87.6543210988.
            return static_cast<double>(r % 2000000000000ULL) / 1e10 - 100.0;  // full 15-digit reals
        };
        std::vector<double> in(kInputs), out(kOutputs);
        for (long row = 0; row < kRows; ++row) {
            for (double& v : in) v = next();
            for (double& v : out) v = next();
            d->AppendRow(in.data(), out.data(), nullptr);
        }
        return d;
    }();
    return *set;
}

std::string Path(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// The data file, written once.
const std::string& File() {
    // Written once, on the first call; the program aborts if the save fails, because LoadData and
    // both bare passes read this file.
    static const std::string file = [] {
        std::string path = Path("toolbox-bench-data.dat");
        Filer filer;
        if (filer.SaveData(path, &Set(), nullptr, nullptr) != Filer::SUCCESS) std::abort();
        return path;
    }();
    return file;
}

// SaveData also reports its rate with this size, because it writes the same set through the same
// call.
std::int64_t FileSize() { return static_cast<std::int64_t>(std::filesystem::file_size(File())); }

// The file's rows alone, in memory, for the bare passes.
const std::string& Rows() {
    static const std::string rows = [] {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        // 7 is the length of "[Data]\n", so the slice starts at the first row and stops before the
        // closing "[~Data]" marker.
        std::size_t from = text.find("[Data]\n") + 7;
        return text.substr(from, text.find("[~Data]") - from);
    }();
    return rows;
}

// A new Filer for each pass, so no pass reuses state from the one before; a failed load or a wrong
// row count marks the run as an error instead of reporting a time.
void LoadData(benchmark::State& state) {
    const std::string& file = File();
    for (auto _ : state) {
        Filer filer;
        std::unique_ptr<Data> set;
        if (filer.LoadData(file, set) != Filer::SUCCESS || set->GetNumDataRows() != kRows)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(set.get());
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
}
BENCHMARK(LoadData)->Unit(benchmark::kMillisecond);

// Parses the file's rows directly into a preallocated array, the floor that LoadData is compared
// with.
void BareFromChars(benchmark::State& state) {
    const std::string& rows = Rows();
    std::vector<double> values(static_cast<std::size_t>(kRows * (kInputs + kOutputs)));
    for (auto _ : state) {
        const char* p = rows.data();
        const char* end = p + rows.size();
        std::size_t n = 0;
        while (p < end) {
            // The rows hold only spaces and newlines between numbers, so these are the only
            // separators skipped.
            if (*p == ' ' || *p == '\n') {
                ++p;
                continue;
            }
            auto res = std::from_chars(p, end, values[n++]);
            p = res.ptr;
        }
        // Every row must yield all 20 numbers: 100,000 x 20 = 2,000,000.
        if (n != values.size()) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}
BENCHMARK(BareFromChars)->Unit(benchmark::kMillisecond);

void SaveData(benchmark::State& state) {
    const Data& set = Set();
    // A separate path, so the shared file that LoadData reads is never overwritten; it is removed
    // after the runs.
    std::string path = Path("toolbox-bench-save.dat");
    for (auto _ : state) {
        Filer filer;
        if (filer.SaveData(path, &set, nullptr, nullptr) != Filer::SUCCESS) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * FileSize());
    std::remove(path.c_str());
}
BENCHMARK(SaveData)->Unit(benchmark::kMillisecond);

void BareToChars(benchmark::State& state) {
    const Data& set = Set();
    std::vector<double> values(static_cast<std::size_t>(kRows * (kInputs + kOutputs)));
    // Values are gathered row by row (16 inputs, then 4 outputs) before timing, so the timed loop
    // only formats numbers.
    for (long r = 0; r < kRows; ++r) {
        set.GetInputRow(r, &values[static_cast<std::size_t>(r * (kInputs + kOutputs))]);
        set.GetOutputRow(r, &values[static_cast<std::size_t>(r * (kInputs + kOutputs) + kInputs)]);
    }
    // 64 bytes of headroom beyond the file's rows for the formatted text.
    std::string out(Rows().size() + 64, '\0');
    std::size_t bytes = 0;
    for (auto _ : state) {
        char* p = out.data();
        char* end = p + out.size();
        for (std::size_t i = 0; i < values.size(); ++i) {
            p = std::to_chars(p, end, values[i], std::chars_format::general, 15).ptr;
            *p++ = ' ';
            // After a row's 16th value (i % 20 == 15), two extra spaces join the one already
            // written, giving three spaces between inputs and outputs.
            if (i % (kInputs + kOutputs) == kInputs - 1) {
                *p++ = ' ';
                *p++ = ' ';
            }
            // After the 20th value the row ends with a space and then a newline.
            if (i % (kInputs + kOutputs) == kInputs + kOutputs - 1) *p++ = '\n';
        }
        bytes = static_cast<std::size_t>(p - out.data());
        benchmark::DoNotOptimize(out.data());
    }
    // Only the length is compared with the file's rows, as a check that the layout above matches
    // the file's spacing.
    if (bytes != Rows().size()) state.SkipWithError("not the file's rows");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BareToChars)->Unit(benchmark::kMillisecond);

}  // namespace
