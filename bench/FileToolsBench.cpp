// Reading and writing a [Data] block of 1,000,000 numeric tokens through
// FileTools, beside a bare from_chars / to_chars pass over the same text.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FileHandler/FileTools.h"
#include "Portable/Portable.h"

namespace {

// 1,000,000 values at 10 per line gives 100,000 lines in the Data block.
constexpr std::size_t kValues = 1000000;
constexpr std::size_t kPerLine = 10;

const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::vector<double> v;
        v.reserve(kValues);
        std::uint64_t r = 88172645463325252ULL;
        for (std::size_t i = 0; i < kValues; ++i) {
            r ^= r << 13;
            r ^= r >> 7;
            r ^= r << 17;
            // r % 2e8 / 1e6 - 100 lies in [-100, 100) with six decimals; for example, 123456789
            // becomes 23.456789. Both writers below use six fixed decimals.
            v.push_back(static_cast<double>(r % 200000000) / 1e6 - 100.0);
        }
        return v;
    }();
    return values;
}

// Writes the version, opens the Data block, writes one token statement per value with a blank line
// after every 10th value, then closes the block.
void WriteFile(std::ostream& out) {
    FileTools::PutStateVersion(out);
    FileTools::PutStateBegin(out, "Data", true);
    const std::vector<double>& values = Values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        FileTools::PutStatement(TStatement{StateToken, Portable::FormatFixed(values[i], 6), std::nullopt, false}, out,
                                true);
        if (i % kPerLine == kPerLine - 1) FileTools::PutBlankLine(out);
    }
    FileTools::PutStateEnd(out, "Data");
}

const std::string& Text() {
    // The text is built once, on the first call, and shared by the read pass and Body.
    static const std::string text = [] {
        std::ostringstream out;
        WriteFile(out);
        return out.str();
    }();
    return text;
}

// The numbers alone, as the bare passes see them.
std::string_view Body() {
    const std::string& t = Text();
    // 7 is the length of "[Data]\n", so the view starts at the first value and stops before
    // "[~Data]".
    std::size_t from = t.find("[Data]\n") + 7;
    std::size_t to = t.find("[~Data]");
    return std::string_view(t).substr(from, to - from);
}

void FileToolsRead(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        // Building the stream copies the whole text, so that step is left out of the timing.
        state.PauseTiming();
        std::istringstream in(text);
        state.ResumeTiming();
        FileTools ft;
        // Reads the first statement, which must open the Data block; the result of GetStateBegin
        // is passed to each later GetStatement.
        std::string data = FileTools::GetStateBegin(ft.GetStatement(nullptr, in, false), in, "Data");
        double sum = 0.0;
        std::size_t n = 0;
        for (;;) {
            TStatement s = ft.GetStatement(data, in, false);
            // The block's end statement stops the loop; every other statement is converted to a
            // double, and the sum keeps each conversion from being optimised away.
            if (s.type == StateEnd) break;
            sum += FileTools::GetStateTokenDouble(s, in);
            ++n;
        }
        if (n != kValues) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(FileToolsRead)->Unit(benchmark::kMillisecond);

void FileToolsWrite(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        WriteFile(out);
        // tellp gives the number of bytes written to the stream.
        bytes = static_cast<std::size_t>(out.tellp());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(FileToolsWrite)->Unit(benchmark::kMillisecond);

void BareFromChars(benchmark::State& state) {
    std::string_view body = Body();
    for (auto _ : state) {
        const char* p = body.data();
        const char* end = p + body.size();
        double sum = 0.0;
        std::size_t n = 0;
        while (p < end) {
            // Only spaces and newlines are skipped, matching the layout WriteFile gives the
            // values.
            if (*p == ' ' || *p == '\n') {
                ++p;
                continue;
            }
            double v = 0.0;
            auto res = std::from_chars(p, end, v);
            sum += v;
            ++n;
            p = res.ptr;
        }
        if (n != kValues) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BareFromChars)->Unit(benchmark::kMillisecond);

void BareToChars(benchmark::State& state) {
    const std::vector<double>& values = Values();
    // 64 bytes of headroom beyond the text's body.
    std::string out(Body().size() + 64, '\0');
    std::size_t bytes = 0;
    for (auto _ : state) {
        char* p = out.data();
        char* end = p + out.size();
        for (std::size_t i = 0; i < values.size(); ++i) {
            p = std::to_chars(p, end, values[i], std::chars_format::fixed, 6).ptr;
            *p++ = ' ';
            // The same layout as WriteFile: a space after each value and a newline after every
            // 10th value.
            if (i % kPerLine == kPerLine - 1) *p++ = '\n';
        }
        bytes = static_cast<std::size_t>(p - out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BareToChars)->Unit(benchmark::kMillisecond);

}  // namespace
