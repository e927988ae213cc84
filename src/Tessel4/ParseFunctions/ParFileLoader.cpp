#include "Tessel4/ParseFunctions/ParFileLoader.h"

#include <cassert>
#include <cstdio>
#include <memory>

#include "KQmessage/Exception.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

namespace {

// The loader's errors carry their message alone.
[[noreturn]] void Fail(const std::string& message) { throw TException(message.c_str(), nullptr); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file as it stands on disk; false when it cannot be opened or
// read (a folder, say).
bool ReadWhole(const std::string& name, std::string& raw) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file) return false;
    const std::size_t chunk = 1 << 16;
    for (;;) {
        std::size_t old = raw.size();
        raw.resize(old + chunk);
        std::size_t got = std::fread(&raw[old], 1, chunk, file.get());
        raw.resize(old + got);
        if (got < chunk) break;
    }
    return !std::ferror(file.get());
}

}  // namespace

TParFileLoader::TParFileLoader(const std::string& name) {
    std::string raw;
    if (!ReadWhole(name, raw)) Fail("unable to open parameter file " + name);
    // Drop comments and turn line feeds into blanks, in place: the text never
    // outgrows the file. A CR just before a LF goes, as a Windows text-mode
    // read drops it; a CR elsewhere is an ordinary character.
    std::size_t w = 0;
    for (std::size_t r = 0; r < raw.size(); ++r) {
        char c = raw[r];
        if (c == '#') {
            std::size_t close = raw.find('#', r + 1);
            if (close == std::string::npos) Fail("end of file found while scanning for end of comment");
            r = close;
            continue;
        }
        if (c == '\r' && r + 1 < raw.size() && raw[r + 1] == '\n') continue;
        raw[w++] = c == '\n' ? ' ' : c;
    }
    raw.resize(w);
    text = std::move(raw);
}

bool TParFileLoader::ParameterExists(std::string_view keyword) const {
    return TParseFunction::TagPresent(text, keyword);
}

void TParFileLoader::ParCheckExists(std::string_view keyword) const {
    if (!ParameterExists(keyword)) Fail("parameter " + std::string(keyword) + " does not exist");
}

int TParFileLoader::GetParameter(std::string_view keyword, long& value) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArgument(text, keyword, value);
}

int TParFileLoader::GetParameter(std::string_view keyword, double& value) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArgument(text, keyword, value);
}

void TParFileLoader::GetParameter(std::string_view keyword, bool& value) const {
    ParCheckExists(keyword);
    if (TParseFunction::GetArgument(text, keyword, value) == TParseFunction::NOT_A_BOOLEAN)
        Fail("argument of parameter " + std::string(keyword) + " is not a boolean");
}

void TParFileLoader::GetParameter(std::string_view keyword, std::string& value) const {
    ParCheckExists(keyword);
    if (TParseFunction::GetString(text, keyword, value) == TParseFunction::RUNAWAY_STRING)
        Fail("runaway string argument to parameter " + std::string(keyword));
}

int TParFileLoader::GetParameters(std::string_view keyword, long& count, std::vector<bool>& values) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArguments(text, keyword, values, count);
}

int TParFileLoader::GetParameters(std::string_view keyword, long& count, std::vector<long>& values) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArguments(text, keyword, values, count);
}

int TParFileLoader::GetParameters(std::string_view keyword, long& count, std::vector<double>& values) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArguments(text, keyword, values, count);
}

int TParFileLoader::GetParameters(std::string_view keyword, long& count, std::vector<std::string>& values) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArguments(text, keyword, values, count);
}

void TParFileLoader::ResizeBuffer(long size) {
    assert(size >= static_cast<long>(text.size()) + 1);
    std::string moved;
    moved.reserve(static_cast<std::size_t>(size));
    moved.append(text);
    text.swap(moved);
}
