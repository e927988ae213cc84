// tabexport's conversion: a data file of 200,000 rows of 20 inputs and 3
// one-hot outputs into an ARFF file with nominal classes, the whole road of
// the program (parameter file, data file, class masks, ARFF file), against a
// bare pass that scans the same numbers from the same file and prints them
// into a file of the same form. Counters: MB_per_second_read (data file
// bytes) and MB_per_second_written (ARFF bytes). The conversion into a
// pipe measures what holding a stream's output costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "Portable/Portable.h"
#include "Programs/tabexport.h"

namespace {

constexpr long kRows = 200000;
constexpr long kInputs = 20;
constexpr long kOutputs = 3;

struct Files {
    std::string dir, data, par, arff, bare;
    Files() {
        dir = (std::filesystem::temp_directory_path() / "tabexport-bench").string();
        std::filesystem::create_directories(dir);
        data = dir + "/rows.dat";
        par = dir + "/tabexport.par";
        arff = dir + "/rows.arff";
        bare = dir + "/bare.arff";
        // Reals of up to six significant digits, as a data file holds them.
        BenchSupport::Sequence draw(2024);
        std::string text = "[FormatVersion = 1.0]\n\n[DataSet]\n[Rows = " + std::to_string(kRows) +
                           "]\n[Inputs = 20]\n[ExpectedOutputs = 3]\n[GeneratedOutputs = 0]\n[Error = 0]\n\n[Data]\n";
        for (long r = 0; r < kRows; ++r) {
            for (long i = 0; i < kInputs; ++i) {
                Portable::AppendGeneral(text, static_cast<double>(draw.Below(1000000)) / 1000.0, 6);
                text += ' ';
            }
            text += "  ";
            for (long o = 0; o < kOutputs; ++o) text += o == r % kOutputs ? "1 " : "0 ";
            text += '\n';
        }
        text += "[~Data]\n\n[~DataSet]\n";
        std::ofstream(data, std::ios::binary) << text;
        std::string names = "InputNames {";
        for (long i = 0; i < kInputs; ++i) names += (i ? ",x" : "x") + std::to_string(i);
        std::ofstream(par, std::ios::binary)
            << "SourceFile \"" << data << "\"\nDestinationFile \"" << arff << "\"\nRelationName \"rows\"\n"
            << names << "}\nOutputMasks {1:0:0,0:1:0,0:0:1}\nOutputTags {one,two,three}\n";
    }
    ~Files() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

void Rates(benchmark::State& state, const Files& f, const std::string& written) {
    const double passes = static_cast<double>(state.iterations());
    const double read = static_cast<double>(std::filesystem::file_size(f.data)) / 1e6;
    const double wrote = static_cast<double>(std::filesystem::file_size(written)) / 1e6;
    state.counters["MB_per_second_read"] = benchmark::Counter(read * passes, benchmark::Counter::kIsRate);
    state.counters["MB_per_second_written"] = benchmark::Counter(wrote * passes, benchmark::Counter::kIsRate);
}

// The bare pass: the file read whole, every number of the rows scanned, the
// inputs printed as the program prints them and a tag for the outputs.
void BarePass(const Files& f) {
    std::ifstream in(f.data, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    std::size_t at = text.find("[Data]") + 6;
    const std::size_t end = text.find("[~Data]", at);
    static const char* const kTags[] = {"one", "two", "three"};
    std::string out = "@RELATION rows\n\n";
    for (long i = 0; i < kInputs; ++i) out += "@ATTRIBUTE x" + std::to_string(i) + " REAL\n";
    out += "@ATTRIBUTE class {one,two,three}\n@DATA\n";
    std::ofstream file(f.bare, std::ios::binary);
    const std::string_view view(text);
    while (at < end) {
        double v = 0;
        std::size_t used = 0;
        for (long i = 0; i < kInputs; ++i) {
            Portable::ScanDouble(view.substr(at, end - at), v, &used);
            at += used;
            Portable::AppendGeneralExact(out, v, 6);
            out += ',';
        }
        long tag = 0;
        for (long o = 0; o < kOutputs; ++o) {
            Portable::ScanDouble(view.substr(at, end - at), v, &used);
            at += used;
            if (v == 1) tag = o;
        }
        out += kTags[tag];
        out += '\n';
        while (at < end && Portable::IsScanBlank(text[at])) ++at;
        if (out.size() >= (1 << 16)) {
            file.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    }
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace

static void BM_TabexportConvert(benchmark::State& state) {
    Files& f = TheFiles();
    const Shell::Args args{"tabexport", f.par};
    std::ostringstream none;
    // The body raises on every failure, as the program's main reports it.
    for (auto _ : state) Programs::Tabexport().body(args, none, none);
    Rates(state, f, f.arff);
}
BENCHMARK(BM_TabexportConvert)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same conversion into a pipe that a reader drains, named through the
// program's own descriptor: what goes to a stream is held until the run has
// written everything, then written out.
static void BM_TabexportToStream(benchmark::State& state) {
    Files& f = TheFiles();
    BenchSupport::PipeSink sink;
    std::string text;
    {
        std::ifstream in(f.par, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        text = whole.str();
    }
    const std::string mark = "DestinationFile \"" + f.arff + "\"";
    text.replace(text.find(mark), mark.size(), "DestinationFile \"" + sink.Name() + "\"");
    const std::string par = f.dir + "/stream.par";
    std::ofstream(par, std::ios::binary) << text;
    const Shell::Args args{"tabexport", par};
    std::ostringstream none;
    for (auto _ : state) Programs::Tabexport().body(args, none, none);
    const double read = static_cast<double>(std::filesystem::file_size(f.data)) / 1e6;
    state.counters["MB_per_second_read"] =
        benchmark::Counter(read * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TabexportToStream)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_TabexportBarePass(benchmark::State& state) {
    Files& f = TheFiles();
    for (auto _ : state) BarePass(f);
    Rates(state, f, f.bare);
}
BENCHMARK(BM_TabexportBarePass)->Unit(benchmark::kMillisecond)->Iterations(3);
