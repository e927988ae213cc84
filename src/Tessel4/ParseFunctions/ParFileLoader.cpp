/*
 * Loads a parameter file into memory as one line of text and answers keyword look-ups against it.
 * The constructor reads the file whole, removes #...# comments and turns line feeds into blanks.
 * Look-ups all go through TParseFunction on that text. The Require family raises a message-only
 * TException when a value is absent or malformed. The Optional family reports absence by returning
 * false and raises only for other failures. The older GetParameter forms check existence and
 * otherwise hand most codes back to the caller.
 */
#include "Tessel4/ParseFunctions/ParFileLoader.h"

#include <cassert>
#include <cstdio>
#include <memory>

#include "KQmessage/Exception.h"
#include "Tessel4/ParseFunctions/ParseFunction.h"

namespace {

// The loader's errors carry their message alone.
[[noreturn]] void Fail(const std::string& message) { throw TException(message.c_str(), nullptr); }

// Closes the file on every exit from ReadWhole, including when Fail raises.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// No parameter file comes near this; an endless input (/dev/zero) ends here.
constexpr std::size_t kMaxParameterFile = std::size_t(16) << 20;

// The whole file as it stands on disk; false when it cannot be opened or
// read (a folder, say). Raises for a file larger than kMaxParameterFile.
bool ReadWhole(const std::string& name, std::string& raw) {
    // Binary mode keeps CR bytes, so the constructor handles CR LF pairs itself.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file) return false;
    // Example: a 70000-byte file reads 65536 bytes and then 4464, and the short read ends the
    // loop. A file of exactly 65536 bytes needs a second read that returns 0.
    const std::size_t chunk = 1 << 16;
    for (;;) {
        std::size_t old = raw.size();
        raw.resize(old + chunk);
        std::size_t got = std::fread(&raw[old], 1, chunk, file.get());
        raw.resize(old + got);
        // The size is checked after every chunk, so at most one chunk past the limit is read
        // before the raise.
        if (raw.size() > kMaxParameterFile) Fail("parameter file " + name + " is larger than 16 MB");
        if (got < chunk) break;
    }
    // Tells a read error apart from a normal end of file after the last short read.
    return !std::ferror(file.get());
}

// The error of a look-up code that leaves a program without a value.
[[noreturn]] void NoValue(std::string_view keyword, int code) {
    const std::string key(keyword);
    switch (code) {
        case TParseFunction::NOT_AN_INTEGER: Fail("argument of parameter " + key + " is not an integer");
        case TParseFunction::NOT_A_REAL: Fail("argument of parameter " + key + " is not a number");
        case TParseFunction::NOT_A_BOOLEAN: Fail("argument of parameter " + key + " is not a boolean");
        case TParseFunction::NO_ARRAY: Fail("argument of parameter " + key + " is not an array");
        case TParseFunction::RUNAWAY_STRING: Fail("runaway string argument to parameter " + key);
        default: Fail("parameter " + key + " does not exist");
    }
}

// The one typed look-up under every program look-up: the value of `keyword`
// in `text`, or the text functions' code. A text yields no value when empty.
int Read(const std::string& text, std::string_view keyword, long& value) {
    return TParseFunction::GetArgument(text, keyword, value);
}
int Read(const std::string& text, std::string_view keyword, double& value) {
    return TParseFunction::GetArgument(text, keyword, value);
}
int Read(const std::string& text, std::string_view keyword, bool& value) {
    return TParseFunction::GetArgument(text, keyword, value);
}
// Every code other than RUNAWAY_STRING is judged only by whether the value came back empty. An
// empty quoted string therefore counts as absent.
int Read(const std::string& text, std::string_view keyword, std::string& value) {
    const int code = TParseFunction::GetString(text, keyword, value);
    if (code == TParseFunction::RUNAWAY_STRING) return code;
    return value.empty() ? TParseFunction::KEYWORD_NOT_FOUND : TParseFunction::SUCCESS;
}
template <typename T>
int Read(const std::string& text, std::string_view keyword, std::vector<T>& values) {
    long count = 0;
    return TParseFunction::GetArguments(text, keyword, values, count);
}

// Required look-up: a value, or the error of its code.
template <typename T>
T Required(const TParFileLoader& loader, std::string_view keyword) {
    loader.ParCheckExists(keyword);
    T value{};
    const int code = Read(loader.GetBuffer(), keyword, value);
    if (code != TParseFunction::SUCCESS) NoValue(keyword, code);
    return value;
}

// Optional look-up: absent, or present only inside a longer word, is no
// value; any other failure is an error.
template <typename T>
bool Optional(const TParFileLoader& loader, std::string_view keyword, T& value) {
    if (!loader.ParameterExists(keyword)) return false;
    T read{};
    const int code = Read(loader.GetBuffer(), keyword, read);
    if (code == TParseFunction::KEYWORD_NOT_FOUND) return false;
    if (code != TParseFunction::SUCCESS) NoValue(keyword, code);
    value = std::move(read);
    return true;
}

}  // namespace

// Example: the bytes `a #x# b` CR LF become `a  b ` followed by a blank. The comment goes, the CR
// before the LF is dropped, and the LF becomes a blank. A `#` without a closing `#` raises.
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

// Only absence raises here; every other code is returned to the caller.
int TParFileLoader::GetParameter(std::string_view keyword, long& value) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArgument(text, keyword, value);
}

int TParFileLoader::GetParameter(std::string_view keyword, double& value) const {
    ParCheckExists(keyword);
    return TParseFunction::GetArgument(text, keyword, value);
}

// Only NOT_A_BOOLEAN raises. Other failure codes are ignored, and nothing shown here says what
// `value` holds after them.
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

// The text stays the same. Only its capacity becomes at least `size`, which must exceed the text
// length.
void TParFileLoader::ResizeBuffer(long size) {
    assert(size >= static_cast<long>(text.size()) + 1);
    std::string moved;
    moved.reserve(static_cast<std::size_t>(size));
    moved.append(text);
    text.swap(moved);
}

long TParFileLoader::RequireLong(std::string_view keyword) const { return Required<long>(*this, keyword); }

double TParFileLoader::RequireReal(std::string_view keyword) const { return Required<double>(*this, keyword); }

bool TParFileLoader::RequireFlag(std::string_view keyword) const { return Required<bool>(*this, keyword); }

// Trimming happens before the empty check, so with Trim::Blanks a value made only of blanks raises
// "does not exist".
std::string TParFileLoader::RequireText(std::string_view keyword, Trim trim) const {
    ParCheckExists(keyword);
    std::string value;
    const int code = Read(text, keyword, value);
    if (code == TParseFunction::RUNAWAY_STRING) NoValue(keyword, code);
    if (trim == Trim::Blanks) value = TParseFunction::Trim(value);
    if (value.empty()) NoValue(keyword, TParseFunction::KEYWORD_NOT_FOUND);
    return value;
}

std::vector<long> TParFileLoader::RequireLongs(std::string_view keyword) const {
    return Required<std::vector<long>>(*this, keyword);
}

std::vector<std::string> TParFileLoader::RequireTexts(std::string_view keyword) const {
    return Required<std::vector<std::string>>(*this, keyword);
}

// The Optional forms return false for a keyword that is absent or not found. A malformed value
// still raises.
bool TParFileLoader::OptionalLong(std::string_view keyword, long& value) const {
    return Optional(*this, keyword, value);
}

bool TParFileLoader::OptionalReal(std::string_view keyword, double& value) const {
    return Optional(*this, keyword, value);
}

bool TParFileLoader::OptionalFlag(std::string_view keyword, bool& value) const {
    return Optional(*this, keyword, value);
}

bool TParFileLoader::OptionalText(std::string_view keyword, std::string& value) const {
    return Optional(*this, keyword, value);
}

bool TParFileLoader::OptionalLongs(std::string_view keyword, std::vector<long>& values) const {
    return Optional(*this, keyword, values);
}

bool TParFileLoader::OptionalTexts(std::string_view keyword, std::vector<std::string>& values) const {
    return Optional(*this, keyword, values);
}
